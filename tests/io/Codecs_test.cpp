// The JPEG writer and the PNG reader and writer on their own: the same
// pixels as Qt's readers, refusals, sinks that fail, and the size check
// before pixels are allocated.
#include "io/JpegWriter.h"
#include "io/PngReader.h"
#include "io/PngWriter.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/QImagePixels.h"
#include "tests/support/SixteenBitPng.h"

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

// The sink keeps a reference to Bytes, so the vector must outlive it. Each call appends its piece
// after the earlier ones, so Bytes ends up as the whole file in the order written, and the answer
// true tells the encoder to go on.
TByteSink Into(TBytes& Bytes)
{
    return [&Bytes](const void* Data, std::size_t Size) {
        const auto* B = static_cast<const std::uint8_t*>(Data);
        Bytes.insert(Bytes.end(), B, B + Size);
        return true;
    };
}

// Red depends on X alone and green on Y alone, so swapped axes or channels show in a comparison.
// At X = 63 red is 252; from 64 on it would wrap to 0, and no caller here goes wider. With Alpha
// the values do wrap: X = 36, Y = 3 gives 255 and the row below gives 0.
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

// A failed save is reported but does not stop the test; the caller then gets whatever bytes were
// written.
QByteArray QtPng(const QImage& Image)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Image.save(&Buffer, "PNG"));
    return Bytes;
}

