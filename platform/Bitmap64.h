// 16-bit-per-channel pictures: the pixels of a deep-colour document, and
// their reduction to the 8-bit bitmap that the viewer, the histogram and
// the Curves dialog work on.
//
// Rules that hold throughout:
// - A TColor64 holds four 16-bit levels 0..65535, in memory red, green, blue,
//   alpha; alpha 65535 is opaque. Level v stands for v / 65535.
// - A bitmap is Width x Height pixels, rows top first, each row Width pixels
//   with no padding: row y starts at Bits()[y * Width].
// - A bitmap owns its pixels alone: no sharing between copies, no change
//   notifications (the document that holds one says when it changed).
//   Bitmaps are not copyable by accident: Assign copies size and pixels;
//   moving hands the pixels over and leaves the source empty.
// - A pixel pointer serves until the bitmap is next resized, assigned or
//   moved from. A pass over rows on several threads fetches it before the pass.
#pragma once

#include "platform/Bitmap32.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velk {

struct TColor64 {
    std::uint16_t R = 0;
    std::uint16_t G = 0;
    std::uint16_t B = 0;
    std::uint16_t A = 0;

    friend constexpr bool operator==(const TColor64& L, const TColor64& R)
    {
        return L.R == R.R && L.G == R.G && L.B == R.B && L.A == R.A;
    }
    friend constexpr bool operator!=(const TColor64& L, const TColor64& R) { return !(L == R); }
};

static_assert(sizeof(TColor64) == 8, "four 16-bit levels, nothing between them");

constexpr TColor64 Color64(std::uint16_t R, std::uint16_t G, std::uint16_t B, std::uint16_t A = 0xFFFF)
{
    return TColor64{R, G, B, A};
}

// The 8-bit level nearest to the 16-bit level V: V * 255 / 65535 rounded to
// nearest. V / 257 never lies halfway between two integers (257 is odd), so
// no tie arises, and (V + 128) / 257 in integers gives it.
constexpr std::uint8_t Level8Of16(std::uint16_t V) { return std::uint8_t((unsigned(V) + 128u) / 257u); }

// The 16-bit level that holds the 8-bit level L exactly: L * 257.
constexpr std::uint16_t Level16Of8(std::uint8_t L) { return std::uint16_t(unsigned(L) * 257u); }

class TBitmap64 {
public:
    TBitmap64() = default;
    // Width x Height pixels, all 0 (transparent black).
    TBitmap64(int Width, int Height);
    TBitmap64(const TBitmap64&) = delete;
    TBitmap64& operator=(const TBitmap64&) = delete;
    TBitmap64(TBitmap64&& Other) noexcept;
    TBitmap64& operator=(TBitmap64&& Other) noexcept;
    ~TBitmap64() = default;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    std::size_t PixelCount() const { return std::size_t(FWidth) * std::size_t(FHeight); }
    std::size_t ByteCount() const { return PixelCount() * sizeof(TColor64); }

    // An unchanged size keeps the pixels. A changed size gives fresh pixel
    // memory, all pixels 0. Negative sizes count as 0. On std::bad_alloc
    // the bitmap is left as it was.
    void SetSize(int NewWidth, int NewHeight);
    // SetSize for a caller that then writes every pixel itself: fresh pixel
    // memory is left as the allocator gives it, which spares a pass.
    void SetSizeForOverwrite(int NewWidth, int NewHeight);

    // Direct access; no bounds checks.
    TColor64* Bits() { return FBits.get(); }
    const TColor64* Bits() const { return FBits.get(); }
    TColor64* ScanLine(int Y) { return FBits.get() + std::size_t(Y) * std::size_t(FWidth); }
    const TColor64* ScanLine(int Y) const { return FBits.get() + std::size_t(Y) * std::size_t(FWidth); }
    TColor64 Pixel(int X, int Y) const { return ScanLine(Y)[X]; }
    void SetPixel(int X, int Y, TColor64 C) { ScanLine(Y)[X] = C; }

    // Size and all pixels of Source (copied).
    void Assign(const TBitmap64& Source);

    // Every pixel := Color.
    void Clear(TColor64 Color);

private:
    bool Reallocate(int NewWidth, int NewHeight, bool Zeroed);

    int FWidth = 0;
    int FHeight = 0;
    std::unique_ptr<TColor64[]> FBits; // null when there are no pixels
};

// Sizes Destination like Source (as SetSize: an equal size keeps its memory
// and raises nothing, another raises OnResize and OnChange), then writes
// every pixel, each component Level8Of16 of Source's, on the worker pool.
// The pixel writes raise no notification. An empty Source leaves
// Destination empty.
void ReduceToBitmap32(const TBitmap64& Source, TBitmap32& Destination);

} // namespace velk
