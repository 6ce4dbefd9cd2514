// Auto: each colour channel's curve stretched over the levels the picture
// uses, a thousandth of its pixels let go at either end.
//
// Rules:
// - The counts are the histogram's of the picture before the correction
//   (the document), 256 whole numbers a channel; N is their sum. The span is
//   computed exactly, in integers: Lo is the smallest level L with
//   1000 * (h[0] + ... + h[L]) > N, Hi the largest level H with
//   1000 * (h[H] + ... + h[255]) > N. Lo <= Hi whenever N > 0.
// - Stretching a channel over Lo < Hi: its first point by x becomes (Lo, 0)
//   and its last (Hi, 255), both in the slots they had; every other point is
//   kept as it is when Lo < x < Hi and removed otherwise. Then the curve is
//   calculated.
// - Left as they are: the Value and alpha channels, a free-hand channel (it
//   has no end points), a channel with fewer than two points, and any
//   channel whose span is empty or a single level (Lo = Hi, or no pixels).
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/GR32_VelkHistogramLib.h"

#include <vector>

namespace velk {

struct TLevelSpan {
    int Lo = -1, Hi = -1; // both -1 when the counts hold no pixel
};

// The span of Counts (256 whole numbers, as a histogram holds them).
TLevelSpan ClippedSpan(const std::vector<double>& Counts);

// Stretches Channel over Span as above; whether any point changed.
bool StretchChannel(TCurveSet& Curves, int Channel, TLevelSpan Span);

// StretchChannel on Red, Green and Blue, each over its own counts' span.
// Returns the channels that changed, bit 1 << channel; 0 when nothing did
// (the dialog then makes no edit). A histogram without colour counts changes
// nothing.
int AutoCurves(TCurveSet& Curves, const TVelkHistogram32& Histogram);

} // namespace velk
