// Reading PNG files through libpng, straight into the bitmap's rows: the
// program's one PNG decoder (io/PictureLoader.h), which may run on several
// threads at once.
//
// Rules:
// - Every PNG is read, every colour type and bit depth, interlaced or not:
//   palettes and grey levels expanded, transparency (tRNS) as alpha, grey
//   as equal red, green and blue, alpha 255 where the file has none; no
//   gamma or colour correction. These expansions are exact.
// - 16-bit samples become 8 bits by rounding: (v * 255 + 32767) / 65535.
//   A tRNS colour of a 16-bit file is matched on the 16-bit samples, before
//   they are reduced.
// - A damaged file is refused: TPngReadError.
// - The picture's size goes to CheckSize before any pixel memory is
//   allocated; CheckSize throws to refuse it.
// - GreySource, when given, receives whether the file stores grey levels
//   (colour types 0 and 4), which a saver may keep.
// - DecodeDeepPng (io/DeepPng.h), which keeps 16-bit samples, is this
//   decoder with other transformations.
// - Qt-free; no exception ever crosses libpng.
#pragma once

#include "platform/Bitmap32.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velk {

class TPngReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cancelled, when set, is asked before each piece of data libpng takes: once
// it says yes, the decode stops and gives nullptr.
std::unique_ptr<TBitmap32> DecodePng(const std::uint8_t* Data, std::size_t Size,
                                     const std::function<void(int Width, int Height)>& CheckSize,
                                     const std::function<bool()>& Cancelled = {}, bool* GreySource = nullptr);

} // namespace velk
