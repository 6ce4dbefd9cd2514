// What a picture file carries besides its pixels, read from a source file and
// written into a newly encoded one.
//
// Rules:
// - Read: EXIF (all of it: camera, dates, GPS, maker notes), XMP and IPTC
//   through exiv2; the ICC profile byte for byte; the resolution (JPEG's JFIF
//   density, else its EXIF resolution; PNG pHYs; TIFF's resolution tags);
//   the EXIF orientation; and, of PNG files, their text chunks (tEXt, zTXt,
//   iTXt) and colour chunks (gAMA, cHRM, sRGB) as they are. JPEG, PNG, TIFF
//   and WebP are read; of BMP files (which exiv2 does not read) the pixels
//   per metre and a V5 header's embedded profile; other formats (GIF) give
//   empty metadata.
// - Damage never costs the picture and never escapes: a block exiv2 cannot
//   read, an ICC profile whose length field disagrees with its size or that
//   lacks the profile signature, an orientation outside 1..8 — each is
//   dropped with one warning in Warnings, for the caller to show beside the
//   picture. exiv2's own log lines are gathered into those warnings and
//   never printed. A block whose damaged sizes ask for more memory than
//   there is counts as damaged too. Nothing here throws but std::bad_alloc
//   of our own copies.
// - Write: into the bytes of a file just encoded as JPEG, PNG, TIFF or WebP
//   (the saver's output, before it replaces the target), as much as that
//   format carries: EXIF with Orientation 1 (the pixels are saved upright),
//   the pixel dimensions (EXIF PixelX/YDimension, and XMP's where present)
//   set to the output's and the embedded thumbnail dropped; XMP (its
//   orientation 1 too); IPTC; the ICC profile (JPEG APP2, PNG iCCP, TIFF's
//   profile tag, WebP ICCP); the resolution (JFIF density, pHYs, TIFF
//   resolution tags); PNG text and colour chunks into PNG. Across formats
//   too: JPEG in, PNG out keeps EXIF and ICC. What the output cannot take,
//   or what fails to go in, is left out with one warning per block; the
//   picture itself is never lost.
// - The metadata is a value: copies share the read blocks, which nothing
//   changes, so a copy may go to a saving thread. Reads and writes run on
//   any thread, several at once.
#pragma once

#include "platform/BmpWriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace velk {

// Pixel density in the file's own unit, as the exact fraction it carries.
enum class TResolutionUnit : std::uint8_t {
    None,     // no resolution
    Aspect,   // only the pixel aspect ratio X : Y (JFIF units 0, pHYs unit 0, TIFF unit 1)
    PerInch,
    PerCentimetre,
    PerMetre, // PNG pHYs
};

struct TResolution {
    TResolutionUnit Unit = TResolutionUnit::None;
    // X and Y density, each Numerator / Denominator (Denominator > 0).
    std::uint32_t XNumerator = 0, XDenominator = 1;
    std::uint32_t YNumerator = 0, YDenominator = 1;

    bool operator==(const TResolution& O) const
    {
        return Unit == O.Unit && XNumerator == O.XNumerator && XDenominator == O.XDenominator &&
               YNumerator == O.YNumerator && YDenominator == O.YDenominator;
    }
};

// A PNG chunk kept as it was: its four-letter type and its data (no length, no CRC).
struct TPngChunk {
    QByteArray Type;
    QByteArray Data;
};

namespace detail {
struct TExivBlocks; // EXIF, XMP and IPTC as exiv2 read them
}

struct TPictureMetadata {
    int Orientation = 1;  // 1..8, 1 when the file has none or a wrong one
    QByteArray IccProfile; // empty when none (or dropped as damaged)
    TResolution Resolution;
    std::vector<TPngChunk> PngChunks; // text, then colour chunks, in file order
    std::shared_ptr<const detail::TExivBlocks> Exiv; // null when the file has none
    QStringList Warnings; // one line per dropped block

    bool HasExif() const;
    bool HasXmp() const;
    bool HasIptc() const;
    // Nothing to write: no block, no profile, no resolution, no chunk.
    bool Empty() const;
};

// The metadata of the file FileName (see the rules). A file that cannot be
// opened gives empty metadata with a warning.
TPictureMetadata ReadPictureMetadata(const QString& FileName);

// The same from the Size bytes at Data, a whole file.
TPictureMetadata ReadPictureMetadata(const std::uint8_t* Data, std::size_t Size);

// Puts Metadata into File, the whole bytes of a picture just encoded in
// Format ("jpeg", "png", "tiff", "webp"; "bmp" and others take nothing here,
// with one warning: the BMP writer would carry resolution and profile) of
// Width x Height pixels. Returns the warnings: one line per block that was
// left out, empty when everything went in. File stays a valid picture in
// every case. Empty metadata leaves File as it is (the "keep metadata off"
// and --strip paths simply do not call this).
QStringList WritePictureMetadata(const TPictureMetadata& Metadata, QByteArray& File, const QByteArray& Format,
                                 int Width, int Height);

// What the BMP writer carries of Metadata: the resolution in pixels per
// metre, each density rounded to the nearest whole one (ties to even) and
// held to 1..2^31-1 (an aspect ratio alone, or none, keeps the writer's
// default), and the ICC profile.
TBmpExtras BmpExtrasOf(const TPictureMetadata& Metadata);

// The same on a file already written at FileName (a saver's temporary file),
// rewritten in place; a file that cannot be read or written back gives a
// warning and stays as it was.
QStringList WritePictureMetadata(const TPictureMetadata& Metadata, const QString& FileName,
                                 const QByteArray& Format, int Width, int Height);

} // namespace velk
