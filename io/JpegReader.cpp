/*
 * Turns a JPEG held in memory into a bitmap through one TurboJPEG handle. The header is read
 * first, because the reduced size, the caller's size check and the pixel format all depend on it.
 * Only then is the bitmap allocated and filled, and CMYK pixels are converted where they lie.
 * Failures leave by exception, which releases the handle and the bitmap.
 */
#include "io/JpegReader.h"

#include <turbojpeg.h>

#include <algorithm>
#include <string>

namespace velk {

namespace {

class TDecompressor {
public:
    TDecompressor() : Handle(tjInitDecompress())
    {
        if (!Handle)
            throw TJpegReadError(tjGetErrorStr2(nullptr));
    }
    ~TDecompressor() { tjDestroy(Handle); }
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;

    // The exception copies the text, which the handle owns, before unwinding destroys the handle.
    [[noreturn]] void Fail() const { throw TJpegReadError(tjGetErrorStr2(Handle)); }

    tjhandle Handle;
};

// Inverted CMYK, as Adobe's writers store it, to RGB in place.
void CmykToRgb(TBitmap32& Bitmap)
{
    auto* P = reinterpret_cast<std::uint8_t*>(Bitmap.Bits());
    for (std::size_t I = 0; I < Bitmap.PixelCount(); ++I, P += 4) {
        // All four bytes are read before their pixel is overwritten. 255 means no ink: C 200 with
        // K 128 gives 200 * 128 / 255 = 100, rounded down.
        const unsigned C = P[0], M = P[1], Y = P[2], K = P[3];
        Bitmap.Bits()[I] = Color32(std::uint8_t(C * K / 255), std::uint8_t(M * K / 255), std::uint8_t(Y * K / 255));
    }
}

// The size decoded: the largest reduction by 1/2, 1/4 or 1/8 that keeps
// the longer side at least FitWithin, else the whole picture.
TJpegSize ScaledSize(int Width, int Height, int FitWithin)
{
    if (FitWithin > 0)
        for (const int Denominator : {8, 4, 2}) {
            // The smallest result is tried first: 4000 x 3000 with FitWithin 600 gives 500 x 375
            // at 1/8, too small, then 1000 x 750 at 1/4, which is taken.
            const tjscalingfactor Factor{1, Denominator};
            const TJpegSize Scaled{TJSCALED(Width, Factor), TJSCALED(Height, Factor)};
            if (std::max(Scaled.Width, Scaled.Height) >= FitWithin)
                return Scaled;
        }
    return {Width, Height};
}

} // namespace

std::unique_ptr<TBitmap32> ReadJpeg(const std::uint8_t* Data, std::size_t Size,
                                    const std::function<void(int Width, int Height)>& CheckSize, int FitWithin,
                                    TJpegSize* FullSize, bool* GreySource)
{
    if (Size < 2 || Data[0] != 0xFF || Data[1] != 0xD8)
        throw TJpegReadError("not a JPEG file: it does not begin with a start-of-image marker");
    TDecompressor Jpeg;
    int Width = 0, Height = 0, Subsampling = 0, Colourspace = 0;
    if (tjDecompressHeader3(Jpeg.Handle, Data, static_cast<unsigned long>(Size), &Width, &Height, &Subsampling,
                            &Colourspace) != 0)
        Jpeg.Fail();
    if (FullSize)
        *FullSize = {Width, Height};
    const TJpegSize Decoded = ScaledSize(Width, Height, FitWithin);
    Width = Decoded.Width;
    Height = Decoded.Height;
    CheckSize(Width, Height);

    const bool Cmyk = Colourspace == TJCS_CMYK || Colourspace == TJCS_YCCK;
    auto Bitmap = std::make_unique<TBitmap32>();
    Bitmap->SetSizeForOverwrite(Width, Height);
    // TurboJPEG derives the scaling from the size passed, so it must be one that TJSCALED gives.
    if (tjDecompress2(Jpeg.Handle, Data, static_cast<unsigned long>(Size),
                      reinterpret_cast<unsigned char*>(Bitmap->Bits()), Width, Width * 4, Height,
                      Cmyk ? TJPF_CMYK : TJPF_BGRA, TJFLAG_STOPONWARNING) != 0)
        Jpeg.Fail();
    if (Cmyk)
        CmykToRgb(*Bitmap);
    if (GreySource)
        *GreySource = Colourspace == TJCS_GRAY;
    return Bitmap;
}

} // namespace velk
