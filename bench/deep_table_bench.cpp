// Building the three 16-bit tables once per completed edit, against building
// the 8-bit tables the preview uses today, both with the workers idle before
// the call (bench/idle_timing.h). The 16-bit build evaluates four curves at
// 65 536 positions each (a cubic solved per position for a smooth curve) and
// composes them.
#include "bench/bench_curves.h"
#include "bench/idle_timing.h"
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/DeepLut.h"
#include "imaging/GR32_VelkLutLib.h"

#include <benchmark/benchmark.h>

namespace {

// Every channel smooth with points of its own, as after editing each.
velk::TCurveSet SmoothEditedCurves()
{
    velk::TCurveSet Set;
    velk::InitCurveSet(Set);
    const velk::TCurvePoint Points[4][5] = {
        {{0, 10}, {60, 50}, {128, 140}, {200, 210}, {255, 245}},
        {{0, 0}, {64, 40}, {128, 128}, {192, 215}, {255, 255}},
        {{0, 0}, {40, 90}, {90, 150}, {180, 220}, {255, 255}},
        {{20, 10}, {70, 30}, {128, 60}, {180, 170}, {230, 250}},
    };
    for (int Channel = 0; Channel < 4; ++Channel) {
        for (int Slot = 0; Slot < 5; ++Slot)
            Set.Points[Channel][Slot * 4] = Points[Channel][Slot];
        velk::CalculateCurve(Set, Channel);
    }
    return Set;
}

void TimedCalls(benchmark::internal::Benchmark* B)
{
    B->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

void BM_Baseline_Build8BitLut(benchmark::State& State)
{
    const velk::TCurveSet Curves = SmoothEditedCurves();
    velk::TVelkLut Lut;
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] { velk::BuildLut(Lut, Curves, 3); });
}

void BM_BuildDeepLutSmooth(benchmark::State& State)
{
    const velk::TCurveSet Curves = SmoothEditedCurves();
    velk::TDeepLut Lut;
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] { velk::BuildDeepLut(Lut, Curves); });
}

void BM_BuildDeepLutFreeHand(benchmark::State& State)
{
    const velk::TCurveSet Curves = velk::bench::EditedFreeHandCurves();
    velk::TDeepLut Lut;
    for (auto _ : State)
        velk::bench::TimeIdle(State, [&] { velk::BuildDeepLut(Lut, Curves); });
}

BENCHMARK(BM_Baseline_Build8BitLut)->Apply(TimedCalls);
BENCHMARK(BM_BuildDeepLutSmooth)->Apply(TimedCalls);
BENCHMARK(BM_BuildDeepLutFreeHand)->Apply(TimedCalls);

} // namespace
