// JPEG through libjpeg-turbo's TurboJPEG API, straight between the file's
// bytes and the bitmap's memory (no converted copy of the picture).
//
// Rules:
// - Decoding gives what libjpeg's default decompression gives (accurate
//   integer DCT, smooth chroma upsampling), the same pixels as Qt's JPEG
//   reader, alpha 255. Grey pictures come out grey. CMYK pictures, damaged
//   data (even what libjpeg would only warn about) and anything else
//   TurboJPEG refuses throw TJpegCodecError: the caller may hand the file
//   to another reader for its verdict.
// - Pictures of more than MaxPixels pixels are refused before any pixel
//   memory is allocated.
// - Encoding writes baseline JPEG, 4:2:0 chroma, at Quality (1..100), with
//   libjpeg's standard tables scaled for that quality and its accurate
//   integer DCT (TurboJPEG's own default is the fast one), as Qt's writer
//   does; alpha is dropped.
// - Qt-free; safe on any thread, several at once (each call has its own handle).
#pragma once

#include "io/PngWriter.h"
#include "platform/BmpReader.h"
#include "platform/Bitmap32.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace velk {

class TJpegCodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::unique_ptr<TBitmap32> DecodeJpeg(const std::uint8_t* Data, std::size_t Size,
                                      std::uint64_t MaxPixels = BmpMaxPixels);

void EncodeJpeg(const TBitmap32& Picture, int Quality, const TByteSink& Write);

} // namespace velk
