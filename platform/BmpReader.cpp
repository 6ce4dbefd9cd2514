#include "platform/BmpReader.h"

#include "platform/LittleEndian.h"
#include "platform/ParallelRows.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velk {

namespace {

// ---------------------------------------------------------------- failures

[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* Format, ...)
{
    char Buffer[256];
    va_list Args;
    va_start(Args, Format);
    std::vsnprintf(Buffer, sizeof Buffer, Format, Args);
    va_end(Args);
    throw TBmpReadError(Buffer);
}

constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
// OS/2 2.x headers run from 16 to 64 bytes; their first 40 bytes have the
// info header's layout, and fields past a short header's end are zero.
constexpr std::uint32_t Os2MinHeaderSize = 16;
constexpr std::uint32_t Os2MaxHeaderSize = 64;

enum TBmpCompression : std::uint32_t {
    bcRgb = 0,
    bcRle8 = 1,
    bcRle4 = 2,
    bcBitFields = 3,
    bcJpeg = 4,
    bcPng = 5,
    bcAlphaBitFields = 6,
};

// ---------------------------------------------------------------- components

// round(V * 255 / Max) for Max = 2^Bits - 1. Max and 255 are odd, so
// 2 * V * 255 is never an odd multiple of Max: there are no ties, and
// adding half the divisor before truncating is exactly the rounding.
std::uint8_t ScaleLevel(std::uint64_t V, unsigned Bits)
{
    const std::uint64_t Max = (std::uint64_t(1) << Bits) - 1;
    return std::uint8_t((V * 510 + Max) / (2 * Max));
}

// One colour component of a 16- or 32-bit pixel: the bits under Mask,
// scaled to 0..255. Components up to 16 bits wide go through a table.
struct TComponent {
    std::uint32_t Mask = 0;
    unsigned Shift = 0;
    unsigned Bits = 0;
    std::uint8_t Absent = 0; // the level when the mask is empty
    std::vector<std::uint8_t> Table;

    void Prepare()
    {
        if (Mask == 0)
            return;
        Shift = unsigned(__builtin_ctz(Mask));
        Bits = unsigned(__builtin_popcount(Mask));
        if (Bits <= 16) {
            Table.resize(std::size_t(1) << Bits);
            for (std::size_t V = 0; V < Table.size(); ++V)
                Table[V] = ScaleLevel(V, Bits);
        }
    }

