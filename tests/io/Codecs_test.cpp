// The JPEG writer and the PNG reader and writer on their own: the same
// pixels as Qt's readers, refusals, sinks that fail, and the size check
// before pixels are allocated.
#include "io/JpegWriter.h"
#include "io/PngReader.h"
#include "io/PngWriter.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/QImagePixels.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velk;
using velk_testing::SameBitmap;

namespace {

using TBytes = std::vector<std::uint8_t>;

// The sink holds a reference, so Bytes must outlive it. Chunks are appended in the order of the
// calls, and returning true tells the encoder to go on.
TByteSink Into(TBytes& Bytes)
{
    return [&Bytes](const void* Data, std::size_t Size) {
        const auto* B = static_cast<const std::uint8_t*>(Data);
        Bytes.insert(Bytes.end(), B, B + Size);
        return true;
    };
}

// Without Alpha the picture is opaque, which the JPEG test needs. With it, alpha starts at 0 in
// the top left corner and wraps past 255: at (40, 8) it is 288 - 256 = 32.
std::unique_ptr<TBitmap32> Gradient(int W, int H, bool Alpha = false)
{
    auto P = std::make_unique<TBitmap32>(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            P->SetPixel(X, Y, Color32(std::uint8_t(X * 4), std::uint8_t(Y * 4), 128, Alpha ? std::uint8_t(X * 7 + Y) : 255));
    return P;
}

// Qt's reading of the bytes, as the program's loader gives it.
std::unique_ptr<TBitmap32> QtRead(const QByteArray& Bytes)
{
    return velk_testing::BitmapOfImage(QImage::fromData(Bytes));
}

QByteArray QtPng(const QImage& Image)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand in
    // a function that returns one.
    EXPECT_TRUE(Image.save(&Buffer, "PNG"));
    return Bytes;
}

// Check receives the width and height; it refuses a picture by throwing, so the default, which
// does nothing, accepts any size.
std::unique_ptr<TBitmap32> Decode(const QByteArray& Bytes, const std::function<void(int, int)>& Check = [](int, int) {})
{
    return DecodePng(reinterpret_cast<const std::uint8_t*>(Bytes.constData()), std::size_t(Bytes.size()), Check);
}

// ------------------------------------------------------------ PNG reader

struct TPngKindCase {
    const char* Name;
    QImage::Format Format;
};

class PngReaderKind : public ::testing::TestWithParam<TPngKindCase> {};

TEST_P(PngReaderKind, GivesTheSamePixelsAsQtsReader)
{
    QImage Image(37, 13, QImage::Format_ARGB32);
    // The factors keep red and green within a byte (36 * 7 = 252, 12 * 19 = 228), and alpha cycles
    // through 0, 120 and 240 by column.
    for (int Y = 0; Y < 13; ++Y)
        for (int X = 0; X < 37; ++X)
            Image.setPixel(X, Y, qRgba(X * 7, Y * 19, (X * Y) % 256, (X % 3) * 120));
    // Conversion may lose colours or alpha. That does not matter here, since the expected pixels
    // are Qt's reading of the saved file and not this image.
    if (GetParam().Format == QImage::Format_Indexed8)
        Image = Image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    else
        Image = Image.convertToFormat(GetParam().Format);
    const QByteArray File = QtPng(Image);
    EXPECT_TRUE(SameBitmap(*QtRead(File), *Decode(File)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngReaderKind,
                         ::testing::Values(TPngKindCase{"Rgb", QImage::Format_RGB32},
                                           TPngKindCase{"Rgba", QImage::Format_ARGB32},
                                           TPngKindCase{"Grey", QImage::Format_Grayscale8},
                                           TPngKindCase{"PaletteWithAlpha", QImage::Format_Indexed8},
                                           TPngKindCase{"OneBit", QImage::Format_Mono}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PngReader, RefusesSixteenBitDamagedAndForeignFilesAndAsksForTheSizeFirst)
{
    QImage Deep(8, 8, QImage::Format_RGBA64);
    Deep.fill(Qt::red);
    EXPECT_THROW(Decode(QtPng(Deep)), TPngReadError);

    const QByteArray Good = QtPng(QImage(64, 64, QImage::Format_RGB32));
    EXPECT_THROW(Decode(Good.left(Good.size() / 2)), TPngReadError);
    EXPECT_THROW(Decode(QByteArray("GIF89a......")), TPngReadError);
    QByteArray BadCrc = Good;
    // The signature and the IHDR chunk fill the first 33 bytes of a PNG, so byte 40 is the last
    // letter of the second chunk's type, which that chunk's CRC covers.
    BadCrc[40] = char(BadCrc[40] ^ 0x55); // inside the first chunks
    EXPECT_THROW(Decode(BadCrc), TPngReadError);

    int AskedWidth = 0, AskedHeight = 0;
    // A type of the test's own shows that an exception from the check leaves the decoder
    // unchanged, not turned into TPngReadError.
    struct TRefused {};
    EXPECT_THROW(Decode(Good, [&](int W, int H) { AskedWidth = W; AskedHeight = H; throw TRefused{}; }), TRefused);
    EXPECT_EQ(AskedWidth, 64);
    EXPECT_EQ(AskedHeight, 64);
}

// The fuzzer's seeds (made by another writer, libvips): interlaced, 2-bit
// grey, palette, RGB and RGBA files read as Qt reads them.
TEST(PngReader, SeedFilesReadAsQtReadsThem)
{
    const QDir Seeds(QStringLiteral(VELK_TESTDATA_DIR "/png"));
    const QStringList Names = Seeds.entryList(QDir::Files);
    // Without a lower bound, a missing or empty folder would give no names and the test would pass
    // having read nothing.
    ASSERT_GE(Names.size(), 5);
    for (const QString& Name : Names) {
        QFile File(Seeds.filePath(Name));
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray Bytes = File.readAll();
        EXPECT_TRUE(SameBitmap(*QtRead(Bytes), *Decode(Bytes))) << Name.toStdString();
    }
}

// ------------------------------------------------------------ writers

TEST(PngWriter, ReadsBackExactlyWithQtsReaderAndOurs)
{
    // PNG is lossless, so both readers must return the exact pixels, with alpha 255 throughout in
    // the first round and varying alpha in the second.
    for (bool Alpha : {false, true}) {
        const auto P = Gradient(41, 9, Alpha);
        TBytes Bytes;
        EncodePng(*P, Into(Bytes));
        const QByteArray File(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size()));
        EXPECT_TRUE(SameBitmap(*P, *QtRead(File))) << "alpha " << Alpha;
        EXPECT_TRUE(SameBitmap(*P, *Decode(File))) << "alpha " << Alpha;
    }
}

TEST(JpegWriter, QtReadsWhatItWritesCloseToThePicture)
{
    const auto P = Gradient(33, 17);
    TBytes Bytes;
    EncodeJpeg(*P, 92, Into(Bytes));
    const auto Read = QtRead(QByteArray(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size())));
    ASSERT_EQ(Read->Width(), 33);
    ASSERT_EQ(Read->Height(), 17);
    // Red at column 20 is 20 * 4 = 80. JPEG is lossy, hence the margin of 6; it stores no alpha,
    // so the pixel has to come back opaque.
    EXPECT_NEAR(RedComponent(Read->Pixel(20, 5)), 80, 6);
    EXPECT_EQ(AlphaComponent(Read->Pixel(20, 5)), 255);
}

TEST(Codecs, SinkThatFailsStopsTheEncodingWithAnError)
{
    const auto Picture = Gradient(64, 64);
    int Calls = 0;
    const TByteSink Refusing = [&](const void*, std::size_t) { ++Calls; return false; };
    EXPECT_THROW(EncodePng(*Picture, Refusing), TPngWriteError);
    // One call means that the encoder did not turn to the sink again after it returned false. This
    // has to be checked before the JPEG encoder runs, which uses the same counter.
    EXPECT_EQ(Calls, 1);
    EXPECT_THROW(EncodeJpeg(*Picture, 92, Refusing), TJpegWriteError);
    // An empty picture, and below it quality 0, must be refused with the same error types as a
    // failing sink.
    TBitmap32 Empty;
    EXPECT_THROW(EncodePng(Empty, Refusing), TPngWriteError);
    EXPECT_THROW(EncodeJpeg(Empty, 92, Refusing), TJpegWriteError);
    EXPECT_THROW(EncodeJpeg(*Picture, 0, Refusing), TJpegWriteError);
}

} // namespace
