// Lookup tables for 16-bit pictures, built from a curve set and applied to
// a TBitmap64: the deep-colour counterpart of GR32_VelkLutLib's three tables.
//
// Rules that hold throughout:
// - A TDeepLut owns three tables of 65 536 entries: entry v is the output
//   level of input level v, table 0 for red, 1 green, 2 blue. Alpha has no
//   table: it passes unchanged.
// - Table c is the Value curve after colour curve c + 1, as the 8-bit tables
//   compose them: Value16(Colour16(v)), each curve's 16-bit levels given by
//   TFractionalCurve::Level16 (x = v / 257 on the curve, nearbyint(y * 257)).
// - Build the tables once per completed edit; applying them is a lookup.
// - Nothing here reports errors; allocation failures reach the caller as
//   std::bad_alloc and leave the tables as they were.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "platform/Bitmap64.h"

#include <cstdint>
#include <vector>

namespace velk {

constexpr int DeepLevels = 65536;

struct TDeepLut {
    std::vector<std::uint16_t> Red, Green, Blue; // empty until built
    bool Built() const { return Red.size() == std::size_t(DeepLevels); }
};

// Replaces Lut's tables with those of Curves (see the rules). The curves are
// evaluated on the worker pool.
void BuildDeepLut(TDeepLut& Lut, const TCurveSet& Curves);

// Sizes Destination like Source (an equal size keeps its memory), then
// writes every pixel on the worker pool: red, green and blue through the
// tables, alpha copied. Source and Destination may be the same bitmap. The
// tables must be built.
void ApplyDeepLut(const TDeepLut& Lut, const TBitmap64& Source, TBitmap64& Destination);

// The kernel of ApplyDeepLut and of OK's correction, on the calling thread:
// Destination[i] is Source[i] mapped (the same memory is allowed), and,
// when Reduced is not null, Reduced[i] the 8-bit reduction of that
// (Level8Of16 of each level, alpha included).
void MapDeepPixels(const TDeepLut& Lut, const TColor64* Source, TColor64* Destination, TColor32* Reduced,
                   std::size_t Count);

// The pass of ApplyDeepLut over rows FirstRow .. EndRow - 1 only, on the
// calling thread, into a Destination already sized like Source.
void ApplyDeepLutRows(const TDeepLut& Lut, const TBitmap64& Source, TBitmap64& Destination,
                      int FirstRow, int EndRow);

} // namespace velk
