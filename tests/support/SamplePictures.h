// Pictures for the tests: a sample with every alpha level, the picture a
// curve set makes of it, and the comparison that names the first
// differing pixel.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "platform/Bitmap32.h"
#include "tests/support/BitmapAssertions.h"

#include <algorithm>
#include <memory>
#include <string>

namespace velk_testing {

// A colourful picture with every alpha level in use: red across, green down,
// blue along the diagonal.
inline std::unique_ptr<velk::TBitmap32> SamplePicture(int Width = 64, int Height = 48)
{
    auto Picture = std::make_unique<velk::TBitmap32>(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Picture->SetPixel(X, Y,
                              velk::Color32(std::uint8_t(X * 255 / std::max(Width - 1, 1)),
                                      std::uint8_t(Y * 255 / std::max(Height - 1, 1)),
                                      std::uint8_t((X + Y) * 7), std::uint8_t(X * 13 + Y)));
    return Picture;
}

// The picture the preview must show: each colour component through its own
// curve and then the Value curve; alpha unchanged.
inline std::unique_ptr<velk::TBitmap32> CorrectedPicture(const velk::TBitmap32& Source, const velk::TCurveSet& Curves)
{
    auto Result = std::make_unique<velk::TBitmap32>(Source.Width(), Source.Height());
    const auto Level = [&](int Channel, std::uint8_t L) { return Curves.Curve[velk::ccValue][Curves.Curve[Channel][L]]; };
    for (int Y = 0; Y < Source.Height(); ++Y)
        for (int X = 0; X < Source.Width(); ++X) {
            const velk::TColor32 C = Source.Pixel(X, Y);
            Result->SetPixel(X, Y,
                             velk::Color32(Level(velk::ccRed, velk::RedComponent(C)), Level(velk::ccGreen, velk::GreenComponent(C)),
                                     Level(velk::ccBlue, velk::BlueComponent(C)), velk::AlphaComponent(C)));
        }
    return Result;
}

// Empty when the bitmaps are equal; otherwise the first differing pixel.
// The shared comparison, with the bitmap under test first.
inline std::string BitmapDifference(const velk::TBitmap32& Actual, const velk::TBitmap32& Expected)
{
    return FirstDifference(Expected, Actual);
}

} // namespace velk_testing
