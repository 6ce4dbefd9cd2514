// One channel's curve evaluated at any real position, for 16-bit levels.
//
// Rules that hold throughout:
// - Positions and results are on the 8-bit scale, 0..255, as reals: the
//   16-bit level v stands at x = v / 257, and a result y gives the 16-bit
//   level nearbyint(y * 257) (ties to even), clamped to 0..65535.
// - A ckFree channel is its 256 entries joined by straight lines: at x in
//   k..k+1, Curve[k] + (x - k) * (Curve[k+1] - Curve[k]). Its 16-bit levels
//   are exact integers: at v = 257 k + r, 257 Curve[k] + r (Curve[k+1] -
//   Curve[k]). So v = 257 k gives exactly 257 Curve[k].
// - A ckSmooth channel is the curve CalculateCurve samples into its table:
//   the same Catmull-Rom segments between the occupied slots (in slot
//   order, the end points standing in for missing neighbours), here solved
//   exactly in long double. At x, the segment polynomial X(t) is solved for
//   t and Y(t) taken, clamped to 0..255. Where several pieces of the curve
//   pass over x, the one the table build writes last wins, exactly as there:
//   each occupied point at its own integer X (its Y's low 8 bits, the last
//   such slot), else the last segment and in it the largest t, else the flat
//   part right of the last point (its Y), else left of the first (its Y).
//   Where none covers x (points out of X order leave table entries that no
//   segment writes), the channel's table entries are joined as for ckFree.
// - The 8-bit table is the rounded sampling of the same segments at 1001
//   parameter steps a segment, each writing the entry its rounded X falls
//   on. At integer x between points the two therefore agree within half a
//   level plus half the local slope (both are exact at the points).
// - A TFractionalCurve is a snapshot: later edits of the curve set do not
//   reach it. It allocates nothing and may be read from several threads.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"

#include <cstdint>

namespace velk {

class TFractionalCurve {
public:
    // The curve of Channel (0..4) of CurveSet as it is now.
    TFractionalCurve(const TCurveSet& CurveSet, std::int32_t Channel);

    // The curve at X (clamped to 0..255), in 0..255.
    long double At(long double X) const;

    // The 16-bit level the curve gives the 16-bit level V (see the rules).
    std::uint16_t Level16(std::uint16_t V) const;

private:
    // Part of a segment over which X(t) is monotone: t in T0..T1, X in
    // XLow..XHigh. Pieces are kept in the order in which they win.
    struct TPiece {
        long double T0, T1, XLow, XHigh;
        int Segment;
    };
    // Coefficients of t^3, t^2, t and 1.
    struct TCubic {
        long double C[4];
        long double At(long double T) const { return ((C[0] * T + C[1]) * T + C[2]) * T + C[3]; }
        long double Slope(long double T) const { return (3 * C[0] * T + 2 * C[1]) * T + C[2]; }
    };

    long double TableAt(long double X) const;
    long double SegmentAt(const TPiece& Piece, long double X) const;

    bool Smooth = false;
    std::uint8_t Table[CurveLevels] = {};
    // Smooth curves only.
    std::int16_t PointLevel[CurveLevels] = {}; // -1 where no point stands
    int FirstX = 0, LastX = 0;
    std::uint8_t FirstY = 0, LastY = 0;
    bool HasPoints = false;
    TCubic SegmentX[CurvePointSlots - 1] = {};
    TCubic SegmentY[CurvePointSlots - 1] = {};
    TPiece Pieces[3 * (CurvePointSlots - 1)] = {};
    int PieceCount = 0;
};

} // namespace velk
