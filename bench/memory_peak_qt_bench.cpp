// Peak memory with a photo open in the Curves dialog, as a multiple of the
// picture, on 1000 x 1000, 6000 x 4000 and (VELK_BENCH_HUGE=1) 20000 x 10000
// pictures: the picture is loaded through the main window from a 24-bit BMP
// file, the dialog is shown modally, a point is dragged and released (the
// preview step), and OK keeps the result. The peak is the process's own
// figure (VmHWM in /proc/self/status), reset before each size; the baseline
// is the picture's 32-bit size (counter picture_MiB), the target a peak of at
// most 2.3 times that plus 80 MiB (the program's own memory). The run is
// marked as an error when the peak exceeds it.
#include "bench/bmp_size_files.h"
#include "bench/idle_timing.h"
#include "bench/peak_memory.h"
#include "bench/qt_bench_application.h"
#include "ui/Image32.h"
#include "ui/Main.h"
#include "ui/VelkCurvesDlg.h"
#include "ui/tools/WindowPointer.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using velk::bench::PeakResidentMiB;
using velk::bench::ResidentMiB;

// Writing 5 to clear_refs sets the peak back to the memory in use now.
bool ResetPeak()
{
    std::ofstream ClearRefs("/proc/self/clear_refs");
    ClearRefs << "5";
    ClearRefs.flush();
    return bool(ClearRefs);
}

void BM_PeakMemoryWithPhotoInDialog(benchmark::State& State)
{
    velk::bench::Application("memory_peak_qt_bench");
    const int Width = int(State.range(0)), Height = int(State.range(1));
    const std::string& File = velk::bench::SizedBmpFile(Width, Height);
    double Peak = 0.0, AtStart = 0.0, AfterOK = 0.0;
    for (auto _ : State) {
        velk::frmMain = new velk::TfrmMain;
        velk::frmVelkCurves = new velk::TfrmVelkCurves(velk::frmMain);
        velk::frmMain->show();
        QCoreApplication::processEvents();
        AtStart = ResidentMiB();
        if (!ResetPeak()) {
            State.SkipWithError("cannot reset the peak (/proc/self/clear_refs)");
            break;
        }
        if (!velk::frmMain->OpenPicture(QString::fromStdString(File))) {
            State.SkipWithError("the picture did not load");
            break;
        }
        QTimer::singleShot(0, velk::frmVelkCurves, [&] {
            velk::TWindowPointer Pointer(velk::frmVelkCurves->img32Graph);
            Pointer.Press(128, 128);
            Pointer.Move(100, 90);
            Pointer.Release(100, 90);
            velk::frmVelkCurves->done(1);
        });
        velk::frmMain->OpenVelkCurvesDialog();
        QCoreApplication::processEvents();
        Peak = PeakResidentMiB();
        AfterOK = ResidentMiB();
        delete velk::frmVelkCurves;
        velk::frmVelkCurves = nullptr;
        delete velk::frmMain;
        velk::frmMain = nullptr;
    }
    const double PictureMiB = double(Width) * Height * 4 / (1 << 20);
    const double LimitMiB = 2.3 * PictureMiB + 80;
    State.counters["peak_MiB"] = Peak;
    State.counters["before_load_MiB"] = AtStart;
    State.counters["after_OK_MiB"] = AfterOK;
    State.counters["picture_MiB"] = PictureMiB;
    State.counters["limit_MiB"] = LimitMiB;
    State.counters["peak_per_picture"] = Peak / PictureMiB;
    State.counters["peak_over_start_per_picture"] = (Peak - AtStart) / PictureMiB;
    // An error drops the counters from the report: the message carries the figures.
    if (Peak > LimitMiB)
        State.SkipWithError(("peak memory " + std::to_string(Peak) + " MiB = " +
                             std::to_string(Peak / PictureMiB) +
                             " x the picture, above 2.3 x the picture + 80 MiB")
                                .c_str());
}

void PeakSizes(benchmark::internal::Benchmark* B)
{
    B->Args({1000, 1000})->Args({6000, 4000});
    if (velk::bench::HugeSizesWanted())
        B->Args({20000, 10000});
    B->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PeakMemoryWithPhotoInDialog)->Apply(PeakSizes);

} // namespace
