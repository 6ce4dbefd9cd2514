// Mapping a 6000 x 4000 picture through a three-table lookup against a memcpy
// of the same buffer, on one thread. The figure that matters is the ratio of
// the two times (target: the mapping no slower than three memcpys).
#include "bench/bench_curves.h"
#include "bench/bench_pictures.h"
#include "imaging/GR32_VelkLutLib.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

namespace {

using velk::bench::EditedLut;

constexpr int PictureWidth = 6000;
constexpr int PictureHeight = 4000;


std::int64_t PictureBytes()
{
    return std::int64_t(PictureWidth) * PictureHeight * std::int64_t(sizeof(velk::TColor32));
}

// The destination is sized before the loop in each case, so that no case
// pays for fresh pages.
void BM_Baseline_Memcpy(benchmark::State& State)
{
    const velk::TBitmap32& Source = velk::bench::NoisePicture();
    velk::TBitmap32 Destination(PictureWidth, PictureHeight);
    for (auto _ : State) {
        std::memcpy(Destination.Bits(), Source.Bits(), std::size_t(PictureBytes()));
        benchmark::DoNotOptimize(Destination.Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * PictureBytes());
}

// The whole pass on the calling thread, through the row kernel that ApplyLut
// hands to the row runner.
void BM_ApplyLutOneThread(benchmark::State& State)
{
    const velk::TBitmap32& Source = velk::bench::NoisePicture();
    const velk::TVelkLut Lut = EditedLut();
    velk::TBitmap32 Destination(PictureWidth, PictureHeight);
    for (auto _ : State) {
        velk::ApplyLutRows(Lut, Source, Destination, 0, PictureHeight);
        benchmark::DoNotOptimize(Destination.Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * PictureBytes());
}

// For information: ApplyLut itself, spread over the worker pool.
void BM_ApplyLutAllCores(benchmark::State& State)
{
    const velk::TBitmap32& Source = velk::bench::NoisePicture();
    const velk::TVelkLut Lut = EditedLut();
    velk::TBitmap32 Destination(PictureWidth, PictureHeight);
    for (auto _ : State) {
        velk::ApplyLut(Lut, Source, Destination);
        benchmark::DoNotOptimize(Destination.Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * PictureBytes());
}

BENCHMARK(BM_Baseline_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyLutOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyLutAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
