// The drawing canvas over a TBitmap32: a brush, a pen, and the elliptic pie
// and arc primitives the graph draws its control-point discs with.
//
// Rules:
// - Pie and Arc take a bounding box (X1, Y1)-(X2, Y2) whose right column and
//   bottom row are outside the ellipse, and two radial points. The arc runs
//   counter-clockwise, as seen on screen, from the ray through the first
//   radial point to the ray through the second; when the two points coincide
//   (or lie on the same ray) the whole ellipse is drawn. Rays start at the
//   box's centre ((X1 + X2) / 2, (Y1 + Y2) / 2), where pixel (x, y) covers the
//   square from (x, y) to (x + 1, y + 1); a radial point on the centre counts
//   as pointing to three o'clock. A box given right to left or bottom to top
//   is taken in the usual order.
// - Which pixels an ellipse covers: those whose centre lies inside or on the
//   ellipse inscribed in the box. A 6 x 6 box gives rows 4, 6, 6, 6, 6, 4
//   pixels wide, symmetric and touching all four sides of the box.
// - The pie covers the ellipse's pixels whose centre lies in the closed
//   sector between the two rays, plus its radii: along each ray, at every
//   column (or row, for steep rays) the pixel whose square the ray crosses, a
//   tie between two going to the one on the sector's side. Its outline is the
//   radii and every covered pixel with a side neighbour outside the pie; the
//   rest is its inside. The arc is the ellipse's outline (its pixels with a
//   side neighbour outside the ellipse) within the closed sector, so a sweep
//   narrower than the spacing of the outline's pixels may set none.
// - The pen (1 pixel wide; other widths draw as 1) sets the outline; the brush
//   fills the pie's inside when its style is bsSolid. With a clear pen the
//   pie's outline takes the brush instead, and an arc sets nothing. Pixels are replaced, not blended, and
//   clipped to the bitmap: a clipped figure is exactly the in-bounds part of
//   the same figure on a larger bitmap. Each call raises the bitmap's change
//   notification once.
// - The default pen is black, 1 pixel wide and solid; the default brush is
//   solid white.
#pragma once

#include "platform/Bitmap32.h"

namespace velk {

enum TBrushStyle : std::uint8_t { bsSolid, bsClear };
enum TPenStyle : std::uint8_t { psSolid, psClear };

struct TBrush {
    TBrushStyle Style = bsSolid;
    TColor32 Color = clWhite32;
};

struct TPen {
    TColor32 Color = clBlack32;
    int Width = 1;
    TPenStyle Style = psSolid;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TCanvas {
public:
    explicit TCanvas(TBitmap32& Target) : Bitmap(Target) {}

    TBrush Brush;
    TPen Pen;

    // The whole bitmap.
    TRect ClipRect() const { return {0, 0, Bitmap.Width(), Bitmap.Height()}; }
    // Fills R with the brush colour (nothing for bsClear), right and bottom exclusive.
    void FillRect(const TRect& R);

    // Box (X1, Y1)-(X2, Y2), radial points (X3, Y3) and then (X4, Y4).
    void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);

private:
    TBitmap32& Bitmap;
};

} // namespace velk
