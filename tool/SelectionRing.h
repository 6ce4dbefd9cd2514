// The ring that marks the selected point on the curve graph, one pixel
// outside its disc.
//
// Rules:
// - A point's disc is the tool's: the 6 x 6 box at (PlotOffset(Width - 6, x),
//   PlotOffset(Height - 6, 255 - y)), its centre 3 pixels in.
// - The ring is the pixels at chessboard distance 4 from that centre, without
//   the corners (x * x + y * y > 20), inside the graph, and never on a pixel
//   of another used point's box (edges included): 20 pixels for a point alone.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "platform/Bitmap32.h"

namespace velk {

// A colour no graph uses.
constexpr TColor32 SelectionRingColor = 0xFFFF2020;

// Draws the ring of used slot Selected of Points (CurvePointSlots of them)
// on Graph in SelectionRingColor, then signals Graph's change.
void DrawSelectionRing(TBitmap32& Graph, const TCurvePoint* Points, int Selected);

} // namespace velk
