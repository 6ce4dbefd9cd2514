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

// One pixel mapped: red, green and blue through their tables, alpha kept.
inline TColor64 MapPixel(const std::uint16_t* Red, const std::uint16_t* Green, const std::uint16_t* Blue,
                         TColor64 P)
{
    return Color64(Red[P.R], Green[P.G], Blue[P.B], P.A);
}

inline TColor32 ReducedPixel(TColor64 P)
{
    return Color32(Level8Of16(P.R), Level8Of16(P.G), Level8Of16(P.B), Level8Of16(P.A));
}

// One pixel at a time: the ends of a run, and processors without SSE2.
void MapPixelsOneByOne(const TDeepLut& Lut, const TColor64* Source, TColor64* Destination, TColor32* Reduced,
                       std::size_t Count)
{
    const std::uint16_t* Red = Lut.Red.data();
    const std::uint16_t* Green = Lut.Green.data();
    const std::uint16_t* Blue = Lut.Blue.data();
    for (std::size_t I = 0; I < Count; ++I) {
        const TColor64 Q = MapPixel(Red, Green, Blue, Source[I]);
        Destination[I] = Q;
        if (Reduced)
            Reduced[I] = ReducedPixel(Q);
    }
}

#if defined(__SSE2__) && defined(__x86_64__)

// Two pixels mapped, as one vector of their eight levels. Each level is
// read as a 16-bit index of its own and each result put into the vector of
// the two source pixels, whose alpha levels stay: fewer instructions a
// pixel than taking the indices out of 64-bit words with shifts and masks,
// and this pass is bound by its instructions, not by memory.
inline __m128i MapTwoPixels(const std::uint16_t* Red, const std::uint16_t* Green, const std::uint16_t* Blue,
                            const TColor64* Source)
{
    __m128i Q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source));
    Q = _mm_insert_epi16(Q, Red[Source[0].R], 0);
    Q = _mm_insert_epi16(Q, Green[Source[0].G], 1);
    Q = _mm_insert_epi16(Q, Blue[Source[0].B], 2);
    Q = _mm_insert_epi16(Q, Red[Source[1].R], 4);
    Q = _mm_insert_epi16(Q, Green[Source[1].G], 5);
    Q = _mm_insert_epi16(Q, Blue[Source[1].B], 6);
    return Q;
}

// The 8-bit reduction of the two pixels in Levels, as two TColor32 in the
// low 64 bits. Level8Of16 of all eight levels at once: with T = V + 128,
// (T - T / 256) / 256 is (V + 128) / 257 exactly; the saturating add keeps
// the top levels (T past 65535) at 255, as they should be.
inline __m128i ReducedTwoPixels(__m128i Levels)
{
    const __m128i T = _mm_adds_epu16(Levels, _mm_set1_epi16(128));
    __m128i Reduced = _mm_srli_epi16(_mm_sub_epi16(T, _mm_srli_epi16(T, 8)), 8);
    // Red, green, blue, alpha to the bitmap's blue, green, red, alpha.
    Reduced = _mm_shufflehi_epi16(_mm_shufflelo_epi16(Reduced, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    return _mm_packus_epi16(Reduced, Reduced);
}

// Two pixels at a time. A destination apart from the source, and the 8-bit
// reduction, go straight to memory past the caches (streaming stores): a
// picture this large never stays in them, and an ordinary store would
// first read every line it writes. In place, the line is in the cache
// already from the read, and an ordinary store costs nothing more.
template <bool InPlace>
void MapPixelPairs(const TDeepLut& Lut, const TColor64* Source, TColor64* Destination, TColor32* Reduced,
                   std::size_t Count)
{
    const std::uint16_t* Red = Lut.Red.data();
    const std::uint16_t* Green = Lut.Green.data();
    const std::uint16_t* Blue = Lut.Blue.data();
    const auto Aligned = [&](std::size_t At) {
        return (InPlace || reinterpret_cast<std::uintptr_t>(Destination + At) % 16 == 0) &&
               (!Reduced || reinterpret_cast<std::uintptr_t>(Reduced + At) % 8 == 0);
    };
    // Streaming stores want aligned addresses: at most one pixel goes first.
    const std::size_t Lead = Aligned(0) ? 0 : 1;
    if (Count < Lead + 2 || !Aligned(Lead))
        return MapPixelsOneByOne(Lut, Source, Destination, Reduced, Count);
    MapPixelsOneByOne(Lut, Source, Destination, Reduced, Lead);
    std::size_t I = Lead;
    for (; I + 2 <= Count; I += 2) {
        const __m128i Q = MapTwoPixels(Red, Green, Blue, Source + I);
        if (InPlace)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Destination + I), Q);
        else
            _mm_stream_si128(reinterpret_cast<__m128i*>(Destination + I), Q);
        if (Reduced)
            _mm_stream_si64(reinterpret_cast<long long*>(Reduced + I), _mm_cvtsi128_si64(ReducedTwoPixels(Q)));
    }
    // Streaming stores are weakly ordered: fence them before the pass
    // reports its chunk done, so that every thread then sees the pixels.
    _mm_sfence();
    MapPixelsOneByOne(Lut, Source + I, Destination + I, Reduced ? Reduced + I : nullptr, Count - I);
}

#endif

} // namespace

void MapDeepPixels(const TDeepLut& Lut, const TColor64* Source, TColor64* Destination, TColor32* Reduced,
                   std::size_t Count)
{
#if defined(__SSE2__) && defined(__x86_64__)
    if (Source == Destination)
        MapPixelPairs<true>(Lut, Source, Destination, Reduced, Count);
    else
        MapPixelPairs<false>(Lut, Source, Destination, Reduced, Count);
#else
    MapPixelsOneByOne(Lut, Source, Destination, Reduced, Count);
#endif
}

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
    const TRowPlan Plan = PlanRows(Source.Height(), Width * sizeof(TColor64) * 2, TPassWeight::ComputeBound);
    RunRows(Plan, [&](int, int FirstRow, int EndRow) {
        MapDeepPixels(Lut, From + std::size_t(FirstRow) * Width, To + std::size_t(FirstRow) * Width, nullptr,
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
    MapDeepPixels(Lut, Source.Bits() + std::size_t(FirstRow) * Width,
                  Destination.Bits() + std::size_t(FirstRow) * Width, nullptr, std::size_t(EndRow - FirstRow) * Width);
}

} // namespace velk
