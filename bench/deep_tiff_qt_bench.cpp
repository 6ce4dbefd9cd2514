// Loading a 16-bit TIFF of 6000 x 4000 pixels (24 Mpx, 183 MiB at 8 bytes a
// pixel), opaque (Qt's RGBX64) and translucent (RGBA64), as the program saves
// it, its file in the page cache: time and peak memory.
// - Baseline_QtReadThenCopy: the file read into memory, decoded by Qt's TIFF
//   plugin into an image of its own, converted to RGBA64 when it is not, and
//   its rows copied into a fresh 16-bit bitmap (the loader's way before it
//   decoded into the bitmap itself).
// - LoadDeepTiff: the program's load (LoadPictureWithDepth).
// The peak is the process's resident peak (VmHWM) above what it held before
// the load, reset before each one, in MiB, the file's bytes included
// (file_MiB); pixel_copies_at_peak is the rest as a multiple of the
// picture's 16-bit pixels.
#include "bench/bench_pictures.h"
#include "bench/peak_memory.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "platform/Bitmap64.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

using velk::TBitmap64;

constexpr int Width = 6000;
constexpr int Height = 4000;

QTemporaryDir& Folder()
{
    static QTemporaryDir Dir;
    return Dir;
}

// The picture saved once, opaque (Translucent 0) or with one pixel in ten
// translucent, which makes the save RGBA.
const QString& SavedFile(bool Translucent)
{
    static QString Paths[2];
    QString& Path = Paths[Translucent ? 1 : 0];
    if (Path.isEmpty()) {
        static QCoreApplication* App = [] {
            static int Argc = 1;
            static char Name[] = "deep_tiff_qt_bench";
            static char* Argv[] = {Name, nullptr};
            return new QCoreApplication(Argc, Argv);
        }();
        (void)App;
        const std::unique_ptr<TBitmap64> Picture = velk::bench::DeepPhotoLikePicture(Width, Height);
        if (Translucent)
            for (std::size_t I = 0; I < Picture->PixelCount(); I += 10)
                Picture->Bits()[I].A = std::uint16_t(I % 65536);
        Path = Folder().filePath(Translucent ? QStringLiteral("translucent.tif") : QStringLiteral("opaque.tif"));
        velk::SaveDeepPicture(*Picture, Path);
    }
    return Path;
}

// Writing 5 to clear_refs sets the peak back to the memory in use now.
bool ResetPeak()
{
    std::ofstream ClearRefs("/proc/self/clear_refs");
    ClearRefs << "5";
    ClearRefs.flush();
    return bool(ClearRefs);
}

std::unique_ptr<TBitmap64> QtReadThenCopy(const QString& Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray Bytes = File.readAll();
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader::setAllocationLimit(0); // no limit of Qt's in the way
    QImageReader Reader(&Buffer, "tiff");
    QImage Image = Reader.read();
    if (Image.isNull())
        return nullptr;
    if (Image.format() != QImage::Format_RGBA64)
        Image = Image.convertToFormat(QImage::Format_RGBA64);
    auto Bitmap = std::make_unique<TBitmap64>();
    Bitmap->SetSizeForOverwrite(Image.width(), Image.height());
    for (int Y = 0; Y < Image.height(); ++Y)
        std::memcpy(Bitmap->ScanLine(Y), Image.constScanLine(Y), std::size_t(Image.width()) * sizeof(velk::TColor64));
    return Bitmap;
}

std::unique_ptr<TBitmap64> LoadDeepTiff(const QString& Path) { return velk::LoadPictureWithDepth(Path).Deep; }

// Times Load of the picture State.range(0) names; the counters give the
// highest peak of its loads.
template <std::unique_ptr<TBitmap64> (*Load)(const QString&)>
void BM_Load(benchmark::State& State)
{
    const QString& Path = SavedFile(State.range(0) != 0);
    double Peak = 0.0;
    for (auto _ : State) {
        State.PauseTiming();
        const double AtStart = velk::bench::ResidentMiB();
        if (!ResetPeak()) {
            State.SkipWithError("cannot reset the peak (/proc/self/clear_refs)");
            break;
        }
        State.ResumeTiming();
        std::unique_ptr<TBitmap64> Loaded = Load(Path);
        if (!Loaded || Loaded->Width() != Width) {
            State.SkipWithError("not loaded at 16 bits");
            break;
        }
        benchmark::DoNotOptimize(Loaded->Bits());
        State.PauseTiming();
        Peak = std::max(Peak, velk::bench::PeakResidentMiB() - AtStart);
        Loaded.reset();
        State.ResumeTiming();
    }
    const double PictureMiB = double(Width) * Height * sizeof(velk::TColor64) / (1 << 20);
    State.counters["peak_MiB"] = Peak;
    State.counters["picture_MiB"] = PictureMiB;
    const double FileMiB = double(QFile(Path).size()) / (1 << 20);
    State.counters["file_MiB"] = FileMiB;
    State.counters["pixel_copies_at_peak"] = (Peak - FileMiB) / PictureMiB;
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(PictureMiB * (1 << 20)));
}

void BM_Baseline_QtReadThenCopy(benchmark::State& State) { BM_Load<QtReadThenCopy>(State); }
void BM_LoadDeepTiff(benchmark::State& State) { BM_Load<LoadDeepTiff>(State); }

BENCHMARK(BM_Baseline_QtReadThenCopy)->ArgName("translucent")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeepTiff)->ArgName("translucent")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
