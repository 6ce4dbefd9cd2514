// The whole-picture passes at the machine's memory speed: each pass and its
// baseline timed alone, after the workers have gone idle and with the picture
// out of the caches (bench/idle_timing.h), on 1000 x 1000, 6000 x 4000 and,
// with VELK_BENCH_HUGE=1, 20000 x 10000 noise pictures.
// - ApplyLut against an all-threads memcpy of the picture (target: 1.3 x),
//   through the kernel it chooses and through its portable one,
//   into a destination of its own (the pass alone) and into one that shares
//   its pixels with a copy, as the preview does with the view at a release
//   (the pass into fresh memory).
// - The histogram count against an all-threads read pass (target: 2.5 x),
//   both reading the same picture from memory.
// The baselines split the rows with the same row runner as the passes.
#include "bench/bench_curves.h"
#include "bench/bench_pictures.h"
#include "bench/idle_timing.h"
#include "bench/memory_baselines.h"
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

using velk::bench::EditedLut;
using velk::bench::PictureOf;

using velk::bench::CountBytes;
using velk::bench::PrepareTarget;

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

// ApplyLut through its portable kernel, the one processors without AVX-512
// VBMI run.
void BM_ApplyLutPortableKernel(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const velk::TVelkLut Lut = EditedLut();
    TBitmap32 Target;
    PrepareTarget(Source, Target);
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] {
            velk::ApplyLutWith(velk::TLutKernel::Portable, Lut, Source, Target);
        });
    CountBytes(State, Source);
}

// The preview at a release: it shares its pixels with the view, so the pass
// writes into other memory and copies nothing; from the second release of a
// showing on, that is the memory the view let go of at the release before.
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

// The first release of a showing: the preview shares the document's pixels
// and no freed picture of its size is at hand, so the pass touches fresh
// memory, whose pages the kernel zeroes first.
void BM_ApplyLutIntoSharedPreviewFreshMemory(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const velk::TVelkLut Lut = EditedLut();
    TBitmap32 Preview, View;
    PrepareTarget(Source, Preview);
    for (auto _ : State) {
        View.Assign(Preview);
        velk::ReleaseSparePixelMemory();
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

using velk::bench::BM_Baseline_MemcpyAllThreads;
using velk::bench::BM_Baseline_ReadPassAllThreads;
BENCHMARK(BM_Baseline_MemcpyAllThreads)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_Baseline_ReadPassAllThreads)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_ApplyLut)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_ApplyLutPortableKernel)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_ApplyLutIntoSharedPreview)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_ApplyLutIntoSharedPreviewFreshMemory)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_HistogramCalculate)->Apply(velk::bench::IdleSizes);

} // namespace
