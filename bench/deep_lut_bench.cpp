// Applying the 16-bit tables to a 24-megapixel 16-bit picture (6000 x 4000,
// 192 MB), as OK on a 16-bit document does, against an all-threads memcpy of
// its 16-bit pixels (target: at most 1.5 x). Each call is timed alone, after
// the workers have gone idle and with the picture out of the caches
// (bench/idle_timing.h); both split the rows with the same row runner, into
// a destination whose pages are already touched.
// - ApplyDeepLut into another picture and in place (the document's own
//   pixels), on noise: every pixel hits unrelated table entries.
// - ApplyDeepLut on a picture whose neighbouring pixels are close, as in a
//   photograph (smooth gradients and a little grain): the lookups of a row
//   stay in a few table lines.
// - The 16-bit reduction that gives the viewer its 8-bit picture, against
//   the same memcpy.
#include "bench/bench_curves.h"
#include "bench/bench_pictures.h"
#include "bench/idle_timing.h"
#include "imaging/DeepLut.h"
#include "platform/Bitmap64.h"
#include "platform/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using velk::TBitmap64;
using velk::TColor64;

constexpr int PictureWidth = 6000;
constexpr int PictureHeight = 4000;

const TBitmap64& DeepNoisePicture()
{
    static const std::unique_ptr<TBitmap64> Picture = [] {
        auto B = std::make_unique<TBitmap64>(PictureWidth, PictureHeight);
        std::uint64_t State = 0x9E3779B97F4A7C15ull;
        TColor64* P = B->Bits();
        for (std::size_t I = 0; I < B->PixelCount(); ++I) {
            State ^= State << 13;
            State ^= State >> 7;
            State ^= State << 17;
            P[I] = velk::Color64(std::uint16_t(State), std::uint16_t(State >> 16), std::uint16_t(State >> 32));
        }
        return B;
    }();
    return *Picture;
}

const TBitmap64& DeepGradientPicture()
{
    static const std::unique_ptr<TBitmap64> Picture = velk::bench::DeepPhotoLikePicture(PictureWidth, PictureHeight);
    return *Picture;
}

void PrepareTarget(TBitmap64& Target)
{
    Target.SetSize(PictureWidth, PictureHeight);
    std::memset(static_cast<void*>(Target.Bits()), 1, Target.ByteCount());
}

void CountBytes(benchmark::State& State)
{
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(DeepNoisePicture().ByteCount()));
}

velk::TDeepLut EditedDeepLut()
{
    velk::TDeepLut Lut;
    velk::BuildDeepLut(Lut, velk::bench::EditedFreeHandCurves());
    return Lut;
}

void BM_Baseline_MemcpyAllThreads16Bit(benchmark::State& State)
{
    velk::bench::MemcpyAllThreads16Bit(State, DeepNoisePicture(), [](benchmark::State& S, auto&& Call) {
        velk::bench::TimeIdle(S, Call);
    });
}

// ApplyDeepLut from Source into a picture of its own.
void TimeApplyDeepLut(benchmark::State& State, const TBitmap64& Source)
{
    const velk::TDeepLut Lut = EditedDeepLut();
    TBitmap64 Target;
    PrepareTarget(Target);
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] { velk::ApplyDeepLut(Lut, Source, Target); });
    CountBytes(State);
}

void BM_ApplyDeepLut(benchmark::State& State) { TimeApplyDeepLut(State, DeepNoisePicture()); }

void BM_ApplyDeepLutPhotoLike(benchmark::State& State) { TimeApplyDeepLut(State, DeepGradientPicture()); }

void BM_ApplyDeepLutInPlace(benchmark::State& State)
{
    const velk::TDeepLut Lut = EditedDeepLut();
    TBitmap64 Document;
    Document.Assign(DeepNoisePicture());
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] { velk::ApplyDeepLut(Lut, Document, Document); });
    CountBytes(State);
}

void BM_ReduceToBitmap32(benchmark::State& State)
{
    const TBitmap64& Source = DeepNoisePicture();
    velk::TBitmap32 Target(PictureWidth, PictureHeight);
    std::memset(Target.Bits(), 1, Target.PixelCount() * sizeof(velk::TColor32));
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] { velk::ReduceToBitmap32(Source, Target); });
    CountBytes(State);
}

void TimedCalls(benchmark::internal::Benchmark* B)
{
    B->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Baseline_MemcpyAllThreads16Bit)->Apply(TimedCalls);
BENCHMARK(BM_ApplyDeepLut)->Apply(TimedCalls);
BENCHMARK(BM_ApplyDeepLutPhotoLike)->Apply(TimedCalls);
BENCHMARK(BM_ApplyDeepLutInPlace)->Apply(TimedCalls);
BENCHMARK(BM_ReduceToBitmap32)->Apply(TimedCalls);

} // namespace
