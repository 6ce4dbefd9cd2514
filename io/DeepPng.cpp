/*
 * Tells from a PNG's first bytes whether its samples have 16 bits, and writes a 16-bit bitmap as
 * such a PNG. The encoder scans the picture for the smallest colour type that loses nothing, then
 * WritePngImage fetches the rows through DeepRowOf, which packs them one at a time into a single
 * shared buffer.
 */
#include "io/DeepPng.h"

#include "io/PngStreams.h"

#include <png.h>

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

// What EncodeDeepPng's rows are made from.
struct TDeepRows {
    const TBitmap64* Picture;
    bool Grey;
    bool Alpha;
    std::uint8_t* Row; // Width * 8 bytes
};

// The returned row is valid only until the next call, which packs over it.
png_const_bytep DeepRowOf(int Y, void* Context)
{
    const auto& Rows = *static_cast<const TDeepRows*>(Context);
    PackRow(Rows.Picture->ScanLine(Y), Rows.Picture->Width(), Rows.Grey, Rows.Alpha, Rows.Row);
    return Rows.Row;
}

} // namespace

bool PngHasSixteenBitSamples(const std::uint8_t* Data, std::size_t Size)
{
    // The signature, then the IHDR chunk: length, type, width, height, bit depth.
    static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test guards the read of Data[24]: 8 signature bytes, then length, type, width and
    // height at 4 each.
    return Size > 24 && std::memcmp(Data, Signature, 8) == 0 && std::memcmp(Data + 12, "IHDR", 4) == 0 &&
           Data[24] == 16;
}

void EncodeDeepPng(const TBitmap64& Picture, const TByteSink& Write, int CompressionLevel)
{
    bool Grey = true, Alpha = false;
    const TColor64* P = Picture.Bits();
    // Stops once colour and transparency have both been seen, as no later pixel can change the
    // choice.
    for (std::size_t I = 0, N = Picture.PixelCount(); I < N && (Grey || !Alpha); ++I) {
        Grey = Grey && P[I].R == P[I].G && P[I].G == P[I].B;
        Alpha = Alpha || P[I].A != 0xFFFF;
    }
    // Sized for the widest row, four 2-byte samples a pixel; narrower types fill only its front.
    std::vector<std::uint8_t> Row(std::size_t(Picture.Width()) * sizeof(TColor64));
    TDeepRows Rows{&Picture, Grey, Alpha, Row.data()};
    TPngImage Image;
    Image.Width = Picture.Width();
    Image.Height = Picture.Height();
    Image.BitDepth = 16;
    Image.ColourType = PngColourType(Grey, Alpha);
    Image.CompressionLevel = CompressionLevel;
    Image.RowOf = DeepRowOf;
    Image.Context = &Rows;
    WritePngImage(Image, Write);
}

} // namespace velk
