/*
 * Tests each pixel of the 9 x 9 square around the selected point's centre and paints those that
 * lie on the ring, inside the graph and outside the other used points' boxes; Changed follows
 * once, after the last pixel.
 */
#include "tool/SelectionRing.h"

#include "tool/GR32_VelkCurvesToolLib.h"

#include <algorithm>
#include <cstdlib>

namespace velk {

void DrawSelectionRing(TBitmap32& Graph, const TCurvePoint* Points, int Selected)
{
    const int Gw = Graph.Width() - 6, Gh = Graph.Height() - 6;
    struct TBox {
        int X, Y;
    };
    const auto Box = [&](const TCurvePoint& P) { return TBox{PlotOffset(Gw, P.X), PlotOffset(Gh, 255 - P.Y)}; };
    const TBox Disc = Box(Points[Selected]);
    const int CentreX = Disc.X + 3, CentreY = Disc.Y + 3;
    for (int DY = -4; DY <= 4; ++DY)
        for (int DX = -4; DX <= 4; ++DX) {
            // Offset (4, 2) gives 16 + 4 = 20 and stays, (4, 3) gives 25 and goes: five pixels a
            // side remain.
            if (std::max(std::abs(DX), std::abs(DY)) != 4 || DX * DX + DY * DY > 20)
                continue;
            const int X = CentreX + DX, Y = CentreY + DY;
            if (X < 0 || Y < 0 || X >= Graph.Width() || Y >= Graph.Height())
                continue;
            bool OnAnotherDisc = false;
            for (int I = 0; I < CurvePointSlots && !OnAnotherDisc; ++I) {
                // An unused slot has no disc to keep clear of.
                if (I == Selected || Points[I].X == EmptySlot)
                    continue;
                const TBox Other = Box(Points[I]);
                OnAnotherDisc = X >= Other.X && X <= Other.X + 6 && Y >= Other.Y && Y <= Other.Y + 6;
            }
            if (!OnAnotherDisc)
                Graph.SetPixel(X, Y, SelectionRingColor);
        }
    Graph.Changed();
}

} // namespace velk