// Check is called with the width and height of the file. The default accepts every size; a test
// refuses one by throwing from its own Check.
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
    // Alpha cycles through 0, 120 and 240, so clear and partly clear pixels both occur. At one bit
    // per pixel a row of 37 fills four bytes and five bits of a fifth, which tests the unused bits
    // at the end of a row.
    QImage Image(37, 13, QImage::Format_ARGB32);
    for (int Y = 0; Y < 13; ++Y)
        for (int X = 0; X < 37; ++X)
            Image.setPixel(X, Y, qRgba(X * 7, Y * 19, (X * Y) % 256, (X % 3) * 120));
    // The palette version turns dithering off, so each pixel takes a near palette colour instead
    // of a pattern of several.
    if (GetParam().Format == QImage::Format_Indexed8)
        Image = Image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    else
        Image = Image.convertToFormat(GetParam().Format);
    const QByteArray File = QtPng(Image);
    // The conversion above may already have changed colours, so the expected pixels are Qt's
    // reading of the same file and not the image as first painted.
    EXPECT_TRUE(SameBitmap(*QtRead(File), *Decode(File)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngReaderKind,
                         ::testing::Values(TPngKindCase{"Rgb", QImage::Format_RGB32},
                                           TPngKindCase{"Rgba", QImage::Format_ARGB32},
                                           TPngKindCase{"Grey", QImage::Format_Grayscale8},
                                           TPngKindCase{"PaletteWithAlpha", QImage::Format_Indexed8},
                                           TPngKindCase{"OneBit", QImage::Format_Mono}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// libpng by itself only warns about a damaged ancillary chunk and drops it;
// a damaged file is refused whole instead, before its pixels are trusted.
TEST(PngReader, RefusesAFileWhoseAncillaryChunkIsDamaged)
{
    QImage Image(8, 8, QImage::Format_RGB32);
    Image.fill(Qt::gray);
    Image.setText(QStringLiteral("Comment"), QStringLiteral("a note of the file"));
    QByteArray Damaged = QtPng(Image);
    // The untouched file must decode first; otherwise the refusal below could come from something
    // other than the damage.
    ASSERT_NO_THROW(Decode(Damaged));
    const qsizetype Text = Damaged.indexOf("a note of the file");
    ASSERT_GT(Text, 0) << "the note is an uncompressed tEXt chunk";
    // Flipping this bit turns the "a" into "A". The length and layout of the chunk stay valid, so
    // its CRC is the one thing that no longer fits.
    Damaged[Text] = char(Damaged[Text] ^ 0x20);
    EXPECT_THROW(Decode(Damaged), TPngReadError);
}

TEST(PngReader, RefusesDamagedAndForeignFilesAndAsksForTheSizeFirst)
{
    // The pixels are never filled in, since these checks depend on the structure and the size of
    // the file and not on its colours.
    const QByteArray Good = QtPng(QImage(64, 64, QImage::Format_RGB32));
    EXPECT_THROW(Decode(Good.left(Good.size() / 2)), TPngReadError);
    EXPECT_THROW(Decode(QByteArray("GIF89a......")), TPngReadError);
    QByteArray BadCrc = Good;
    // The signature takes bytes 0 to 7 and the IHDR chunk bytes 8 to 32, so byte 40 is the last
    // letter of the second chunk's type, which that chunk's CRC covers.
    BadCrc[40] = char(BadCrc[40] ^ 0x55); // inside the first chunks
    EXPECT_THROW(Decode(BadCrc), TPngReadError);

    int AskedWidth = 0, AskedHeight = 0;
    struct TRefused {};
    // The type thrown by Check must come out of the decoder as it is, not turned into a
    // TPngReadError, so that a caller can tell its own refusal from a bad file.
    EXPECT_THROW(Decode(Good, [&](int W, int H) { AskedWidth = W; AskedHeight = H; throw TRefused{}; }), TRefused);
    EXPECT_EQ(AskedWidth, 64);
    EXPECT_EQ(AskedHeight, 64);
}

// 16-bit files of every colour type, made with libpng: each sample rounds
// to (v * 255 + 32767) / 65535, and a tRNS colour is matched on the 16-bit
// samples (Qt 6.4's reader scrambles 16-bit RGB files with tRNS, as in
// PngSuite's tbbn2c16 and tbgn2c16).
struct TSixteenBitCase {
    const char* Name;
    int ColorType;
    bool TransparentColour;
};

class SixteenBitPng : public ::testing::TestWithParam<TSixteenBitCase> {};

// Adding 32767, half the divisor, rounds to the nearest value: 128 gives 65407 / 65535 = 0, while
// 129 gives 65662 / 65535 = 1. The largest product, 65535 * 255, fits easily in 32 bits.
std::uint8_t Rounded(std::uint32_t V) { return std::uint8_t((V * 255 + 32767) / 65535); }

TEST_P(SixteenBitPng, RoundsEverySampleAndMatchesTransparencyExactly)
{
    const TSixteenBitCase& C = GetParam();
    velk_testing::TSixteenBitPng P;
    P.ColorType = C.ColorType;
    const int Samples = velk_testing::SamplesPerPixel(C.ColorType);
    // One sample is grey, two are grey and alpha, three are RGB and four are RGBA.
    const bool Grey = Samples <= 2, HasAlpha = Samples == 2 || Samples == 4;
    // Every 16-bit value in the first sample; with a tRNS colour, pixels
    // equal to it, and pixels equal in their upper bytes only.
    P.Width = 256;
    // 256 x 256 is 65536 pixels, one for each 16-bit value of V. In the cases with a transparent
    // colour only each third pixel keeps the samples made from V.
    P.Height = 256;
    const std::uint16_t Key[3] = {0x1234, 0x5678, 0x9ABC};
    if (C.TransparentColour) {
        P.HasTransparentColour = true;
        P.TransparentColour.gray = Key[0];
        P.TransparentColour.red = Key[0];
        P.TransparentColour.green = Key[1];
        P.TransparentColour.blue = Key[2];
    }
    const std::size_t Pixels = std::size_t(P.Width) * std::size_t(P.Height);
    for (std::uint32_t V = 0; V < Pixels; ++V) {
        std::uint16_t S[4] = {std::uint16_t(V), std::uint16_t(65535 - V), std::uint16_t(V * 257 + 12345),
                              std::uint16_t(V * 40503)};
        if (C.TransparentColour && V % 3 != 2) {
            // V % 3 == 1 gives 0x1235, one above the key. Both round to 18, so a reader that
            // compared samples after reducing them to 8 bits would wrongly make this pixel
            // transparent.
            S[0] = std::uint16_t(Key[0] + (V % 3)); // V % 3 == 0: the key itself
            S[1] = Key[1];
            S[2] = Key[2];
        }
        // Only the first two samples are stored for grey with alpha, so the fourth series is moved
        // into the second place before the insert. Alpha then does not simply mirror the grey
        // value.
        if (Grey && HasAlpha)
            S[1] = S[3];
        P.Samples.insert(P.Samples.end(), S, S + Samples);
    }
    const std::vector<std::uint8_t> File = velk_testing::SixteenBitPngFile(P);
    ASSERT_FALSE(File.empty());
    const auto Picture = DecodePng(File.data(), File.size(), [](int, int) {});
    ASSERT_EQ(Picture->Width(), P.Width);
    ASSERT_EQ(Picture->Height(), P.Height);
    for (std::size_t I = 0; I < Pixels; ++I) {
        const std::uint16_t* S = P.Samples.data() + I * std::size_t(Samples);
        const std::uint32_t R = S[0], G = Grey ? S[0] : S[1], B = Grey ? S[0] : S[2];
        std::uint8_t A = 255;
        if (HasAlpha)
            A = Rounded(S[Samples - 1]);
        else if (C.TransparentColour && (Grey ? S[0] == Key[0] : R == Key[0] && G == Key[1] && B == Key[2]))
            A = 0;
        const TColor32 Expected = Color32(Rounded(R), Rounded(G), Rounded(B), A);
        // The fatal form stops at the first wrong pixel instead of printing up to 65536 failures.
        ASSERT_EQ(Picture->Bits()[I], Expected) << "pixel " << I;
    }
}

// The transparent colour is tried only with the types that have no alpha channel, because PNG
// forbids a tRNS chunk in the others.
INSTANTIATE_TEST_SUITE_P(ColourTypes, SixteenBitPng,
                         ::testing::Values(TSixteenBitCase{"Grey", PNG_COLOR_TYPE_GRAY, false},
                                           TSixteenBitCase{"GreyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, false},
                                           TSixteenBitCase{"Rgb", PNG_COLOR_TYPE_RGB, false},
                                           TSixteenBitCase{"Rgba", PNG_COLOR_TYPE_RGB_ALPHA, false},
                                           TSixteenBitCase{"GreyWithTransparentGrey", PNG_COLOR_TYPE_GRAY, true},
                                           TSixteenBitCase{"RgbWithTransparentColour", PNG_COLOR_TYPE_RGB, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The fuzzer's seeds (made by another writer, libvips): interlaced, 2-bit
// grey, palette, RGB and RGBA files read as Qt reads them.
TEST(PngReader, SeedFilesReadAsQtReadsThem)
{
    const QDir Seeds(QStringLiteral(VELK_TESTDATA_DIR "/png"));
    const QStringList Names = Seeds.entryList(QDir::Files);
    // A missing or empty folder gives an empty list, and the loop would then pass without reading
    // a single file.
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
    // Red is X * 4, so 80 at X = 20. JPEG is lossy, hence the margin of 6, and it stores no alpha,
    // so the pixel must read as opaque.
    EXPECT_NEAR(RedComponent(Read->Pixel(20, 5)), 80, 6);
    EXPECT_EQ(AlphaComponent(Read->Pixel(20, 5)), 255);
}

TEST(Codecs, SinkThatFailsStopsTheEncodingWithAnError)
{
    const auto Picture = Gradient(64, 64);
    int Calls = 0;
    const TByteSink Refusing = [&](const void*, std::size_t) { ++Calls; return false; };
    EXPECT_THROW(EncodePng(*Picture, Refusing), TPngWriteError);
    // One refusal is enough: the PNG encoder may not offer the sink another piece after it.
    EXPECT_EQ(Calls, 1);
    EXPECT_THROW(EncodeJpeg(*Picture, 92, Refusing), TJpegWriteError);
    TBitmap32 Empty;
    EXPECT_THROW(EncodePng(Empty, Refusing), TPngWriteError);
    EXPECT_THROW(EncodeJpeg(Empty, 92, Refusing), TJpegWriteError);
    EXPECT_THROW(EncodeJpeg(*Picture, 0, Refusing), TJpegWriteError);
}

} // namespace
