// The Curves dialog through its real widgets on the offscreen platform, each
// against a baseline in the same run:
// - a drag of 1000 pointer moves on the graph, every move delivered as the
//   window system delivers it and painted, against 1000 plain copies of a
//   256 x 256 bitmap (target: at least 1000 moves a second);
// - the release on a 6000 x 4000 picture, until the viewer holds the
//   corrected picture and has painted it, against a memcpy of the picture
//   (target: within 8 times the memcpy).
#include "bench/bench_pictures.h"
#include "bench/copy_baseline.h"
#include "bench/qt_bench_application.h"
#include "platform/Bitmap32.h"
#include "ui/Image32.h"
#include "ui/Main.h"
#include "ui/VelkCurvesDlg.h"
#include "ui/tools/WindowPointer.h"

#include <QApplication>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>


namespace {

QApplication& Application() { return velk::bench::Application("ui_qt_bench"); }

// The two forms on a picture, the dialog shown and ready for pointer events.
class TSession {
public:
    explicit TSession(int Width, int Height)
    {
        Application();
        velk::frmMain = new velk::TfrmMain;
        velk::frmVelkCurves = new velk::TfrmVelkCurves(velk::frmMain);
        velk::TBitmap32 Picture(Width, Height);
        velk::bench::FillGradient(Picture);
        velk::frmMain->DocumentBitmap->Assign(Picture);
        velk::frmMain->img32Viewer->Bitmap().Assign(Picture);
        velk::frmMain->PreviewBitmap->Assign(Picture);
        velk::frmMain->show();
        velk::frmVelkCurves->show();
        QCoreApplication::processEvents();
        GraphPointer = std::make_unique<velk::TWindowPointer>(velk::frmVelkCurves->img32Graph);
    }
    ~TSession() { velk::bench::DeleteForms(); }

    // Pointer events at graph pixels, each delivered and handled, with
    // whatever it scheduled (the repaint) done too.
    velk::TWindowPointer& Pointer() { return *GraphPointer; }

private:
    std::unique_ptr<velk::TWindowPointer> GraphPointer;
};

void BM_DragOnGraph(benchmark::State& State)
{
    TSession Session(640, 480);
    // A path that sweeps the point to and fro across the plot, moving every time.
    std::vector<QPoint> Path;
    for (int I = 0; I < 1000; ++I)
        Path.emplace_back(40 + (I * 7) % 180, 128 + int(std::nearbyint(80 * std::sin(I / 40.0))) + (I & 1));
    for (auto _ : State) {
        Session.Pointer().Press(128, 128);
        for (const QPoint& P : Path)
            Session.Pointer().Move(P.x(), P.y());
        State.PauseTiming();
        Session.Pointer().Release(Path.back().x(), Path.back().y());
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * std::int64_t(Path.size()));
}
BENCHMARK(BM_DragOnGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_Copy256Bitmap1000Times(benchmark::State& State)
{
    Application();
    velk::TBitmap32 Source(256, 256), Target(256, 256);
    Source.Clear(0xFF336699);
    for (auto _ : State) {
        for (int I = 0; I < 1000; ++I) {
            Target.Assign(Source);
            benchmark::DoNotOptimize(Target.Bits());
        }
    }
    State.SetItemsProcessed(State.iterations() * 1000);
}
BENCHMARK(BM_Baseline_Copy256Bitmap1000Times)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReleaseOnPhoto(benchmark::State& State)
{
    TSession Session(6000, 4000);
    const std::size_t Bytes = std::size_t(6000) * 4000 * sizeof(velk::TColor32);
    int Step = 0;
    for (auto _ : State) {
        State.PauseTiming();
        // A different curve each time, so that every release has work to show.
        Session.Pointer().Press(128, 128);
        Session.Pointer().Move(120 + Step % 20, 100 + Step % 30);
        ++Step;
        State.ResumeTiming();
        Session.Pointer().Release(120 + Step % 20, 100 + Step % 30);
    }
    State.SetBytesProcessed(State.iterations() * std::int64_t(Bytes));
}
BENCHMARK(BM_ReleaseOnPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_MemcpyPhoto(benchmark::State& State)
{
    Application();
    velk::bench::MemcpyPixels(State, 6000, 4000);
}
BENCHMARK(BM_Baseline_MemcpyPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
