// The baselines of the passes a user waits for, timed as the passes are
// (bench/idle_timing.h): an all-threads memcpy of the picture into memory
// already touched, and an all-threads read pass over it, both split by the
// same row runner as the passes, on the same noise pictures.
#pragma once

#include "bench/bench_pictures.h"
#include "bench/idle_timing.h"
#include "platform/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace velk::bench {

// The noise picture of the benchmark's arguments (width, height).
inline const TBitmap32& PictureOf(const benchmark::State& State)
{
    return NoisePicture(int(State.range(0)), int(State.range(1)));
}

inline std::size_t RowBytes(const TBitmap32& B) { return std::size_t(B.Width()) * sizeof(TColor32); }

inline void CountBytes(benchmark::State& State, const TBitmap32& B)
{
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(B.PixelCount() * 4));
}

// A destination of the picture's size with every page already touched.
inline void PrepareTarget(const TBitmap32& Source, TBitmap32& Target)
{
    Target.SetSize(Source.Width(), Source.Height());
    std::memset(Target.Bits(), 1, Target.PixelCount() * sizeof(TColor32));
}

// Sums 64-bit words, which the compiler turns into an SSE2 pass at memory speed.
inline std::uint64_t SumWords(const TColor32* First, std::size_t Bytes)
{
    const auto* Words = reinterpret_cast<const std::uint64_t*>(First);
    std::uint64_t Sum = 0;
    for (std::size_t I = 0; I < Bytes / 8; ++I)
        Sum += Words[I];
    return Sum;
}

inline void BM_Baseline_MemcpyAllThreads(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TBitmap32 Target;
    PrepareTarget(Source, Target);
    const TColor32* From = Source.Bits();
    TColor32* To = Target.Bits();
    const std::size_t Row = RowBytes(Source);
    for (auto _ : State)
        TimeIdle(State, [&] {
            ForEachRowChunk(Source.Height(), Row * 2, [&](int First, int End) {
                std::memcpy(To + std::size_t(First) * Source.Width(), From + std::size_t(First) * Source.Width(),
                            std::size_t(End - First) * Row);
            });
        });
    CountBytes(State, Source);
}

inline void BM_Baseline_ReadPassAllThreads(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const TRowPlan Plan = PlanRows(Source.Height(), RowBytes(Source));
    std::vector<std::uint64_t> Sums(std::size_t(Plan.Chunks));
    const TColor32* Pixels = Source.Bits();
    for (auto _ : State)
        TimeIdle(State, [&] {
            RunRows(Plan, [&](int Chunk, int First, int End) {
                Sums[std::size_t(Chunk)] = SumWords(Pixels + std::size_t(First) * Source.Width(),
                                                    std::size_t(End - First) * RowBytes(Source));
            });
        });
    benchmark::DoNotOptimize(Sums.data());
    CountBytes(State, Source);
}

} // namespace velk::bench
