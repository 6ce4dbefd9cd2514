// The viewer in the screen's colours: converting a full 1600 x 1000 viewer
// from a wide-gamut profile to sRGB on the pool, against a plain copy of the
// same pixels (one thread, memcpy) and the same copy on the pool. The whole
// paint of such a viewer through its widget is in view_colour_qt_bench.cpp.
#include "bench/copy_baseline.h"
#include "imaging/ViewColourTransform.h"
#include "platform/ParallelRows.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/NoisePicture.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int Width = 1600, Height = 1000;

void BM_Baseline_PlainCopy(benchmark::State& State) { velk::bench::MemcpyPixels(State, Width, Height); }
BENCHMARK(BM_Baseline_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_PlainCopyOnThePool(benchmark::State& State)
{
    velk::TBitmap32 Source(Width, Height), Target(Width, Height);
    velk_testing::FillNoise(Source, 7);
    const velk::TColor32* In = Source.Bits();
    velk::TColor32* Out = Target.Bits();
    for (auto _ : State) {
        velk::ForEachRowChunk(Height, Width * 8, [&](int First, int End) {
            std::memcpy(Out + std::size_t(First) * Width, In + std::size_t(First) * Width,
                        std::size_t(End - First) * Width * 4);
        });
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * std::int64_t(Width) * Height * 4);
}
BENCHMARK(BM_Baseline_PlainCopyOnThePool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewColourWideGamutToSrgb(benchmark::State& State)
{
    const auto Transform = velk::ViewColourTransform(velk_testing::WideGamutProfile());
    velk::TBitmap32 Source(Width, Height), Shown(Width, Height);
    velk_testing::FillNoise(Source, 7);
    for (auto _ : State) {
        Transform->Convert(Source, Shown);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * std::int64_t(Width) * Height * 4);
}
BENCHMARK(BM_ViewColourWideGamutToSrgb)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
