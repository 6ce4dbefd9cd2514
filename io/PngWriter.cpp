#include "io/PngWriter.h"

#include "io/PngStreams.h"
#include "platform/BmpWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace velk {

namespace {

// A grey row of Width pixels (grey and alpha with Alpha) from our pixels,
// whose red, green and blue are equal.
void PackGreyRow(const TColor32* Source, png_bytep Row, int Width, bool Alpha)
{
    if (Alpha)
        for (int X = 0; X < Width; ++X) {
            Row[2 * X] = BlueComponent(Source[X]);
            Row[2 * X + 1] = AlphaComponent(Source[X]);
        }
    else
        for (int X = 0; X < Width; ++X)
            Row[X] = BlueComponent(Source[X]);
}

// The libpng part; returns false after a libpng error (the message is in
// Context.Error). GreyRow, when not null, holds a row of grey samples.
bool Encode(const TBitmap32& Picture, bool Alpha, int Level, png_bytep GreyRow, TPngSink& Context)
{
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Context.Error, OnPngError, OnPngWarning);
    if (!Png) {
        std::strcpy(Context.Error.Message, "libpng could not start");
        return false;
    }
    png_infop Info = png_create_info_struct(Png);
    if (!Info || setjmp(png_jmpbuf(Png))) {
        png_destroy_write_struct(&Png, Info ? &Info : nullptr);
        return false;
    }
    png_set_write_fn(Png, &Context, OnPngWrite, OnPngFlush);
    const int ColourType = GreyRow ? (Alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                                   : (Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(Png, Info, png_uint_32(Picture.Width()), png_uint_32(Picture.Height()), 8, ColourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(Png, Level);
    png_write_info(Png, Info);
    if (GreyRow) {
        for (int Y = 0; Y < Picture.Height(); ++Y) {
            PackGreyRow(Picture.ScanLine(Y), GreyRow, Picture.Width(), Alpha);
            png_write_row(Png, GreyRow);
        }
    } else {
        // Our pixels lie blue, green, red, alpha in memory.
        png_set_bgr(Png);
        if (!Alpha)
            png_set_filler(Png, 0, PNG_FILLER_AFTER); // drops the fourth byte
        for (int Y = 0; Y < Picture.Height(); ++Y)
            png_write_row(Png, reinterpret_cast<png_const_bytep>(Picture.ScanLine(Y)));
    }
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

} // namespace

void EncodePng(const TBitmap32& Picture, const TByteSink& Write, int CompressionLevel, TSampleLayout Layout)
{
    if (Picture.Empty())
        throw TPngWriteError("the picture is empty");
    if (CompressionLevel < 0 || CompressionLevel > 9)
        throw TPngWriteError("the PNG compression level must be 0..9");
    TPngSink Context;
    Context.Write = &Write;
    const bool Alpha = HasTranslucentPixels(Picture);
    std::vector<png_byte> GreyRow(Layout == TSampleLayout::Grey ? std::size_t(Picture.Width()) * (Alpha ? 2 : 1) : 0);
    if (!Encode(Picture, Alpha, CompressionLevel, GreyRow.empty() ? nullptr : GreyRow.data(), Context))
        throw TPngWriteError(Context.SinkFailed ? std::string("the bytes could not be written")
                                                : std::string("PNG encoding failed: ") + Context.Error.Message);
}

} // namespace velk
