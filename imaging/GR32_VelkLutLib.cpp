#include "imaging/GR32_VelkLutLib.h"

#include "engine/GR32_VelkCommonLib.h"
#include "platform/ParallelRows.h"

#include <cassert>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace velk {

namespace {

// Tables 0..2 as the kernels read them: the byte tables themselves (16 pixels
// at a time through byte permutes) and widened to 32 bits with each output
// level already shifted to its component's place (a pixel at a time, three
// loads and three ORs).
struct TPreparedTables {
    const std::uint8_t* RedBytes;
    const std::uint8_t* GreenBytes;
    const std::uint8_t* BlueBytes;
    std::uint32_t Red[256];
    std::uint32_t Green[256];
    std::uint32_t Blue[256];
};

void PrepareTables(const TVelkLut& Lut, TPreparedTables& Prepared)
{
    assert(Lut.Tables.size() >= 3);
    assert(Lut.Tables[0].size() >= 256 && Lut.Tables[1].size() >= 256 &&
           Lut.Tables[2].size() >= 256);
    Prepared.RedBytes = Lut.Tables[0].data();
    Prepared.GreenBytes = Lut.Tables[1].data();
    Prepared.BlueBytes = Lut.Tables[2].data();
    for (int I = 0; I < 256; ++I) {
        Prepared.Red[I] = std::uint32_t(Prepared.RedBytes[I]) << 16;
        Prepared.Green[I] = std::uint32_t(Prepared.GreenBytes[I]) << 8;
        Prepared.Blue[I] = Prepared.BlueBytes[I];
    }
}

// A kernel maps Count consecutive pixels. Each reads a source pixel before it
// writes that pixel's destination, so pixels may be mapped in place.
using TMapPixels = void (*)(const TPreparedTables& Tables, const TColor32* Source,
                            TColor32* Destination, std::size_t Count);

void MapPixelsPortable(const TPreparedTables& Tables, const TColor32* Source,
                       TColor32* Destination, std::size_t Count)
{
    const std::uint32_t* Red = Tables.Red;
    const std::uint32_t* Green = Tables.Green;
    const std::uint32_t* Blue = Tables.Blue;
    for (std::size_t X = 0; X < Count; ++X) {
        const TColor32 C = Source[X];
        Destination[X] = (C & 0xFF000000u) | Red[(C >> 16) & 0xFF] | Green[(C >> 8) & 0xFF] |
                         Blue[C & 0xFF];
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VELK_LUT_HAS_AVX512_VBMI 1

// Sixteen pixels a vector. VPERMI2B looks a byte up in a 128-entry table held
// in two registers (bits 0..6 of the byte), so each 256-entry table is two
// such halves, and bit 7 of the source byte chooses the half. All six lookups
// read the source vector and none another's result, so they overlap rather
// than wait for each other (three times faster than chaining them through
// merge masks); the blends then take each component's bytes (byte 0 blue, 1
// green, 2 red) from its own table and leave the alpha bytes as they came.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
MapPixelsAvx512Vbmi(const TPreparedTables& Tables, const TColor32* Source, TColor32* Destination,
                    std::size_t Count)
{
    const __m512i Blue0 = _mm512_loadu_si512(Tables.BlueBytes);
    const __m512i Blue1 = _mm512_loadu_si512(Tables.BlueBytes + 64);
    const __m512i Blue2 = _mm512_loadu_si512(Tables.BlueBytes + 128);
    const __m512i Blue3 = _mm512_loadu_si512(Tables.BlueBytes + 192);
    const __m512i Green0 = _mm512_loadu_si512(Tables.GreenBytes);
    const __m512i Green1 = _mm512_loadu_si512(Tables.GreenBytes + 64);
    const __m512i Green2 = _mm512_loadu_si512(Tables.GreenBytes + 128);
    const __m512i Green3 = _mm512_loadu_si512(Tables.GreenBytes + 192);
    const __m512i Red0 = _mm512_loadu_si512(Tables.RedBytes);
    const __m512i Red1 = _mm512_loadu_si512(Tables.RedBytes + 64);
    const __m512i Red2 = _mm512_loadu_si512(Tables.RedBytes + 128);
    const __m512i Red3 = _mm512_loadu_si512(Tables.RedBytes + 192);
    const __mmask64 BlueBytes = 0x1111111111111111ull;
    const __mmask64 GreenBytes = BlueBytes << 1;
    const __mmask64 RedBytes = BlueBytes << 2;
    std::size_t X = 0;
    for (; X + 16 <= Count; X += 16) {
        const __m512i P = _mm512_loadu_si512(Source + X);
        const __mmask64 Upper = _mm512_movepi8_mask(P);
        const __m512i BlueLow = _mm512_permutex2var_epi8(Blue0, P, Blue1);
        const __m512i BlueHigh = _mm512_permutex2var_epi8(Blue2, P, Blue3);
        const __m512i GreenLow = _mm512_permutex2var_epi8(Green0, P, Green1);
        const __m512i GreenHigh = _mm512_permutex2var_epi8(Green2, P, Green3);
        const __m512i RedLow = _mm512_permutex2var_epi8(Red0, P, Red1);
        const __m512i RedHigh = _mm512_permutex2var_epi8(Red2, P, Red3);
        const __m512i Blue = _mm512_mask_blend_epi8(Upper, BlueLow, BlueHigh);
        const __m512i Green = _mm512_mask_blend_epi8(Upper, GreenLow, GreenHigh);
        const __m512i Red = _mm512_mask_blend_epi8(Upper, RedLow, RedHigh);
        __m512i Q = _mm512_mask_blend_epi8(BlueBytes, P, Blue);
        Q = _mm512_mask_blend_epi8(GreenBytes, Q, Green);
        Q = _mm512_mask_blend_epi8(RedBytes, Q, Red);
        _mm512_storeu_si512(Destination + X, Q);
    }
    // The last pixels one at a time: a masked vector access would hide them
    // from the address sanitizer's checks.
    MapPixelsPortable(Tables, Source + X, Destination + X, Count - X);
}
#endif

TMapPixels KernelFunction(TLutKernel Kernel)
{
    switch (Kernel) {
#ifdef VELK_LUT_HAS_AVX512_VBMI
    case TLutKernel::Avx512Vbmi:
        return MapPixelsAvx512Vbmi;
#endif
    default:
        return MapPixelsPortable;
    }
}

// Rows of pictures Width pixels wide, through pointers fetched before the
// pass (a bitmap's writable accessors are not for worker threads). Rows lie
// end to end, so a run of rows is one run of pixels.
void MapRows(TMapPixels MapPixels, const TPreparedTables& Tables, const TColor32* Source,
             TColor32* Destination, int Width, int FirstRow, int EndRow)
{
    const std::size_t Offset = std::size_t(FirstRow) * std::size_t(Width);
    const std::size_t Count = std::size_t(EndRow - FirstRow) * std::size_t(Width);
    MapPixels(Tables, Source + Offset, Destination + Offset, Count);
}

} // namespace

bool LutKernelSupported(TLutKernel Kernel)
{
    switch (Kernel) {
    case TLutKernel::Portable:
        return true;
    case TLutKernel::Avx512Vbmi:
#ifdef VELK_LUT_HAS_AVX512_VBMI
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
#else
        return false;
#endif
    }
    return false;
}

TLutKernel FastestLutKernel()
{
    static const TLutKernel Fastest = LutKernelSupported(TLutKernel::Avx512Vbmi)
                                          ? TLutKernel::Avx512Vbmi
                                          : TLutKernel::Portable;
    return Fastest;
}

void ClearLut(TVelkLut& Lut)
{
    std::vector<std::vector<std::uint8_t>>().swap(Lut.Tables);
    Lut.ChannelCount = 0;
}

void ApplyLut(const TVelkLut& Lut, const TBitmap32& Source, TBitmap32& Destination)
{
    ApplyLutWith(FastestLutKernel(), Lut, Source, Destination);
}

void ApplyLutWith(TLutKernel Kernel, const TVelkLut& Lut, const TBitmap32& Source,
                  TBitmap32& Destination)
{
    assert(LutKernelSupported(Kernel));
    TPreparedTables Tables;
    PrepareTables(Lut, Tables);
    const TMapPixels MapPixels = KernelFunction(Kernel);
    Destination.SetSize(Source.Width(), Source.Height());
    if (Source.Empty())
        return;
    // Every pixel is written: a destination that shares its pixels (with
    // the source or another copy) gets fresh memory rather than a copy. The
    // source's pixels stay alive meanwhile, held by their other sharers.
    const TColor32* From = Source.Bits();
    TColor32* To = Destination.BitsForOverwrite();
    const int Width = Source.Width();
    const std::size_t BytesPerRow = std::size_t(Width) * sizeof(TColor32) * 2;
    ForEachRowChunk(Source.Height(), BytesPerRow, [&](int FirstRow, int EndRow) {
        MapRows(MapPixels, Tables, From, To, Width, FirstRow, EndRow);
    });
}

void ApplyLutRows(const TVelkLut& Lut, const TBitmap32& Source, TBitmap32& Destination,
                  int FirstRow, int EndRow)
{
    assert(Destination.Width() == Source.Width() && Destination.Height() == Source.Height());
    assert(FirstRow >= 0 && FirstRow <= EndRow && EndRow <= Source.Height());
    TPreparedTables Tables;
    PrepareTables(Lut, Tables);
    // Rows outside the range keep their pixels: a shared destination is copied.
    const TColor32* From = Source.Bits();
    TColor32* To = Destination.Bits();
    MapRows(KernelFunction(FastestLutKernel()), Tables, From, To, Source.Width(), FirstRow,
            EndRow);
}

void BuildLut(TVelkLut& Lut, const TCurveSet& Curves, int N)
{
    assert(N >= 1 && N <= 4);
    ClearLut(Lut);
    // Built aside and moved in, so that a failed allocation leaves an empty
    // table rather than a count that promises tables which are not there.
    std::vector<std::vector<std::uint8_t>> Tables(static_cast<std::size_t>(N));
    for (int I = 0; I < N; ++I) {
        std::vector<std::uint8_t>& Table = Tables[std::size_t(I)];
        Table.resize(256);
        for (int J = 0; J < 256; ++J) {
            const double V = J / 255.0;
            const double R = CurveLookup(Curves, N, I, V);
            // The scaled value is near an integer (the curve entry itself), so
            // rounding absorbs the double rounding of the lookup.
            const long double Scaled = static_cast<long double>(R) * 255.0L;
            Table[std::size_t(J)] = std::uint8_t(Clamp(std::int32_t(std::nearbyint(Scaled)), 0, 255));
        }
    }
    Lut.Tables = std::move(Tables);
    Lut.ChannelCount = std::uint32_t(N);
}

void FreeLut(TVelkLut& Lut)
{
    ClearLut(Lut);
}

} // namespace velk
