// Strict JPEG decoding with libjpeg-turbo: a complete picture, or a refusal.
//
// Rules:
// - libjpeg-turbo's warnings are errors: a file that ends early or holds
//   corrupt data is refused, never returned with a grey remainder.
// - Pixels are decoded straight into the bitmap's rows, as $AARRGGBB with
//   alpha 255; grey pictures come out grey. CMYK pictures (stored inverted,
//   as Adobe's writers do) come out as Qt's reader gives them:
//   each level = colour * black / 255.
// - The size to decode goes to CheckSize before any pixel memory is
//   allocated; CheckSize throws to refuse it.
// - FitWithin > 0 (a thumbnail's bound): the picture is decoded scaled
//   down by the largest of TurboJPEG's 1/2, 1/4 and 1/8 that keeps its
//   longer side at least FitWithin; FullSize receives its own size.
// - GreySource, when given, receives whether the file has one component
//   (grey), which a saver may keep.
// - Throws TJpegReadError with libjpeg-turbo's words for what is wrong.
// Plain C++ with no Qt; it lives beside the loader (io/PictureLoader.h)
// because it links libjpeg-turbo, which the core does not.
#pragma once

#include "platform/Bitmap32.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velk {

class TJpegReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TJpegSize {
    int Width = 0;
    int Height = 0;
};

std::unique_ptr<TBitmap32> ReadJpeg(const std::uint8_t* Data, std::size_t Size,
                                    const std::function<void(int Width, int Height)>& CheckSize, int FitWithin = 0,
                                    TJpegSize* FullSize = nullptr, bool* GreySource = nullptr);

} // namespace velk
