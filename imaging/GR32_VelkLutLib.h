// Per-component lookup tables built from a curve set and applied to a bitmap.
//
// Rules that hold throughout:
// - A TVelkLut owns its tables. Each table has 256 entries: entry j is the
//   output level for input level j. Table 0 serves red, 1 green, 2 blue and a
//   fourth one, when built, alpha; ChannelCount is the number of tables the
//   last build made (0 when cleared or freed).
// - ApplyLut reads tables 0..2 only, whatever ChannelCount says, and needs
//   each of them to hold 256 entries (a BuildLut with N >= 3 gives that).
// - BuildLut takes 1..4 tables, the range CurveLookup serves.
// - Nothing here reports errors; allocation failures reach the caller as
//   std::bad_alloc and leave the table empty.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "platform/Bitmap32.h"

#include <cstdint>
#include <vector>

namespace velk {

struct TVelkLut {
    std::vector<std::vector<std::uint8_t>> Tables;
    std::uint32_t ChannelCount = 0;
};

// Releases every table; ChannelCount := 0.
void ClearLut(TVelkLut& Lut);

// Sizes Destination like Source (an equal size keeps its pixel memory and
// raises nothing; another size raises OnResize and OnChange), then writes
// every pixel: red, green and blue through tables 0, 1, 2, alpha copied. The
// pixel writes raise no notification. Source and Destination may be the same
// bitmap. An empty Source leaves Destination empty.
void ApplyLut(const TVelkLut& Lut, const TBitmap32& Source, TBitmap32& Destination);

// The pixel kernels ApplyLut and ApplyLutRows choose among when first used,
// all giving the same pixels: Portable runs on any processor; Avx512Vbmi maps
// 16 pixels at a time with byte permutes (AVX-512 VBMI), where the processor
// and the system support it.
enum class TLutKernel { Portable, Avx512Vbmi };

// Whether Kernel runs here (Portable always does).
bool LutKernelSupported(TLutKernel Kernel);

// The kernel ApplyLut uses: the fastest supported one.
TLutKernel FastestLutKernel();

// ApplyLut through the given kernel, which must be supported (tests and
// benchmarks compare the kernels with it).
void ApplyLutWith(TLutKernel Kernel, const TVelkLut& Lut, const TBitmap32& Source,
                  TBitmap32& Destination);

// The pass of ApplyLut over rows FirstRow .. EndRow - 1 only, into a
// Destination already sized like Source; neither bitmap is resized and
// nothing is raised. Rows outside the range are left as they are.
void ApplyLutRows(const TVelkLut& Lut, const TBitmap32& Source, TBitmap32& Destination,
                  int FirstRow, int EndRow);

// Discards the old tables and builds N new ones: entry j of table i is
// CurveLookup(Curves, N, i, j / 255) scaled to 0..255, rounded to nearest
// (ties to even) and clamped. With N = 3 that is exactly
// Curve[0][Curve[i + 1][j]], the Value curve after the colour curve.
void BuildLut(TVelkLut& Lut, const TCurveSet& Curves, int N);

// Releases the tables; ChannelCount := 0.
void FreeLut(TVelkLut& Lut);

} // namespace velk
