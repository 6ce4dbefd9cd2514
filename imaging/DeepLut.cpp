#include "imaging/DeepLut.h"

#include "engine/FractionalCurve.h"
#include "platform/ParallelRows.h"

#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk {

namespace {

// The table build is cut as a picture of 256 rows of 256 levels, so that the
// pool spreads the curve evaluations, which are slow (a cubic solved for each).
constexpr int BuildRows = 256;
constexpr int BuildRowLevels = DeepLevels / BuildRows;

// One pixel as the 64-bit word it is in memory: red in bits 0..15, green
// 16..31, blue 32..47, alpha 48..63 (a little-endian processor).
inline std::uint64_t MapPixel(const std::uint16_t* Red, const std::uint16_t* Green,
                              const std::uint16_t* Blue, std::uint64_t P)
{
    return std::uint64_t(Red[P & 0xFFFF]) | std::uint64_t(Green[(P >> 16) & 0xFFFF]) << 16 |
           std::uint64_t(Blue[(P >> 32) & 0xFFFF]) << 32 | (P & 0xFFFF000000000000ull);
}

// Maps Count pixels; each is read before its destination is written, so the
// mapping may be in place.
void MapPixels(const TDeepLut& Lut, const TColor64* Source, TColor64* Destination, std::size_t Count)
{
    static_assert(sizeof(TColor64) == sizeof(std::uint64_t));
    const std::uint16_t* Red = Lut.Red.data();
    const std::uint16_t* Green = Lut.Green.data();
    const std::uint16_t* Blue = Lut.Blue.data();
    std::size_t I = 0;
#if defined(__SSE2__)
    // The output goes straight to memory past the caches (streaming stores,
    // two pixels at a time): a picture this large never stays in them, and
    // an ordinary store would first read every destination line it writes.
    if (reinterpret_cast<std::uintptr_t>(Destination) % 8 == 0) {
        for (; I < Count && reinterpret_cast<std::uintptr_t>(Destination + I) % 16 != 0; ++I) {
            std::uint64_t P;
            std::memcpy(&P, Source + I, sizeof P);
            const std::uint64_t Q = MapPixel(Red, Green, Blue, P);
            std::memcpy(Destination + I, &Q, sizeof Q);
        }
        for (; I + 2 <= Count; I += 2) {
            std::uint64_t P0, P1;
            std::memcpy(&P0, Source + I, sizeof P0);
            std::memcpy(&P1, Source + I + 1, sizeof P1);
            const __m128i Q = _mm_set_epi64x(std::int64_t(MapPixel(Red, Green, Blue, P1)),
                                             std::int64_t(MapPixel(Red, Green, Blue, P0)));
            _mm_stream_si128(reinterpret_cast<__m128i*>(Destination + I), Q);
        }
        // Streaming stores are weakly ordered: fence them before the pass
        // reports its chunk done, so that every thread then sees the pixels.
        _mm_sfence();
    }
#endif
    for (; I < Count; ++I) {
        std::uint64_t P;
        std::memcpy(&P, Source + I, sizeof P);
        const std::uint64_t Q = MapPixel(Red, Green, Blue, P);
        std::memcpy(Destination + I, &Q, sizeof Q);
    }
}

} // namespace

void BuildDeepLut(TDeepLut& Lut, const TCurveSet& Curves)
{
    // Built aside and moved in, so that a failed allocation leaves Lut alone.
    std::vector<std::uint16_t> Value(DeepLevels), Red(DeepLevels), Green(DeepLevels), Blue(DeepLevels);
    const TFractionalCurve Curve[4] = {{Curves, ccValue}, {Curves, ccRed}, {Curves, ccGreen}, {Curves, ccBlue}};
    std::uint16_t* Levels[4] = {Value.data(), Red.data(), Green.data(), Blue.data()};
    // All four curves in one pass: each row of the build is the same levels
    // of every curve, and a pass pays the hand-over to the pool only once.
    const TRowPlan Plan = PlanRows(BuildRows, 4 * BuildRowLevels * sizeof(std::uint16_t),
                                   TPassWeight::ComputeBound);
    RunRows(Plan, [&](int, int FirstRow, int EndRow) {
        for (int C = 0; C < 4; ++C)
            for (int V = FirstRow * BuildRowLevels; V < EndRow * BuildRowLevels; ++V)
                Levels[C][V] = Curve[C].Level16(std::uint16_t(V));
    });
    for (int V = 0; V < DeepLevels; ++V) {
        Red[V] = Value[Red[V]];
        Green[V] = Value[Green[V]];
        Blue[V] = Value[Blue[V]];
    }
    Lut.Red = std::move(Red);
    Lut.Green = std::move(Green);
    Lut.Blue = std::move(Blue);
}

void ApplyDeepLut(const TDeepLut& Lut, const TBitmap64& Source, TBitmap64& Destination)
{
    assert(Lut.Built());
    if (&Source != &Destination)
        Destination.SetSizeForOverwrite(Source.Width(), Source.Height());
    if (Source.Empty())
        return;
    const TColor64* From = Source.Bits();
    TColor64* To = Destination.Bits();
    const std::size_t Width = std::size_t(Source.Width());
    ForEachRowChunk(Source.Height(), Width * sizeof(TColor64) * 2, [&](int FirstRow, int EndRow) {
        MapPixels(Lut, From + std::size_t(FirstRow) * Width, To + std::size_t(FirstRow) * Width,
                  std::size_t(EndRow - FirstRow) * Width);
    });
}

void ApplyDeepLutRows(const TDeepLut& Lut, const TBitmap64& Source, TBitmap64& Destination,
                      int FirstRow, int EndRow)
{
    assert(Lut.Built());
    assert(Destination.Width() == Source.Width() && Destination.Height() == Source.Height());
    assert(FirstRow >= 0 && FirstRow <= EndRow && EndRow <= Source.Height());
    const std::size_t Width = std::size_t(Source.Width());
    MapPixels(Lut, Source.Bits() + std::size_t(FirstRow) * Width,
              Destination.Bits() + std::size_t(FirstRow) * Width, std::size_t(EndRow - FirstRow) * Width);
}

} // namespace velk
