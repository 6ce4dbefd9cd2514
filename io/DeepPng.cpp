#include "io/DeepPng.h"

#include "io/PngStreams.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace velk {

namespace {

// One row of Picture as the file stores it: big-endian samples of the
// colour type's channels.
void PackRow(const TColor64* Pixels, int Width, bool Grey, bool Alpha, std::uint8_t* Out)
{
    const auto Put = [&Out](std::uint16_t V) {
        *Out++ = std::uint8_t(V >> 8);
        *Out++ = std::uint8_t(V);
    };
    for (int X = 0; X < Width; ++X) {
        const TColor64 C = Pixels[X];
        Put(C.R);
        if (!Grey) {
            Put(C.G);
            Put(C.B);
        }
        if (Alpha)
            Put(C.A);
    }
}

// Row, Width * 8 bytes, is the caller's: no object with a destructor lives
// in this frame, which libpng may longjmp to.
bool Encode(const TBitmap64& Picture, bool Grey, bool Alpha, int Level, std::uint8_t* Row, TPngSink& Sink)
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
    const int ColorType = Grey ? (Alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                               : (Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(Png, Info, png_uint_32(Picture.Width()), png_uint_32(Picture.Height()), 16, ColorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(Png, Level);
    png_write_info(Png, Info);
    for (int Y = 0; Y < Picture.Height(); ++Y) {
        PackRow(Picture.ScanLine(Y), Picture.Width(), Grey, Alpha, Row);
        png_write_row(Png, Row);
    }
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

} // namespace

bool PngHasSixteenBitSamples(const std::uint8_t* Data, std::size_t Size)
{
    // The signature, then the IHDR chunk: length, type, width, height, bit depth.
    static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return Size > 24 && std::memcmp(Data, Signature, 8) == 0 && std::memcmp(Data + 12, "IHDR", 4) == 0 &&
           Data[24] == 16;
}

void EncodeDeepPng(const TBitmap64& Picture, const TByteSink& Write, int CompressionLevel)
{
    if (Picture.Empty())
        throw TPngWriteError("the picture is empty");
    if (CompressionLevel < 0 || CompressionLevel > 9)
        throw TPngWriteError("the PNG compression level must be 0..9");
    bool Grey = true, Alpha = false;
    const TColor64* P = Picture.Bits();
    for (std::size_t I = 0, N = Picture.PixelCount(); I < N && (Grey || !Alpha); ++I) {
        Grey = Grey && P[I].R == P[I].G && P[I].G == P[I].B;
        Alpha = Alpha || P[I].A != 0xFFFF;
    }
    std::vector<std::uint8_t> Row(std::size_t(Picture.Width()) * sizeof(TColor64));
    TPngSink Sink;
    Sink.Write = &Write;
    if (!Encode(Picture, Grey, Alpha, CompressionLevel, Row.data(), Sink))
        throw TPngWriteError(Sink.SinkFailed ? std::string("the bytes could not be written")
                                             : std::string("PNG encoding failed: ") + Sink.Error.Message);
}

} // namespace velk
