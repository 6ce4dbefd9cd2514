// A PNG writer for the tests, through libpng: 16-bit samples of any colour
// type (grey, grey and alpha, RGB, RGBA), with an optional tRNS colour, so
// that the files Qt's reader gets wrong can be made in the test itself.
// Needs libpng on the test's link line.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace velk_testing {

struct TSixteenBitPng {
    int Width = 0;
    int Height = 0;
    int ColorType = PNG_COLOR_TYPE_RGB;
    std::vector<std::uint16_t> Samples; // Width x Height pixels of 1, 2, 3 or 4 samples, rows top first
    bool HasTransparentColour = false;
    png_color_16 TransparentColour{};   // gray, or red, green and blue
};

namespace detail {

inline void AppendPngBytes(png_structp Png, png_bytep Data, png_size_t Count)
{
    auto* Out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(Png));
    Out->insert(Out->end(), Data, Data + Count);
}

inline void NoPngFlush(png_structp) {}

// Rows: big-endian 16-bit samples, as PNG stores them. No object with a
// destructor lives in this frame, which libpng may longjmp to.
inline bool WritePng(const TSixteenBitPng& P, png_bytep* Rows, std::vector<std::uint8_t>* Out)
{
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!Png)
        return false;
    png_infop Info = png_create_info_struct(Png);
    if (!Info || setjmp(png_jmpbuf(Png))) {
        png_destroy_write_struct(&Png, Info ? &Info : nullptr);
        return false;
    }
    png_set_write_fn(Png, Out, AppendPngBytes, NoPngFlush);
    png_set_IHDR(Png, Info, png_uint_32(P.Width), png_uint_32(P.Height), 16, P.ColorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (P.HasTransparentColour) {
        png_color_16 Colour = P.TransparentColour;
        png_set_tRNS(Png, Info, nullptr, 0, &Colour);
    }
    png_write_info(Png, Info);
    png_write_image(Png, Rows);
    png_write_end(Png, nullptr);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

} // namespace detail

inline int SamplesPerPixel(int ColorType)
{
    switch (ColorType) {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// The file's bytes; empty if libpng failed.
inline std::vector<std::uint8_t> SixteenBitPngFile(const TSixteenBitPng& P)
{
    const std::size_t RowSamples = std::size_t(P.Width) * std::size_t(SamplesPerPixel(P.ColorType));
    std::vector<std::uint8_t> Bytes(RowSamples * 2 * std::size_t(P.Height));
    for (std::size_t I = 0; I < RowSamples * std::size_t(P.Height); ++I) {
        Bytes[2 * I] = std::uint8_t(P.Samples[I] >> 8);
        Bytes[2 * I + 1] = std::uint8_t(P.Samples[I]);
    }
    std::vector<png_bytep> Rows(std::size_t(P.Height));
    for (int Y = 0; Y < P.Height; ++Y)
        Rows[std::size_t(Y)] = Bytes.data() + std::size_t(Y) * RowSamples * 2;
    std::vector<std::uint8_t> Out;
    if (!detail::WritePng(P, Rows.data(), &Out))
        Out.clear();
    return Out;
}

} // namespace velk_testing
