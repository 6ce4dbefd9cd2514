// Pictures the benchmarks work on, made once per size and kept until the
// process ends.
#pragma once

#include "platform/Bitmap32.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace velk::bench {

// Noise: every pixel's levels independent of its neighbours', so that
// consecutive pixels hit unrelated table entries and histogram counters.
// Opaque, as a loaded photograph is.
inline const TBitmap32& NoisePicture(int Width = 6000, int Height = 4000)
{
    static std::map<std::pair<int, int>, std::unique_ptr<TBitmap32>> Pictures;
    auto& Picture = Pictures[{Width, Height}];
    if (!Picture) {
        Picture = std::make_unique<TBitmap32>(Width, Height);
        std::uint64_t State = 0x9E3779B97F4A7C15ull;
        TColor32* P = Picture->Bits();
        for (std::size_t I = 0; I < Picture->PixelCount(); ++I) {
            State ^= State << 13;
            State ^= State >> 7;
            State ^= State << 17;
            P[I] = TColor32(State >> 16) | 0xFF000000u;
        }
    }
    return *Picture;
}

// A smooth gradient: red follows X, green Y, blue X + Y (each modulo 256).
inline void FillGradient(TBitmap32& Picture)
{
    for (int Y = 0; Y < Picture.Height(); ++Y) {
        TColor32* Row = Picture.ScanLine(Y);
        for (int X = 0; X < Picture.Width(); ++X)
            Row[X] = Color32(std::uint8_t(X), std::uint8_t(Y), std::uint8_t(X + Y));
    }
}

} // namespace velk::bench
