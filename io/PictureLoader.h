// Loading a picture file into a 32-bit bitmap: completely, or not at all.
//
// Rules:
// - The reader is chosen by the file name's extension alone, in any case:
//   ".bmp" goes to our own strict BMP reader; ".jpg", ".jpeg", ".jpe" and
//   ".jfif" to libjpeg-turbo (io/JpegReader.h); ".gif" to Qt's GIF plugin
//   once the file's block structure has been checked whole
//   (platform/GifStructure.h); every other extension to the Qt image plugin
//   registered for it. Never to a guess from the content.
// - Only regular files are read: the file is opened without blocking and
//   examined first, and read to at most the size it had then
//   (platform/RegularFile.h). A FIFO, a device or a directory is "not a
//   regular file".
// - Every picture must fit the memory budget (platform/PictureBudget.h):
//   its size is read from its headers, and one over the budget is refused
//   before its pixels are allocated, with the size, the need and what is
//   available. A BMP file's rest is read only after that check, and then
//   as it is decoded: its rows go from the system's cache into the decoder
//   on every thread, with no memory of their own (ReadBmpFile).
// - Qt's image readers refuse pictures over a global allocation limit; the
//   loader sets it to one copy's share of the budget, unless the environment
//   variable QT_IMAGEIO_MAXALLOC overrides it, and refuses a larger picture
//   with a message that says so.
// - The whole file is read and decoded into a fresh bitmap before
//   LoadPicture returns, so a failure leaves everything of the caller's as
//   it was. Every failure, running out of memory included, is thrown as
//   TPictureLoadError, whose message (local 8-bit text) names the file and
//   the cause.
// - Pixels come out as $AARRGGBB; pictures without alpha get alpha 255.
// - File names are QStrings made by FileNameFromNative (io/FileName.h),
//   which keeps names that are not valid UTF-8 openable.
// - No widget is touched: LoadPicture may run on any thread, one load at a
//   time (Qt's allocation limit is global).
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

std::unique_ptr<TBitmap32> LoadPicture(const QString& FileName);

// Whether a lower-case file suffix names a JPEG file (jpg, jpeg, jpe, jfif),
// which the program's own JPEG reader decodes.
bool IsJpegSuffix(const QString& Suffix);

} // namespace velk
