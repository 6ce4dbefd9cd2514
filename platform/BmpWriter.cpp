/*
 * Encodes a bitmap as the complete bytes of a .bmp file in one vector. EncodeBmp lets
 * HasTranslucentPixels choose between 24 and 32 bits, derives the sizes and offsets from that in
 * 64 bits, and checks the total before it allocates. Headers and profile are filled in first, then
 * the rows through PackRow24 or PackRow32. Put16 and Put32 store number fields byte by byte, so
 * the host's byte order does not matter.
 */
#include "platform/BmpWriter.h"

#include <cstring>

namespace velk {

namespace {

constexpr std::uint32_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t V4HeaderSize = 108;
constexpr std::uint32_t V5HeaderSize = 124;
constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiBitFields = 3;
constexpr std::uint32_t LcsSRgb = 0x73524742; // 'sRGB'
constexpr std::uint32_t ProfileEmbedded = 0x4D424544; // 'MBED'
constexpr std::uint32_t LcsGmImages = 4; // the rendering intent: perceptual

void Put16(std::uint8_t* P, std::uint32_t V)
{
    P[0] = std::uint8_t(V);
    P[1] = std::uint8_t(V >> 8);
}

void Put32(std::uint8_t* P, std::uint32_t V)
{
    P[0] = std::uint8_t(V);
    P[1] = std::uint8_t(V >> 8);
    P[2] = std::uint8_t(V >> 16);
    P[3] = std::uint8_t(V >> 24);
}

void PackRow24(const TColor32* Source, std::uint8_t* Destination, int Width)
{
    for (int X = 0; X < Width; ++X) {
        const TColor32 C = Source[X];
        Destination[0] = BlueComponent(C);
        Destination[1] = GreenComponent(C);
        Destination[2] = RedComponent(C);
        Destination += 3;
    }
}

void PackRow32(const TColor32* Source, std::uint8_t* Destination, int Width)
{
    for (int X = 0; X < Width; ++X)
        Put32(Destination + 4 * std::size_t(X), Source[X]);
}

} // namespace

// ANDs all pixels together, so an alpha bit that is clear in one pixel stays clear in All: a
// single alpha of 0xFE among 0xFF gives 0xFE and the answer true. With no pixels the result is
// false.
bool HasTranslucentPixels(const TBitmap32& Picture)
{
    const TColor32* P = Picture.Bits();
    const std::size_t Count = Picture.PixelCount();
    TColor32 All = 0xFF000000u;
    for (std::size_t I = 0; I < Count; ++I)
        All &= P[I];
    return (All & 0xFF000000u) != 0xFF000000u;
}

std::vector<std::uint8_t> EncodeBmp(const TBitmap32& Picture, const TBmpExtras& Extras)
{
    if (Picture.Empty())
        throw TBmpWriteError("the picture is empty");
    const bool Alpha = HasTranslucentPixels(Picture);
    const bool Profile = !Extras.IccProfile.empty();
    const int Width = Picture.Width();
    const int Height = Picture.Height();
    const std::uint32_t HeaderSize = Profile ? V5HeaderSize : Alpha ? V4HeaderSize : InfoHeaderSize;
    const std::uint32_t BitCount = Alpha ? 32 : 24;
    // Rounds the row up to whole 4-byte units: 5 pixels at 24 bits are 15 bytes, and (15 + 3) / 4
    // * 4 gives 16.
    const std::uint64_t Stride = (std::uint64_t(Width) * BitCount / 8 + 3) / 4 * 4;
    const std::uint64_t PixelBytes = Stride * std::uint64_t(Height);
    const std::uint64_t PixelOffset = FileHeaderSize + HeaderSize;
    const std::uint64_t ProfileOffset = PixelOffset + PixelBytes;
    const std::uint64_t FileSize = ProfileOffset + Extras.IccProfile.size();
    // Must come before the casts to 32 bits below, which would silently drop the high bits.
    if (FileSize > 0xFFFFFFFFu)
        throw TBmpWriteError("the picture is too large for a BMP file (more than 4 GiB)");

    // Every byte is written below: headers field by field over zeros, rows
    // packed, padding zeroed.
    std::vector<std::uint8_t> File(std::size_t(PixelOffset), 0);
    File.resize(std::size_t(FileSize));
    std::uint8_t* F = File.data();
    F[0] = 'B';
    F[1] = 'M';
    Put32(F + 2, std::uint32_t(FileSize));
    Put32(F + 10, std::uint32_t(PixelOffset));

    std::uint8_t* H = F + FileHeaderSize;
    Put32(H + 0, HeaderSize);
    Put32(H + 4, std::uint32_t(Width));
    Put32(H + 8, std::uint32_t(Height)); // positive: bottom-up
    Put16(H + 12, 1);
    Put16(H + 14, BitCount);
    Put32(H + 16, Alpha ? BiBitFields : BiRgb);
    Put32(H + 20, std::uint32_t(PixelBytes));
    Put32(H + 24, std::uint32_t(Extras.XPixelsPerMetre));
    Put32(H + 28, std::uint32_t(Extras.YPixelsPerMetre));
    // The masks match the words PackRow32 stores. They lie past the 40-byte header, which is never
    // the one chosen when Alpha is set.
    if (Alpha) {
        Put32(H + 40, 0x00FF0000u);
        Put32(H + 44, 0x0000FF00u);
        Put32(H + 48, 0x000000FFu);
        Put32(H + 52, 0xFF000000u);
    }
    if (Profile) {
        Put32(H + 56, ProfileEmbedded);
        Put32(H + 108, LcsGmImages);
        // A 2 x 2 opaque picture has 16 pixel bytes, so its profile starts at 14 + 124 + 16 = 154
        // and the field holds 140.
        Put32(H + 112, std::uint32_t(ProfileOffset - FileHeaderSize)); // from the info header's start
        Put32(H + 116, std::uint32_t(Extras.IccProfile.size()));
        std::memcpy(F + ProfileOffset, Extras.IccProfile.data(), Extras.IccProfile.size());
    } else if (Alpha) {
        Put32(H + 56, LcsSRgb);
    }

    const std::size_t RowBytes = std::size_t(Width) * BitCount / 8;
    for (int Y = 0; Y < Height; ++Y) {
        // Row 0 of the picture goes last: with Height 3 it lands two strides after PixelOffset.
        std::uint8_t* Row = F + PixelOffset + std::size_t(Stride) * std::size_t(Height - 1 - Y);
        if (Alpha)
            PackRow32(Picture.ScanLine(Y), Row, Width);
        else
            PackRow24(Picture.ScanLine(Y), Row, Width);
        // At 32 bits the stride equals RowBytes and this clears nothing.
        std::memset(Row + RowBytes, 0, std::size_t(Stride) - RowBytes);
    }
    return File;
}

} // namespace velk
