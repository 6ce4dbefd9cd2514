#include "engine/FractionalCurve.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velk {

namespace {

long double Clamped255(long double Y) { return std::min(std::max(Y, 0.0L), 255.0L); }

// The roots of the cubic's slope 3a t^2 + 2b t + c that lie strictly inside
// 0..1, ascending: where X(t) may turn. Returns their count (0..2).
int TurningPoints(long double A, long double B, long double C, long double (&Roots)[2])
{
    int N = 0;
    auto Keep = [&](long double T) {
        if (T > 0.0L && T < 1.0L)
            Roots[N++] = T;
    };
    if (A == 0.0L) {
        if (B != 0.0L)
            Keep(-C / (2.0L * B));
    } else {
        const long double Discriminant = B * B - 3.0L * A * C;
        if (Discriminant > 0.0L) {
            const long double Root = std::sqrt(Discriminant);
            Keep((-B - Root) / (3.0L * A));
            Keep((-B + Root) / (3.0L * A));
        }
    }
    if (N == 2 && Roots[0] > Roots[1])
        std::swap(Roots[0], Roots[1]);
    return N;
}

} // namespace

TFractionalCurve::TFractionalCurve(const TCurveSet& CurveSet, std::int32_t Channel)
{
    assert(Channel >= 0 && Channel < CurveChannelCount);
    std::copy(CurveSet.Curve[Channel], CurveSet.Curve[Channel] + CurveLevels, Table);
    Smooth = CurveSet.Kind[Channel] == ckSmooth;
    if (!Smooth)
        return;

    std::int32_t Used[CurvePointSlots];
    const int N = OccupiedSlots(CurveSet, Channel, Used);
    std::fill(PointLevel, PointLevel + CurveLevels, std::int16_t(-1));
    HasPoints = N > 0;
    if (!HasPoints)
        return;
    const TCurvePoint* Slots = CurveSet.Points[Channel];
    FirstX = Slots[Used[0]].X;
    FirstY = std::uint8_t(Slots[Used[0]].Y);
    LastX = Slots[Used[N - 1]].X;
    LastY = std::uint8_t(Slots[Used[N - 1]].Y);
    for (int K = 0; K < N; ++K)
        PointLevel[Slots[Used[K]].X] = std::uint8_t(Slots[Used[K]].Y);

    // The segments' polynomials: the Catmull-Rom basis times the geometry of
    // the four points, summed in the order the table build sums them. With
    // integer coordinates and a basis of halves every coefficient is exact.
    for (int K = 0; K + 1 < N; ++K) {
        const TSegmentSlots S = SegmentSlots(Used, N, K);
        const std::int32_t Order[4] = {S.P1, S.P2, S.P3, S.P4};
        for (int Row = 0; Row < 4; ++Row) {
            long double X = 0.0L, Y = 0.0L;
            for (int J = 0; J < 4; ++J) {
                X += static_cast<long double>(SplineBasis[Row][J]) * Slots[Order[J]].X;
                Y += static_cast<long double>(SplineBasis[Row][J]) * Slots[Order[J]].Y;
            }
            SegmentX[K].C[Row] = X;
            SegmentY[K].C[Row] = Y;
        }
    }

    // The monotone pieces, the last segment first and in each the largest t
    // first: the order in which the table build's writes win.
    for (int K = N - 2; K >= 0; --K) {
        const TCubic& X = SegmentX[K];
        long double Roots[2];
        const int Turns = TurningPoints(X.C[0], X.C[1], X.C[2], Roots);
        long double Bounds[4] = {0.0L};
        for (int I = 0; I < Turns; ++I)
            Bounds[I + 1] = Roots[I];
        Bounds[Turns + 1] = 1.0L;
        for (int I = Turns; I >= 0; --I) {
            const long double X0 = X.At(Bounds[I]), X1 = X.At(Bounds[I + 1]);
            Pieces[PieceCount++] = {Bounds[I], Bounds[I + 1], std::min(X0, X1), std::max(X0, X1), K};
        }
    }
}

long double TFractionalCurve::TableAt(long double X) const
{
    const int K = std::min(int(X), CurveLevels - 2);
    const long double F = X - K;
    return Table[K] + F * (int(Table[K + 1]) - int(Table[K]));
}

long double TFractionalCurve::SegmentAt(const TPiece& Piece, long double X) const
{
    const TCubic& SX = SegmentX[Piece.Segment];
    const long double X0 = SX.At(Piece.T0), X1 = SX.At(Piece.T1);
    const bool Rising = X1 >= X0;
    long double Low = Piece.T0, High = Piece.T1;
    long double T = Piece.T1; // a constant X covers x at every t; the largest wins
    if (X1 != X0) {
        // Newton's method from the chord, kept inside the bracket that holds
        // the root; a step that would leave it halves the bracket instead.
        T = Low + (High - Low) * ((X - X0) / (X1 - X0));
        for (int Step = 0; Step < 200; ++Step) {
            const long double Miss = SX.At(T) - X;
            if (Miss == 0.0L)
                break;
            if ((Miss < 0.0L) == Rising)
                Low = T;
            else
                High = T;
            const long double Slope = SX.Slope(T);
            long double Next = Slope != 0.0L ? T - Miss / Slope : Low + (High - Low) / 2;
            if (!(Next > Low && Next < High))
                Next = Low + (High - Low) / 2;
            if (Next == T || High - Low <= 0.0L)
                break;
            T = Next;
        }
    }
    return Clamped255(SegmentY[Piece.Segment].At(T));
}

long double TFractionalCurve::At(long double X) const
{
    X = std::isnan(X) ? 0.0L : Clamped255(X);
    if (!Smooth || !HasPoints)
        return TableAt(X);
    const long double Whole = std::floor(X);
    if (Whole == X && PointLevel[int(Whole)] >= 0)
        return PointLevel[int(Whole)];
    for (int I = 0; I < PieceCount; ++I)
        if (X >= Pieces[I].XLow && X <= Pieces[I].XHigh)
            return SegmentAt(Pieces[I], X);
    if (X >= LastX)
        return LastY;
    if (X < FirstX)
        return FirstY;
    return TableAt(X);
}

std::uint16_t TFractionalCurve::Level16(std::uint16_t V) const
{
    if (!Smooth) {
        // Exact in integers: 257 y = 257 Curve[k] + r (Curve[k+1] - Curve[k]).
        const int K = V / 257, R = V % 257;
        const int Level = R == 0 ? 257 * Table[K] : 257 * Table[K] + R * (Table[K + 1] - Table[K]);
        return std::uint16_t(Level);
    }
    const long double Y = At(static_cast<long double>(V) / 257.0L);
    const long double Level = std::nearbyint(Y * 257.0L);
    return std::uint16_t(std::min(std::max(Level, 0.0L), 65535.0L));
}

} // namespace velk