    std::uint8_t Level(std::uint32_t Pixel) const
    {
        if (Mask == 0)
            return Absent;
        const std::uint32_t V = (Pixel & Mask) >> Shift;
        return Table.empty() ? ScaleLevel(V, Bits) : Table[V];
    }
};

// ---------------------------------------------------------------- headers

// Everything the decoder needs, every field checked against the file.
struct TBmpLayout {
    int Width = 0;
    int Rows = 0;
    bool TopDown = false;
    unsigned BitCount = 0;
    std::uint32_t Compression = bcRgb;
    std::uint32_t Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha (0: none)
    std::size_t PaletteStart = 0;
    unsigned PaletteEntrySize = 4;
    unsigned PaletteColours = 0; // entries actually read, at most 256
    std::size_t PixelOffset = 0;
    std::uint64_t Stride = 0; // uncompressed pictures only
};

bool IsRunLength(const TBmpLayout& L) { return L.Compression == bcRle8 || L.Compression == bcRle4; }

const char* const MaskNames[4] = {"red", "green", "blue", "alpha"};

void CheckMasks(const TBmpLayout& L)
{
    for (int I = 0; I < 4; ++I) {
        const std::uint32_t M = L.Masks[I];
        if (M == 0)
            continue;
        if (L.BitCount < 32 && (M >> L.BitCount) != 0)
            Fail("the %s mask 0x%08X does not fit in %u bits per pixel", MaskNames[I], M, L.BitCount);
        const std::uint32_t Run = M >> __builtin_ctz(M);
        if ((Run & (Run + 1)) != 0)
            Fail("the %s mask 0x%08X is not a contiguous run of bits", MaskNames[I], M);
        for (int J = 0; J < I; ++J)
            if (M & L.Masks[J])
                Fail("the %s and %s masks overlap", MaskNames[J], MaskNames[I]);
    }
}

// The header fields that place the later parts of the file; they matter only
// while the headers are read.
struct THeaderFields {
    std::uint32_t PixelOffset = 0;
    std::uint32_t HeaderSize = 0;
    std::size_t HeaderEnd = 0; // file header and info header
    bool Core = false;         // the 12-byte header of OS/2 1.x and Windows 2
    bool Os2 = false;          // an OS/2 2.x header
    std::uint32_t ColoursUsed = 0;
};

// The file header and the info header's size: the signature, and all the
// bytes of both headers present.
THeaderFields ReadFileHeader(const std::uint8_t* Data, std::size_t Size)
{
    if (Size >= 2 && (Data[0] != 'B' || Data[1] != 'M'))
        Fail("not a BMP file: it does not begin with \"BM\"");
    if (Size < FileHeaderSize + 4)
        Fail("the file is truncated: %zu of at least %zu bytes of headers", Size, FileHeaderSize + 4);

    THeaderFields F;
    F.PixelOffset = LittleEndianU32(Data + 10);
    F.HeaderSize = LittleEndianU32(Data + 14);
    switch (F.HeaderSize) {
    case CoreHeaderSize:
    case InfoHeaderSize:
    case 52: // info header with colour masks
    case 56: // ... and an alpha mask
    case 108: // V4
    case 124: // V5
        break;
    default:
        if (F.HeaderSize < Os2MinHeaderSize || F.HeaderSize > Os2MaxHeaderSize)
            Fail("unsupported header size %u", F.HeaderSize);
        F.Os2 = true;
    }
    F.HeaderEnd = FileHeaderSize + F.HeaderSize;
    if (Size < F.HeaderEnd)
        Fail("the file is truncated: %zu of %zu bytes of headers", Size, F.HeaderEnd);
    F.Core = F.HeaderSize == CoreHeaderSize;
    return F;
}

// The compression, then the bit count, then whether they go together: a
// file that holds JPEG or PNG data has a bit count of 0, and is refused for
// what it holds.
void CheckPixelFormat(const THeaderFields& F, const TBmpLayout& L)
{
    if (F.Os2 && L.Compression == bcBitFields) // the same numbers mean other things there
        Fail("OS/2 Huffman 1D compression is not supported");
    if (F.Os2 && L.Compression == bcJpeg)
        Fail("OS/2 RLE24 compression is not supported");
    if (F.Os2 && L.Compression == bcAlphaBitFields) // OS/2 headers have no room for masks
        Fail("unsupported compression %u in an OS/2 2.x header", L.Compression);
    switch (L.Compression) {
    case bcRgb:
    case bcRle8:
    case bcRle4:
    case bcBitFields:
    case bcAlphaBitFields:
        break;
    case bcJpeg:
        Fail("JPEG compression inside a BMP file is not supported");
    case bcPng:
        Fail("PNG compression inside a BMP file is not supported");
    default:
        Fail("unsupported compression %u", L.Compression);
    }

    const unsigned B = L.BitCount;
    const bool BitCountKnown = F.Core ? (B == 1 || B == 4 || B == 8 || B == 24)
                                      : (B == 1 || B == 2 || B == 4 || B == 8 || B == 16 || B == 24 || B == 32);
    if (!BitCountKnown)
        Fail("unsupported bit count %u", B);

    if (L.Compression == bcRle8 && B != 8)
        Fail("RLE8 compression needs 8 bits per pixel, not %u", B);
    if (L.Compression == bcRle4 && B != 4)
        Fail("RLE4 compression needs 4 bits per pixel, not %u", B);
    if ((L.Compression == bcBitFields || L.Compression == bcAlphaBitFields) && B != 16 && B != 32)
        Fail("bit-field compression needs 16 or 32 bits per pixel, not %u", B);
}

// The info header: size, orientation, bit count and compression. The
// picture's size is checked against MaxPixels here, before anything else
// is read.
void ReadInfoHeader(const std::uint8_t* Data, std::uint64_t MaxPixels, THeaderFields& F, TBmpLayout& L)
{
    const std::uint8_t* H = Data + FileHeaderSize;
    long long Width, Height;
    unsigned Planes;
    if (F.Core) {
        Width = LittleEndianU16(H + 4);
        Height = LittleEndianU16(H + 6);
        Planes = LittleEndianU16(H + 8);
        L.BitCount = LittleEndianU16(H + 10);
    } else {
        // A short OS/2 2.x header is read as if zeros filled it to 40 bytes.
        std::uint8_t Os2Header[InfoHeaderSize] = {};
        if (F.Os2) {
            std::memcpy(Os2Header, H, std::min(F.HeaderSize, InfoHeaderSize));
            H = Os2Header;
        }
        Width = LittleEndianI32(H + 4);
        Height = LittleEndianI32(H + 8);
        Planes = LittleEndianU16(H + 12);
        L.BitCount = LittleEndianU16(H + 14);
        L.Compression = LittleEndianU32(H + 16);
        F.ColoursUsed = LittleEndianU32(H + 32);
    }

    if (Planes != 1)
        Fail("the number of planes is %u; it must be 1", Planes);
    CheckPixelFormat(F, L);

    if (Width <= 0)
        Fail("invalid width %lld", Width);
    if (Height == 0 || Height == INT_MIN)
        Fail("invalid height %lld", Height);
    L.TopDown = Height < 0;
    const long long Rows = L.TopDown ? -Height : Height;
    if (L.TopDown && IsRunLength(L))
        Fail("a run-length compressed picture cannot be stored top-down");
    const std::uint64_t Pixels = std::uint64_t(Width) * std::uint64_t(Rows);
    if (Pixels > MaxPixels)
        Fail("the picture is too large: %lld x %lld pixels, more than %llu", Width, Rows,
             (unsigned long long)MaxPixels);
    L.Width = int(Width);
    L.Rows = int(Rows);
}

// The colour masks of 16- and 32-bit pixels: stated inside headers of 52
// bytes and more, after a 40-byte header, or the defaults. Returns where
// the headers and masks end.
std::size_t ReadMasks(const std::uint8_t* Data, std::size_t Size, const THeaderFields& F, TBmpLayout& L)
{
    const std::uint8_t* H = Data + FileHeaderSize;
    const unsigned B = L.BitCount;
    std::size_t MasksEnd = F.HeaderEnd;
    if (L.Compression == bcBitFields || L.Compression == bcAlphaBitFields) {
        const int Count = L.Compression == bcAlphaBitFields ? 4 : 3;
        const std::uint8_t* M = H + InfoHeaderSize;
        if (F.HeaderSize == InfoHeaderSize) {
            MasksEnd = F.HeaderEnd + 4 * std::size_t(Count);
            if (Size < MasksEnd)
                Fail("the file is truncated: %zu of %zu bytes of headers", Size, MasksEnd);
            for (int I = 0; I < Count; ++I)
                L.Masks[I] = LittleEndianU32(M + 4 * I);
        } else {
            for (int I = 0; I < 3; ++I)
                L.Masks[I] = LittleEndianU32(M + 4 * I);
            if (F.HeaderSize >= 56)
                L.Masks[3] = LittleEndianU32(M + 12);
        }
    } else if (B == 16) {
        L.Masks[0] = 0x7C00;
        L.Masks[1] = 0x03E0;
        L.Masks[2] = 0x001F;
    } else if (B == 32) {
        L.Masks[0] = 0x00FF0000;
        L.Masks[1] = 0x0000FF00;
        L.Masks[2] = 0x000000FF;
        if (F.HeaderSize >= 56 && !F.Os2) // the alpha field holds even without bit fields
            L.Masks[3] = LittleEndianU32(H + InfoHeaderSize + 12);
    }
    if (B != 32) // only 32-bit pixels carry alpha
        L.Masks[3] = 0;
    if (B == 16 || B == 32)
        CheckMasks(L);
    return MasksEnd;
}

// The palette follows the headers and masks. An absent count means as many
// entries as the bit count allows; writers that store fewer without saying
// so are met halfway: only entries before the pixel data are read, the rest
// are beyond the palette. A stated count must fit. The pixel data offset is
// checked here too, as the palette's end.
void LocatePalette(std::size_t Size, const THeaderFields& F, std::size_t MasksEnd, TBmpLayout& L)
{
    const unsigned B = L.BitCount;
    L.PaletteStart = MasksEnd;
    L.PaletteEntrySize = F.Core ? 3 : 4;
    std::uint64_t Declared = F.ColoursUsed;
    if (L.PaletteStart + Declared * L.PaletteEntrySize > Size)
        Fail("the palette of %llu colours is larger than the file", (unsigned long long)Declared);
    if (Declared == 0 && B <= 8)
        Declared = std::uint64_t(1) << B;
    if (F.PixelOffset < L.PaletteStart)
        Fail("the pixel data offset %u lies inside the headers, which end at byte %zu", F.PixelOffset,
             L.PaletteStart);
    if (F.PixelOffset > Size)
        Fail("the pixel data offset %u lies beyond the end of the file (%zu bytes)", F.PixelOffset, Size);
    L.PixelOffset = F.PixelOffset;
    if (B <= 8) {
        const std::uint64_t Room = (F.PixelOffset - L.PaletteStart) / L.PaletteEntrySize;
        L.PaletteColours = unsigned(std::min({Declared, std::uint64_t(1) << B, Room}));
    }
}

// Uncompressed pixel data: rows padded to 4 bytes, all present but for the
// last row's padding. Run-length data is checked as it is decoded.
void LocatePixelData(std::size_t Size, TBmpLayout& L)
{
    if (IsRunLength(L))
        return;
    const std::uint64_t RowBits = std::uint64_t(L.Width) * L.BitCount;
    L.Stride = (RowBits + 31) / 32 * 4;
    const std::uint64_t Needed = L.Stride * std::uint64_t(L.Rows - 1) + (RowBits + 7) / 8;
    const std::uint64_t Present = Size - L.PixelOffset;
    if (Present < Needed)
        Fail("the file is truncated: %llu of %llu bytes of pixel data", (unsigned long long)Present,
             (unsigned long long)(L.Stride * std::uint64_t(L.Rows)));
}

// Size is the file's; Data needs to hold only its first min(Size,
// BmpHeadersBytes) bytes: every field read lies inside the headers and
// masks, each checked against Size before it is read, and they end by byte
// 14 + 124.
TBmpLayout ParseHeaders(const std::uint8_t* Data, std::size_t Size, std::uint64_t MaxPixels)
{
    TBmpLayout L;
    THeaderFields F = ReadFileHeader(Data, Size);
    ReadInfoHeader(Data, MaxPixels, F, L);
    const std::size_t MasksEnd = ReadMasks(Data, Size, F, L);
    LocatePalette(Size, F, MasksEnd, L);
    LocatePixelData(Size, L);
    return L;
}

// ---------------------------------------------------------------- row kernels

struct TDecodeTables {
    TColor32 Palette[256];     // entries beyond the file's palette are black
    std::vector<TColor32> Lut; // large 16-bit pictures: every value's colour
    TComponent Components[4];  // 16-bit and 32-bit pixels
};

// Width is a std::size_t, and so is every pixel index: a 32-bit row of more
// than 2^29 pixels holds more than 2^31 bytes.
using TRowKernel = void (*)(const std::uint8_t* Src, TColor32* Dst, std::size_t Width, const TDecodeTables& T);

template <unsigned Bits>
void ExpandIndexed(const std::uint8_t* Src, TColor32* Dst, std::size_t Width, const TDecodeTables& T)
{
    constexpr std::size_t PerByte = 8 / Bits;
    constexpr unsigned IndexMask = (1u << Bits) - 1;
    std::size_t X = 0;
    for (; X + PerByte <= Width; X += PerByte) {
        const unsigned Byte = *Src++;
        for (unsigned K = 0; K < PerByte; ++K)
            Dst[X + K] = T.Palette[(Byte >> (8 - Bits * (K + 1))) & IndexMask];
    }
    if (X < Width) {
        const unsigned Byte = *Src;
        for (unsigned K = 0; X < Width; ++K, ++X)
            Dst[X] = T.Palette[(Byte >> (8 - Bits * (K + 1))) & IndexMask];
    }
}

void Expand8(const std::uint8_t* Src, TColor32* Dst, std::size_t Width, const TDecodeTables& T)
{
    for (std::size_t X = 0; X < Width; ++X)
        Dst[X] = T.Palette[Src[X]];
}

void Expand16(const std::uint8_t* Src, TColor32* Dst, std::size_t Width, const TDecodeTables& T)
{
    const TColor32* Lut = T.Lut.data();
    for (std::size_t X = 0; X < Width; ++X)
        Dst[X] = Lut[LittleEndianU16(Src + 2 * X)];
}

void Expand16Fields(const std::uint8_t* Src, TColor32* Dst, std::size_t Width, const TDecodeTables& T)
{
    const TComponent* C = T.Components;
    for (std::size_t X = 0; X < Width; ++X) {
        const std::uint32_t P = LittleEndianU16(Src + 2 * X);
        Dst[X] = Color32(C[0].Level(P), C[1].Level(P), C[2].Level(P));
    }
}

// Four pixels from three 32-bit words at a time: blue, green, red in each
// pixel's three bytes, which land in place once shifted.
void Expand24(const std::uint8_t* Src, TColor32* Dst, std::size_t Width, const TDecodeTables&)
{
    std::size_t X = 0;
    for (; X + 4 <= Width; X += 4, Src += 12) {
        const std::uint32_t W0 = LittleEndianU32(Src), W1 = LittleEndianU32(Src + 4), W2 = LittleEndianU32(Src + 8);
        Dst[X] = 0xFF000000u | W0;
        Dst[X + 1] = 0xFF000000u | (W0 >> 24) | (W1 << 8);
        Dst[X + 2] = 0xFF000000u | (W1 >> 16) | (W2 << 16);
        Dst[X + 3] = 0xFF000000u | (W2 >> 8);
    }
    for (; X < Width; ++X, Src += 3)
        Dst[X] = 0xFF000000u | (TColor32(Src[2]) << 16) | (TColor32(Src[1]) << 8) | Src[0];
}

// The default layout is the bitmap's own: blue, green, red, then the unused
// byte (opaque) or alpha.
void Expand32Opaque(const std::uint8_t* Src, TColor32* Dst, std::size_t Width, const TDecodeTables&)
{
    for (std::size_t X = 0; X < Width; ++X)
        Dst[X] = LittleEndianU32(Src + 4 * X) | 0xFF000000u;
}

void Expand32Alpha(const std::uint8_t* Src, TColor32* Dst, std::size_t Width, const TDecodeTables&)
{
    for (std::size_t X = 0; X < Width; ++X)
        Dst[X] = LittleEndianU32(Src + 4 * X);
}

void Expand32Fields(const std::uint8_t* Src, TColor32* Dst, std::size_t Width, const TDecodeTables& T)
{
    const TComponent* C = T.Components;
    for (std::size_t X = 0; X < Width; ++X) {
        const std::uint32_t P = LittleEndianU32(Src + 4 * X);
        Dst[X] = Color32(C[0].Level(P), C[1].Level(P), C[2].Level(P), C[3].Level(P));
    }
}

void PrepareComponents(const TBmpLayout& L, TDecodeTables& T)
{
    for (int I = 0; I < 4; ++I) {
        T.Components[I].Mask = L.Masks[I];
        T.Components[I].Absent = I == 3 ? 255 : 0;
        T.Components[I].Prepare();
    }
}

std::size_t PaletteBytes(const TBmpLayout& L) { return std::size_t(L.PaletteColours) * L.PaletteEntrySize; }

// Entries is the file's palette, PaletteBytes(L) bytes.
void ReadPalette(const std::uint8_t* Entries, const TBmpLayout& L, TDecodeTables& T)
{
    std::fill(std::begin(T.Palette), std::end(T.Palette), clBlack32);
    const std::uint8_t* P = Entries;
    for (unsigned I = 0; I < L.PaletteColours; ++I, P += L.PaletteEntrySize)
        T.Palette[I] = Color32(P[2], P[1], P[0]);
}

TRowKernel ChooseKernel(const TBmpLayout& L, TDecodeTables& T)
{
    switch (L.BitCount) {
    case 1:
        return ExpandIndexed<1>;
    case 2:
        return ExpandIndexed<2>;
    case 4:
        return ExpandIndexed<4>;
    case 8:
        return Expand8;
    case 16:
        PrepareComponents(L, T);
        // A table of every pixel value pays off only over many pixels.
        if (std::uint64_t(L.Width) * std::uint64_t(L.Rows) < 65536)
            return Expand16Fields;
        T.Lut.resize(65536);
        for (std::uint32_t P = 0; P < 65536; ++P)
            T.Lut[P] = Color32(T.Components[0].Level(P), T.Components[1].Level(P),
                               T.Components[2].Level(P));
        return Expand16;
    case 24:
        return Expand24;
    default:
        if (L.Masks[0] == 0x00FF0000 && L.Masks[1] == 0x0000FF00 && L.Masks[2] == 0x000000FF) {
            if (L.Masks[3] == 0)
                return Expand32Opaque;
            if (L.Masks[3] == 0xFF000000)
                return Expand32Alpha;
        }
        PrepareComponents(L, T);
        return Expand32Fields;
    }
}

// The file's rows that hold the picture's rows First .. End-1, which follow
// one another in the file whichever way the picture is stored: the first
// of them, and where their bytes begin and end (the last row of the file
// may lack its padding).
struct TFileRows {
    std::uint64_t FirstRow = 0;
    std::uint64_t Begin = 0;
    std::uint64_t End = 0;
};

TFileRows FileRowsOf(const TBmpLayout& L, std::uint64_t FileSize, int First, int End)
{
    TFileRows R;
    R.FirstRow = L.TopDown ? std::uint64_t(First) : std::uint64_t(L.Rows - End);
    const std::uint64_t Count = std::uint64_t(End - First);
    R.Begin = L.PixelOffset + R.FirstRow * L.Stride;
    R.End = std::min(R.Begin + Count * L.Stride, FileSize);
    return R;
}

// Decodes the picture's rows First .. End-1 from Bytes, the bytes of the
// file's rows that hold them (FileRowsOf), into Pixels, the picture's pixels
// fetched before the pass.
void DecodeRows(const std::uint8_t* Bytes, const TBmpLayout& L, const TDecodeTables& T, TRowKernel Kernel,
                TColor32* Pixels, int First, int End)
{
    for (int Y = First; Y < End; ++Y) {
        const std::uint64_t Row = L.TopDown ? std::uint64_t(Y - First) : std::uint64_t(End - 1 - Y);
        Kernel(Bytes + Row * L.Stride, Pixels + std::size_t(Y) * std::size_t(L.Width), std::size_t(L.Width), T);
    }
}

void DecodeUncompressed(const std::uint8_t* Data, std::uint64_t Size, const TBmpLayout& L,
                        const TDecodeTables& T, TRowKernel Kernel, TBitmap32& Bitmap)
{
    TColor32* Pixels = Bitmap.Bits();
    ForEachRowChunk(L.Rows, std::size_t(L.Width) * sizeof(TColor32), [&](int First, int End) {
        DecodeRows(Data + FileRowsOf(L, Size, First, End).Begin, L, T, Kernel, Pixels, First, End);
    });
}

// A piece of a chunk's rows read at a time: one buffer of about this size a
// chunk stays in the core's own caches between the read and the decode, and
// is never smaller than one row.
constexpr std::uint64_t PieceBytes = std::uint64_t(256) << 10;

void DecodeUncompressedFromFile(std::uint64_t FileSize, const TBmpFileRead& Read, const TBmpLayout& L,
                                const TDecodeTables& T, TRowKernel Kernel, TBitmap32& Bitmap)
{
    const int PieceRows = int(std::max<std::uint64_t>(1, std::min<std::uint64_t>(PieceBytes / L.Stride, INT_MAX)));
    // A row costs its pixels and the read of its file row.
    const std::size_t BytesPerRow = std::size_t(L.Width) * sizeof(TColor32) + std::size_t(L.Stride);
    TColor32* Pixels = Bitmap.Bits();
    ForEachRowChunk(L.Rows, BytesPerRow, [&](int First, int End) {
        const int Rows = std::min(PieceRows, End - First);
        const std::unique_ptr<std::uint8_t[]> Piece(new std::uint8_t[std::size_t(Rows) * L.Stride]);
        for (int Y = First; Y < End; Y += Rows) {
            const int PieceEnd = std::min(Y + Rows, End);
            const TFileRows R = FileRowsOf(L, FileSize, Y, PieceEnd);
            Read(R.Begin, std::size_t(R.End - R.Begin), Piece.get());
            DecodeRows(Piece.get(), L, T, Kernel, Pixels, Y, PieceEnd);
        }
    });
}

// ---------------------------------------------------------------- run-length data

// Rows are counted from the bottom, as the data runs. The position may
// reach one past the last column (a row painted to its end) and one past
// the last row (after the last row's end of line), but every painted pixel
// lies inside the picture.
void DecodeRunLength(const std::uint8_t* Data, std::size_t Size, const TBmpLayout& L,
                     const TDecodeTables& T, TBitmap32& Bitmap)
{
    std::fill_n(Bitmap.Bits(), Bitmap.PixelCount(), T.Palette[0]);
    const bool Nibbles = L.Compression == bcRle4;
    const long long W = L.Width, H = L.Rows;
    const std::uint8_t* P = Data + L.PixelOffset;
    const std::uint8_t* const End = Data + Size;
    long long X = 0, Y = 0;

    auto Target = [&](long long Count) -> TColor32* {
        if (Y >= H)
            Fail("the run-length data paints beyond the last row");
        if (X + Count > W)
            Fail("the run-length data paints past the end of row %lld from the bottom", Y);
        TColor32* Row = Bitmap.ScanLine(int(H - 1 - Y)) + X;
        X += Count;
        return Row;
    };

    for (;;) {
        if (End - P < 2) {
            // A missing end-of-bitmap code is forgiven once every row is painted.
            if (Y >= H || (Y == H - 1 && X == W))
                return;
            Fail("the file is truncated: the run-length data ends after %lld of %lld rows", Y, H);
        }
        const unsigned Count = P[0], Code = P[1];
        P += 2;
        if (Count > 0) {
            TColor32* D = Target(Count);
            const TColor32 First = T.Palette[Nibbles ? Code >> 4 : Code];
            const TColor32 Second = Nibbles ? T.Palette[Code & 15] : First;
            for (unsigned I = 0; I < Count; ++I)
                D[I] = (I & 1) ? Second : First;
        } else if (Code == 0) { // end of line
            if (Y >= H)
                Fail("the run-length data has more rows than the picture");
            X = 0;
            ++Y;
        } else if (Code == 1) { // end of bitmap
            return;
        } else if (Code == 2) { // delta
            if (End - P < 2)
                Fail("the file is truncated inside a run-length delta");
            X += P[0];
            Y += P[1];
            P += 2;
            if (X > W || Y > H)
                Fail("a run-length delta moves outside the picture");
        } else { // absolute run of Code pixels, padded to an even byte count
            const std::size_t Bytes = Nibbles ? (Code + 1) / 2 : Code;
            if (std::size_t(End - P) < Bytes)
                Fail("the file is truncated inside a run-length absolute run");
            TColor32* D = Target(Code);
            for (unsigned I = 0; I < Code; ++I) {
                const unsigned Index = !Nibbles ? P[I] : (I & 1) ? P[I / 2] & 15 : P[I / 2] >> 4;
                D[I] = T.Palette[Index];
            }
            P += std::min<std::size_t>((Bytes + 1) & ~std::size_t(1), std::size_t(End - P));
        }
    }
}

} // namespace

