// The whole-picture passes a user waits for, on a 1000 x 1000 and a
// 6000 x 4000 picture, each against baselines measured in the same run:
// memcpy and a plain read pass, on one thread and on all threads (split by
// the same row runner the passes use), and a plain three-table pass.
// Benchmarks named BM_Baseline_* are the baselines; scripts/bench.sh prints
// every other benchmark's median as a ratio to each baseline of its size.
#include "bench/bench_curves.h"
#include "bench/bench_pictures.h"
#include "bench/memory_baselines.h"
#include "imaging/GR32_VelkHistogramLib.h"
#include "imaging/GR32_VelkLutLib.h"
#include "platform/BmpReader.h"
#include "platform/BmpWriter.h"
#include "platform/ParallelRows.h"
#include "tool/GR32_VelkCurvesToolLib.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

using namespace velk;

namespace {

using velk::bench::CountBytes;
using velk::bench::EditedCurves;
using velk::bench::PictureOf;
using velk::bench::PrepareTarget;
using velk::bench::RowBytes;

// ---------------------------------------------------------------- baselines

void CopyRows(const TBitmap32& Source, TBitmap32& Target, int First, int End)
{
    std::memcpy(Target.ScanLine(First), Source.ScanLine(First), std::size_t(End - First) * RowBytes(Source));
}

std::uint64_t SumRows(const TBitmap32& Source, int First, int End)
{
    return velk::bench::SumWords(Source.ScanLine(First), std::size_t(End - First) * RowBytes(Source));
}

// The straightforward three-table pass a first implementation would write.
void PlainLutRows(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B,
                  const TBitmap32& Source, TBitmap32& Target, int First, int End)
{
    for (int Y = First; Y < End; ++Y) {
        const TColor32* From = Source.ScanLine(Y);
        TColor32* To = Target.ScanLine(Y);
        for (int X = 0; X < Source.Width(); ++X) {
            const TColor32 C = From[X];
            To[X] = (C & 0xFF000000u) | (TColor32(R[(C >> 16) & 0xFF]) << 16) |
                    (TColor32(G[(C >> 8) & 0xFF]) << 8) | TColor32(B[C & 0xFF]);
        }
    }
}

void BM_Baseline_Memcpy1T(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TBitmap32 Target;
    PrepareTarget(Source, Target);
    for (auto _ : State) {
        CopyRows(Source, Target, 0, Source.Height());
        benchmark::ClobberMemory();
    }
    CountBytes(State, Source);
}

void BM_Baseline_MemcpyAllT(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TBitmap32 Target;
    PrepareTarget(Source, Target);
    for (auto _ : State) {
        ForEachRowChunk(Source.Height(), RowBytes(Source),
                        [&](int First, int End) { CopyRows(Source, Target, First, End); });
        benchmark::ClobberMemory();
    }
    CountBytes(State, Source);
}

void BM_Baseline_Read1T(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    for (auto _ : State)
        benchmark::DoNotOptimize(SumRows(Source, 0, Source.Height()));
    CountBytes(State, Source);
}

void BM_Baseline_ReadAllT(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const TRowPlan Plan = PlanRows(Source.Height(), RowBytes(Source));
    std::vector<std::uint64_t> Sums(std::size_t(Plan.Chunks));
    for (auto _ : State) {
        RunRows(Plan, [&](int Chunk, int First, int End) { Sums[Chunk] = SumRows(Source, First, End); });
        benchmark::DoNotOptimize(Sums.data());
    }
    CountBytes(State, Source);
}

void BM_Baseline_PlainLutAllT(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TVelkLut Lut;
    BuildLut(Lut, EditedCurves(), 3);
    TBitmap32 Target;
    PrepareTarget(Source, Target);
    for (auto _ : State) {
        ForEachRowChunk(Source.Height(), RowBytes(Source), [&](int First, int End) {
            PlainLutRows(Lut.Tables[0].data(), Lut.Tables[1].data(), Lut.Tables[2].data(), Source, Target,
                         First, End);
        });
        benchmark::ClobberMemory();
    }
    CountBytes(State, Source);
}

// The BMP files the read benchmarks read, one per picture size (72 MB at
// 6000 x 4000): each under a name unique to the process in the temporary
// folder, removed when the program ends.
struct TTemporaryFiles {
    ~TTemporaryFiles()
    {
        for (const auto& Entry : Names)
            std::remove(Entry.second.c_str());
    }
    std::map<std::string, std::string> Names; // picture size -> file
};

// Reading a file into memory and touching a fresh 32-bit picture of its
// size: what any loader must do at the least.
std::string BmpFileOf(const TBitmap32& Source)
{
    static TTemporaryFiles Files;
    const std::string Size = std::to_string(Source.Width()) + "x" + std::to_string(Source.Height());
    const auto Found = Files.Names.find(Size);
    if (Found != Files.Names.end())
        return Found->second;
    std::string Name =
        (std::filesystem::temp_directory_path() / ("velk-bench-" + Size + "-XXXXXX.bmp")).string();
    const int Descriptor = mkstemps(Name.data(), 4);
    if (Descriptor < 0)
        throw std::runtime_error("cannot create a temporary file like " + Name);
    close(Descriptor);
    Files.Names[Size] = Name; // removed at the end even if the writing below fails
    const std::vector<std::uint8_t> File = EncodeBmp(Source);
    std::ofstream Out(Name, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(File.data()), std::streamsize(File.size()));
    if (!Out.flush())
        throw std::runtime_error("cannot write " + Name);
    return Name;
}

std::vector<std::uint8_t> ReadFile(const std::string& Name)
{
    std::ifstream In(Name, std::ios::binary);
    In.seekg(0, std::ios::end);
    std::vector<std::uint8_t> Bytes(std::size_t(In.tellg()));
    In.seekg(0);
    In.read(reinterpret_cast<char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return Bytes;
}

void BM_Baseline_RawReadAndTouch(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const std::string Name = BmpFileOf(Source);
    for (auto _ : State) {
        const std::vector<std::uint8_t> Bytes = ReadFile(Name);
        TBitmap32 Fresh(Source.Width(), Source.Height());
        std::memset(Fresh.Bits(), Bytes[0], Fresh.PixelCount() * 4);
        benchmark::DoNotOptimize(Fresh.Bits());
        benchmark::ClobberMemory();
    }
    CountBytes(State, Source);
}

// ---------------------------------------------------------------- the passes

void BM_ApplyLut(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TVelkLut Lut;
    BuildLut(Lut, EditedCurves(), 3);
    TBitmap32 Target;
    Target.Assign(Source);
    for (auto _ : State) {
        ApplyLut(Lut, Source, Target);
        benchmark::ClobberMemory();
    }
    CountBytes(State, Source);
}

void BM_HistogramCalculate(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TVelkHistogram32 Histogram;
    for (auto _ : State) {
        Histogram.Calculate(Source);
        benchmark::DoNotOptimize(Histogram.Counts.data());
    }
    CountBytes(State, Source);
}

void BM_LoadBmp24(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const std::string Name = BmpFileOf(Source);
    for (auto _ : State) {
        const std::vector<std::uint8_t> Bytes = ReadFile(Name);
        auto Loaded = ReadBmp(Bytes.data(), Bytes.size());
        benchmark::DoNotOptimize(Loaded->Bits());
    }
    CountBytes(State, Source);
}

// The copy pass a bitmap assignment makes, into a bitmap of the same size.
void BM_CopyBitmap(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TBitmap32 Target;
    Target.Assign(Source);
    for (auto _ : State) {
        Target.Assign(Source);
        benchmark::ClobberMemory();
    }
    CountBytes(State, Source);
}

// The BMP reader's row expansion alone, from the file's bytes in memory.
void BM_DecodeBmp24InMemory(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    const std::vector<std::uint8_t> Bytes = ReadFile(BmpFileOf(Source));
    for (auto _ : State) {
        auto Decoded = ReadBmp(Bytes.data(), Bytes.size());
        benchmark::DoNotOptimize(Decoded->Bits());
    }
    CountBytes(State, Source);
}

// Showing the dialog: the tool copies the picture, counts and draws its
// histogram, and everything is rendered once.
void BM_ShowDialog(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TBitmap32 Graph(256, 256), XBar(256, 12), YBar(12, 256);
    for (auto _ : State) {
        TVelkCurvesTool32 Tool(Source);
        Tool.Render(rfGraph | rfXBar | rfYBar, Graph, XBar, YBar);
        benchmark::ClobberMemory();
    }
    CountBytes(State, Source);
}

// A release: the preview is mapped from the tool's copy, and the viewer
// takes a copy of the preview.
void BM_Release(benchmark::State& State)
{
    const TBitmap32& Source = PictureOf(State);
    TVelkCurvesTool32 Tool(Source);
    Tool.Curves = EditedCurves();
    TBitmap32 Preview, Viewer;
    Preview.Assign(Source);
    Viewer.Assign(Source);
    for (auto _ : State) {
        Tool.ApplyToPreview(Preview);
        Viewer.Assign(Preview);
        benchmark::ClobberMemory();
    }
    CountBytes(State, Source);
}

void Sizes(benchmark::internal::Benchmark* B)
{
    B->Args({1000, 1000})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Baseline_Memcpy1T)->Apply(Sizes);
BENCHMARK(BM_Baseline_MemcpyAllT)->Apply(Sizes);
BENCHMARK(BM_Baseline_Read1T)->Apply(Sizes);
BENCHMARK(BM_Baseline_ReadAllT)->Apply(Sizes);
BENCHMARK(BM_Baseline_PlainLutAllT)->Apply(Sizes);
BENCHMARK(BM_Baseline_RawReadAndTouch)->Apply(Sizes);
BENCHMARK(BM_ApplyLut)->Apply(Sizes);
BENCHMARK(BM_HistogramCalculate)->Apply(Sizes);
BENCHMARK(BM_CopyBitmap)->Apply(Sizes);
BENCHMARK(BM_DecodeBmp24InMemory)->Apply(Sizes);
BENCHMARK(BM_LoadBmp24)->Apply(Sizes);
BENCHMARK(BM_ShowDialog)->Apply(Sizes);
BENCHMARK(BM_Release)->Apply(Sizes);

} // namespace
