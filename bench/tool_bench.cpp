// What the curves tool costs on the dialog's two hot paths, each against its
// baseline in the same run:
// - Render with flags 5 (graph and horizontal bar), which every pointer move
//   with a button held pays, against a plain copy of a 256 x 256 bitmap;
// - ApplyToPreview on a 6000 x 4000 picture, which every release pays,
//   against a memcpy of the picture.
#include "tool/GR32_VelkCurvesToolLib.h"
#include "bench/bench_pictures.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {


// A tool whose edited channel uses all 17 slots, as a busy smooth curve does.
std::unique_ptr<velk::TVelkCurvesTool32> BusyTool(int Width, int Height)
{
    auto Tool = std::make_unique<velk::TVelkCurvesTool32>(velk::bench::NoisePicture(Width, Height));
    for (int Slot = 0; Slot < 17; ++Slot)
        Tool->Curves.Points[velk::ccValue][Slot] = {Slot * 255 / 16, (Slot * 97) % 256};
    velk::CalculateCurve(Tool->Curves, velk::ccValue);
    return Tool;
}

void BM_Baseline_Copy256(benchmark::State& State)
{
    const velk::TBitmap32& Source = velk::bench::NoisePicture(256, 256);
    velk::TBitmap32 Target(256, 256);
    for (auto _ : State) {
        Target.Draw(0, 0, Source);
        benchmark::DoNotOptimize(Target.Bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_Copy256)->Unit(benchmark::kMicrosecond);

void BM_Render5(benchmark::State& State)
{
    auto Tool = BusyTool(640, 480);
    velk::TBitmap32 Graph(256, 256), XBar(256, 12), YBar(12, 256);
    Tool->Render(7, Graph, XBar, YBar);
    for (auto _ : State) {
        Tool->Render(velk::rfGraph | velk::rfXBar, Graph, XBar, YBar);
        benchmark::DoNotOptimize(Graph.Bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Render5)->Unit(benchmark::kMicrosecond);

void BM_Baseline_MemcpyPhoto(benchmark::State& State)
{
    const velk::TBitmap32& Source = velk::bench::NoisePicture(int(State.range(0)), int(State.range(1)));
    velk::TBitmap32 Target(Source.Width(), Source.Height());
    std::memset(Target.Bits(), 1, Target.PixelCount() * 4);
    for (auto _ : State) {
        std::memcpy(Target.Bits(), Source.Bits(), Source.PixelCount() * 4);
        benchmark::DoNotOptimize(Target.Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(Source.PixelCount()) * 4);
}
BENCHMARK(BM_Baseline_MemcpyPhoto)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyToPreviewPhoto(benchmark::State& State)
{
    auto Tool = BusyTool(int(State.range(0)), int(State.range(1)));
    velk::TBitmap32 Preview;
    Tool->ApplyToPreview(Preview); // sized once, as the main window's preview stays
    for (auto _ : State) {
        Tool->ApplyToPreview(Preview);
        benchmark::DoNotOptimize(Preview.Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(Preview.PixelCount()) * 4);
}
BENCHMARK(BM_ApplyToPreviewPhoto)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
