/*
 * Decodes a PNG held in memory in two passes over the same bytes, each with a libpng handle of its
 * own. The first takes just the header, so that the size can be refused before pixel memory
 * exists; the second writes the rows straight into the new bitmap. Decode drives both through one
 * TPngSource, which carries the read position, the error text and the cancel flag. Run reports a
 * failure as false, and Decode makes that a null result after a cancel, a TPngReadError otherwise.
 */
#include "io/PngReader.h"

#include "io/DeepPng.h"
#include "io/PngStreams.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace velk {

namespace {

// stDeepPixels keeps 16-bit samples (io/DeepPng.h): rows of TColor64.
enum TStep { stHeader, stPixels, stDeepPixels };

// Reads the header (Step stHeader: Width, Height out) or, on a second
// handle, the pixels into Rows. False after a libpng error. No C++ object
// with a destructor lives in this frame, which setjmp returns to.
bool Run(TPngSource& Source, TStep Step, png_uint_32& Width, png_uint_32& Height, int& Depth, int& ColorType,
         png_bytep* Rows)
{
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Source.Error, OnPngError, OnPngWarning);
    if (!Png) {
        std::strcpy(Source.Error.Message, "libpng could not start");
        return false;
    }
    png_infop Info = png_create_info_struct(Png);
    // A later libpng error comes back here with setjmp nonzero. Png and Info are not changed
    // between setjmp and such a jump, so both still hold what has to be freed.
    if (!Info || setjmp(png_jmpbuf(Png))) {
        png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
        return false;
    }
    // A wrong checksum is damage, as everywhere else.
    png_set_crc_action(Png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_read_fn(Png, &Source, OnPngRead);
    // Lifts libpng's default limit of 1,000,000 pixels a side to the largest int; refusing a size
    // is left to CheckSize.
    png_set_user_limits(Png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(Png, Info);
    png_get_IHDR(Png, Info, &Width, &Height, &Depth, &ColorType, nullptr, nullptr, nullptr);
    if (Step == stDeepPixels) {
        if (Depth != 16)
            png_error(Png, "not a 16-bit picture");
        if (png_get_valid(Png, Info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(Png);
        if (ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(Png);
        png_set_filler(Png, 0xFFFF, PNG_FILLER_AFTER); // opaque where the file has no alpha
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        png_set_swap(Png); // PNG stores samples big-endian
#endif
    } else if (Step == stPixels) {
        if (ColorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(Png);
        if (ColorType == PNG_COLOR_TYPE_GRAY && Depth < 8)
            png_set_expand_gray_1_2_4_to_8(Png);
        if (png_get_valid(Png, Info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(Png);
        if (ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(Png);
        if (Depth == 16)
            png_set_scale_16(Png); // rounds: (v * 255 + 32767) / 65535
        png_set_bgr(Png);
        png_set_filler(Png, 0xFF, PNG_FILLER_AFTER); // alpha 255 where the file has none
    }
    if (Step != stHeader) {
        // Has to be asked for before png_read_update_info settles the transformations;
        // png_read_image then runs all passes of an interlaced file over the same rows.
        png_set_interlace_handling(Png);
        png_read_update_info(Png, Info);
        const std::size_t PixelBytes = Step == stDeepPixels ? sizeof(TColor64) : sizeof(TColor32);
        // libpng writes this many bytes through each row pointer, so a longer row would run past
        // the bitmap's. An RGB file 100 pixels wide has 300 bytes a row, and 400 once the filler
        // is added.
        if (png_get_rowbytes(Png, Info) != std::size_t(Width) * PixelBytes)
            png_error(Png, "unexpected row layout");
        png_read_image(Png, Rows);
        // Reads on to the end chunk, so that damage behind the pixels is refused too.
        png_read_end(Png, nullptr);
    }
    png_destroy_read_struct(&Png, &Info, nullptr);
    return true;
}

// The header, the size check, fresh pixels, and the pixels read into them:
// Step is stPixels for a TBitmap32, stDeepPixels for a TBitmap64.
template <typename TBitmap>
std::unique_ptr<TBitmap> Decode(const std::uint8_t* Data, std::size_t Size,
                                const std::function<void(int Width, int Height)>& CheckSize,
                                const std::function<bool()>& Cancelled, bool* GreySource, TStep Step)
{
    TPngSource Source;
    Source.Data = Data;
    Source.Size = Size;
    Source.Cancelled = &Cancelled;
    png_uint_32 Width = 0, Height = 0;
    int Depth = 0, ColorType = 0;
    if (!Run(Source, stHeader, Width, Height, Depth, ColorType, nullptr)) {
        // A cancel also arrives as a libpng error; the flag tells it from damage.
        if (Source.Stopped)
            return nullptr;
        throw TPngReadError(std::string("not a PNG picture libpng reads: ") + Source.Error.Message);
    }
    if (Width == 0 || Height == 0 || Width > 0x7FFFFFFF || Height > 0x7FFFFFFF)
        throw TPngReadError("the picture has no pixels or is too large");
    CheckSize(int(Width), int(Height));

    auto Picture = std::make_unique<TBitmap>();
    Picture->SetSizeForOverwrite(int(Width), int(Height));
    // The row table lives here and not in Run, where a longjmp would skip its destructor.
    std::vector<png_bytep> Rows(Height);
    for (png_uint_32 Y = 0; Y < Height; ++Y)
        Rows[Y] = reinterpret_cast<png_bytep>(Picture->ScanLine(int(Y)));
    // The second handle expects the file from its signature on.
    Source.At = 0;
    if (!Run(Source, Step, Width, Height, Depth, ColorType, Rows.data())) {
        if (Source.Stopped)
            return nullptr;
        throw TPngReadError(std::string("the PNG data is damaged: ") + Source.Error.Message);
    }
    // ColorType is the file's own, taken before the transformations, so grey is still seen
    // although the pixels are now RGB.
    if (GreySource)
        *GreySource = ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    return Picture;
}

} // namespace

std::unique_ptr<TBitmap32> DecodePng(const std::uint8_t* Data, std::size_t Size,
                                     const std::function<void(int Width, int Height)>& CheckSize,
                                     const std::function<bool()>& Cancelled, bool* GreySource)
{
    return Decode<TBitmap32>(Data, Size, CheckSize, Cancelled, GreySource, stPixels);
}

std::unique_ptr<TBitmap64> DecodeDeepPng(const std::uint8_t* Data, std::size_t Size,
                                         const std::function<void(int Width, int Height)>& CheckSize,
                                         const std::function<bool()>& Cancelled)
{
    return Decode<TBitmap64>(Data, Size, CheckSize, Cancelled, nullptr, stDeepPixels);
}

} // namespace velk
