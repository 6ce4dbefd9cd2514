#include "platform/Canvas.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velk {

void TCanvas::FillRect(const TRect& R)
{
    if (Brush.Style == bsSolid)
        Bitmap.FillRect(R.Left, R.Top, R.Right, R.Bottom, Brush.Color);
}

namespace {

// The figure is worked out in doubled coordinates, where pixel centres
// (2x + 1), box edges (2x) and the box's centre (X1 + X2) all lie on
// integers, so that every inside test is an exact integer comparison and a
// pixel centre that lies on the ellipse or on a ray is decided the same way
// wherever the figure stands. Box coordinates are ints, so doubled distances
// stay below 2^34 and their products within 128 bits.
using Int64 = long long;
using Int128 = __int128;
using UInt128 = unsigned __int128;

// A direction or an offset from the centre in the mathematical orientation:
// x to the right, y upwards, so that counter-clockwise on screen is a
// positive cross product.
struct TVector {
    Int64 X = 0;
    Int64 Y = 0;
};

Int128 Cross(TVector A, TVector B) { return Int128(A.X) * B.Y - Int128(A.Y) * B.X; }
Int128 Dot(TVector A, TVector B) { return Int128(A.X) * B.X + Int128(A.Y) * B.Y; }
Int64 Magnitude(Int64 V) { return V < 0 ? -V : V; }

class TEllipseFigure {
public:
    TEllipseFigure(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
        : Left(std::min(X1, X2)), Top(std::min(Y1, Y2)), Right(std::max(X1, X2)),
          Bottom(std::max(Y1, Y2))
    {
        Cx = Left + Right;
        Cy = Top + Bottom;
        A = Right - Left;
        B = Bottom - Top;
        A2 = UInt128(A) * UInt128(A);
        B2 = UInt128(B) * UInt128(B);
        First = RayThrough(X3, Y3);
        Second = RayThrough(X4, Y4);
        Whole = (X3 == X4 && Y3 == Y4) || (Cross(First, Second) == 0 && Dot(First, Second) > 0);
        FirstCrossSecond = Cross(First, Second);
    }

    bool Empty() const { return A == 0 || B == 0; }
    bool Whole = false;
    Int64 Left, Top, Right, Bottom;

    // Pixel centre inside or on the ellipse: dx^2 / a^2 + dy^2 / b^2 <= 1,
    // multiplied out as dx^2 b^2 <= a^2 (b^2 - dy^2) so that no term leaves
    // 128 bits. A centre inside the box has |dx| < a and |dy| < b (doubled).
    bool InEllipse(Int64 X, Int64 Y) const
    {
        const Int64 Dx = Magnitude(2 * X + 1 - Cx);
        const Int64 Dy = Magnitude(2 * Y + 1 - Cy);
        if (Dx >= A || Dy >= B)
            return false;
        return UInt128(Dx) * UInt128(Dx) * B2 <= A2 * (B2 - UInt128(Dy) * UInt128(Dy));
    }

    // Pixel centre in the closed sector counter-clockwise from First to
    // Second; the centre of the box belongs to every sector.
    bool InSector(Int64 X, Int64 Y) const
    {
        if (Whole)
            return true;
        const TVector Q = OffsetOf(X, Y);
        if (FirstCrossSecond > 0) // a sweep below half a turn: a convex cone
            return Cross(First, Q) >= 0 && Cross(Q, Second) >= 0;
        // Half a turn or more: all but the open cone from Second to First.
        return !(Cross(Second, Q) > 0 && Cross(Q, First) > 0);
    }

    // Whether the pixel belongs to one of the two radii.
    bool OnRadius(Int64 X, Int64 Y) const
    {
        return !Whole && (OnRay(First, +1, X, Y) || OnRay(Second, -1, X, Y));
    }

private:
    TVector OffsetOf(Int64 X, Int64 Y) const { return {2 * X + 1 - Cx, Cy - (2 * Y + 1)}; }

    TVector RayThrough(int X, int Y) const
    {
        const TVector D{2 * Int64(X) - Cx, Cy - 2 * Int64(Y)};
        if (D.X == 0 && D.Y == 0)
            return {1, 0};
        return D;
    }

    // The ray walks its major axis one pixel at a time; at each pixel centre
    // along that axis it takes the pixel whose square it crosses. Passing
    // exactly between two pixels, it takes the one whose centre lies on
    // Side of it (+1 counter-clockwise, -1 clockwise): the sector's side,
    // so a radius along a pixel edge stays inside its own pie.
    bool OnRay(TVector D, int Side, Int64 X, Int64 Y) const
    {
        // Screen orientation (y downwards) for the walk.
        const Int64 Ux = 2 * X + 1 - Cx, Uy = 2 * Y + 1 - Cy;
        const Int64 Sx = D.X, Sy = -D.Y;
        const bool XMajor = Magnitude(Sx) >= Magnitude(Sy);
        const Int64 UMajor = XMajor ? Ux : Uy, UMinor = XMajor ? Uy : Ux;
        const Int64 SMajor = XMajor ? Sx : Sy, SMinor = XMajor ? Sy : Sx;
        if (UMajor != 0 && (UMajor > 0) != (SMajor > 0))
            return false; // behind the centre
        // The ray's minor offset at this centre is Num / Den; the pixel spans
        // UMinor - 1 .. UMinor + 1.
        Int128 Num = Int128(UMajor) * SMinor;
        Int128 Den = SMajor;
        if (Den < 0) {
            Num = -Num;
            Den = -Den;
        }
        const Int128 Low = Int128(UMinor - 1) * Den;
        const Int128 High = Int128(UMinor + 1) * Den;
        if (Num > Low && Num < High)
            return true;
        if (Num == Low || Num == High) {
            const Int128 C = Cross(D, OffsetOf(X, Y));
            return Side > 0 ? C > 0 : C < 0;
        }
        return false;
    }

    Int64 Cx = 0, Cy = 0, A = 0, B = 0;
    UInt128 A2 = 0, B2 = 0;
    TVector First, Second;
    Int128 FirstCrossSecond = 0;
};

// Visits every pixel of the figure's box inside the bitmap with its own
// class and those of its four side neighbours, the neighbours classified
// even where they lie outside the bitmap, so that clipping never turns an
// inside pixel into an edge pixel. Classify gives a bit mask per pixel;
// Paint returns whether to set the pixel and to which colour.
template <class TClassify, class TPaint>
void RasteriseFigure(TBitmap32& Bitmap, const TEllipseFigure& F, TClassify Classify, TPaint Paint)
{
    if (F.Empty() || Bitmap.Empty())
        return;
    const Int64 Col0 = std::max<Int64>(F.Left, 0), Col1 = std::min<Int64>(F.Right, Bitmap.Width());
    const Int64 Row0 = std::max<Int64>(F.Top, 0), Row1 = std::min<Int64>(F.Bottom, Bitmap.Height());
    if (Col0 >= Col1 || Row0 >= Row1)
        return;
    // Rows of classes for columns Col0 - 1 .. Col1 (one neighbour each side).
    const std::size_t Columns = std::size_t(Col1 - Col0 + 2);
    std::vector<std::uint8_t> Above(Columns), Here(Columns), Below(Columns);
    const auto ClassifyRow = [&](Int64 Y, std::vector<std::uint8_t>& Row) {
        for (std::size_t K = 0; K < Columns; ++K)
            Row[K] = Classify(Col0 - 1 + Int64(K), Y);
    };
    ClassifyRow(Row0 - 1, Above);
    ClassifyRow(Row0, Here);
    for (Int64 Y = Row0; Y < Row1; ++Y) {
        ClassifyRow(Y + 1, Below);
        TColor32* Line = Bitmap.ScanLine(int(Y));
        for (std::size_t K = 1; K + 1 < Columns; ++K) {
            const Int64 X = Col0 - 1 + Int64(K);
            TColor32 Color;
            if (Paint(X, Y, Here[K], Here[K - 1] & Here[K + 1] & Above[K] & Below[K], Color))
                Line[X] = Color;
        }
        std::swap(Above, Here);
        std::swap(Here, Below);
    }
}

constexpr std::uint8_t InFigure = 1;
constexpr std::uint8_t InRadius = 2;

} // namespace

void TCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    const TEllipseFigure F(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    const bool PenOn = Pen.Style != psClear;
    const bool BrushOn = Brush.Style == bsSolid;
    const TColor32 Outline = PenOn ? Pen.Color : Brush.Color;
    const TColor32 Inside = Brush.Color;
    RasteriseFigure(
        Bitmap, F,
        [&F](Int64 X, Int64 Y) -> std::uint8_t {
            if (!F.InEllipse(X, Y))
                return 0;
            if (F.OnRadius(X, Y))
                return InFigure | InRadius;
            return F.InSector(X, Y) ? InFigure : 0;
        },
        [&](Int64, Int64, std::uint8_t Class, std::uint8_t NeighboursAll, TColor32& Color) {
            if (!(Class & InFigure))
                return false;
            const bool Edge = (Class & InRadius) || !(NeighboursAll & InFigure);
            if (Edge ? !(PenOn || BrushOn) : !BrushOn)
                return false;
            Color = Edge ? Outline : Inside;
            return true;
        });
    Bitmap.Changed();
}

void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    const TEllipseFigure F(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    if (Pen.Style != psClear) {
        const TColor32 Outline = Pen.Color;
        RasteriseFigure(
            Bitmap, F,
            [&F](Int64 X, Int64 Y) -> std::uint8_t { return F.InEllipse(X, Y) ? InFigure : 0; },
            [&](Int64 X, Int64 Y, std::uint8_t Class, std::uint8_t NeighboursAll, TColor32& Color) {
                if (!(Class & InFigure) || (NeighboursAll & InFigure) || !F.InSector(X, Y))
                    return false;
                Color = Outline;
                return true;
            });
    }
    Bitmap.Changed();
}

} // namespace velk
