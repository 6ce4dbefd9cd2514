// The drawing canvas over a TBitmap32: a brush, a pen, and the elliptic pie
// and arc primitives the graph draws its control-point discs with.
//
// Rules:
// - Pie and Arc take a bounding box (X1, Y1)-(X2, Y2) whose right column and
//   bottom row are outside the ellipse, and two radial points. The arc runs
//   counter-clockwise, as seen on screen, from the ray through the first
//   radial point to the ray through the second; when the two points coincide
//   the whole ellipse is drawn.
// - The pen outlines (Arc, and the rim of Pie); the brush fills the pie's
//   inside when its style is bsSolid. Pixels are replaced, not blended, and
//   clipped to the bitmap. Each call raises the bitmap's change notification.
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

    void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);

private:
    TBitmap32& Bitmap;
};

} // namespace velk
