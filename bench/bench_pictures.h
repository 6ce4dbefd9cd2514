// Pictures the benchmarks work on, made once per size and kept until the
// process ends.
#pragma once

#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"
#include "platform/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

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

// A 16-bit photograph-like picture: red across, green down, blue along the
// diagonal, each with grain of up to 255 levels either way, so that the
// lookups of a row stay in a few table lines and a PNG of it compresses as
// a photograph's does. Made afresh at each call.
inline std::unique_ptr<TBitmap64> DeepPhotoLikePicture(int Width, int Height)
{
    auto B = std::make_unique<TBitmap64>(Width, Height);
    std::uint64_t State = 0x2545F4914F6CDD1Dull;
    auto Grainy = [&](std::uint32_t Level) {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        const int Grain = int(State & 511) - 255;
        return std::uint16_t(std::min(std::max(int(Level) + Grain, 0), 65535));
    };
    for (int Y = 0; Y < Height; ++Y) {
        TColor64* Row = B->ScanLine(Y);
        for (int X = 0; X < Width; ++X)
            Row[X] = Color64(Grainy(std::uint32_t(X) * 65535u / std::uint32_t(Width - 1)),
                             Grainy(std::uint32_t(Y) * 65535u / std::uint32_t(Height - 1)),
                             Grainy(std::uint32_t(X + Y) * 65535u / std::uint32_t(Width + Height - 2)));
    }
    return B;
}

// The baseline of the 16-bit whole-picture passes: an all-threads memcpy of
// Source's pixels, split by the row runner as the passes are, into a
// picture whose pages are already touched, each call timed by Time (the
// pass's own idle timing) and counted in Source's bytes.
template <typename TTime>
void MemcpyAllThreads16Bit(benchmark::State& State, const TBitmap64& Source, TTime&& Time)
{
    TBitmap64 Target(Source.Width(), Source.Height());
    std::memset(static_cast<void*>(Target.Bits()), 1, Target.ByteCount());
    const TColor64* From = Source.Bits();
    TColor64* To = Target.Bits();
    const std::size_t Width = std::size_t(Source.Width());
    const std::size_t Row = Width * sizeof(TColor64);
    for (auto _ : State)
        Time(State, [&] {
            ForEachRowChunk(Source.Height(), Row * 2, [&](int First, int End) {
                std::memcpy(To + std::size_t(First) * Width, From + std::size_t(First) * Width,
                            std::size_t(End - First) * Row);
            });
        });
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(Source.ByteCount()));
}

} // namespace velk::bench
