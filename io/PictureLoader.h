// Loading a picture file into a 32-bit bitmap: completely, or not at all.
// The one way in for every picture the program reads: the program's open,
// a drop, the command line, the batch command and the open dialog's
// thumbnail.
//
// Rules:
// - The decoder is chosen by the file name's extension alone, in any case,
//   from one table: ".bmp" goes to our own strict BMP reader; ".jpg",
//   ".jpeg", ".jpe" and ".jfif" to TurboJPEG (io/JpegReader.h); ".png" to
//   libpng (io/PngReader.h), every colour type and bit depth; ".gif" to
//   Qt's GIF plugin once the file's block structure has been checked whole
//   (platform/GifStructure.h); ".pgm", ".ppm" and ".pbm" to our own netpbm
//   reader (io/DeepPnm.h) when the file is binary PGM or PPM (P5, P6) of
//   maxval 256..65535, else to Qt's plugin (maxval up to 255, the plain
//   kinds, PBM), a damaged P5 or P6 header being refused by ours; every
//   other extension to the Qt image plugin registered for it. Never to a
//   guess from the content: the PGM and PPM files' bytes choose only among
//   the readers of their extension.
// - Only regular files are read: the file is opened without blocking and
//   examined first, and read to at most the size it had then
//   (platform/RegularFile.h). A FIFO, a device or a directory is "not a
//   regular file".
// - Every picture, of every format, passes one memory check before its
//   pixels are allocated: at most BmpMaxPixels pixels, and room in the
//   budget (platform/PictureBudget.h), its size read from its headers. For
//   the program the budget holds PictureCopies copies of it (or one copy
//   and the file's bytes, the larger); for a batch that holds N pictures at
//   once (BatchPicturesInMemory), N times one copy and the file's bytes.
//   The refusal names the size, the need and what is available. A BMP
//   file's rest is read only after that check, and then as it is decoded:
//   its rows go from the system's cache into the decoder on every thread,
//   with no memory of their own (ReadBmpFile).
// - Qt's image readers refuse pictures over a process-wide allocation
//   limit; the loader sets it to one copy's share of the budget, unless the
//   environment variable QT_IMAGEIO_MAXALLOC overrides it, and refuses a
//   larger picture with a message that says so. Loads through Qt run one at
//   a time, inside the loader; BMP, JPEG and PNG files decode on any number
//   of threads at once.
// - What a library says while it reads (Qt's plugins, libtiff behind the
//   TIFF plugin) is never printed: it goes into the failure's message, with
//   the format, the picture's size when known and the byte of the file
//   where the reader stopped; a load that succeeds drops it.
// - The whole file is read and decoded into a fresh bitmap before
//   LoadPicture returns, so a failure leaves everything of the caller's as
//   it was. Every failure, running out of memory included, is thrown as
//   TPictureLoadError, whose message (local 8-bit text) names the file and
//   the cause.
// - Pixels come out as $AARRGGBB; pictures without alpha get alpha 255.
// - A picture that Qt's plugin reports as ARGB32 or RGB32 (TColor32's
//   layout: a TIFF's 8-bit RGB, a PPM of maxval up to 255) is decoded
//   straight into the returned bitmap's pixels, held once while it loads;
//   every other (premultiplied, indexed, grey, and the plugins that report
//   no format before they read, WebP's and GIF's) is decoded into Qt's
//   image, then converted into the bitmap, the same pixels either way.
// - Pictures come out upright: the EXIF orientation of JPEG (APP1), PNG
//   (eXIf), TIFF and WebP files is read from the bytes already in memory
//   (io/PictureMetadata.h) and applied (imaging/Orientation.h); Qt's readers
//   never turn a picture themselves. A missing, damaged or invalid tag
//   means as stored. The metadata's warnings never fail a load.
// - A picture of 16-bit samples comes out of LoadPicture rounded to 8 bits;
//   LoadPictureWithDepth keeps a 16-bit PNG, TIFF, PGM or PPM at 16 bits.
// - File names are QStrings made by FileNameFromNative (io/FileName.h),
//   which keeps names that are not valid UTF-8 openable.
// - No widget is touched: LoadPicture may run on any thread.
#pragma once

#include "io/PictureMetadata.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace velk {

class TPictureLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A load that Cancelled stopped; nothing of it is kept.
class TPictureLoadCancelled : public TPictureLoadError {
public:
    using TPictureLoadError::TPictureLoadError;
};

struct TLoadOptions {
    // 0: the program's own load. N > 0: one of the N pictures a batch holds
    // in memory at once (see the rules).
    int BatchPicturesInMemory = 0;
    // > 0: a thumbnail's bound. Decoders that can scale while decoding
    // (TurboJPEG, Qt's plugins that offer it) decode the picture smaller,
    // never below the bound on its longer side; the others decode it whole.
    // The memory check is of the size decoded.
    int ThumbnailBound = 0;
    // When set, receives the size of the whole upright picture (before any scaling).
    QSize* PictureSize = nullptr;
    // When set, receives the file's metadata (its warnings included), to be
    // written into what the picture is saved as.
    TPictureMetadata* Metadata = nullptr;
    // When set, receives whether the file stores grey levels only: a PNG of
    // colour type 0 or 4, a one-component JPEG, a 16-bit PGM, a grey
    // picture of a Qt plugin (TIFF, PGM). Palette pictures are not,
    // whatever their colours.
    bool* GreySource = nullptr;
    // When set, asked on the loading thread between the pieces of the read
    // (the file's bytes a few MiB at a time, a BMP file's pieces of rows,
    // libpng's pieces of data, every read of Qt's plugins): true stops the
    // load there, frees what it holds and throws TPictureLoadCancelled.
    // TurboJPEG decodes in one call: a JPEG load is asked before and after.
    std::function<bool()> Cancelled;
};

std::unique_ptr<TBitmap32> LoadPicture(const QString& FileName, const TLoadOptions& Options = {});

// A picture read with its depth: a deep one (16-bit samples) as Deep alone,
// any other as Picture alone. Converts from an 8-bit picture, so that a
// reader of 8-bit pictures stands in for one of both.
struct TLoadedPicture {
    TLoadedPicture() = default;
    TLoadedPicture(std::unique_ptr<TBitmap32> Eight) : Picture(std::move(Eight)) {}
    std::unique_ptr<TBitmap32> Picture;
    std::unique_ptr<TBitmap64> Deep;
};

// LoadPicture, except that a PNG of 16-bit samples (every colour type, tRNS
// included), a binary PGM or PPM of maxval above 255 (scaled to 16 bits
// exactly: io/DeepPnm.h) and a TIFF that Qt's plugin reads at 16 bits
// (RGBA64, RGBX64, Grayscale16) come back as Deep, every sample as the file
// holds it. The
// memory check of a deep picture is DeepPictureOverBudget's, checked before
// its pixels are allocated: its 8-byte pixels and the program's 8-bit copies
// of its reduction; for a batch, 8 + 4 bytes a pixel (the picture and the
// reduction an 8-bit output needs) and the file's bytes, N times. A picture
// that Qt's plugin decodes as RGBA64 or RGBX64 (TColor64's layout: a TIFF's
// RGB and straight RGBA) is decoded straight into the returned bitmap's
// pixels, held once while it loads; grey and premultiplied ones are decoded
// into Qt's image, then converted into the bitmap.
TLoadedPicture LoadPictureWithDepth(const QString& FileName, const TLoadOptions& Options = {});

// The most loads that were inside Qt's readers at once in this process so
// far: 1 once any ran, since they take turns. Tests pin the turns with it.
int MostQtLoadsAtOnce();

} // namespace velk
