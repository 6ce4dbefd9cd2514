// Strict reading of Windows and OS/2 bitmap files (.bmp) into 32-bit bitmaps.
//
// Rules:
// - The reader sees only the bytes it is given and reads none outside them.
//   Every header field that decides the layout is checked, and the pixel
//   data's length is checked against the file, before any pixel memory is
//   allocated; a file that fails a check throws TBmpReadError, whose message
//   says what is wrong, and nothing is returned.
// - A returned bitmap is complete: every pixel comes from the file, or is
//   the defined colour named below. There is no partial result.
// - Accepted: core (12-byte), info (40), 52-, 56-byte, V4 (108) and V5 (124)
//   headers; 1, 2, 4 and 8 bits with a palette, RLE4 and RLE8; 16 and 32
//   bits with default or bit-field masks; 24 bits. Pictures stored top-down
//   (negative height) too, except run-length compressed ones.
// - OS/2 2.x headers (every other size from 16 to 64 bytes) are read for
//   the fields they share with the info header: width, height, planes, bit
//   count, compression (none, RLE8, RLE4; their Huffman 1D and RLE24 are
//   refused), image size, resolution and colours used and important, each
//   zero where a short header ends before it; their further fields (units,
//   halftoning, colour encoding) are ignored. Their palettes, like every
//   palette but a core header's, have 4-byte entries.
// - Colour components narrower than 8 bits are scaled to 0..255 as
//   round(v * 255 / max) exactly; wider ones scale the same way.
// - Alpha: 255 everywhere, except in 32-bit files with an alpha mask (a
//   bit-field mask, or the alpha field of a header of 56 bytes or more),
//   whose pixels keep their scaled alpha.
// - Palette indices beyond the file's palette give opaque black. Pixels that
//   run-length data skips (deltas, early end of line or of bitmap) get the
//   colour of palette index 0.
// - Fields that do not affect the pixels are not relied on: the file size
//   and image size fields (often wrong in real files; the true length is
//   known), resolution, important colours, colour space and profile.
#pragma once

#include "platform/Bitmap32.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velk {

class TBmpReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest picture the reader accepts unless the caller asks for less.
constexpr std::uint64_t BmpMaxPixels = std::uint64_t(1) << 31;

// Decodes the Size bytes at Data, a whole .bmp file. Pictures of more than
// MaxPixels pixels are refused before anything is allocated (a run-length
// file can declare a huge picture in a few bytes). Throws TBmpReadError for
// a file it does not accept, std::bad_alloc when memory runs out.
std::unique_ptr<TBitmap32> ReadBmp(const std::uint8_t* Data, std::size_t Size,
                                   std::uint64_t MaxPixels = BmpMaxPixels);

// Copies the Bytes bytes at Offset of a file into Into, all of them, or
// throws. Called from several threads at once.
using TBmpFileRead = std::function<void(std::uint64_t Offset, std::size_t Bytes, std::uint8_t* Into)>;

// Decodes a .bmp file of FileSize bytes that is not in memory, reading it
// through Read as it decodes: the headers and the palette first; then the
// rows of an uncompressed picture straight into the decoder on the pool, a
// piece of a chunk's rows at a time through one small buffer of the chunk,
// so that the file's bytes take no memory of their own and are copied from
// the system's cache on every thread. A run-length file, whose rows cannot
// be found without the data before them, is read whole first. The same
// checks, errors and pixels as ReadBmp of the file's bytes; an exception
// of Read reaches the caller as it is (of the lowest-numbered chunk).
std::unique_ptr<TBitmap32> ReadBmpFile(std::uint64_t FileSize, const TBmpFileRead& Read,
                                       std::uint64_t MaxPixels = BmpMaxPixels);

// The headers' bytes that ReadBmpSize needs at most: the file header and
// the largest info header.
constexpr std::size_t BmpHeadersBytes = 14 + 124;

struct TBmpPictureSize {
    int Width = 0;
    int Height = 0;
};

// The picture size that the headers at Data declare, for a caller that has
// read only the first min(file size, BmpHeadersBytes) bytes and checks the
// size before it reads the rest. The file and info headers are checked as
// ReadBmp checks them, and throw the same errors.
TBmpPictureSize ReadBmpSize(const std::uint8_t* Data, std::size_t Size);

} // namespace velk
