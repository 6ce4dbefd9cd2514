// Writing 32-bit bitmaps as JPEG through libjpeg-turbo's TurboJPEG API,
// straight from the bitmap's memory (no converted copy of the picture).
//
// Rules:
// - Baseline JPEG, 4:2:0 chroma, at Quality (1..100), with libjpeg's
//   standard tables scaled for that quality and its accurate integer DCT
//   (TurboJPEG's own default is the fast one), as Qt's writer does; alpha
//   is dropped. Asked for grey (for a picture whose every pixel has red =
//   green = blue), one grey component instead (TJSAMP_GRAY): TurboJPEG's
//   luminance of such a pixel is its level exactly.
// - The bytes go to Write in one piece; Write returns false when it could
//   not take them.
// - Failures throw TJpegWriteError. Qt-free; safe on any thread, several
//   at once (each call has its own handle).
#pragma once

#include "io/PngWriter.h"
#include "platform/Bitmap32.h"

#include <stdexcept>

namespace velk {

class TJpegWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void EncodeJpeg(const TBitmap32& Picture, int Quality, const TByteSink& Write,
                TSampleLayout Layout = TSampleLayout::Colour);

} // namespace velk
