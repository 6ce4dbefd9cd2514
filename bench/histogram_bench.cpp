// Histogram counting of a 6000 x 4000 picture against plain read passes over
// the same pixels, on one thread. The figure that matters is the ratio of the
// times (target: counting no slower than four read passes). Two baselines: a
// sum of every byte, and the faster sum of 64-bit words.
#include "imaging/GR32_VelkHistogramLib.h"
#include "platform/ParallelRows.h"
#include "bench/bench_pictures.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int PictureWidth = 6000;
constexpr int PictureHeight = 4000;

// The pictures live until the process ends.


// Smooth gradients: long runs of equal levels, as in skies and shadows of a
// photograph, where consecutive increments hit the same counters.
const velk::TBitmap32& GradientPicture()
{
    static const velk::TBitmap32& Picture = *[] {
        auto* B = new velk::TBitmap32(PictureWidth, PictureHeight);
        for (int Y = 0; Y < PictureHeight; ++Y) {
            velk::TColor32* Row = B->ScanLine(Y);
            for (int X = 0; X < PictureWidth; ++X)
                Row[X] = velk::Color32(std::uint8_t(X * 256 / PictureWidth),
                                       std::uint8_t(Y * 256 / PictureHeight), 96);
        }
        return B;
    }();
    return Picture;
}

// Sums every byte of the pixels.
void ReadPass(benchmark::State& State, const velk::TBitmap32& Picture)
{
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Picture.Bits());
    const std::size_t Size = Picture.PixelCount() * sizeof(velk::TColor32);
    for (auto _ : State) {
        std::uint64_t Sum = 0;
        for (std::size_t I = 0; I < Size; ++I)
            Sum += Bytes[I];
        benchmark::DoNotOptimize(Sum);
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(Size));
}

// Sums the pixels as 64-bit words: the fastest plain read of the same memory.
void WordReadPass(benchmark::State& State, const velk::TBitmap32& Picture)
{
    const auto* Words = reinterpret_cast<const std::uint64_t*>(Picture.Bits());
    const std::size_t Count = Picture.PixelCount() / 2;
    for (auto _ : State) {
        std::uint64_t Sum = 0;
        for (std::size_t I = 0; I < Count; ++I)
            Sum += Words[I];
        benchmark::DoNotOptimize(Sum);
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(Count * 8));
}

// A pass started from inside a chunk of another pass stays on its thread, so
// counting inside chunk 0 of a two-chunk pass measures one thread alone.
void CalculateOnOneThread(velk::TVelkHistogram32& Histogram, const velk::TBitmap32& Picture)
{
    velk::RunRows(velk::TRowPlan{2, 2}, [&](int Chunk, int, int) {
        if (Chunk == 0)
            Histogram.Calculate(Picture);
    });
}

void Calculate(benchmark::State& State, const velk::TBitmap32& Picture, bool OneThread)
{
    velk::TVelkHistogram32 Histogram;
    for (auto _ : State) {
        if (OneThread)
            CalculateOnOneThread(Histogram, Picture);
        else
            Histogram.Calculate(Picture);
        benchmark::DoNotOptimize(Histogram.Counts[0].data());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) *
                            std::int64_t(Picture.PixelCount() * sizeof(velk::TColor32)));
}

void BM_Baseline_ReadPassNoise(benchmark::State& State) { ReadPass(State, velk::bench::NoisePicture()); }
void BM_Baseline_WordReadPassNoise(benchmark::State& State) { WordReadPass(State, velk::bench::NoisePicture()); }
void BM_CalculateNoise(benchmark::State& State) { Calculate(State, velk::bench::NoisePicture(), true); }
void BM_Baseline_ReadPassGradient(benchmark::State& State) { ReadPass(State, GradientPicture()); }
void BM_Baseline_WordReadPassGradient(benchmark::State& State) { WordReadPass(State, GradientPicture()); }
void BM_CalculateGradient(benchmark::State& State) { Calculate(State, GradientPicture(), true); }
// For information: the same count spread over the worker pool.
void BM_CalculateNoiseAllCores(benchmark::State& State) { Calculate(State, velk::bench::NoisePicture(), false); }

BENCHMARK(BM_Baseline_ReadPassNoise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_WordReadPassNoise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalculateNoise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_ReadPassGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_WordReadPassGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalculateGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CalculateNoiseAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
