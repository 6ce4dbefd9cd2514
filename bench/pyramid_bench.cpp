// The viewer's pyramid of halved levels (imaging/ViewPyramid) of a 6000 x
// 4000 photo, built on every thread, against a copy of the picture on every
// thread in the same run (target: at most 1.5 x that copy).
#include "bench/bench_pictures.h"
#include "bench/memory_baselines.h"
#include "imaging/ViewPyramid.h"
#include "platform/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace velk;

using bench::CountBytes;
using bench::PictureOf;

void BM_ViewPyramidBuild(benchmark::State& State)
{
    const TBitmap32& Picture = PictureOf(State);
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
    const TBitmap32& Picture = PictureOf(State);
    TBitmap32 Target;
    bench::PrepareTarget(Picture, Target);
    const std::size_t RowBytes = bench::RowBytes(Picture);
    TColor32* To = Target.Bits();
    const TColor32* From = Picture.Bits();
    const std::size_t Width = std::size_t(Picture.Width());
    for (auto _ : State) {
        ForEachRowChunk(Picture.Height(), RowBytes, [&](int First, int End) {
            std::memcpy(To + std::size_t(First) * Width, From + std::size_t(First) * Width,
                        RowBytes * std::size_t(End - First));
        });
        benchmark::ClobberMemory();
    }
    CountBytes(State, Picture);
}

BENCHMARK(BM_ViewPyramidBuild)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_MemcpyAllT)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