TBmpPictureSize ReadBmpSize(const std::uint8_t* Data, std::size_t Size)
{
    TBmpLayout L;
    THeaderFields F = ReadFileHeader(Data, Size);
    ReadInfoHeader(Data, BmpMaxPixels, F, L);
    return TBmpPictureSize{L.Width, L.Rows};
}

std::unique_ptr<TBitmap32> ReadBmp(const std::uint8_t* Data, std::size_t Size, std::uint64_t MaxPixels)
{
    const TBmpLayout L = ParseHeaders(Data, Size, MaxPixels);

    auto Tables = std::make_unique<TDecodeTables>();
    ReadPalette(Data + L.PaletteStart, L, *Tables);
    const bool RunLength = IsRunLength(L);
    const TRowKernel Kernel = RunLength ? nullptr : ChooseKernel(L, *Tables);

    // Both decoders write every pixel: the row kernels each row whole, the
    // run-length decoder after filling the picture with palette entry 0.
    auto Bitmap = std::make_unique<TBitmap32>();
    Bitmap->SetSizeForOverwrite(L.Width, L.Rows);
    if (RunLength)
        DecodeRunLength(Data, Size, L, *Tables, *Bitmap);
    else
        DecodeUncompressed(Data, Size, L, *Tables, Kernel, *Bitmap);
    return Bitmap;
}

