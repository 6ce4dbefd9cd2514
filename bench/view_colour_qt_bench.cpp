// The viewer in the screen's colours, painted whole: a 1600 x 1000 viewer
// at 1:1 repainted through its real widget on the offscreen platform, of an
// untagged picture (the plain paint: a copy of the same pixels into the
// paint buffer, and Qt's drawing) and of a wide-gamut one converted to sRGB
// on the pool as it is painted, against a one-thread memcpy of the same
// pixels. The conversion's price is the tagged paint less the plain one
// (target: at most 4 ms).
#include "bench/copy_baseline.h"
#include "bench/qt_bench_application.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/NoisePicture.h"
#include "ui/Image32.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int Width = 1600, Height = 1000;

void BM_Baseline_PlainCopy(benchmark::State& State) { velk::bench::MemcpyPixels(State, Width, Height); }
BENCHMARK(BM_Baseline_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void PaintViewer(benchmark::State& State, const std::vector<std::uint8_t>& Profile)
{
    velk::bench::Application("view_colour_qt_bench");
    velk::TImage32 Viewer;
    Viewer.Bitmap().SetSize(Width, Height);
    velk_testing::FillNoise(Viewer.Bitmap(), 7);
    Viewer.Bitmap().Changed();
    Viewer.SetPictureProfile(Profile);
    if (Viewer.ShowsInScreenColours() == Profile.empty())
        State.SkipWithError("the profile did not set the conversion as expected");
    Viewer.show();
    QCoreApplication::processEvents();
    Viewer.repaint(); // the paint buffer, once
    for (auto _ : State)
        Viewer.repaint();
    State.SetBytesProcessed(State.iterations() * std::int64_t(Width) * Height * 4);
}

void BM_PaintViewerUntagged(benchmark::State& State) { PaintViewer(State, {}); }
BENCHMARK(BM_PaintViewerUntagged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintViewerWideGamutInScreenColours(benchmark::State& State)
{
    PaintViewer(State, velk_testing::WideGamutProfile());
}
BENCHMARK(BM_PaintViewerWideGamutInScreenColours)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
