// Writing 32-bit bitmaps as Windows bitmap files (.bmp) that BmpReader gives
// back exactly.
//
// Rules:
// - A picture whose every pixel has alpha 255 is written as 24 bits per
//   pixel with a 40-byte info header: red, green and blue of each pixel,
//   nothing else. Any other picture is written as 32 bits per pixel with a
//   V4 (108-byte) header whose bit-field masks declare alpha in the top
//   byte, so that the alpha of every pixel survives.
// - Rows are stored bottom-up, each padded with zero bytes to a multiple of
//   four; the resolution is the one given, else 2835 pixels a metre (72
//   dots an inch).
// - A picture given an ICC profile gets a V5 (124-byte) header instead,
//   which embeds the profile (PROFILE_EMBEDDED) byte for byte after the
//   pixel data; an opaque one stays 24 bits there, a translucent one keeps
//   its bit-field masks.
// - The whole file is built in memory; nothing is written anywhere else.
// - An empty bitmap, or one whose file would exceed 4 GiB (the size fields
//   are 32 bits, the profile included), is refused with TBmpWriteError.
#pragma once

#include "platform/Bitmap32.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velk {

class TBmpWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when some pixel's alpha is not 255: the picture needs 32 bits.
bool HasTranslucentPixels(const TBitmap32& Picture);

// What a BMP file may carry besides its pixels; the defaults write none of it.
struct TBmpExtras {
    std::int32_t XPixelsPerMetre = 2835;
    std::int32_t YPixelsPerMetre = 2835;
    std::vector<std::uint8_t> IccProfile; // empty: no profile, no V5 header
};

// The bytes of a .bmp file holding Picture. Throws TBmpWriteError (see
// above) or std::bad_alloc.
std::vector<std::uint8_t> EncodeBmp(const TBitmap32& Picture, const TBmpExtras& Extras = {});

} // namespace velk
