// A PNG writer for the tests, through libpng: 16-bit samples of any colour
// type (grey, grey and alpha, RGB, RGBA), with an optional tRNS colour, so
// that the files Qt's reader gets wrong can be made in the test itself; and
// a plain libpng reader that gives a file's samples as it stores them.
// Needs libpng on the test's link line.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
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

namespace detail {

inline void ReadPngBytes(png_structp Png, png_bytep Out, png_size_t Count)
{
    auto* In = static_cast<std::pair<const std::vector<std::uint8_t>*, std::size_t>*>(png_get_io_ptr(Png));
    if (Count > In->first->size() - In->second)
        png_error(Png, "short");
    std::memcpy(Out, In->first->data() + In->second, Count);
    In->second += Count;
}

// Rows are read into Out->Samples once the header is known; no object with
// a destructor lives in this frame.
inline bool ReadPng(std::pair<const std::vector<std::uint8_t>*, std::size_t>* In, TSixteenBitPng* Out, int* Depth)
{
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!Png)
        return false;
    png_infop Info = png_create_info_struct(Png);
    if (!Info || setjmp(png_jmpbuf(Png))) {
        png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(Png, In, ReadPngBytes);
    png_read_info(Png, Info);
    Out->Width = int(png_get_image_width(Png, Info));
    Out->Height = int(png_get_image_height(Png, Info));
    Out->ColorType = png_get_color_type(Png, Info);
    *Depth = png_get_bit_depth(Png, Info);
    png_color_16p Colour = nullptr;
    Out->HasTransparentColour = png_get_tRNS(Png, Info, nullptr, nullptr, &Colour) != 0 && Colour;
    if (Out->HasTransparentColour)
        Out->TransparentColour = *Colour;
    const std::size_t RowBytes = png_get_rowbytes(Png, Info);
    std::vector<std::uint8_t>* Bytes = new std::vector<std::uint8_t>(RowBytes * std::size_t(Out->Height));
    for (int Y = 0; Y < Out->Height; ++Y)
        png_read_row(Png, Bytes->data() + std::size_t(Y) * RowBytes, nullptr);
    png_read_end(Png, nullptr);
    png_destroy_read_struct(&Png, &Info, nullptr);
    const bool Sixteen = *Depth == 16;
    Out->Samples.resize(Bytes->size() / (Sixteen ? 2 : 1));
    for (std::size_t I = 0; I < Out->Samples.size(); ++I)
        Out->Samples[I] = Sixteen ? std::uint16_t((*Bytes)[2 * I] << 8 | (*Bytes)[2 * I + 1]) : (*Bytes)[I];
    delete Bytes;
    return true;
}

} // namespace detail

// A PNG file as libpng reads it without any transformation: its colour
// type, bit depth (Depth), tRNS colour and samples (8-bit ones as 0..255).
// False if libpng failed (a rows buffer may then leak: tests only).
inline bool ReadPngFile(const std::vector<std::uint8_t>& File, TSixteenBitPng& Out, int& Depth)
{
    std::pair<const std::vector<std::uint8_t>*, std::size_t> In{&File, 0};
    return detail::ReadPng(&In, &Out, &Depth);
}

} // namespace velk_testing