std::unique_ptr<TBitmap32> ReadBmpFile(std::uint64_t FileSize, const TBmpFileRead& Read, std::uint64_t MaxPixels)
{
    std::uint8_t Headers[BmpHeadersBytes];
    Read(0, std::size_t(std::min<std::uint64_t>(FileSize, BmpHeadersBytes)), Headers);
    const TBmpLayout L = ParseHeaders(Headers, std::size_t(FileSize), MaxPixels);
    if (IsRunLength(L)) {
        const std::unique_ptr<std::uint8_t[]> Whole(new std::uint8_t[std::size_t(FileSize)]);
        Read(0, std::size_t(FileSize), Whole.get());
        return ReadBmp(Whole.get(), std::size_t(FileSize), MaxPixels);
    }

    auto Tables = std::make_unique<TDecodeTables>();
    std::uint8_t Palette[256 * 4];
    if (PaletteBytes(L) > 0)
        Read(L.PaletteStart, PaletteBytes(L), Palette);
    ReadPalette(Palette, L, *Tables);
    const TRowKernel Kernel = ChooseKernel(L, *Tables);

    auto Bitmap = std::make_unique<TBitmap32>();
    Bitmap->SetSizeForOverwrite(L.Width, L.Rows);
    DecodeUncompressedFromFile(FileSize, Read, L, *Tables, Kernel, *Bitmap);
    return Bitmap;
}

} // namespace velk
