// Elliptic arcs and pies with angles in 1/64 degree, drawn through a canvas.
//
// Angles count counter-clockwise as seen on screen from three o'clock;
// 23040 (360 * 64) is one full turn. The figure's box is X .. X + Width - 1
// by Y .. Y + Height - 1; the canvas's pen draws the outline and, for a filled
// figure, its brush the inside.
#pragma once

#include "platform/Canvas.h"

namespace velk {

// The two radial points DrawArc hands to the canvas, in the order drawn:
// counter-clockwise from (X3, Y3) to (X4, Y4). Each lies on the ray from the
// box's centre (exact halves of Width and Height) at its angle, twice as far
// out as the ellipse, rounded to the nearest integer with ties to even. A full
// turn or more gives (0, 0) twice.
struct TArcRadialPoints {
    int X3 = 0, Y3 = 0, X4 = 0, Y4 = 0;
};
TArcRadialPoints ArcRadialPoints(int X, int Y, int Width, int Height, int StartAngle, int SweepAngle);

// A sweep of a full turn or more, and a sweep of 0, draw the whole ellipse;
// a negative sweep runs from StartAngle + SweepAngle counter-clockwise to
// StartAngle. Filled draws a pie (outline with both radii, then the brush
// inside), otherwise the arc alone.
void DrawArc(TCanvas& Canvas, bool Filled, int X, int Y, int Width, int Height, int StartAngle,
             int SweepAngle);

} // namespace velk
