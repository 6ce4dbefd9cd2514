// Loading a TIFF of 6000 x 4000 pixels (24 Mpx) as the program saves it, its
// file in the page cache: time and peak memory. At 16 bits (183 MiB at 8
// bytes a pixel) opaque (Qt's RGBX64) and translucent (RGBA64); at 8 bits
// (92 MiB at 4 bytes a pixel) opaque (Qt's RGB32) and translucent (Qt's
// ARGB32_Premultiplied, which still goes through Qt's image).
// - Baseline_QtReadThenCopy / Baseline_QtReadThenCopy8: the file read into
//   memory, decoded by Qt's TIFF plugin into an image of its own, converted
//   to RGBA64 (ARGB32) when it is not, and its rows copied into a fresh
//   bitmap (the loader's way before it decoded into the bitmap itself).
// - LoadDeepTiff: the program's load (LoadPictureWithDepth); LoadTiff8: the
//   program's load of the 8-bit file (LoadPicture).
// The peak is the process's resident peak (VmHWM) above what it held before
// the load, reset before each one, in MiB, the file's bytes included
// (file_MiB); pixel_copies_at_peak is the rest as a multiple of the
// picture's pixels at its depth.
#include "bench/bench_pictures.h"
#include "bench/peak_memory.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "platform/Bitmap32.h"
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
#include <type_traits>

namespace {

using velk::TBitmap32;
using velk::TBitmap64;

constexpr int Width = 6000;
constexpr int Height = 4000;

QTemporaryDir& Folder()
{
    static QTemporaryDir Dir;
    return Dir;
}

// The picture saved once, at 16 bits or 8 (Deep), opaque (Translucent
// false) or with one pixel in ten translucent, which makes the save RGBA.
const QString& SavedFile(bool Deep, bool Translucent)
{
    static QString Paths[2][2];
    QString& Path = Paths[Deep ? 1 : 0][Translucent ? 1 : 0];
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
        Path = Folder().filePath(QStringLiteral("%1-%2.tif")
                                     .arg(Deep ? QStringLiteral("deep") : QStringLiteral("eight"),
                                          Translucent ? QStringLiteral("translucent") : QStringLiteral("opaque")));
        if (Deep) {
            velk::SaveDeepPicture(*Picture, Path);
        } else {
            TBitmap32 Reduced;
            velk::ReduceToBitmap32(*Picture, Reduced);
            velk::SavePicture(Reduced, Path);
        }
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

// The bitmap type's own layout among Qt's formats.
template <typename TBitmap>
constexpr QImage::Format BitmapFormat = std::is_same_v<TBitmap, TBitmap64> ? QImage::Format_RGBA64 : QImage::Format_ARGB32;

template <typename TBitmap>
std::unique_ptr<TBitmap> QtReadThenCopy(const QString& Path)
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
    if (Image.format() != BitmapFormat<TBitmap>)
        Image = Image.convertToFormat(BitmapFormat<TBitmap>);
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetSizeForOverwrite(Image.width(), Image.height());
    for (int Y = 0; Y < Image.height(); ++Y)
        std::memcpy(Bitmap->ScanLine(Y), Image.constScanLine(Y), std::size_t(Image.width()) * sizeof(*Bitmap->Bits()));
    return Bitmap;
}

std::unique_ptr<TBitmap64> LoadDeepTiff(const QString& Path) { return velk::LoadPictureWithDepth(Path).Deep; }
std::unique_ptr<TBitmap32> LoadTiff8(const QString& Path) { return velk::LoadPicture(Path); }

// Times Load of the picture State.range(0) names; the counters give the
// highest peak of its loads.
template <typename TBitmap, std::unique_ptr<TBitmap> (*Load)(const QString&)>
void BM_Load(benchmark::State& State)
{
    constexpr bool Deep = std::is_same_v<TBitmap, TBitmap64>;
    const QString& Path = SavedFile(Deep, State.range(0) != 0);
    double Peak = 0.0;
    for (auto _ : State) {
        State.PauseTiming();
        const double AtStart = velk::bench::ResidentMiB();
        if (!ResetPeak()) {
            State.SkipWithError("cannot reset the peak (/proc/self/clear_refs)");
            break;
        }
        State.ResumeTiming();
        std::unique_ptr<TBitmap> Loaded = Load(Path);
        if (!Loaded || Loaded->Width() != Width) {
            State.SkipWithError("not loaded at its depth");
            break;
        }
        benchmark::DoNotOptimize(Loaded->Bits());
        State.PauseTiming();
        Peak = std::max(Peak, velk::bench::PeakResidentMiB() - AtStart);
        Loaded.reset();
        State.ResumeTiming();
    }
    const double PictureMiB = double(Width) * Height * (Deep ? sizeof(velk::TColor64) : sizeof(velk::TColor32)) / (1 << 20);
    State.counters["peak_MiB"] = Peak;
    State.counters["picture_MiB"] = PictureMiB;
    const double FileMiB = double(QFile(Path).size()) / (1 << 20);
    State.counters["file_MiB"] = FileMiB;
    State.counters["pixel_copies_at_peak"] = (Peak - FileMiB) / PictureMiB;
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(PictureMiB * (1 << 20)));
}

void BM_Baseline_QtReadThenCopy(benchmark::State& State) { BM_Load<TBitmap64, QtReadThenCopy<TBitmap64>>(State); }
void BM_LoadDeepTiff(benchmark::State& State) { BM_Load<TBitmap64, LoadDeepTiff>(State); }
void BM_Baseline_QtReadThenCopy8(benchmark::State& State) { BM_Load<TBitmap32, QtReadThenCopy<TBitmap32>>(State); }
void BM_LoadTiff8(benchmark::State& State) { BM_Load<TBitmap32, LoadTiff8>(State); }

BENCHMARK(BM_Baseline_QtReadThenCopy)->ArgName("translucent")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeepTiff)->ArgName("translucent")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_QtReadThenCopy8)->ArgName("translucent")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTiff8)->ArgName("translucent")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
