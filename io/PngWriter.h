// Writing 32-bit bitmaps as PNG through libpng, straight from the bitmap's
// rows (no converted copy of the picture).
//
// Rules:
// - A picture whose every alpha is 255 is written as 8-bit RGB, any other
//   as 8-bit RGBA with alpha unassociated, so that a PNG reader gives back
//   every pixel exactly. Asked for grey (for a picture whose every pixel has
//   red = green = blue), it is 8-bit grey, or grey with alpha, instead: the
//   level is the pixel's blue.
// - Rows are filtered with the Up filter and compressed at zlib level
//   CompressionLevel (0..9, default 3). Up costs one subtraction a byte; on
//   grainy photographs it and level 3 made files as small as libpng's
//   adaptive filtering at level 6 (what Qt writes) in a quarter of the
//   time, and smaller than level 6 with Up.
// - The bytes go to Write as they are made; Write returns false when it
//   could not take them, and the encoding stops.
// - Failures (a refused Write, libpng's own errors, a picture too large)
//   throw TPngWriteError; no exception ever crosses libpng.
// - Qt-free; safe on any thread, several at once.
#pragma once

#include "io/PngStreams.h"
#include "platform/Bitmap32.h"

#include <cstddef>
#include <stdexcept>

namespace velk {

class TPngWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the colour of a picture is stored: three components, or one grey level.
enum class TSampleLayout { Colour, Grey };

constexpr int DefaultPngCompressionLevel = 3;

void EncodePng(const TBitmap32& Picture, const TByteSink& Write, int CompressionLevel = DefaultPngCompressionLevel,
               TSampleLayout Layout = TSampleLayout::Colour);

// One PNG image as the encoders above hand it to libpng: its header, and
// its rows one at a time. RowOf gives row Y as libpng takes it once
// Transform (when given) has set its row transformations; the row stays
// valid until the next call. Neither may throw.
struct TPngImage {
    int Width = 0;
    int Height = 0;
    int BitDepth = 8;
    int ColourType = PNG_COLOR_TYPE_RGB;
    int CompressionLevel = DefaultPngCompressionLevel;
    void (*Transform)(png_structp Png) = nullptr;
    png_const_bytep (*RowOf)(int Y, void* Context) = nullptr;
    void* Context = nullptr;
};

inline int PngColourType(bool Grey, bool Alpha)
{
    return Grey ? (Alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                : (Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
}

// Writes Image to Write with the Up filter, by the rules above.
void WritePngImage(const TPngImage& Image, const TByteSink& Write);

} // namespace velk
