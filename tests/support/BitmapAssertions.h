// Whole-bitmap comparison for tests, expected bitmap first: a failure names
// the size mismatch or the first differing pixel with both colours.
#pragma once

#include "platform/Bitmap32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velk_testing {

inline std::string Hex(velk::TColor32 C)
{
    char Text[16];
    std::snprintf(Text, sizeof Text, "$%08X", unsigned(C));
    return Text;
}

// Empty when the bitmaps are equal in size and in every pixel; otherwise
// what differs first, in rows top first.
inline std::string FirstDifference(const velk::TBitmap32& Expected, const velk::TBitmap32& Actual)
{
    if (Expected.Width() != Actual.Width() || Expected.Height() != Actual.Height())
        return "size " + std::to_string(Actual.Width()) + " x " + std::to_string(Actual.Height()) +
               ", expected " + std::to_string(Expected.Width()) + " x " + std::to_string(Expected.Height());
    for (int Y = 0; Y < Expected.Height(); ++Y)
        for (int X = 0; X < Expected.Width(); ++X)
            if (Expected.Pixel(X, Y) != Actual.Pixel(X, Y))
                return "first difference at (" + std::to_string(X) + ", " + std::to_string(Y) +
                       "): " + Hex(Actual.Pixel(X, Y)) + ", expected " + Hex(Expected.Pixel(X, Y));
    return std::string();
}

inline ::testing::AssertionResult SameBitmap(const velk::TBitmap32& Expected, const velk::TBitmap32& Actual)
{
    const std::string Difference = FirstDifference(Expected, Actual);
    if (!Difference.empty())
        return ::testing::AssertionFailure() << Difference;
    return ::testing::AssertionSuccess();
}

} // namespace velk_testing
