// OK on a 16-bit document: its pixels through the 16-bit tables, in place,
// and its 8-bit reduction made from the result, in one pass over the picture.
//
// Rules:
// - Afterwards Picture holds ApplyDeepLut(Lut, Picture) and Reduced holds
//   ReduceToBitmap32 of that, pixel for pixel (alpha copied, then reduced).
// - Reduced is sized like Picture first (an equal size keeps its memory; a
//   shared one gets memory of its own); std::bad_alloc from that leaves
//   both as they were. After it nothing allocates or fails.
// - Runs on the worker pool; each pixel is read once and both results are
//   written from it, so the pass moves 8 + 8 + 4 bytes a pixel; the
//   reduction of two pixels at a time is one run of 16-bit vector steps.
// - Reduced's pixel writes raise no notification: the caller calls Changed().
#pragma once

#include "imaging/DeepLut.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

namespace velk {

void CorrectDeepPicture(const TDeepLut& Lut, TBitmap64& Picture, TBitmap32& Reduced);

} // namespace velk
