// A small GIF writer for the tests: 8-bit indices under a 256-colour global
// table, a graphic control and a comment extension, and the image coded as
// LZW without compression (a clear code every 254 pixels keeps the codes 9
// bits wide), so that every block kind the reader checks is in the file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velk_testing {

// Palette: 256 colours as $RRGGBB; Indices: Width x Height, rows top first.
inline std::vector<std::uint8_t> GifFile(int Width, int Height, const std::vector<std::uint32_t>& Palette,
                                         const std::vector<std::uint8_t>& Indices)
{
    std::vector<std::uint8_t> Out;
    auto Put = [&](std::initializer_list<int> Bytes) {
        for (int B : Bytes)
            Out.push_back(std::uint8_t(B));
    };
    auto Put16 = [&](int V) { Put({V & 0xFF, V >> 8}); };
    for (char C : {'G', 'I', 'F', '8', '9', 'a'})
        Out.push_back(std::uint8_t(C));
    Put16(Width);
    Put16(Height);
    Put({0xF7, 0, 0}); // a global table of 256 colours, 8 bits of colour resolution
    for (int I = 0; I < 256; ++I) {
        const std::uint32_t C = I < int(Palette.size()) ? Palette[std::size_t(I)] : 0;
        Put({int(C >> 16) & 0xFF, int(C >> 8) & 0xFF, int(C) & 0xFF});
    }
    Put({0x21, 0xF9, 4, 0, 0, 0, 0, 0});           // graphic control: no transparency
    Put({0x21, 0xFE, 5, 'v', 'e', 'l', 'k', '!', 0}); // comment
    Put({0x2C});
    Put16(0);
    Put16(0);
    Put16(Width);
    Put16(Height);
    Put({0, 8}); // no local table; LZW minimum code size 8

    std::vector<std::uint8_t> Codes;
    std::uint32_t Bits = 0;
    int Count = 0;
    auto Code = [&](std::uint32_t C) {
        Bits |= C << Count;
        Count += 9;
        while (Count >= 8) {
            Codes.push_back(std::uint8_t(Bits));
            Bits >>= 8;
            Count -= 8;
        }
    };
    for (std::size_t I = 0; I < Indices.size(); ++I) {
        if (I % 254 == 0)
            Code(256); // clear
        Code(Indices[I]);
    }
    Code(257); // end of information
    if (Count > 0)
        Codes.push_back(std::uint8_t(Bits));
    for (std::size_t At = 0; At < Codes.size(); At += 255) {
        const std::size_t Length = std::min<std::size_t>(255, Codes.size() - At);
        Out.push_back(std::uint8_t(Length));
        Out.insert(Out.end(), Codes.begin() + std::ptrdiff_t(At), Codes.begin() + std::ptrdiff_t(At + Length));
    }
    Put({0, 0x3B}); // the image's last sub-block, the trailer
    return Out;
}

} // namespace velk_testing
