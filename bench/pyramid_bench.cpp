// The viewer's pyramid of halved levels (imaging/ViewPyramid) of a 6000 x
// 4000 photo, built on every thread, against a copy of the picture on every
// thread in the same run (target: at most 1.5 x that copy).
#include "bench/bench_pictures.h"
#include "imaging/ViewPyramid.h"
#include "platform/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace velk;

void CountBytes(benchmark::State& State, const TBitmap32& Picture)
{
    State.SetBytesProcessed(State.iterations() * std::int64_t(Picture.PixelCount() * sizeof(TColor32)));
}

void BM_ViewPyramidBuild(benchmark::State& State)
{
    const TBitmap32& Picture = bench::NoisePicture(int(State.range(0)), int(State.range(1)));
    TViewPyramid Pyramid;
    // The levels' memory is kept between builds, as the viewer keeps it.
    Pyramid.Build(Picture, 4);
    for (auto _ : State) {
        Pyramid.Build(Picture, 4);
        benchmark::DoNotOptimize(Pyramid.Level(1).Bits());
        benchmark::ClobberMemory();
    }
    CountBytes(State, Picture);
}

void BM_Baseline_MemcpyAllT(benchmark::State& State)
{
    const TBitmap32& Picture = bench::NoisePicture(int(State.range(0)), int(State.range(1)));
    TBitmap32 Target;
    Target.Assign(Picture);
    const std::size_t RowBytes = std::size_t(Picture.Width()) * sizeof(TColor32);
    for (auto _ : State) {
        ForEachRowChunk(Picture.Height(), RowBytes, [&](int First, int End) {
            std::memcpy(Target.ScanLine(First), Picture.ScanLine(First), RowBytes * std::size_t(End - First));
        });
        benchmark::ClobberMemory();
    }
    CountBytes(State, Picture);
}

BENCHMARK(BM_ViewPyramidBuild)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_MemcpyAllT)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
