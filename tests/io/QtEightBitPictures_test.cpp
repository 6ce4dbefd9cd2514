// 8-bit pictures that Qt's plugins decode: those the plugin decodes in the
// bitmap's layout (a TIFF's RGB, a PPM) go straight into the bitmap's
// memory, the others through Qt's image; either way they come out with the
// pixels of Qt's own decoding converted to ARGB32, upright, grey told, and a
// cut or cancelled one is refused naming the file.
#include "io/PictureLoader.h"
#include "tests/io/AddressSpaceRoom.h"
#include "tests/io/HandWrittenTiff.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/GifFile.h"
#include "tests/support/QImagePixels.h"
#include "tests/support/QtFiles.h"
#include "tests/support/Sanitizers.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace velk {
namespace {

using velk_testing::TiffFile;
using velk_testing::TTiffLayout;

// 37 x 23 pixels of colours in every channel; translucent ones with alpha
// of every level.
QImage Swept(bool Translucent)
{
    QImage Image(37, 23, Translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Image.setPixel(X, Y, qRgba(X * 7, Y * 11, (X * Y) & 255, Translucent ? (X * 13 + Y) & 255 : 255));
    return Image;
}

// The file Qt's writer for Format makes of Image.
QByteArray Written(const QImage& Image, const char* Format, int Compression = 0,
                   QImageIOHandler::Transformations Turn = QImageIOHandler::TransformationNone)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    QImageWriter Writer(&Buffer, Format);
    Writer.setCompression(Compression);
    Writer.setTransformation(Turn);
    return Writer.write(Image) ? Bytes : QByteArray();
}

// The picture as Qt alone makes of the file: its own reader, turned upright,
// converted to ARGB32. The loader's way before it decoded into the bitmap.
std::unique_ptr<TBitmap32> DecodedByQt(const QString& Path, const char* Format)
{
    QImageReader Reader(Path, Format);
    Reader.setAutoTransform(true);
    return velk_testing::BitmapOfImage(Reader.read());
}

struct TQtCase {
    const char* Name;
    const char* Suffix;
    std::function<QByteArray()> File;
    bool Opaque;
    bool Grey;
};

class QtEightBitPictures : public ::testing::TestWithParam<TQtCase> {
protected:
    QString Path(const QString& Name) const { return Folder.filePath(Name); }
    QTemporaryDir Folder;
};

// The pixels of Qt's own decoding, byte for byte, whether the plugin decoded
// into the bitmap or into its own image; opaque ones with alpha 255.
TEST_P(QtEightBitPictures, LoadWithThePixelsOfQtsOwnDecoding)
{
    const TQtCase& C = GetParam();
    const QByteArray Bytes = C.File();
    if (Bytes.isEmpty())
        GTEST_SKIP() << "Qt writes no " << C.Suffix << " here";
    const QString In = Path(QStringLiteral("in.") + QLatin1String(C.Suffix));
    ASSERT_TRUE(velk_testing::WriteWholeFile(In, Bytes));
    const std::unique_ptr<TBitmap32> Expected = DecodedByQt(In, C.Suffix);
    ASSERT_FALSE(Expected->Empty());

    bool Grey = !C.Grey;
    QSize Size;
    TLoadOptions Options;
    Options.GreySource = &Grey;
    Options.PictureSize = &Size;
    const std::unique_ptr<TBitmap32> Loaded = LoadPicture(In, Options);
    EXPECT_TRUE(velk_testing::SameBitmap(*Expected, *Loaded));
    EXPECT_EQ(Grey, C.Grey);
    EXPECT_EQ(Size, QSize(Expected->Width(), Expected->Height()));
    if (C.Opaque) {
        for (std::size_t I = 0; I < Loaded->PixelCount(); ++I)
            ASSERT_EQ(AlphaComponent(Loaded->Bits()[I]), 255) << "pixel " << I;
    }
    // LoadPictureWithDepth reads them alike, at 8 bits.
    const TLoadedPicture AtDepth = LoadPictureWithDepth(In);
    ASSERT_TRUE(AtDepth.Picture);
    EXPECT_FALSE(AtDepth.Deep);
    EXPECT_TRUE(velk_testing::SameBitmap(*Expected, *AtDepth.Picture));
}

QByteArray HandWritten(TTiffLayout Layout, int Orientation = 0)
{
    return TiffFile(29, 41, Layout, Orientation, 8).Bytes;
}

QByteArray SmallGif(int TransparentIndex)
{
    std::vector<std::uint32_t> Palette(256);
    for (std::uint32_t I = 0; I < 256; ++I)
        Palette[I] = (I * 0x0E1C2Au) & 0xFFFFFF;
    std::vector<std::uint8_t> Indices(37 * 23);
    for (std::size_t I = 0; I < Indices.size(); ++I)
        Indices[I] = std::uint8_t(I * 13);
    std::vector<std::uint8_t> Bytes = velk_testing::GifFile(37, 23, Palette, Indices);
    if (TransparentIndex >= 0) {
        // The graphic control after the header and the global table: its
        // flags, then the transparent index after the delay.
        Bytes[13 + 768 + 3] |= 1;
        Bytes[13 + 768 + 6] = std::uint8_t(TransparentIndex);
    }
    return QByteArray(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size()));
}

