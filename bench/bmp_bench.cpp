// Reading a 6000 x 4000 24-bit BMP file into a bitmap, against a baseline in
// the same run: reading the file's bytes into memory plus writing every pixel
// of a fresh bitmap of that size. The figure that matters is the ratio
// (target: reading the picture no slower than twice the baseline).
#include "bmp_bench_file.h"
#include "platform/BmpReader.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace velk::bench;

void BM_ReadFileAndDecode(benchmark::State& State)
{
    const std::string& Path = BenchFile();
    for (auto _ : State) {
        const TFileBytes Bytes = ReadWhole(Path);
        const auto Bitmap = velk::ReadBmp(Bytes.Data.get(), Bytes.Size);
        benchmark::DoNotOptimize(Bitmap->Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * FileBytes());
}

// The same two without the file: a fresh bitmap filled, against decoding
// bytes already in memory.
void BM_Baseline_FillFreshBitmap(benchmark::State& State)
{
    for (auto _ : State) {
        velk::TBitmap32 Bitmap;
        Bitmap.SetSize(PictureWidth, PictureHeight);
        std::fill_n(Bitmap.Bits(), Bitmap.PixelCount(), 0xFF000000u);
        benchmark::DoNotOptimize(Bitmap.Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * FileBytes());
}

void BM_DecodeInMemory(benchmark::State& State)
{
    const TFileBytes Bytes = ReadWhole(BenchFile());
    for (auto _ : State) {
        const auto Bitmap = velk::ReadBmp(Bytes.Data.get(), Bytes.Size);
        benchmark::DoNotOptimize(Bitmap->Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * FileBytes());
}

} // namespace

BENCHMARK(BM_Baseline_ReadFileAndFillFreshBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_FillFreshBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
