#include "engine/GR32_VelkBaseCurvesLib.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velk {

namespace {

[[maybe_unused]] bool ValidChannel(std::int32_t Channel)
{
    return Channel >= 0 && Channel < CurveChannelCount;
}

// Clamp255 of the value rounded to nearest, ties to even. The conversion and
// the clamp are in 64 bits: a point's Y may lie anywhere in int32 (only its
// low 8 bits are meaningful), and the spline through such points overshoots
// beyond int32, though never near the 64-bit limits.
[[gnu::always_inline]] inline int RoundedLevel(double Value)
{
    const auto Rounded = static_cast<std::int64_t>(std::nearbyint(Value));
    return int(std::min<std::int64_t>(std::max<std::int64_t>(Rounded, 0), 255));
}

} // namespace

void InitCurveSet(TCurveSet& CurveSet)
{
    for (int Channel = 0; Channel < CurveChannelCount; ++Channel) {
        CurveSet.Kind[Channel] = ckSmooth;
        ResetChannel(CurveSet, Channel);
    }
}

void ResetChannel(TCurveSet& CurveSet, std::int32_t Channel)
{
    assert(ValidChannel(Channel));
    for (int I = 0; I < CurveLevels; ++I)
        CurveSet.Curve[Channel][I] = std::uint8_t(I);
    for (TCurvePoint& Slot : CurveSet.Points[Channel])
        Slot = {EmptySlot, EmptySlot};
    CurveSet.Points[Channel][0] = {0, 0};
    CurveSet.Points[Channel][CurvePointSlots - 1] = {255, 255};
}

double CurveLookup(const TCurveSet& CurveSet, std::int32_t ChannelCount, std::int32_t Channel,
                   double Value)
{
    assert(ChannelCount >= 1 && ChannelCount <= 4);
    assert(Channel >= 0 && Channel < ChannelCount);
    // With three or four tables, table c starts at colour curve c + 1 and the
    // step back by c + 1 lands on the Value curve; with one or two tables it
    // starts at curve c and steps straight out.
    int J = ChannelCount > 2 ? Channel + 1 : Channel;
    double V = Value;
    while (J >= 0) {
        if (J == 0 && ChannelCount == 4 && Channel == 3)
            break; // the alpha table does not pass through the Value curve
        const std::uint8_t* K = CurveSet.Curve[J];
        if (V < 0.0) {
            V = K[0] / 255.0;
        } else if (V < 1.0) {
            // For V < 1 the double product V * 255 stays below 255, so P + 1
            // is at most 255.
            const double Scaled = V * 255.0;
            const int P = int(std::floor(Scaled));
            assert(P >= 0 && P <= 254);
            const double F = Scaled - P;
            V = ((1.0 - F) * K[P] + F * K[P + 1]) / 255.0;
        } else {
            // 1.0 and above; a NaN lands here too rather than in the
            // conversion of Floor(NaN) to int.
            V = K[255] / 255.0;
        }
        J -= Channel + 1;
    }
    return V;
}

void ComposeMatrix(const TSplineMatrix& A, const TSplineMatrix& B, TSplineMatrix& Product)
{
    assert(&Product != &A && &Product != &B);
    for (int I = 0; I < 4; ++I)
        for (int J = 0; J < 4; ++J)
            Product[I][J] = A[I][0] * B[0][J] + A[I][1] * B[1][J] + A[I][2] * B[2][J] +
                            A[I][3] * B[3][J];
}