// The layouts Qt's plugins decode: RGB32 (a TIFF's RGB, a PPM) is the
// bitmap's and goes into it; premultiplied (a TIFF's alpha, straight or
// not), grey, indexed and the formats whose plugin reports none before it
// reads (WebP, GIF) go through Qt's image.
INSTANTIATE_TEST_SUITE_P(
    Formats, QtEightBitPictures,
    ::testing::Values(
        TQtCase{"RgbTiff", "tif", [] { return Written(Swept(false), "tiff"); }, true, false},
        TQtCase{"LzwRgbTiff", "tiff", [] { return Written(Swept(false), "tiff", 1); }, true, false},
        TQtCase{"RgbTiffOnItsSide", "tif",
                [] { return Written(Swept(false), "tiff", 0, QImageIOHandler::TransformationRotate90); }, true, false},
        TQtCase{"HandWrittenRgbTiff", "tif", [] { return HandWritten(TTiffLayout::Rgb); }, true, false},
        TQtCase{"HandWrittenRgbTiffMirrored", "tif", [] { return HandWritten(TTiffLayout::Rgb, 2); }, true, false},
        TQtCase{"StraightRgbaTiff", "tif", [] { return HandWritten(TTiffLayout::Rgba); }, false, false},
        TQtCase{"PremultipliedRgbaTiff", "tif", [] { return HandWritten(TTiffLayout::PremultipliedRgba); }, false,
                false},
        TQtCase{"TranslucentTiff", "tif", [] { return Written(Swept(true), "tiff"); }, false, false},
        TQtCase{"GreyTiff", "tif", [] { return HandWritten(TTiffLayout::Grey); }, true, true},
        TQtCase{"IndexedTiff", "tif",
                [] { return Written(Swept(false).convertToFormat(QImage::Format_Indexed8), "tiff"); }, true, false},
        TQtCase{"OpaqueWebp", "webp", [] { return Written(Swept(false), "webp"); }, true, false},
        TQtCase{"TranslucentWebp", "webp", [] { return Written(Swept(true), "webp"); }, false, false},
        TQtCase{"Gif", "gif", [] { return SmallGif(-1); }, true, false},
        TQtCase{"TransparentGif", "gif", [] { return SmallGif(26); }, false, false},
        TQtCase{"Ppm", "ppm", [] { return Written(Swept(false), "ppm"); }, true, false},
        TQtCase{"Pgm", "pgm", [] { return Written(Swept(false), "pgm"); }, true, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The bitmap's size and the FNV-1a hash of its pixels' bytes.
std::string PixelHash(const TBitmap32& Picture)
{
    std::uint64_t Hash = 14695981039346656037u;
    const auto* Bytes = reinterpret_cast<const unsigned char*>(Picture.Bits());
    for (std::size_t I = 0; I < Picture.PixelCount() * sizeof(TColor32); ++I)
        Hash = (Hash ^ Bytes[I]) * 1099511628211u;
    return std::to_string(Picture.Width()) + " x " + std::to_string(Picture.Height()) + ", hash " +
           std::to_string(Hash);
}

class QtEightBitTiff : public ::testing::Test {
protected:
    QString Path(const char* Name) const { return Folder.filePath(QString::fromLatin1(Name)); }
    QTemporaryDir Folder;
};

// An 8-bit RGB TIFF was once held twice while it loaded, in Qt's image and
// in the bitmap it was copied into: with address space for the file and one
// and a half copies of its pixels, an uncompressed one failed for want of
// memory.
TEST_F(QtEightBitTiff, LoadsWithRoomForOneCopyOfItsPixels)
{
#ifdef VELK_SANITIZER_RESERVES_ADDRESS_SPACE
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#else
    constexpr int Width = 2048, Height = 2048; // 16 MiB of pixels, a file of 12 MiB
    const std::uint64_t PixelBytes = std::uint64_t(Width) * Height * sizeof(TColor32);
    ASSERT_TRUE(velk_testing::WriteWholeFile(Path("small.tif"), TiffFile(3, 2, TTiffLayout::Rgb, 0, 8).Bytes));
    const QByteArray Tiff = TiffFile(Width, Height, TTiffLayout::Rgb, 0, 8).Bytes;
    ASSERT_TRUE(velk_testing::WriteWholeFile(Path("large.tif"), Tiff));
    // The child tells the pixels it loaded by their hash: memory that the
    // expected picture took and gave back before the child began would be
    // room for the load that the limit does not count.
    const velk_testing::TChildOutcome Outcome = velk_testing::LoadWithAddressSpaceRoom(
        std::uint64_t(Tiff.size()) + PixelBytes * 3 / 2,
        [&] { LoadPicture(Path("small.tif")); }, // Qt's TIFF plugin is mapped before the limit
        [&]() -> std::string { return PixelHash(*LoadPicture(Path("large.tif"))); });
    EXPECT_TRUE(Outcome.Exited && Outcome.Status == 0) << Outcome.Status;
    EXPECT_EQ(Outcome.Report, PixelHash(*DecodedByQt(Path("large.tif"), "tif")));
#endif
}

// The load's failure message, or empty when it loaded.
std::string LoadFailure(const QString& Path, const TLoadOptions& Options = {})
{
    try {
        LoadPicture(Path, Options);
    } catch (const TPictureLoadError& E) {
        return E.what();
    }
    return std::string();
}

// With its directory first, a cut in the pixels leaves the size known, and
// the plugin stops inside the bitmap's pixels: refused, naming the file.
TEST_F(QtEightBitTiff, ACutOneIsRefusedNamingTheFile)
{
    const velk_testing::TTiffFile Whole = TiffFile(40, 30, TTiffLayout::Rgb, 0, 8);
    for (const qsizetype Kept : {Whole.PixelsAt, (Whole.PixelsAt + Whole.Bytes.size()) / 2, Whole.Bytes.size() - 20}) {
        SCOPED_TRACE("cut to " + std::to_string(Kept));
        ASSERT_TRUE(velk_testing::WriteWholeFile(Path("cut.tif"), Whole.Bytes.left(Kept)));
        const std::string Failure = LoadFailure(Path("cut.tif"));
        EXPECT_NE(Failure.find("Cannot open \"" + Path("cut.tif").toStdString() +
                               "\": not a complete TIFF picture of 40 x 30 pixels: "),
                  std::string::npos)
            << Failure;
    }
}

// A cancel asked while the plugin reads into the bitmap stops the load there.
TEST_F(QtEightBitTiff, ACancelWhileThePluginDecodesIntoTheBitmapStopsTheLoad)
{
    ASSERT_TRUE(velk_testing::WriteWholeFile(Path("in.tif"), TiffFile(300, 200, TTiffLayout::Rgb, 0, 8).Bytes));
    int Asked = 0;
    TLoadOptions Options;
    Options.Cancelled = [&] {
        ++Asked;
        return false;
    };
    LoadPicture(Path("in.tif"), Options);
    // The last question comes after the plugin's read, the one before it
    // inside that read.
    const int Inside = Asked - 1;
    ASSERT_GE(Inside, 3) << "the plugin's reads are not asked";
    Asked = 0;
    Options.Cancelled = [&] { return ++Asked >= Inside; };
    try {
        LoadPicture(Path("in.tif"), Options);
        FAIL() << "a cancelled load completed";
    } catch (const TPictureLoadCancelled& E) {
        EXPECT_NE(std::string(E.what()).find("\"" + Path("in.tif").toStdString() + "\": the load was cancelled"),
                  std::string::npos)
            << E.what();
    }
}

} // namespace
} // namespace velk
