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
// Sink.Error). No object with a destructor lives in this frame, which
// libpng may longjmp to.
bool Encode(const TPngImage& Image, TPngSink& Sink)
{
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Sink.Error, OnPngError, OnPngWarning);
    if (!Png) {
        std::strcpy(Sink.Error.Message, "libpng could not start");
        return false;
    }
    png_infop Info = png_create_info_struct(Png);
    if (!Info || setjmp(png_jmpbuf(Png))) {
        png_destroy_write_struct(&Png, Info ? &Info : nullptr);
        return false;
    }
    png_set_write_fn(Png, &Sink, OnPngWrite, OnPngFlush);
    png_set_IHDR(Png, Info, png_uint_32(Image.Width), png_uint_32(Image.Height), Image.BitDepth, Image.ColourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(Png, Image.CompressionLevel);
    png_write_info(Png, Info);
    if (Image.Transform)
        Image.Transform(Png);
    for (int Y = 0; Y < Image.Height; ++Y)
        png_write_row(Png, Image.RowOf(Y, Image.Context));
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

// What EncodePng's rows are made from.
struct TRowSource {
    const TBitmap32* Picture;
    png_bytep GreyRow; // a row of grey samples, or null for colour
    bool Alpha;
};

png_const_bytep GreyRowOf(int Y, void* Context)
{
    const auto& Source = *static_cast<const TRowSource*>(Context);
    PackGreyRow(Source.Picture->ScanLine(Y), Source.GreyRow, Source.Picture->Width(), Source.Alpha);
    return Source.GreyRow;
}

png_const_bytep ColourRowOf(int Y, void* Context)
{
    return reinterpret_cast<png_const_bytep>(static_cast<const TRowSource*>(Context)->Picture->ScanLine(Y));
}

// Our pixels lie blue, green, red, alpha in memory.
void FromBgra(png_structp Png) { png_set_bgr(Png); }
void FromBgrx(png_structp Png)
{
    png_set_bgr(Png);
    png_set_filler(Png, 0, PNG_FILLER_AFTER); // drops the fourth byte
}

} // namespace

void EncodePng(const TBitmap32& Picture, const TByteSink& Write, int CompressionLevel, TSampleLayout Layout)
{
    const bool Alpha = HasTranslucentPixels(Picture);
    const bool Grey = Layout == TSampleLayout::Grey;
    std::vector<png_byte> GreyRow(Grey ? std::size_t(Picture.Width()) * (Alpha ? 2 : 1) : 0);
    TRowSource Source{&Picture, Grey ? GreyRow.data() : nullptr, Alpha};
    TPngImage Image;
    Image.Width = Picture.Width();
    Image.Height = Picture.Height();
    Image.ColourType = PngColourType(Grey, Alpha);
    Image.CompressionLevel = CompressionLevel;
    Image.Transform = Grey ? nullptr : Alpha ? FromBgra : FromBgrx;
    Image.RowOf = Grey ? GreyRowOf : ColourRowOf;
    Image.Context = &Source;
    WritePngImage(Image, Write);
}

void WritePngImage(const TPngImage& Image, const TByteSink& Write)
{
    if (Image.Width <= 0 || Image.Height <= 0)
        throw TPngWriteError("the picture is empty");
    if (Image.CompressionLevel < 0 || Image.CompressionLevel > 9)
        throw TPngWriteError("the PNG compression level must be 0..9");
    TPngSink Sink;
    Sink.Write = &Write;
    if (!Encode(Image, Sink))
        throw TPngWriteError(Sink.SinkFailed ? std::string("the bytes could not be written")
                                             : std::string("PNG encoding failed: ") + Sink.Error.Message);
}

} // namespace velk
