// Loading a picture file into a 32-bit bitmap: completely, or not at all.
//
// Rules:
// - The reader is chosen by the file name's extension alone. ".bmp", in any
//   case, goes to our own strict BMP reader; every other extension goes to
//   the Qt image plugin registered for it, never to a guess from the
//   content (Qt's own BMP reader included).
// - The whole file is read and decoded into a fresh bitmap before
//   LoadPicture returns, so a failure leaves everything of the caller's as
//   it was. Every failure, running out of memory included, is thrown as
//   TPictureLoadError, whose message (local 8-bit text) names the file and
//   the cause.
// - Pixels come out as $AARRGGBB; pictures without alpha get alpha 255.
// - Qt's image readers refuse pictures over a global allocation limit
//   (128 MiB by default); the loader raises it to PictureAllocationLimitMiB,
//   unless the environment variable QT_IMAGEIO_MAXALLOC overrides it, and
//   refuses a larger picture with a message that says so.
#pragma once

#include "platform/Bitmap32.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace velk {

class TPictureLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Room for 2^31 pixels at 4 bytes each, the BMP reader's own limit.
constexpr int PictureAllocationLimitMiB = 8192;

std::unique_ptr<TBitmap32> LoadPicture(const QString& FileName);

} // namespace velk
