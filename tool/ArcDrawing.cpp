#include "tool/ArcDrawing.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace velk {

namespace {

constexpr int FullTurn = 23040; // 360 * 64
constexpr long double Pi = 3.14159265358979323846264338327950288L;

// The canvas takes int coordinates. A radial point only gives a direction, and
// the box's far corner only matters up to the bitmap, so values beyond the int
// range are held at its ends instead of wrapping.
int ToCanvas(long double Value)
{
    if (std::isnan(Value))
        return 0;
    if (Value <= (long double)std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (Value >= (long double)std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(Value);
}

int RoundToCanvas(long double Value) { return ToCanvas(std::nearbyint(Value)); }

struct TRadialPoint {
    int X = 0;
    int Y = 0;
};

// On the ray from the box's centre at angle A (radians), twice as far out as
// the ellipse; Width / 2 and Height / 2 are exact halves.
TRadialPoint RadialPoint(int X, int Y, int Width, int Height, long double A)
{
    const long double CentreX = (long double)X + (long double)Width / 2.0L;
    const long double CentreY = (long double)Y + (long double)Height / 2.0L;
    return {RoundToCanvas(CentreX + (long double)Width * std::cos(A)),
            RoundToCanvas(CentreY - (long double)Height * std::sin(A))};
}

long double Radians(std::int64_t Angle64) { return (long double)Angle64 / 64.0L * 2.0L * Pi / 360.0L; }

} // namespace

TArcRadialPoints ArcRadialPoints(int X, int Y, int Width, int Height, int StartAngle, int SweepAngle)
{
    if (SweepAngle >= FullTurn)
        return {}; // coinciding points: the whole ellipse
    // The end angle is summed in 64 bits: two ints may overflow.
    const long double A1 = Radians(StartAngle);
    const long double A2 = Radians(std::int64_t(StartAngle) + SweepAngle);
    const TRadialPoint P1 = RadialPoint(X, Y, Width, Height, A1);
    const TRadialPoint P2 = RadialPoint(X, Y, Width, Height, A2);
    const TRadialPoint& First = SweepAngle > 0 ? P1 : P2;
    const TRadialPoint& Second = SweepAngle > 0 ? P2 : P1;
    return {First.X, First.Y, Second.X, Second.Y};
}

void DrawArc(TCanvas& Canvas, bool Filled, int X, int Y, int Width, int Height, int StartAngle,
             int SweepAngle)
{
    const TArcRadialPoints P = ArcRadialPoints(X, Y, Width, Height, StartAngle, SweepAngle);
    const int Right = ToCanvas((long double)X + (long double)Width);
    const int Bottom = ToCanvas((long double)Y + (long double)Height);
    if (Filled)
        Canvas.Pie(X, Y, Right, Bottom, P.X3, P.Y3, P.X4, P.Y4);
    else
        Canvas.Arc(X, Y, Right, Bottom, P.X3, P.Y3, P.X4, P.Y4);
}

} // namespace velk
