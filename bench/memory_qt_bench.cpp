// Peak memory with a 6000 x 4000 picture open in the Curves dialog, from the
// process's own figures (VmHWM in /proc/self/status): the picture is loaded
// through the main window from a 24-bit BMP file, the dialog is shown
// modally, a point is dragged and released (the preview step), and OK keeps
// the result. The baseline is the picture's 32-bit size; the target is a
// peak of at most 4.5 times that plus 80 MiB. The run is marked as an error
// when the peak exceeds it.
#include "bench/bmp_bench_file.h"
#include "bench/peak_memory.h"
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

void BM_PeakMemoryWithPhotoInDialog(benchmark::State& State)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int Argc = 1;
    char Name[] = "memory_qt_bench";
    char* Argv[] = {Name, nullptr};
    QApplication App(Argc, Argv);
    const std::string& File = velk::bench::BenchFile();
    double Peak = 0.0;
    for (auto _ : State) {
        velk::frmMain = new velk::TfrmMain;
        velk::frmVelkCurves = new velk::TfrmVelkCurves(velk::frmMain);
        velk::frmMain->show();
        if (!velk::frmMain->OpenPicture(QString::fromStdString(File))) {
            State.SkipWithError("the picture did not load");
            break;
        }
        QTimer::singleShot(0, [&] {
            velk::TWindowPointer Pointer(velk::frmVelkCurves->img32Graph);
            Pointer.Press(128, 128);
            Pointer.Move(100, 90);
            Pointer.Release(100, 90);
            Peak = PeakResidentMiB();
            velk::frmVelkCurves->done(1);
        });
        velk::frmMain->OpenVelkCurvesDialog();
        delete velk::frmVelkCurves;
        velk::frmVelkCurves = nullptr;
        delete velk::frmMain;
        velk::frmMain = nullptr;
    }
    const double PictureMiB = double(velk::bench::PictureWidth) * velk::bench::PictureHeight * 4 / (1 << 20);
    const double LimitMiB = 4.5 * PictureMiB + 80;
    State.counters["peak_MiB"] = Peak;
    State.counters["picture_MiB"] = PictureMiB;
    State.counters["limit_MiB"] = LimitMiB;
    State.counters["peak_per_picture"] = Peak / PictureMiB;
    if (Peak > LimitMiB)
        State.SkipWithError("peak memory above 4.5 x the picture + 80 MiB");
}
BENCHMARK(BM_PeakMemoryWithPhotoInDialog)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
