// Loading a 6000 x 4000 24-bit BMP file three ways in one run: the baseline
// (reading the file's bytes plus writing every pixel of a fresh bitmap), our
// loader (LoadPicture: the file read with QFile, then the strict reader),
// and Qt's own reader (QImageReader::read plus the conversion to ARGB32, the
// route the loader avoids for .bmp).
#include "bmp_bench_file.h"
#include "io/PictureLoader.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>

namespace {

using namespace velk::bench;

void BM_LoadPicture(benchmark::State& State)
{
    const QString Path = QString::fromStdString(BenchFile());
    for (auto _ : State) {
        const auto Bitmap = velk::LoadPicture(Path);
        benchmark::DoNotOptimize(Bitmap->Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * FileBytes());
}

void BM_QImageReaderAndConversion(benchmark::State& State)
{
    const QString Path = QString::fromStdString(BenchFile());
    for (auto _ : State) {
        QImageReader Reader(Path, "bmp");
        const QImage Image = Reader.read().convertToFormat(QImage::Format_ARGB32);
        if (Image.isNull()) {
            State.SkipWithError(qPrintable(Reader.errorString()));
            break;
        }
        benchmark::DoNotOptimize(Image.constBits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * FileBytes());
}

} // namespace

BENCHMARK(BM_Baseline_ReadFileAndFillFreshBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImageReaderAndConversion)->Unit(benchmark::kMillisecond)->UseRealTime();
