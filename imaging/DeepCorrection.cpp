#include "imaging/DeepCorrection.h"

#include "platform/ParallelRows.h"

#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk {

namespace {

// One pixel as the 64-bit word it is in memory (red in bits 0..15, alpha in
// 48..63, a little-endian processor), mapped.
inline std::uint64_t MapLevels(const std::uint16_t* Red, const std::uint16_t* Green, const std::uint16_t* Blue,
                               std::uint64_t P)
{
    return std::uint64_t(Red[P & 0xFFFF]) | std::uint64_t(Green[(P >> 16) & 0xFFFF]) << 16 |
           std::uint64_t(Blue[(P >> 32) & 0xFFFF]) << 32 | (P & 0xFFFF000000000000ull);
}

// MapLevels, and the 8-bit reduction of the result into Reduced.
inline std::uint64_t MapPixel(const std::uint16_t* Red, const std::uint16_t* Green, const std::uint16_t* Blue,
                              std::uint64_t P, std::uint32_t& Reduced)
{
    const std::uint64_t Q = MapLevels(Red, Green, Blue, P);
    Reduced = Color32(Level8Of16(std::uint16_t(Q)), Level8Of16(std::uint16_t(Q >> 16)),
                      Level8Of16(std::uint16_t(Q >> 32)), Level8Of16(std::uint16_t(Q >> 48)));
    return Q;
}

void CorrectPixels(const TDeepLut& Lut, TColor64* Pixels, TColor32* To, std::size_t Count)
{
    const std::uint16_t* Red = Lut.Red.data();
    const std::uint16_t* Green = Lut.Green.data();
    const std::uint16_t* Blue = Lut.Blue.data();
    std::size_t I = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    // Both results go straight to memory past the caches (streaming stores),
    // two pixels at a time: a picture this large never stays in them, and an
    // ordinary store would first read every 8-bit line it writes.
    for (; I < Count && (reinterpret_cast<std::uintptr_t>(Pixels + I) % 16 != 0 ||
                         reinterpret_cast<std::uintptr_t>(To + I) % 8 != 0);
         ++I) {
        std::uint64_t P;
        std::memcpy(&P, Pixels + I, sizeof P);
        const std::uint64_t Q = MapPixel(Red, Green, Blue, P, To[I]);
        std::memcpy(static_cast<void*>(Pixels + I), &Q, sizeof Q);
    }
    const __m128i Half = _mm_set1_epi16(128);
    for (; I + 2 <= Count; I += 2) {
        std::uint64_t P0, P1;
        std::memcpy(&P0, Pixels + I, sizeof P0);
        std::memcpy(&P1, Pixels + I + 1, sizeof P1);
        const __m128i Q = _mm_set_epi64x(std::int64_t(MapLevels(Red, Green, Blue, P1)),
                                         std::int64_t(MapLevels(Red, Green, Blue, P0)));
        _mm_stream_si128(reinterpret_cast<__m128i*>(Pixels + I), Q);
        // Level8Of16 of all eight levels at once: with T = V + 128,
        // (T - T / 256) / 256 is (V + 128) / 257 exactly; the saturating add
        // keeps the top levels (T past 65535) at 255, as they should be.
        const __m128i T = _mm_adds_epu16(Q, Half);
        __m128i Levels = _mm_srli_epi16(_mm_sub_epi16(T, _mm_srli_epi16(T, 8)), 8);
        // Red, green, blue, alpha to the bitmap's blue, green, red, alpha.
        Levels = _mm_shufflehi_epi16(_mm_shufflelo_epi16(Levels, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
        _mm_stream_si64(reinterpret_cast<long long*>(To + I), _mm_cvtsi128_si64(_mm_packus_epi16(Levels, Levels)));
    }
    // Streaming stores are weakly ordered: fence them before the chunk
    // reports itself done, so that every thread then sees the pixels.
    _mm_sfence();
#endif
    for (; I < Count; ++I) {
        std::uint64_t P;
        std::memcpy(&P, Pixels + I, sizeof P);
        const std::uint64_t Q = MapPixel(Red, Green, Blue, P, To[I]);
        std::memcpy(static_cast<void*>(Pixels + I), &Q, sizeof Q);
    }
}

} // namespace

void CorrectDeepPicture(const TDeepLut& Lut, TBitmap64& Picture, TBitmap32& Reduced)
{
    assert(Lut.Built());
    Reduced.SetSizeForOverwrite(Picture.Width(), Picture.Height());
    if (Picture.Empty())
        return;
    TColor32* To = Reduced.BitsForOverwrite();
    TColor64* Pixels = Picture.Bits();
    const std::size_t Width = std::size_t(Picture.Width());
    ForEachRowChunk(Picture.Height(), Width * (2 * sizeof(TColor64) + sizeof(TColor32)), [&](int FirstRow, int EndRow) {
        CorrectPixels(Lut, Pixels + std::size_t(FirstRow) * Width, To + std::size_t(FirstRow) * Width,
                      std::size_t(EndRow - FirstRow) * Width);
    });
}

} // namespace velk
