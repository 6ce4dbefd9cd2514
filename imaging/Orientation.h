// Turning a stored picture upright by its EXIF orientation.
//
// Rules:
// - Orientation is the EXIF tag's value: 1 top-left (as stored), 2 mirrored
//   left-right, 3 turned half round, 4 mirrored top-bottom, 5 mirrored along
//   the main diagonal (transposed), 6 stored a quarter turn anticlockwise
//   (shown turned clockwise), 7 mirrored along the other diagonal, 8 stored a
//   quarter turn clockwise (shown turned anticlockwise). 5..8 swap width and
//   height. Any other value counts as 1: a missing or damaged tag never
//   moves a pixel.
// - The result is exact: every pixel, alpha included, is moved, none is
//   filtered. Large pictures are turned on the worker pool.
#pragma once

#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

namespace velk {

// Orientation when it is 1..8, else 1.
int ValidOrientation(long Orientation);

// Whether the upright picture of this orientation has width and height swapped.
bool OrientationSwapsSides(int Orientation);

// Replaces Picture by its upright form. Orientation 1 (and any invalid value)
// or an empty picture: nothing changes and nothing is raised; otherwise the
// picture gets fresh pixels as TakePixels gives them (OnResize when the
// sides swap, then OnChange).
void TurnUpright(TBitmap32& Picture, int Orientation);
// The same for a picture of 16-bit samples.
void TurnUpright(TBitmap64& Picture, int Orientation);

} // namespace velk
