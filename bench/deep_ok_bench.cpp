// OK on a 24-megapixel 16-bit document (6000 x 4000, 192 MB of 16-bit
// pixels): the document's pixels corrected in place and its 8-bit reduction
// made for the viewer, against an all-threads memcpy of its 16-bit pixels
// (target: at most 1.5 x). Each call is timed alone, after the workers have
// gone idle and with the picture out of the caches (bench/idle_timing.h).
// - Ok: CorrectDeepPicture, the one pass TfrmMain runs at OK, with the
//   tables the last preview step built.
// - OkWithTableBuild: the same with the tables built in the call, as an OK
//   that had to build them would take.
// - OkTwoPasses: ApplyDeepLut in place and then ReduceToBitmap32, the same
//   result in two passes, to show what the single pass saves.
#include "bench/bench_curves.h"
#include "bench/bench_pictures.h"
#include "bench/idle_timing.h"
#include "imaging/DeepCorrection.h"
#include "imaging/DeepLut.h"
#include "platform/Bitmap64.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using velk::TBitmap32;
using velk::TBitmap64;
using velk::TColor64;

constexpr int PictureWidth = 6000;
constexpr int PictureHeight = 4000;

const TBitmap64& Photo()
{
    static const std::unique_ptr<TBitmap64> Picture = velk::bench::DeepPhotoLikePicture(PictureWidth, PictureHeight);
    return *Picture;
}

// The document each call corrects in place, the photograph again before
// every call (outside the timed region), so that no call meets levels an
// earlier one pushed to the ends.
TBitmap64& Document()
{
    static TBitmap64 Working(PictureWidth, PictureHeight);
    Working.Assign(Photo());
    return Working;
}

// The document's 8-bit copy, in place as the window keeps it.
TBitmap32& Reduction()
{
    static TBitmap32 Reduced(PictureWidth, PictureHeight);
    return Reduced;
}

void CountBytes(benchmark::State& State)
{
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(Photo().ByteCount()));
}

void BM_Baseline_MemcpyAllThreads16Bit(benchmark::State& State)
{
    velk::bench::MemcpyAllThreads16Bit(State, Photo(), [](benchmark::State& S, auto&& Call) {
        velk::bench::TimeIdle(S, Call);
    });
}

void BM_OkWithTableBuild(benchmark::State& State)
{
    const velk::TCurveSet Curves = velk::bench::EditedCurves();
    for (auto _ : State) {
        TBitmap64& Picture = Document();
        velk::bench::TimeIdle(State, [&] {
            velk::TDeepLut Lut;
            velk::BuildDeepLut(Lut, Curves);
            velk::CorrectDeepPicture(Lut, Picture, Reduction());
        });
    }
    CountBytes(State);
}

void BM_Ok(benchmark::State& State)
{
    velk::TDeepLut Lut;
    velk::BuildDeepLut(Lut, velk::bench::EditedCurves());
    for (auto _ : State) {
        TBitmap64& Picture = Document();
        velk::bench::TimeIdle(State, [&] { velk::CorrectDeepPicture(Lut, Picture, Reduction()); });
    }
    CountBytes(State);
}

void BM_OkTwoPasses(benchmark::State& State)
{
    velk::TDeepLut Lut;
    velk::BuildDeepLut(Lut, velk::bench::EditedCurves());
    for (auto _ : State) {
        TBitmap64& Picture = Document();
        velk::bench::TimeIdle(State, [&] {
            velk::ApplyDeepLut(Lut, Picture, Picture);
            velk::ReduceToBitmap32(Picture, Reduction());
        });
    }
    CountBytes(State);
}

void TimedCalls(benchmark::internal::Benchmark* B)
{
    B->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Baseline_MemcpyAllThreads16Bit)->Apply(TimedCalls);
BENCHMARK(BM_Ok)->Apply(TimedCalls);
BENCHMARK(BM_OkWithTableBuild)->Apply(TimedCalls);
BENCHMARK(BM_OkTwoPasses)->Apply(TimedCalls);

} // namespace
