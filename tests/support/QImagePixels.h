// A QImage's pixels as a bitmap, for the tests that compare our pictures
// with what Qt's readers make of a file.
#pragma once

#include "platform/Bitmap32.h"

#include <QImage>

#include <cstring>
#include <memory>

namespace velk_testing {

// Converted to ARGB32 first (unassociated alpha, $AARRGGBB: the bitmap's
// own layout); a null image gives an empty bitmap.
inline std::unique_ptr<velk::TBitmap32> BitmapOfImage(const QImage& Image)
{
    const QImage Argb = Image.convertToFormat(QImage::Format_ARGB32);
    auto Bitmap = std::make_unique<velk::TBitmap32>(Argb.width(), Argb.height());
    for (int Y = 0; Y < Argb.height(); ++Y)
        std::memcpy(Bitmap->ScanLine(Y), Argb.constScanLine(Y), std::size_t(Argb.width()) * 4);
    return Bitmap;
}

} // namespace velk_testing
