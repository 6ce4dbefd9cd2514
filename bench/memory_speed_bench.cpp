// The whole-picture passes at the machine's memory speed: each pass and its
// baseline timed alone, after the workers have gone idle and with the picture
// out of the caches (bench/idle_timing.h), on 1000 x 1000, 6000 x 4000 and,
// with VELK_BENCH_HUGE=1, 20000 x 10000 noise pictures.
// - ApplyLut against an all-threads memcpy of the picture (target: 1.3 x),
//   into a destination of its own (the pass alone) and into one that shares
//   its pixels with a copy, as the preview does with the view at a release
//   (the pass into fresh memory).
// - The histogram count against an all-threads read pass (target: 2.5 x),
//   both reading the same picture from memory.
// The baselines split the rows with the same row runner as the passes.
#include "bench/bench_pictures.h"
#include "bench/idle_timing.h"
#include "imaging/GR32_VelkHistogramLib.h"
#include "imaging/GR32_VelkLutLib.h"
#include "platform/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using velk::TBitmap32;
using velk::TColor32;

const TBitmap32& PictureOf(const benchmark::State& State)
{
    return velk::bench::NoisePicture(int(State.range(0)), int(State.range(1)));
}

std::size_t RowBytes(const TBitmap32& B) { return std::size_t(B.Width()) * sizeof(TColor32); }

void CountBytes(benchmark::State& State, const TBitmap32& B)
{
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(B.PixelCount() * 4));
}

// A destination of the picture's size with every page already touched.
void PrepareTarget(const TBitmap32& Source, TBitmap32& Target)
{
    Target.SetSize(Source.Width(), Source.Height());
    std::memset(Target.Bits(), 1, Target.PixelCount() * sizeof(TColor32));
}

velk::TVelkLut EditedLut()
{
    velk::TCurveSet Curves;
    velk::InitCurveSet(Curves);
    for (int X = 0; X < 256; ++X) {
        Curves.Curve[velk::ccValue][X] = std::uint8_t(255 - X);
        Curves.Curve[velk::ccRed][X] = std::uint8_t(X / 2 + 64);
        Curves.Curve[velk::ccGreen][X] = std::uint8_t(X * X / 255);
        Curves.Curve[velk::ccBlue][X] = std::uint8_t(X ^ 0x55);
    }
    velk::TVelkLut Lut;
    velk::BuildLut(Lut, Curves, 3);
    return Lut;
}

// Sums 64-bit words, which the compiler turns into an SSE2 pass at memory speed.
std::uint64_t SumWords(const TColor32* First, std::size_t Bytes)
{
    const auto* Words = reinterpret_cast<const std::uint64_t*>(First);
    std::uint64_t Sum = 0;
    for (std::size_t I = 0; I < Bytes / 8; ++I)
        Sum += Words[I];
    return Sum;
}

void BM_Baseline_MemcpyAllThreads(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TBitmap32 Target;
    PrepareTarget(Source, Target);
    const TColor32* From = Source.Bits();
    TColor32* To = Target.Bits();
    const std::size_t Row = RowBytes(Source);
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] {
            velk::ForEachRowChunk(Source.Height(), Row * 2, [&](int First, int End) {
                std::memcpy(To + std::size_t(First) * Source.Width(), From + std::size_t(First) * Source.Width(),
                            std::size_t(End - First) * Row);
            });
        });
    CountBytes(State, Source);
}

void BM_Baseline_ReadPassAllThreads(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const velk::TRowPlan Plan = velk::PlanRows(Source.Height(), RowBytes(Source));
    std::vector<std::uint64_t> Sums(std::size_t(Plan.Chunks));
    const TColor32* Pixels = Source.Bits();
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] {
            velk::RunRows(Plan, [&](int Chunk, int First, int End) {
                Sums[std::size_t(Chunk)] = SumWords(Pixels + std::size_t(First) * Source.Width(),
                                                    std::size_t(End - First) * RowBytes(Source));
            });
        });
    benchmark::DoNotOptimize(Sums.data());
    CountBytes(State, Source);
}

void BM_ApplyLut(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const velk::TVelkLut Lut = EditedLut();
    TBitmap32 Target;
    PrepareTarget(Source, Target);
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] { velk::ApplyLut(Lut, Source, Target); });
    CountBytes(State, Source);
}

// The preview at a release: it shares its pixels with the view, so the pass
// writes into fresh memory (whose first touch it pays) and copies nothing.
void BM_ApplyLutIntoSharedPreview(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const velk::TVelkLut Lut = EditedLut();
    TBitmap32 Preview, View;
    PrepareTarget(Source, Preview);
    for (auto _ : State) {
        View.Assign(Preview);
        velk::bench::TimeIdle(State, [&] { velk::ApplyLut(Lut, Source, Preview); });
    }
    CountBytes(State, Source);
}

void BM_HistogramCalculate(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    velk::TVelkHistogram32 Histogram;
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] { Histogram.Calculate(Source); });
    benchmark::DoNotOptimize(Histogram.Counts.data());
    CountBytes(State, Source);
}

BENCHMARK(BM_Baseline_MemcpyAllThreads)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_Baseline_ReadPassAllThreads)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_ApplyLut)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_ApplyLutIntoSharedPreview)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_HistogramCalculate)->Apply(velk::bench::IdleSizes);

} // namespace
