/*
 * Compresses a whole bitmap into a memory buffer that TurboJPEG allocates, then hands that buffer
 * to the caller's sink in a single call. The arguments are checked before any handle exists, so
 * those refusals have nothing to release.
 */
#include "io/JpegWriter.h"

#include <turbojpeg.h>

#include <string>

namespace velk {

void EncodeJpeg(const TBitmap32& Picture, int Quality, const TByteSink& Write, TSampleLayout Layout)
{
    if (Picture.Empty())
        throw TJpegWriteError("the picture is empty");
    if (Quality < 1 || Quality > 100)
        throw TJpegWriteError("the JPEG quality must be 1..100");
    tjhandle Handle = tjInitCompress();
    if (!Handle)
        throw TJpegWriteError(std::string("TurboJPEG could not start: ") + tjGetErrorStr2(nullptr));
    // Null and 0 make TurboJPEG allocate the output itself; such a buffer must be released with
    // tjFree.
    unsigned char* Bytes = nullptr;
    unsigned long Size = 0;
    // TJPF_BGRX: blue, green, red and an ignored byte in memory, our $AARRGGBB.
    const int Result = tjCompress2(Handle, reinterpret_cast<const unsigned char*>(Picture.Bits()), Picture.Width(),
                                   Picture.Width() * 4, Picture.Height(), TJPF_BGRX, &Bytes, &Size,
                                   Layout == TSampleLayout::Grey ? TJSAMP_GRAY : TJSAMP_420, Quality,
                                   TJFLAG_ACCURATEDCT);
    // The message is copied now because its text belongs to the handle, destroyed next.
    const std::string Error = Result != 0 ? std::string("JPEG encoding failed: ") + tjGetErrorStr2(Handle) : std::string();
    tjDestroy(Handle);
    if (Result != 0) {
        tjFree(Bytes);
        throw TJpegWriteError(Error);
    }
    // The result is kept so that the buffer is freed before a refusal throws.
    const bool Written = Write(Bytes, Size);
    tjFree(Bytes);
    if (!Written)
        throw TJpegWriteError("the bytes could not be written");
}

} // namespace velk