namespace {

// The segment walk of PlotSpline, built once into each rounding path below.
[[gnu::always_inline]] inline void TraceSegment(TCurveSet& CurveSet, std::int32_t Channel,
                                                std::int32_t P1, std::int32_t P2, std::int32_t P3,
                                                std::int32_t P4)
{
    const TCurvePoint* Slots = CurveSet.Points[Channel];
    const std::int32_t Order[4] = {P1, P2, P3, P4};
    TSplineMatrix Geometry{};
    for (int R = 0; R < 4; ++R) {
        assert(Order[R] >= 0 && Order[R] < CurvePointSlots);
        Geometry[R][0] = Slots[Order[R]].X;
        Geometry[R][1] = Slots[Order[R]].Y;
    }

    // Forward differencing: with step d the rows of D turn the polynomial's
    // coefficients into its start value and its first, second and third
    // differences, so each step below is additions only.
    const double D1 = 0.001;
    const double D2 = D1 * D1;
    const double D3 = D1 * D1 * D1;
    const TSplineMatrix Differences = {{
        {{0.0, 0.0, 0.0, 1.0}},
        {{D3, D2, D1, 0.0}},
        {{6.0 * D3, 2.0 * D2, 0.0, 0.0}},
        {{6.0 * D3, 0.0, 0.0, 0.0}},
    }};
    TSplineMatrix Coefficients;
    TSplineMatrix Start;
    ComposeMatrix(SplineBasis, Geometry, Coefficients);
    ComposeMatrix(Differences, Coefficients, Start);

    double X = Start[0][0], DX = Start[1][0], DX2 = Start[2][0];
    const double DX3 = Start[3][0];
    double Y = Start[0][1], DY = Start[1][1], DY2 = Start[2][1];
    const double DY3 = Start[3][1];

    // Each step stores its point, also where the rounded point has not moved:
    // rewriting the byte just written changes nothing, and costs less than the
    // badly predicted branch that would skip it.
    std::uint8_t* Curve = CurveSet.Curve[Channel];
    Curve[RoundedLevel(X)] = std::uint8_t(RoundedLevel(Y));
    for (int Step = 0; Step < 1000; ++Step) {
        // Each sum takes the next difference as it was before this step.
        X += DX;
        DX += DX2;
        DX2 += DX3;
        Y += DY;
        DY += DY2;
        DY2 += DY3;
        Curve[RoundedLevel(X)] = std::uint8_t(RoundedLevel(Y));
    }
}

// A curve traces up to 16 016 points, with two roundings each. Without SSE4.1
// nearbyint is a library call, around which every live register of the
// segment loop is spilled; with it, nearbyint is the single instruction
// roundsd. The walk is therefore built twice, once for SSE4.1, and PlotSpline
// asks the processor which to run. Both give identical results: each is the
// IEEE rounding in the current (default) mode, and nothing else in the walk
// changes. The choice is an ordinary branch, not an ifunc (target_clones):
// ThreadSanitizer's instrumented ifunc resolver crashes while the program loads.
void TracePortable(TCurveSet& CurveSet, std::int32_t Channel, std::int32_t P1, std::int32_t P2,
                   std::int32_t P3, std::int32_t P4)
{
    TraceSegment(CurveSet, Channel, P1, P2, P3, P4);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VELK_SSE41_PATH 1
__attribute__((target("sse4.1"))) void TraceSse41(TCurveSet& CurveSet, std::int32_t Channel,
                                                   std::int32_t P1, std::int32_t P2,
                                                   std::int32_t P3, std::int32_t P4)
{
    TraceSegment(CurveSet, Channel, P1, P2, P3, P4);
}
#endif

} // namespace

bool Sse41RoundingAvailable()
{
#ifdef VELK_SSE41_PATH
    return __builtin_cpu_supports("sse4.1");
#else
    return false;
#endif
}

void PlotSplineOnPath(TSplineRounding Path, TCurveSet& CurveSet, std::int32_t Channel,
                      std::int32_t P1, std::int32_t P2, std::int32_t P3, std::int32_t P4)
{
    assert(ValidChannel(Channel));
#ifdef VELK_SSE41_PATH
    if (Path == TSplineRounding::Sse41) {
        assert(Sse41RoundingAvailable());
        TraceSse41(CurveSet, Channel, P1, P2, P3, P4);
        return;
    }
#endif
    (void)Path;
    TracePortable(CurveSet, Channel, P1, P2, P3, P4);
}

void PlotSpline(TCurveSet& CurveSet, std::int32_t Channel, std::int32_t P1, std::int32_t P2,
                std::int32_t P3, std::int32_t P4)
{
    PlotSplineOnPath(Sse41RoundingAvailable() ? TSplineRounding::Sse41 : TSplineRounding::Portable,
                     CurveSet, Channel, P1, P2, P3, P4);
}

int OccupiedSlots(const TCurveSet& CurveSet, std::int32_t Channel,
                  std::int32_t (&Used)[CurvePointSlots])
{
    assert(ValidChannel(Channel));
    const TCurvePoint* Slots = CurveSet.Points[Channel];
    int N = 0;
    for (int Slot = 0; Slot < CurvePointSlots; ++Slot)
        if (Slots[Slot].X != EmptySlot) {
            assert(Slots[Slot].X >= 0 && Slots[Slot].X < CurveLevels);
            Used[N++] = Slot;
        }
    return N;
}

TSegmentSlots SegmentSlots(const std::int32_t (&Used)[CurvePointSlots], int Count, int K)
{
    assert(K >= 0 && K + 1 < Count && Count <= CurvePointSlots);
    return {Used[K > 0 ? K - 1 : 0], Used[K], Used[K + 1], Used[K + 2 < Count ? K + 2 : Count - 1]};
}

void CalculateCurve(TCurveSet& CurveSet, std::int32_t Channel)
{
    assert(ValidChannel(Channel));
    if (CurveSet.Kind[Channel] != ckSmooth)
        return;
    const TCurvePoint* Slots = CurveSet.Points[Channel];
    std::int32_t Used[CurvePointSlots];
    const int N = OccupiedSlots(CurveSet, Channel, Used);
    if (N == 0)
        return;

    std::uint8_t* Curve = CurveSet.Curve[Channel];
    const TCurvePoint First = Slots[Used[0]];
    const TCurvePoint Last = Slots[Used[N - 1]];
    for (int I = 0; I < First.X; ++I)
        Curve[I] = std::uint8_t(First.Y);
    for (int I = Last.X; I < CurveLevels; ++I)
        Curve[I] = std::uint8_t(Last.Y);

    for (int K = 0; K + 1 < N; ++K) {
        const TSegmentSlots Segment = SegmentSlots(Used, N, K);
        PlotSpline(CurveSet, Channel, Segment.P1, Segment.P2, Segment.P3, Segment.P4);
    }

    // A segment can round past its own end points; each point's entry is its Y.
    for (int K = 0; K < N; ++K)
        Curve[Slots[Used[K]].X] = std::uint8_t(Slots[Used[K]].Y);
}

} // namespace velk
