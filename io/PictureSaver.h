// Saving a 32-bit bitmap as a picture file: completely, or not at all.
//
// Rules:
// - The format is the one asked for or, when none is, the one the file
//   name's extension names (in any case): bmp, png, jpg/jpeg, tif/tiff,
//   webp, ppm, pgm. TIFF, WebP, PPM and PGM are offered only where an
//   installed Qt image plugin can write them.
// - BMP goes through our own writer (platform/BmpWriter): 24 bits when every
//   alpha is 255, otherwise 32 bits with an alpha mask. PNG goes through
//   libpng (io/PngWriter), JPEG through TurboJPEG (io/JpegWriter), both
//   straight from the bitmap's rows; TIFF, WebP, PPM (binary, P6) and PGM
//   (binary, P5: Qt's grey of each colour) through QImageWriter.
//   PNG, TIFF and WebP keep alpha when the picture has any; JPEG, PPM and
//   PGM have none.
//   Qt's TIFF plugin stores alpha premultiplied, so the colour of a
//   translucent pixel may come back a level or so off there; BMP and PNG
//   give back every pixel exactly.
// - Grey stays grey: a picture from a grey source (GreySource) whose every
//   pixel still has red = green = blue is written as grey: an 8-bit grey (or
//   grey and alpha) PNG, a one-component JPEG, an 8-bit grey TIFF (opaque
//   ones only: Qt has no grey with alpha). Everything else, an RGB source
//   that happens to be all grey and the BMP and WebP formats included, is
//   written in colour as above.
// - JPEG quality is Quality when given (1..100), else the setting
//   "Save/JpegQuality" of the program's QSettings when it holds 1..100, else 92
//   (also when the settings file is not a regular file: io/ProgramSettings.h).
// - Writing is atomic (QSaveFile): the picture goes to a temporary file
//   beside the target, which replaces the target only once it is complete.
//   Without a temporary file (a folder one may not create files in) the
//   save fails; the target is never written in place.
// - Every write, the last included, is checked to its last byte, and the
//   file is synced to disk before it replaces the target. TIFF and WebP are
//   encoded in memory first (Qt's plugins do not report every failed write
//   of their own) and then written the same way; so are the 8-bit PPM and
//   PGM files, which come from Qt's plugin too.
// - A save that fails for any reason (no permission, missing folder, disk
//   full, file-size limit, writer error) leaves an existing file at that
//   path byte for byte as it was and no partial file behind, and throws
//   TPictureSaveError whose message (local 8-bit text) names the file and
//   the cause: the system's ("No space left on device", "File too large")
//   for a failed write, the writer's for an encoding that failed, with what
//   a Qt plugin said meanwhile. Nothing of it is printed.
// - Past a file-size limit (RLIMIT_FSIZE) the kernel ends the process with
//   SIGXFSZ unless the process ignores that signal; only then does the save
//   see EFBIG and report it.
// - Metadata, when given and not empty, goes into the file
//   (WritePictureMetadata, io/PictureMetadata.h): the picture is encoded in
//   memory first, the metadata put in, and the bytes written as above. What
//   the format cannot carry, or what fails to go in, is left out and named
//   in MetadataWarnings; it never fails the save. The pixels are saved as
//   they are, so the metadata says orientation 1.
// - KeepResult, when given, is asked once, after the picture is complete
//   and just before it replaces the target. When it says no, the picture is
//   discarded: nothing at the path changes and no file is left behind. A
//   caller that may cancel decides there, and can hold its own lock from
//   that answer until SavePicture returns, so that a cancel comes either
//   before the target changes or after the save is over.
// - A FIFO, a device or a folder at the name (or where a symbolic link at it
//   leads) is refused, naming what it is; it is never replaced.
// - Names keep their bytes (io/FileName.h): one that Qt's file calls would
//   turn into another (bytes that are not UTF-8) is written under a plain
//   name beside the target and renamed to its own bytes.
// - Nothing here needs a QApplication or touches widgets; a save may run on
//   any thread, several at once on different files.
#pragma once

#include "io/PictureMetadata.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velk {

class TPictureSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int DefaultJpegQuality = 92;

struct TPictureFormat {
    QByteArray Name;       // "bmp", "png", "jpeg", "tiff", "webp", "ppm", "pgm"
    QString Title;         // "BMP", "PNG", ...
    QStringList Extensions; // without the dot; the first is the one to add
};

// BMP, PNG and JPEG, then TIFF, WebP, PPM and PGM where a plugin can write them.
const std::vector<TPictureFormat>& WritablePictureFormats();

// The writable format whose name or extension is Word (any case, with or
// without a leading dot, "jpg" and "tif" included); empty when none is.
QByteArray WritableFormatNamed(const QString& Word);

// The writable format FileName's extension names, or empty.
QByteArray WritableFormatOfFileName(const QString& FileName);

// The JPEG quality to use when no Quality is given (see the rules).
int ConfiguredJpegQuality();

struct TSavePictureOptions {
    // {Format, Quality} as callers give them; KeepResult is set by name.
    TSavePictureOptions(QByteArray FormatName = QByteArray(), int QualityLevel = -1)
        : Format(std::move(FormatName)), Quality(QualityLevel)
    {
    }

    QByteArray Format; // empty: from the file name's extension
    int Quality = -1;  // -1: the format's default (JPEG: ConfiguredJpegQuality); PNG and BMP ignore it
    std::function<bool()> KeepResult; // empty: always keep; asked on the saving thread
    TPictureMetadata Metadata;        // empty (the default, or stripped): none is written
    QStringList* MetadataWarnings = nullptr; // when set, receives what was left out of the file
    bool GreySource = false; // the picture came from a grey file (TLoadOptions::GreySource)
    // When set, asked on the saving thread before each write of a few MiB:
    // true stops the save there, leaves the target as it was and no file
    // behind, and throws TPictureSaveError ("the save was cancelled").
    std::function<bool()> Cancelled;
};

enum class TSaveOutcome {
    Saved,     // the picture is at the path
    Discarded, // KeepResult said no: the path is as it was
};

// Writes Picture to FileName (see the rules). Throws TPictureSaveError.
TSaveOutcome SavePicture(const TBitmap32& Picture, const QString& FileName, const TSavePictureOptions& Options = {});

// Whether the writable format Format ("png", "tiff", ...) stores 16-bit samples.
bool FormatKeepsSixteenBits(const QByteArray& Format);

// SavePicture for a 16-bit picture: PNG through libpng (io/DeepPng.h),
// TIFF through Qt's plugin (RGBA64, or RGBX64 when every pixel is opaque),
// and PPM and PGM through our netpbm writer (io/DeepPnm.h: P6 or P5 at
// maxval 65535, PGM with the grey of Qt's 8-bit PGM at 16 bits), all at 16
// bits, every sample given back exactly (PGM: every grey one); BMP, JPEG
// and WebP get its 8-bit reduction (ReduceToBitmap32, rounded), made here.
TSaveOutcome SaveDeepPicture(const TBitmap64& Picture, const QString& FileName,
                             const TSavePictureOptions& Options = {});

} // namespace velk
