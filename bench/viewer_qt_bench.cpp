// The main window's viewer through its real widgets on the offscreen
// platform, each against a baseline in the same run:
// - a full paint of a 1600 x 1000 viewer at "Fit" (a 6000 x 3750 picture,
//   its pyramid and fitted picture made), against a one-thread memcpy of
//   1600 x 1000 pixels (target: at most 3 x the memcpy);
// - making the fitted picture after a change: the pyramid and the shrink
//   of its level, against the same memcpy (no target; the price of a
//   preview step at "Fit");
// - one live-preview move on the graph, delivered as the window system
//   delivers it and painted, with the main window showing a 20000 x 10000
//   picture at "Fit" (target: at least 300 moves a second, whatever the
//   picture's size). The huge picture takes several GB (document, preview,
//   viewer and the dialog's copy): it runs only with VELK_BENCH_HUGE=1;
//   the same move always runs on 6000 x 4000.
#include "bench/bench_pictures.h"
#include "bench/copy_baseline.h"
#include "bench/idle_timing.h"
#include "bench/qt_bench_application.h"
#include "platform/Bitmap32.h"
#include "ui/Image32.h"
#include "ui/Main.h"
#include "ui/VelkCurvesDlg.h"
#include "ui/tools/WindowPointer.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

QApplication& Application() { return velk::bench::Application("viewer_qt_bench"); }

using velk::bench::FillGradient;

void BM_PaintViewerAtFit(benchmark::State& State)
{
    Application();
    velk::TImage32 Viewer;
    Viewer.Bitmap().SetSize(6000, 3750);
    FillGradient(Viewer.Bitmap());
    Viewer.Bitmap().Changed();
    Viewer.SetFitSize(QSize(1600, 1000));
    Viewer.show();
    QCoreApplication::processEvents();
    Viewer.repaint(); // builds the pyramid and the fitted picture once
    for (auto _ : State)
        Viewer.repaint();
    State.SetBytesProcessed(State.iterations() * std::int64_t(1600) * 1000 * 4);
}
BENCHMARK(BM_PaintViewerAtFit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepaintViewerAtFitAfterAChange(benchmark::State& State)
{
    Application();
    velk::TImage32 Viewer;
    Viewer.Bitmap().SetSize(6000, 3750);
    FillGradient(Viewer.Bitmap());
    Viewer.SetFitSize(QSize(1600, 1000));
    Viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : State) {
        Viewer.Bitmap().Changed();
        Viewer.repaint();
    }
}
BENCHMARK(BM_RepaintViewerAtFitAfterAChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_Memcpy1600x1000(benchmark::State& State)
{
    velk::bench::MemcpyPixels(State, 1600, 1000);
}
BENCHMARK(BM_Baseline_Memcpy1600x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LivePreviewMove(benchmark::State& State)
{
    const int Width = int(State.range(0)), Height = int(State.range(1));
    Application();
    velk::frmMain = new velk::TfrmMain;
    velk::frmVelkCurves = new velk::TfrmVelkCurves(velk::frmMain);
    {
        auto Picture = std::make_unique<velk::TBitmap32>(Width, Height);
        FillGradient(*Picture);
        velk::frmMain->DocumentBitmap->Assign(*Picture);
        velk::frmMain->img32Viewer->Bitmap().TakePixels(*Picture);
    }
    velk::frmMain->PreviewBitmap->Assign(*velk::frmMain->DocumentBitmap);
    velk::frmMain->btnVelkCurves->setEnabled(true);
    velk::frmMain->show();
    velk::frmMain->ZoomToFit();
    QCoreApplication::processEvents();
    velk::frmVelkCurves->chkbxLivePreview->setChecked(true);
    velk::frmVelkCurves->show();
    QCoreApplication::processEvents();
    velk::TWindowPointer Pointer(velk::frmVelkCurves->img32Graph);
    // The first held move builds the pyramid of the document; it is not timed.
    Pointer.Press(128, 128);
    Pointer.Move(120, 110);
    int I = 0;
    for (auto _ : State) {
        Pointer.Move(40 + (I * 7) % 180, 128 + int(std::nearbyint(80 * std::sin(I / 40.0))) + (I & 1));
        ++I;
    }
    State.SetItemsProcessed(State.iterations());
    State.counters["moves_per_second"] = benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate);
    Pointer.Release(120, 110);
    velk::bench::DeleteForms();
}
// The huge picture only when asked for: it is registered, not skipped, so
// that a run without it reports no error.
void LivePreviewSizes(benchmark::internal::Benchmark* Bench)
{
    Bench->Args({6000, 4000});
    if (velk::bench::HugeSizesWanted())
        Bench->Args({20000, 10000});
}
BENCHMARK(BM_LivePreviewMove)
    ->Apply(LivePreviewSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(600);

} // namespace
