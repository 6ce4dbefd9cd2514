// Reading PNG files of 8 bits or fewer a sample through libpng, straight
// into the bitmap's rows: the batch command's PNG reader, which, unlike
// Qt's, may run on several threads at once.
//
// Rules:
// - Every PNG of bit depth 1..8 is read, every colour type, interlaced or
//   not: palettes and grey levels expanded, transparency (tRNS) as alpha,
//   grey as equal red, green and blue, alpha 255 where the file has none;
//   no gamma or colour correction. These are exact expansions, the same
//   pixels as Qt's PNG reader gives.
// - 16-bit files are refused (Qt's reader rounds them to 8 bits its own
//   way: leave them to it), and so is any damaged file: TPngReadError.
// - The picture's size goes to CheckSize before any pixel memory is
//   allocated; CheckSize throws to refuse it.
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

std::unique_ptr<TBitmap32> DecodePng(const std::uint8_t* Data, std::size_t Size,
                                     const std::function<void(int Width, int Height)>& CheckSize);

} // namespace velk
