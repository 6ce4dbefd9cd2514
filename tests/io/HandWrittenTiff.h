// A hand-written TIFF for the tests of Qt's TIFF plugin behind the loader:
// its directory before its pixels (Qt's writer puts it after them), so that
// a cut file still tells its size, and samples of every bit of the range.
#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velk_testing {

// The layouts of a TIFF: its samples a pixel and what a fourth one is.
enum class TTiffLayout { Grey, Rgb, Rgba, PremultipliedRgba };

inline int SamplesOf(TTiffLayout Layout)
{
    switch (Layout) {
    case TTiffLayout::Grey:
        return 1;
    case TTiffLayout::Rgb:
        return 3;
    default:
        return 4;
    }
}

// An uncompressed TIFF of Width x Height pixels in Layout, of Bits (16 or 8)
// a sample, little endian, its directory first and its pixels after it in
// strips of 16 rows, so that a cut anywhere in the pixels leaves its size
// known. Its samples sweep the range in steps that are no multiple of 257
// (at 8 bits, the high bytes of those); premultiplied colours are the swept
// ones times alpha. Orientation 0 writes no tag.
struct TTiffFile {
    QByteArray Bytes;
    qsizetype PixelsAt = 0;
    std::vector<std::uint16_t> Samples;
};

inline TTiffFile TiffFile(int Width, int Height, TTiffLayout Layout, int Orientation = 0, int Bits = 16)
{
    const int N = SamplesOf(Layout);
    const std::uint32_t Most = (1u << Bits) - 1;
    TTiffFile Tiff;
    Tiff.Samples.resize(std::size_t(Width) * std::size_t(Height) * std::size_t(N));
    for (std::size_t I = 0; I < Tiff.Samples.size(); ++I)
        Tiff.Samples[I] = std::uint16_t(((I * 40503u + 1234u) % 65536u) >> (16 - Bits));
    if (Layout == TTiffLayout::PremultipliedRgba)
        for (std::size_t I = 0; I < Tiff.Samples.size(); I += 4)
            for (int C = 0; C < 3; ++C)
                Tiff.Samples[I + std::size_t(C)] = std::uint16_t(std::uint32_t(Tiff.Samples[I + std::size_t(C)]) *
                                                                  Tiff.Samples[I + 3] / Most);

    constexpr std::uint32_t RowsPerStrip = 16;
    const std::uint32_t Strips = (std::uint32_t(Height) + RowsPerStrip - 1) / RowsPerStrip;
    const std::uint32_t RowBytes = std::uint32_t(Width) * std::uint32_t(N) * std::uint32_t(Bits / 8);
    struct TEntry {
        std::uint16_t Tag, Type; // type 3: 16-bit, 4: 32-bit
        std::vector<std::uint32_t> Values;
    };
    std::vector<TEntry> Entries = {
        {256, 4, {std::uint32_t(Width)}},
        {257, 4, {std::uint32_t(Height)}},
        {258, 3, std::vector<std::uint32_t>(std::size_t(N), std::uint32_t(Bits))}, // bits of each sample
        {259, 3, {1}},                                            // no compression
        {262, 3, {Layout == TTiffLayout::Grey ? 1u : 2u}},        // black is 0; RGB
        {273, 4, std::vector<std::uint32_t>(Strips)},             // where each strip starts
        {274, 3, {std::uint32_t(Orientation)}},
        {277, 3, {std::uint32_t(N)}}, // samples a pixel
        {278, 4, {RowsPerStrip}},
        {279, 4, std::vector<std::uint32_t>(Strips)},                         // bytes of each strip
        {284, 3, {1}},                                                        // samples of a pixel together
        {338, 3, {Layout == TTiffLayout::PremultipliedRgba ? 1u : 2u}}};      // the fourth: alpha, associated or not
    Entries.erase(std::remove_if(Entries.begin(), Entries.end(),
                                 [&](const TEntry& E) { return (E.Tag == 274 && Orientation == 0) || (E.Tag == 338 && N != 4); }),
                  Entries.end());
    const auto Bytes = [](const TEntry& E) { return std::uint32_t(E.Values.size()) * (E.Type == 3 ? 2u : 4u); };
    std::uint32_t Outside = 8 + 2 + 12 * std::uint32_t(Entries.size()) + 4; // values that do not fit an entry
    for (const TEntry& E : Entries)
        if (Bytes(E) > 4)
            Outside += Bytes(E);
    Tiff.PixelsAt = qsizetype(Outside);
    for (TEntry& E : Entries)
        for (std::uint32_t S = 0; S < Strips; ++S) {
            const std::uint32_t Rows = std::min(RowsPerStrip, std::uint32_t(Height) - S * RowsPerStrip);
            if (E.Tag == 273)
                E.Values[S] = Outside + S * RowsPerStrip * RowBytes;
            if (E.Tag == 279)
                E.Values[S] = Rows * RowBytes;
        }

    QByteArray& Out = Tiff.Bytes;
    const auto Put = [&Out](std::uint32_t V, int Size) {
        for (int I = 0; I < Size; ++I)
            Out.append(char(V >> (8 * I)));
    };
    Out.append("II*\0\x08\0\0\0", 8);
    Put(std::uint32_t(Entries.size()), 2);
    std::uint32_t Next = 8 + 2 + 12 * std::uint32_t(Entries.size()) + 4;
    for (const TEntry& E : Entries) {
        Put(E.Tag, 2);
        Put(E.Type, 2);
        Put(std::uint32_t(E.Values.size()), 4);
        if (Bytes(E) > 4) {
            Put(Next, 4);
            Next += Bytes(E);
        } else {
            for (const std::uint32_t V : E.Values)
                Put(V, E.Type == 3 ? 2 : 4);
            Put(0, 4 - int(Bytes(E)));
        }
    }
    Put(0, 4); // no next directory
    for (const TEntry& E : Entries)
        if (Bytes(E) > 4)
            for (const std::uint32_t V : E.Values)
                Put(V, E.Type == 3 ? 2 : 4);
    for (const std::uint16_t V : Tiff.Samples)
        Put(V, Bits / 8);
    return Tiff;
}

} // namespace velk_testing
