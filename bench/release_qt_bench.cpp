// What a user waits for in the Curves dialog, end to end through the real
// widgets on the offscreen platform, on noise pictures of 1000 x 1000,
// 6000 x 4000 and (VELK_BENCH_HUGE=1) 20000 x 10000, each call timed after
// the workers have gone idle and the caches were evicted (bench/idle_timing.h):
// - the release of a drag on the graph, from the pointer's release until the
//   view holds the corrected picture, against an all-threads memcpy of the
//   picture (target: 1.5 x);
// - the showing of the dialog until it has painted, against an all-threads
//   read pass (target: 3 x): opened by a call, which counts the histogram
//   during the showing, and by a click on "Curves...", timed from the
//   pointer's release, whose press has counted it already.
// The picture is the document, shown in the view, as after a load.
#include "bench/idle_timing.h"
#include "bench/memory_baselines.h"
#include "bench/qt_bench_application.h"
#include "ui/Image32.h"
#include "ui/Main.h"
#include "ui/VelkCurvesDlg.h"
#include "ui/tools/WindowPointer.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// The two forms with the benchmark's picture as the document and in the view.
class TForms {
public:
    explicit TForms(const velk::TBitmap32& Picture)
    {
        velk::bench::Application("release_qt_bench");
        velk::frmMain = new velk::TfrmMain;
        velk::frmVelkCurves = new velk::TfrmVelkCurves(velk::frmMain);
        velk::frmMain->DocumentBitmap->Assign(Picture);
        velk::frmMain->img32Viewer->Bitmap().Assign(Picture);
        velk::frmMain->btnVelkCurves->setEnabled(true);
        velk::frmMain->show();
        QCoreApplication::processEvents();
    }
    ~TForms()
    {
        delete velk::frmVelkCurves;
        velk::frmVelkCurves = nullptr;
        delete velk::frmMain;
        velk::frmMain = nullptr;
    }
    TForms(const TForms&) = delete;
    TForms& operator=(const TForms&) = delete;
};

// Runs Body inside the dialog's modal showing, which it must end.
template <typename TBody>
void InCurvesDialog(TBody Body)
{
    QTimer::singleShot(0, velk::frmVelkCurves, Body);
    velk::frmMain->OpenVelkCurvesDialog();
}

// The time until the view's change notification of the release (the view
// then holds the corrected picture); the counter painted_ms is the mean time
// until the release's events, the view's repaint among them, were handled.
void BM_ReleaseUntilTheViewHoldsTheResult(benchmark::State& State)
{
    using Clock = std::chrono::steady_clock;
    const velk::TBitmap32& Picture = velk::bench::PictureOf(State);
    TForms Forms(Picture);
    velk::TBitmap32& View = velk::frmMain->img32Viewer->Bitmap();
    Clock::time_point Held;
    const auto Subscription = View.OnChange.Subscribe([&] { Held = Clock::now(); });
    double Painted = 0.0;
    InCurvesDialog([&] {
        velk::TWindowPointer Pointer(velk::frmVelkCurves->img32Graph);
        int Step = 0;
        for (auto _ : State) {
            // A different curve each time, so that every release has work to show.
            const int X = 100 + Step % 40, Y = 80 + Step % 50;
            ++Step;
            Pointer.Press(128, 128);
            Pointer.Move(X, Y);
            velk::bench::GoIdle();
            const Clock::time_point Start = Clock::now();
            Held = Start;
            Pointer.Release(X, Y);
            const Clock::time_point End = Clock::now();
            State.SetIterationTime(std::chrono::duration<double>(Held - Start).count());
            Painted += std::chrono::duration<double>(End - Start).count();
        }
        if (!View.SharesPixelsWith(*velk::frmMain->PreviewBitmap))
            State.SkipWithError("the view does not hold the preview");
        velk::frmVelkCurves->done(2);
    });
    View.OnChange.Unsubscribe(Subscription);
    State.counters["painted_ms"] = 1e3 * Painted / double(State.iterations());
    velk::bench::CountBytes(State, Picture);
}

void BM_ShowingUntilPainted(benchmark::State& State)
{
    const velk::TBitmap32& Picture = velk::bench::PictureOf(State);
    TForms Forms(Picture);
    for (auto _ : State) {
        velk::bench::GoIdle();
        std::chrono::steady_clock::time_point Painted;
        const auto Start = std::chrono::steady_clock::now();
        InCurvesDialog([&] {
            velk::frmVelkCurves->repaint();
            Painted = std::chrono::steady_clock::now();
            velk::frmVelkCurves->done(2);
        });
        State.SetIterationTime(std::chrono::duration<double>(Painted - Start).count());
    }
    velk::bench::CountBytes(State, Picture);
}

// The click as a user makes it: the press on "Curves...", the workers idle
// and the caches evicted while the button is down, then the release.
void BM_ClickOnCurvesUntilPainted(benchmark::State& State)
{
    const velk::TBitmap32& Picture = velk::bench::PictureOf(State);
    TForms Forms(Picture);
    velk::TWindowPointer Pointer(velk::frmMain->btnVelkCurves);
    for (auto _ : State) {
        Pointer.Press(50, 12);
        velk::bench::GoIdle();
        std::chrono::steady_clock::time_point Painted;
        bool Shown = false;
        QTimer::singleShot(0, velk::frmVelkCurves, [&] {
            velk::frmVelkCurves->repaint();
            Painted = std::chrono::steady_clock::now();
            Shown = true;
            velk::frmVelkCurves->done(2);
        });
        const auto Start = std::chrono::steady_clock::now();
        Pointer.Release(50, 12);
        if (!Shown) {
            State.SkipWithError("the click did not show the dialog");
            break;
        }
        State.SetIterationTime(std::chrono::duration<double>(Painted - Start).count());
    }
    velk::bench::CountBytes(State, Picture);
}

using velk::bench::BM_Baseline_MemcpyAllThreads;
using velk::bench::BM_Baseline_ReadPassAllThreads;
BENCHMARK(BM_Baseline_MemcpyAllThreads)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_Baseline_ReadPassAllThreads)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_ReleaseUntilTheViewHoldsTheResult)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_ShowingUntilPainted)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_ClickOnCurvesUntilPainted)->Apply(velk::bench::IdleSizes);

} // namespace
