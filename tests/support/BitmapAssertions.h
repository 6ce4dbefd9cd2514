// Whole-bitmap comparison for tests: a failure names the size mismatch or
// the first differing pixel with both colours.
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

inline ::testing::AssertionResult SameBitmap(const velk::TBitmap32& Expected, const velk::TBitmap32& Actual)
{
    if (Expected.Width() != Actual.Width() || Expected.Height() != Actual.Height())
        return ::testing::AssertionFailure() << "size " << Actual.Width() << " x " << Actual.Height()
                                             << ", expected " << Expected.Width() << " x " << Expected.Height();
    for (int Y = 0; Y < Expected.Height(); ++Y)
        for (int X = 0; X < Expected.Width(); ++X)
            if (Expected.Pixel(X, Y) != Actual.Pixel(X, Y))
                return ::testing::AssertionFailure() << "first difference at (" << X << ", " << Y << "): "
                                                     << Hex(Actual.Pixel(X, Y)) << ", expected "
                                                     << Hex(Expected.Pixel(X, Y));
    return ::testing::AssertionSuccess();
}

} // namespace velk_testing
