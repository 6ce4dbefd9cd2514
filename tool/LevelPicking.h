// Points picked from the picture: the level a pixel has in a channel, a
// control point added at such a level, and the black, grey and white point
// eyedroppers. No toolkit here: the dialog finds the pixel under the pointer
// and passes it in, then makes one completed edit of what changed.
//
// Rules:
// - The pixel is the picture's as it was before the correction being edited
//   (the document, not the preview): its levels are what the curves take in.
// - A pixel's level in a channel: ccValue the largest of red, green and
//   blue, ccRed / ccGreen / ccBlue that byte, ccAlpha the alpha byte.
// - Only smooth channels take points. A free-hand channel is refused
//   (pkFreeHand) and left as it is: its curve is its data and has no points.
// - A new point goes where InsertPointAfter would put one, so that slot
//   order stays x order: its neighbours are the nearest used points by x
//   below and above it (none: slot -1 below, slot 17 above); it takes the slot
//   of its x, (x + 8) div 16, when that slot is free and lies between the
//   neighbours' slots, else the lowest free slot between them. A level below
//   the first point or above the last one makes a new end point.
// - Every routine returns, for each channel it edits, the slot the point is
//   in (0..16), or a TPickRefusal, and then that channel is unchanged. A
//   channel that changed has its curve calculated.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "platform/Bitmap32.h"

#include <array>

namespace velk {

enum TPickRefusal : int {
    pkFreeHand = -1,    // the channel is free-hand
    pkAllPointsUsed = -2, // all 17 slots hold points
    pkLevelHasPoint = -3, // a point sits at that level already (adding only)
    pkNoSlotBetween = -4, // the slots between the neighbours are all used
};

// Pixel's level in Channel (0..4).
int PixelLevel(TColor32 Pixel, int Channel);

// Adds the point (Level, Curve[Channel][Level]): on the curve as it is, so
// the level keeps its output; the entries around it may move a little as the
// spline re-forms through the new point. Level 0..255.
int AddPointAtLevel(TCurveSet& Curves, int Channel, int Level);

// Red, Green and Blue, indexed 0..2: one result a channel.
using TColourPicks = std::array<int, 3>;

// Whether every / no channel of Picks took its point.
bool AllPicked(const TColourPicks& Picks);
bool NonePicked(const TColourPicks& Picks);

// AddPointAtLevel on Red, Green and Blue at the pixel's level of each. The
// channels go one by one: a channel that refuses does not hold back the others.
TColourPicks AddPointsAtPixel(TCurveSet& Curves, TColor32 Pixel);

// Sets the point of Channel at X to (X, Y): a point already at X (an end
// point too; every one, should several share X) takes the new Y and keeps
// its slot, the lowest of them returned; else a new point is added. X and Y
// 0..255.
int SetPointAtLevel(TCurveSet& Curves, int Channel, int X, int Y);

enum class TEyedropper { Black, Grey, White };

// The level the eyedropper gives the pixel's level of each colour channel:
// 0 for black, 255 for white, the pixel's Value level for grey (so that
// the colour curves make red, green and blue of the pixel equal, and the
// Value curve, applied after them, keeps it neutral).
int EyedropperTarget(TEyedropper Eyedropper, TColor32 Pixel);

// For Red, Green and Blue: SetPointAtLevel(channel, the pixel's level of it,
// EyedropperTarget). All or nothing: when one channel refuses, none changes
// (its entry holds its refusal, the others the slot they would have used),
// since a pixel made neutral in two channels out of three is not.
TColourPicks ApplyEyedropper(TCurveSet& Curves, TEyedropper Eyedropper, TColor32 Pixel);

} // namespace velk
