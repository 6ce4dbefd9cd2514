// CalculateCurve on a channel with all 17 slots occupied (16 segments, 16 016
// traced points), the work of one pointer move while a point is dragged
// (target: under 150 us). The baseline is the bare forward-differencing walk
// of as many points, additions only, without rounding or stores.
#include "engine/GR32_VelkBaseCurvesLib.h"

#include <benchmark/benchmark.h>

namespace {

velk::TCurveSet SeventeenPoints()
{
    velk::TCurveSet Curves;
    velk::InitCurveSet(Curves);
    // A wavy curve, so that segments overshoot and are clamped.
    for (int S = 0; S < velk::CurvePointSlots; ++S)
        Curves.Points[velk::ccValue][S] = {S * 255 / 16, S % 2 ? 230 : 25};
    return Curves;
}

void BM_Baseline_DifferencingWalkOnly(benchmark::State& State)
{
    for (auto _ : State) {
        double Sum = 0;
        for (int Segment = 0; Segment < 16; ++Segment) {
            double X = Segment, DX = 0.25, DX2 = 1e-6, DX3 = 1e-9;
            double Y = Segment, DY = 0.5, DY2 = 2e-6, DY3 = 3e-9;
            benchmark::DoNotOptimize(DX3);
            benchmark::DoNotOptimize(DY3);
            for (int Step = 0; Step < 1000; ++Step) {
                X += DX;
                DX += DX2;
                DX2 += DX3;
                Y += DY;
                DY += DY2;
                DY2 += DY3;
            }
            Sum += X + Y;
        }
        benchmark::DoNotOptimize(Sum);
    }
}

void BM_CalculateCurve17Points(benchmark::State& State)
{
    velk::TCurveSet Curves = SeventeenPoints();
    for (auto _ : State) {
        velk::CalculateCurve(Curves, velk::ccValue);
        benchmark::DoNotOptimize(Curves.Curve[velk::ccValue]);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Baseline_DifferencingWalkOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalculateCurve17Points)->Unit(benchmark::kMicrosecond);

} // namespace
