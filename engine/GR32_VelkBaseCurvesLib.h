// The curve data of all five channels and the arithmetic on it.
//
// Rules that hold throughout:
// - A TCurveSet is a plain record owned by whoever embeds it; every routine
//   takes it by reference, allocates nothing and keeps no state between calls.
// - Levels are 8-bit: level L stands for L / 255 in the 0..1 domain of
//   CurveLookup. Curve[c][x] is the output level of channel c at input x.
// - Each channel has 17 control-point slots. A slot is occupied exactly when
//   its X is not -1; occupied slots hold X in 0..255, and the editing code
//   keeps Y in 0..255. Calculation takes the occupied slots in slot order as
//   the left-to-right order of the points and never sorts them by X.
// - Callers pass channels in 0..4 and a lookup channel count of 1..4 with a
//   table channel below it; nothing here reports errors, out-of-range
//   arguments only trip assertions.
// - A ckFree channel's curve entries are its data: calculation leaves them
//   alone. A ckSmooth channel's entries are derived from its points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velk {

enum TCurveChannel : std::int32_t {
    ccValue = 0, // master curve, applied after the colour curve
    ccRed = 1,
    ccGreen = 2,
    ccBlue = 3,
    ccAlpha = 4, // evaluated only by a four-channel lookup table
};

enum TCurveKind : std::int32_t {
    ckSmooth = 0,
    ckFree = 1,
};

constexpr int CurveChannelCount = 5;
constexpr int CurvePointSlots = 17;
constexpr int CurveLevels = 256;
constexpr std::int32_t EmptySlot = -1;

struct TCurvePoint {
    std::int32_t X;
    std::int32_t Y;
};

// The field order and widths are part of the record's contract: three arrays
// back to back, nothing between them (checked below).
struct TCurveSet {
    TCurveKind Kind[CurveChannelCount];
    TCurvePoint Points[CurveChannelCount][CurvePointSlots];
    std::uint8_t Curve[CurveChannelCount][CurveLevels];
};

static_assert(sizeof(TCurveKind) == 4 && sizeof(TCurvePoint) == 8, "32-bit kinds and coordinates");
static_assert(offsetof(TCurvePoint, X) == 0 && offsetof(TCurvePoint, Y) == 4, "X before Y");
static_assert(offsetof(TCurveSet, Kind) == 0, "Kind first");
static_assert(offsetof(TCurveSet, Points) == 5 * 4, "Points right after Kind");
static_assert(offsetof(TCurveSet, Curve) == 5 * 4 + 5 * 17 * 8, "Curve right after Points");
static_assert(sizeof(TCurveSet) == 5 * 4 + 5 * 17 * 8 + 5 * 256, "no padding anywhere");

// Every channel ckSmooth, then ResetChannel on each.
void InitCurveSet(TCurveSet& CurveSet);

// Identity curve, slots 1..15 (-1, -1), slot 0 (0, 0), slot 16 (255, 255).
// The kind is kept: a free-hand channel stays free-hand, with the identity.
void ResetChannel(TCurveSet& CurveSet, std::int32_t Channel);

// Passes Value through the curves that serve table Channel of a lookup table
// with ChannelCount tables: with 3 or 4 tables, colour curve Channel + 1 and
// then the Value curve (the alpha table of 4 only Curve[4]); with 1 or 2,
// curve Channel alone. Curves are linearly interpolated between levels,
// values below 0 give entry 0 and values from 1 up give entry 255. At
// L / 255 a curve gives back K[L] / 255 up to double rounding.
double CurveLookup(const TCurveSet& CurveSet, std::int32_t ChannelCount, std::int32_t Channel,
                   double Value);

// 4 x 4 doubles, row index first.
using TSplineMatrix = std::array<std::array<double, 4>, 4>;

// The Catmull-Rom basis; rows are the coefficients of t^3, t^2, t and 1.
inline constexpr TSplineMatrix SplineBasis = {{
    {{-0.5, 1.5, -1.5, 0.5}},
    {{1.0, -2.5, 2.0, -0.5}},
    {{-0.5, 0.0, 0.5, 0.0}},
    {{0.0, 1.0, 0.0, 0.0}},
}};

// Product := A x B, each element summed over k = 0..3 in that order. Product
// must not be A or B.
void ComposeMatrix(const TSplineMatrix& A, const TSplineMatrix& B, TSplineMatrix& Product);

// Traces the Catmull-Rom segment from the point in slot P2 to the point in
// slot P3 (P1 and P4 its outer neighbours) in 1000 parameter steps and writes
// it into Curve[Channel]. A traced X or Y outside 0..255 is clamped, so an
// overshoot writes entry 0 or 255, or the level 0 or 255. The slots must be
// occupied.
void PlotSpline(TCurveSet& CurveSet, std::int32_t Channel, std::int32_t P1, std::int32_t P2,
                std::int32_t P3, std::int32_t P4);

// PlotSpline's two builds of the same walk, which must give identical
// curves: Sse41 rounds with the processor's instruction, Portable with the
// library call. PlotSpline takes Sse41 when Sse41RoundingAvailable(); the
// tests run both. Sse41 must only be asked for when it is available.
enum class TSplineRounding { Portable, Sse41 };
bool Sse41RoundingAvailable();
void PlotSplineOnPath(TSplineRounding Path, TCurveSet& CurveSet, std::int32_t Channel,
                      std::int32_t P1, std::int32_t P2, std::int32_t P3, std::int32_t P4);

// The occupied slots of Channel in slot order, into Used; returns their count.
int OccupiedSlots(const TCurveSet& CurveSet, std::int32_t Channel,
                  std::int32_t (&Used)[CurvePointSlots]);

// The slots P1..P4 of segment K (0 .. Count - 2) between occupied slots
// Used[K] and Used[K + 1], as CalculateCurve traces it: the end points stand
// in for the missing outer neighbours.
struct TSegmentSlots {
    std::int32_t P1, P2, P3, P4;
};
TSegmentSlots SegmentSlots(const std::int32_t (&Used)[CurvePointSlots], int Count, int K);

// Rebuilds Curve[Channel] of a ckSmooth channel from its occupied slots: flat
// left of the first point and right of the last, a segment between each pair
// of neighbours, then each point's own entry set to its Y (low 8 bits). Does
// nothing for any other kind, or when no slot is occupied.
void CalculateCurve(TCurveSet& CurveSet, std::int32_t Channel);

} // namespace velk
