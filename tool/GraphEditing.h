// Graph editing: what a press, a move and a release on the curve graph, and
// the keys and numbers of precise editing, do to a curves tool. No toolkit
// here: the dialog forwards its events, then renders and sets the cursor as
// the returned step asks.
//
// Rules:
// - Pointer positions are graph pixels of a graph Width x Height pixels, and
//   may lie far outside it while a button is held. A pixel P stands for the
//   curve unit Clamp255(N((P - 3) * 255 / (Size - 6))), N rounding half to
//   even, computed exactly with 64-bit integers (the pixel widened before
//   anything is subtracted). y counts from the top: the curve level a
//   position stands for is 255 - y.
// - Only the edited channel (Tool.Channel) is touched, and of the tool only
//   its Curves and its four drag fields (DragIndex, LastY, LeftBound,
//   RightBound). The dialog keeps ButtonHeld and passes it in.
// - Target slot: the used slot nearest to x within 8 units (the lower slot
//   on a tie), else slot (x + 8) div 16, where a press puts a new point.
// - Drag bounds: the x of the nearest used slot below the dragged slot (-1 if
//   none) and above it (256 if none), found at the press and kept for the
//   whole drag. Between them (both strict) the point follows the pointer and
//   moves into slot (x + 8) div 16 when that slot is free; on or past a
//   bound it leaves the curve until the pointer comes back before the release.
// - Free-hand: a press writes one entry; a held move draws the straight
//   segment from the last position to the new one, both ends included,
//   each entry rounded half to even.
// - Precise editing (keys, numbers) works on a selected point: a used slot of
//   a smooth channel, or -1 for none. Its moves obey the drag bounds without
//   ever removing the point: x stays strictly between the neighbours' x (and
//   inside 0..255), y inside 0..255; a point moves into the slot of its new x
//   only when that slot is free and lies between the neighbours' slots, so
//   slot order stays x order. The first and the last point by x are kept.
#pragma once

#include "tool/GR32_VelkCurvesToolLib.h"

#include <cstdint>

namespace velk {

// ------------------------------------------------------------ mapping

// The integer nearest to Numerator / Denominator (Denominator > 0), an exact
// half going to the even neighbour.
long long RoundedQuotient(long long Numerator, long long Denominator);

// Graph pixel Pixel of a graph Size pixels across, in curve units 0..255.
// Any int is allowed; a graph of fewer than 7 pixels maps everything to 0.
int CurveUnit(int Pixel, int Size);

// The curve level at I on the line from (X1, Y1) to (X2, Y2), X1 < X2, y
// counted from the top: N(255 - (Y1 + (Y2 - Y1)(I - X1) / (X2 - X1))).
std::uint8_t SegmentLevel(int X1, int Y1, int X2, int Y2, int I);

// Writes Curve's entries from (FromX, FromY) to (ToX, ToY) in either
// direction, both ends included; the same x twice writes that entry alone.
void DrawFreeSegment(std::uint8_t* Curve, int FromX, int FromY, int ToX, int ToY);

// ------------------------------------------------------------ slots

int TargetSlot(const TCurvePoint* Points, int X);

// The hover rule: a press at x would add a point (its target slot is empty).
bool PressWouldAdd(const TCurvePoint* Points, int X);

struct TDragBounds {
    int Left;  // x of the nearest used slot below, -1 if none
    int Right; // x of the nearest used slot above, 256 if none
};
TDragBounds DragBounds(const TCurvePoint* Points, int Slot);

// ------------------------------------------------------------ pointer

enum TCursorHint : int {
    chKeep = 0,    // leave the screen cursor as it is
    chDefault = 1, // back to each control's own cursor
    chSizeAll = 2, // the four-headed arrow: a press here adds a point
};

// What the dialog does after a pointer event: show X and Y (curve units, y
// from the top) in its labels when ShowPosition, redraw RenderFlags, set Cursor.
struct TPointerStep {
    int X = 0;
    int Y = 0;
    bool ShowPosition = false;
    int RenderFlags = 0;
    TCursorHint Cursor = chKeep;
};

// Picks or adds the target point (smooth: drag bounds found, point under the
// pointer) or writes one entry (free), then recalculates. Renders 5.
TPointerStep GraphPointerDown(TVelkCurvesTool32& Tool, int X, int Y, int Width, int Height);
// Held: drags or draws, renders 5 even when nothing changed. Not held: only
// the hover rule on a smooth channel without a drag. Always shows the position.
TPointerStep GraphPointerMove(TVelkCurvesTool32& Tool, bool ButtonHeld, int X, int Y, int Width, int Height);
// Ends the drag (DragIndex -1). Renders nothing; the cursor goes back to the
// default; the caller runs the preview step.
TPointerStep GraphPointerUp(TVelkCurvesTool32& Tool);

// Whether Slot (any int) holds a point of the edited channel, on a smooth channel.
bool IsCurvePoint(const TVelkCurvesTool32& Tool, int Slot);

// The point a drag holds, for the selection: the dragged slot while it is on
// the curve, else -1.
int DraggedPoint(const TVelkCurvesTool32& Tool);

// ------------------------------------------------------------ precise editing

// Used slots by x: the first, the last, and the one Step (+1 / -1) places
// after Selected (-1 when there is none; from -1, the first or the last).
// Equal x are ordered by slot.
int FirstPoint(const TCurvePoint* Points);
int LastPoint(const TCurvePoint* Points);
int NeighbourPoint(const TCurvePoint* Points, int Selected, int Step);

// Puts the point of used slot Slot at (X, Y) and recalculates. Refused (-1,
// nothing changed) when X is not strictly between the neighbours' x or outside
// 0..255, or Y is outside 0..255. Returns the slot the point is in now.
int PlacePoint(TCurveSet& Curves, int Channel, int Slot, int X, int Y);

// Moves the point by (DX, DY) units, stopping at the last x before a
// neighbour and at the edges of 0..255. Returns its slot now; nothing changes
// when it cannot move.
int NudgePoint(TCurveSet& Curves, int Channel, int Slot, int DX, int DY);

// Removes the point and recalculates, unless it is the first or the last
// point by x. Returns whether it was removed.
bool RemovePoint(TCurveSet& Curves, int Channel, int Slot);

// The slot a new point at X takes between the used slots A and B (either way
// round; -1 and 17 stand for "no slot below" and "no slot above"), so that
// slot order stays x order: X's own slot (X + 8) div 16 when it is free and
// lies strictly between them, else the lowest free slot between them; -1
// when none is free.
int FreeSlotBetween(const TCurvePoint* Points, int A, int B, int X);

// Adds a point on the curve as it is, halfway (rounded down) from the point
// of used slot From (any other From: the first point) to the next point by x,
// and recalculates. It takes the slot of its x when that slot is free and
// lies between the two points' slots, else the lowest free slot between them.
// Returns the new slot; -1, nothing changed, when there is no next point, no
// whole x strictly between the two, or no free slot between their slots.
int InsertPointAfter(TCurveSet& Curves, int Channel, int From);

// A free channel's entry X to Level (clamped to 0..255).
void SetFreeEntry(TCurveSet& Curves, int Channel, int X, int Level);

// A free channel's entry X (0..255) up by DY levels (down when negative),
// stopping at 0 and 255.
void NudgeFreeEntry(TCurveSet& Curves, int Channel, int X, int DY);

} // namespace velk
