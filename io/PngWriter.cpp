#include "io/PngWriter.h"

#include "io/PngStreams.h"
#include "platform/BmpWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

namespace velk {

namespace {

// The libpng part; returns false after a libpng error (the message is in
// Context.Error). No C++ object with a destructor lives in this frame, which
// setjmp returns to.
bool Encode(const TBitmap32& Picture, bool Alpha, int Level, TPngSink& Context)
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
    png_set_IHDR(Png, Info, png_uint_32(Picture.Width()), png_uint_32(Picture.Height()), 8,
                 Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(Png, Level);
    png_write_info(Png, Info);
    // Our pixels lie blue, green, red, alpha in memory.
    png_set_bgr(Png);
    if (!Alpha)
        png_set_filler(Png, 0, PNG_FILLER_AFTER); // drops the fourth byte
    for (int Y = 0; Y < Picture.Height(); ++Y)
        png_write_row(Png, reinterpret_cast<png_const_bytep>(Picture.ScanLine(Y)));
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

} // namespace

void EncodePng(const TBitmap32& Picture, const TByteSink& Write, int CompressionLevel)
{
    if (Picture.Empty())
        throw TPngWriteError("the picture is empty");
    if (CompressionLevel < 0 || CompressionLevel > 9)
        throw TPngWriteError("the PNG compression level must be 0..9");
    TPngSink Context;
    Context.Write = &Write;
    if (!Encode(Picture, HasTranslucentPixels(Picture), CompressionLevel, Context))
        throw TPngWriteError(Context.SinkFailed ? std::string("the bytes could not be written")
                                                : std::string("PNG encoding failed: ") + Context.Error.Message);
}

} // namespace velk
