/*
 * Decodes JPEG bytes into a new bitmap and encodes a bitmap into JPEG bytes for a sink. Each call
 * makes its own THandle, whose destructor releases the TurboJPEG handle when an exception leaves
 * too. Decoding checks the header's colours and size before it allocates the bitmap; encoding
 * hands the sink the whole result at once.
 */
#include "io/JpegCodec.h"

#include <turbojpeg.h>

#include <string>

namespace velk {

namespace {

// One TurboJPEG handle, destroyed however the call ends.
class THandle {
public:
    explicit THandle(bool Compressing) : H(Compressing ? tjInitCompress() : tjInitDecompress())
    {
        // Without a handle, the error text comes from TurboJPEG's global message, hence the
        // nullptr.
        if (!H)
            throw TJpegCodecError(std::string("TurboJPEG could not start: ") + tjGetErrorStr2(nullptr));
    }
    ~THandle() { tjDestroy(H); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    tjhandle Get() const { return H; }
    [[noreturn]] void Fail(const char* What) const
    {
        throw TJpegCodecError(std::string(What) + ": " + tjGetErrorStr2(H));
    }

private:
    tjhandle H;
};

} // namespace

std::unique_ptr<TBitmap32> DecodeJpeg(const std::uint8_t* Data, std::size_t Size, std::uint64_t MaxPixels)
{
    // unsigned long has 32 bits on Windows, where the casts below would cut off a larger size.
    if (Size > 0xFFFFFFFFu)
        throw TJpegCodecError("the file is too large for the JPEG reader");
    THandle Handle(false);
    int Width = 0, Height = 0, Subsampling = 0, Colorspace = 0;
    if (tjDecompressHeader3(Handle.Get(), Data, static_cast<unsigned long>(Size), &Width, &Height, &Subsampling,
                            &Colorspace) != 0)
        Handle.Fail("not a JPEG picture TurboJPEG reads");
    if (Colorspace == TJCS_CMYK || Colorspace == TJCS_YCCK)
        throw TJpegCodecError("a CMYK JPEG picture");
    // Multiplied in 64 bits: 65500 x 65500 is 4290250000, too much for an int.
    if (Width <= 0 || Height <= 0 || std::uint64_t(Width) * std::uint64_t(Height) > MaxPixels)
        throw TJpegCodecError("the picture is too large");
    auto Picture = std::make_unique<TBitmap32>();
    Picture->SetSizeForOverwrite(Width, Height);
    // TJPF_BGRA: blue, green, red, alpha 255 in memory, our $AARRGGBB.
    // A warning (damaged data that libjpeg filled in) fails as an error does.
    if (tjDecompress2(Handle.Get(), Data, static_cast<unsigned long>(Size),
                      reinterpret_cast<unsigned char*>(Picture->Bits()), Width, Width * 4, Height, TJPF_BGRA, 0) != 0)
        Handle.Fail("the JPEG data is damaged");
    return Picture;
}

void EncodeJpeg(const TBitmap32& Picture, int Quality, const TByteSink& Write)
{
    if (Picture.Empty())
        throw TJpegCodecError("the picture is empty");
    if (Quality < 1 || Quality > 100)
        throw TJpegCodecError("the JPEG quality must be 1..100");
    THandle Handle(true);
    // Starting from null lets TurboJPEG allocate the buffer, which must then go back through
    // tjFree.
    unsigned char* Bytes = nullptr;
    unsigned long Size = 0;
    const int Result = tjCompress2(Handle.Get(), reinterpret_cast<const unsigned char*>(Picture.Bits()), Picture.Width(),
                                   Picture.Width() * 4, Picture.Height(), TJPF_BGRX, &Bytes, &Size, TJSAMP_420, Quality,
                                   TJFLAG_ACCURATEDCT);
    if (Result != 0) {
        // Freed first, because Fail throws.
        tjFree(Bytes);
        Handle.Fail("JPEG encoding failed");
    }
    const bool Written = Write(Bytes, Size);
    tjFree(Bytes);
    if (!Written)
        throw TJpegCodecError("the bytes could not be written");
}

} // namespace velk
