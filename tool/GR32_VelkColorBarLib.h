// A colour bar: a table of 256 colours, one per level, painted as a gradient
// strip into a bitmap the caller owns.
//
// Rules:
// - Colors[i] is the colour of level i, stored blue, green, red (the order of
//   the low three bytes of a TColor32), three bytes an entry with no gaps.
// - Render paints only red, green and blue: every pixel keeps its alpha. It
//   writes the pixels directly and raises no change notification; the caller
//   copies the strip to the screen.
// - A horizontal bar paints all rows the first time it renders, and only the
//   upper half (Height div 2 rows) every later time, so the lower half keeps
//   the table of that first render (FirstDrawDone). Vertical renders paint the
//   whole target and neither read nor set FirstDrawDone.
// - The bar holds no reference to any bitmap between calls.
#pragma once

#include "platform/Bitmap32.h"
#include "tool/GR32_VelkRGB.h"

#include <cstdint>

namespace velk {

enum TColorBarOrientation : std::uint8_t { boHorizontal, boVertical };

struct TColorBarEntry {
    std::uint8_t B = 0;
    std::uint8_t G = 0;
    std::uint8_t R = 0;
};
static_assert(sizeof(TColorBarEntry) == 3, "entries are three bytes without gaps");

constexpr int ColorBarLevels = 256;

class TVelkColorBar32 {
public:
    // Horizontal, not yet drawn, all entries black.
    TVelkColorBar32() = default;

    // A ramp from black to the channel's colour: red, green or blue for
    // ccRed, ccGreen, ccBlue, white for ccValue, ccAlpha and any other value.
    void SetChannel(int Channel);
    // Entry i := nearest(i * component), ties to even, for each component.
    // Components belong in 0.0..1.0; a product outside 0..255 is clamped.
    void SetColor(const TDoubleRGB& Value);
    // Entry i := (R[i], G[i], B[i]). Each non-null array must hold 256 entries;
    // a null array (an empty one) leaves the table unchanged.
    void SetFromArrays(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B);

    // Paints the table into Target according to Orientation: left to right
    // (column x shows entry x * 256 div Width) or bottom to top (row y shows
    // entry 255 - y * 256 div Height). An empty target is left alone.
    void Render(TBitmap32& Target);

    bool FirstDrawDone = false;
    TColorBarOrientation Orientation = boHorizontal;
    TColorBarEntry Colors[ColorBarLevels];
};

} // namespace velk
