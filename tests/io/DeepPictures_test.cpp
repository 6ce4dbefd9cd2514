// 16-bit pictures through the loader, the saver and `velk-curves apply`:
// every colour type of 16-bit PNG and 16-bit TIFF open with their samples,
// save at 16 bits (read back by plain libpng), correct at 16 bits in apply,
// and reduce to 8 bits with --depth 8 or an 8-bit format; cut and oversized
// files are refused naming the file.
#include "io/CurveFile.h"
#include "imaging/Orientation.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "platform/PictureBudget.h"
#include "tests/io/AddressSpaceRoom.h"
#include "tests/io/HandWrittenTiff.h"
#include "tests/support/ApplyRun.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/DeepPictures.h"
#include "tests/support/QtFiles.h"
#include "tests/support/Sanitizers.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace velk;
using velk_testing::DeepDifference;
using velk_testing::TiffFile;
using velk_testing::TSixteenBitPng;
using velk_testing::TTiffFile;
using velk_testing::TTiffLayout;

QString WriteFile(const QString& Path, const std::vector<std::uint8_t>& Bytes)
{
    EXPECT_TRUE(velk_testing::WriteWholeFile(Path, Bytes));
    return Path;
}

// The load's failure message, or empty when it loaded.
std::string LoadFailure(const QString& Path)
{
    try {
        LoadPictureWithDepth(Path);
    } catch (const TPictureLoadError& E) {
        return E.what();
    }
    return std::string();
}

class DeepPictures : public ::testing::Test {
protected:
    QString Path(const char* Name) const { return Folder.filePath(QString::fromLatin1(Name)); }
    QTemporaryDir Folder;
};

struct TColourCase {
    const char* Name;
    int ColorType;
    bool Transparent;
    int SavedColorType; // what the 16-bit writer chooses for those pixels
};

class DeepPngColourTypes : public DeepPictures, public ::testing::WithParamInterface<TColourCase> {};

// Every sample comes in as the file holds it and goes out at 16 bits; plain
// libpng reads back the same pixels, grey kept grey.
TEST_P(DeepPngColourTypes, OpenAndSaveKeepEverySample)
{
    const TSixteenBitPng File = velk_testing::DeepSample(GetParam().ColorType, GetParam().Transparent);
    const QString In = WriteFile(Path("in.png"), velk_testing::SixteenBitPngFile(File));
    const TBitmap64 Expected = velk_testing::PixelsOf(File);

    TLoadedPicture Loaded = LoadPictureWithDepth(In);
    ASSERT_TRUE(Loaded.Deep);
    EXPECT_FALSE(Loaded.Picture);
    EXPECT_EQ(DeepDifference(*Loaded.Deep, Expected), "");

    // The 8-bit load is the rounded reduction, as before.
    TBitmap32 Reduced;
    ReduceToBitmap32(Expected, Reduced);
    EXPECT_TRUE(velk_testing::SameBitmap(Reduced, *LoadPicture(In)));

    ASSERT_EQ(SaveDeepPicture(*Loaded.Deep, Path("out.png")), TSaveOutcome::Saved);
    TSixteenBitPng Saved;
    int Depth = 0;
    ASSERT_TRUE(velk_testing::ReadPngFile(velk_testing::ReadWholeFile(Path("out.png")), Saved, Depth));
    EXPECT_EQ(Depth, 16);
    EXPECT_EQ(Saved.ColorType, GetParam().SavedColorType);
    EXPECT_EQ(DeepDifference(velk_testing::PixelsOf(Saved), Expected), "");
}

INSTANTIATE_TEST_SUITE_P(
    AllOfThem, DeepPngColourTypes,
    ::testing::Values(TColourCase{"Grey", PNG_COLOR_TYPE_GRAY, false, PNG_COLOR_TYPE_GRAY},
                      TColourCase{"GreyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, false, PNG_COLOR_TYPE_GRAY_ALPHA},
                      TColourCase{"GreyTrns", PNG_COLOR_TYPE_GRAY, true, PNG_COLOR_TYPE_GRAY_ALPHA},
                      TColourCase{"Rgb", PNG_COLOR_TYPE_RGB, false, PNG_COLOR_TYPE_RGB},
                      TColourCase{"Rgba", PNG_COLOR_TYPE_RGB_ALPHA, false, PNG_COLOR_TYPE_RGB_ALPHA},
                      TColourCase{"RgbTrns", PNG_COLOR_TYPE_RGB, true, PNG_COLOR_TYPE_RGB_ALPHA}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// TIFF goes through Qt's plugin at 16 bits: opaque, translucent and grey.
TEST_F(DeepPictures, TiffOpensAndSavesAtSixteenBits)
{
    for (const int ColorType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY}) {
        SCOPED_TRACE(ColorType);
        const TBitmap64 Picture = velk_testing::PixelsOf(velk_testing::DeepSample(ColorType, false));
        ASSERT_EQ(SaveDeepPicture(Picture, Path("out.tif")), TSaveOutcome::Saved);
        TLoadedPicture Loaded = LoadPictureWithDepth(Path("out.tif"));
        ASSERT_TRUE(Loaded.Deep);
        EXPECT_EQ(DeepDifference(*Loaded.Deep, Picture), "");
    }
    // A grey TIFF another program wrote (Grayscale16) is a deep one too.
    QImage Grey(5, 3, QImage::Format_Grayscale16);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            reinterpret_cast<quint16*>(Grey.scanLine(Y))[X] = quint16(X * 12345 + Y * 1001 + 3);
    ASSERT_TRUE(QImageWriter(Path("grey.tiff"), "tiff").write(Grey));
    TLoadedPicture Loaded = LoadPictureWithDepth(Path("grey.tiff"));
    ASSERT_TRUE(Loaded.Deep);
    EXPECT_EQ(Loaded.Deep->Pixel(4, 2), Color64(4 * 12345 + 2 * 1001 + 3, 4 * 12345 + 2 * 1001 + 3, 4 * 12345 + 2 * 1001 + 3));
}

// The pixels a loader gives for Tiff: grey as red, green and blue alike,
// alpha 65535 where the file has none, premultiplied colours divided by
// alpha as Qt converts them.
TBitmap64 TiffPixels(const TTiffFile& Tiff, int Width, int Height, TTiffLayout Layout)
{
    const int N = velk_testing::SamplesOf(Layout);
    TBitmap64 B(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const std::uint16_t* S = &Tiff.Samples[(std::size_t(Y) * std::size_t(Width) + std::size_t(X)) * std::size_t(N)];
            B.SetPixel(X, Y, N == 1 ? Color64(S[0], S[0], S[0]) : Color64(S[0], S[1], S[2], N == 4 ? S[3] : 0xFFFF));
        }
    if (Layout == TTiffLayout::PremultipliedRgba) {
        const QImage Stored(reinterpret_cast<const uchar*>(B.Bits()), Width, Height, Width * 8,
                            QImage::Format_RGBA64_Premultiplied);
        const QImage Straight = Stored.convertToFormat(QImage::Format_RGBA64);
        TBitmap64 Divided(Width, Height);
        for (int Y = 0; Y < Height; ++Y)
            std::memcpy(Divided.ScanLine(Y), Straight.constScanLine(Y), std::size_t(Width) * 8);
        return Divided;
    }
    return B;
}

struct TTiffCase {
    const char* Name;
    TTiffLayout Layout;
    int Orientation;
};

class DeepTiffLayouts : public DeepPictures, public ::testing::WithParamInterface<TTiffCase> {};

// RGB and straight RGBA files are decoded into the bitmap's own pixels, grey
// and premultiplied ones by Qt and converted: every one comes out with the
// file's samples, upright, grey told as grey.
TEST_P(DeepTiffLayouts, OpenWithEverySample)
{
    const TTiffCase& C = GetParam();
    const TTiffFile Tiff = TiffFile(13, 37, C.Layout, C.Orientation);
    ASSERT_TRUE(velk_testing::WriteWholeFile(Path("in.tif"), Tiff.Bytes));
    TBitmap64 Expected = TiffPixels(Tiff, 13, 37, C.Layout);
    TurnUpright(Expected, C.Orientation == 0 ? 1 : C.Orientation);

    bool Grey = !(C.Layout == TTiffLayout::Grey);
    TLoadOptions Options;
    Options.GreySource = &Grey;
    TLoadedPicture Loaded = LoadPictureWithDepth(Path("in.tif"), Options);
    ASSERT_TRUE(Loaded.Deep);
    EXPECT_FALSE(Loaded.Picture);
    EXPECT_EQ(DeepDifference(*Loaded.Deep, Expected), "");
    EXPECT_EQ(Grey, C.Layout == TTiffLayout::Grey);
}

INSTANTIATE_TEST_SUITE_P(AllOfThem, DeepTiffLayouts,
                         ::testing::Values(TTiffCase{"Rgb", TTiffLayout::Rgb, 0},
                                           TTiffCase{"Rgba", TTiffLayout::Rgba, 0},
                                           TTiffCase{"RgbaOnItsSide", TTiffLayout::Rgba, 6},
                                           TTiffCase{"RgbMirrored", TTiffLayout::Rgb, 2},
                                           TTiffCase{"Grey", TTiffLayout::Grey, 0},
                                           TTiffCase{"PremultipliedRgba", TTiffLayout::PremultipliedRgba, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A 16-bit TIFF was once held twice while it loaded, in Qt's image and in
// the bitmap it was copied into (an RGB one three times, converted between):
// with address space for the file and one and a half copies of its pixels,
// an uncompressed one failed for want of memory.
TEST_F(DeepPictures, ASixteenBitTiffLoadsWithRoomForOneCopyOfItsPixels)
{
#ifdef VELK_SANITIZER_RESERVES_ADDRESS_SPACE
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#else
    constexpr int Width = 2048, Height = 2048; // 32 MiB of pixels, and a file as large
    const std::uint64_t PixelBytes = std::uint64_t(Width) * Height * sizeof(TColor64);
    ASSERT_TRUE(velk_testing::WriteWholeFile(Path("small.tif"), TiffFile(3, 2, TTiffLayout::Rgb).Bytes));
    for (const TTiffLayout Layout : {TTiffLayout::Rgb, TTiffLayout::Rgba}) {
        SCOPED_TRACE(int(Layout));
        const TTiffFile Tiff = TiffFile(Width, Height, Layout);
        ASSERT_TRUE(velk_testing::WriteWholeFile(Path("large.tif"), Tiff.Bytes));
        const TBitmap64 Expected = TiffPixels(Tiff, Width, Height, Layout);
        const velk_testing::TChildOutcome Outcome = velk_testing::LoadWithAddressSpaceRoom(
            std::uint64_t(Tiff.Bytes.size()) + PixelBytes * 3 / 2,
            [&] { LoadPictureWithDepth(Path("small.tif")); }, // Qt's TIFF plugin is mapped before the limit
            [&]() -> std::string {
                const TLoadedPicture Loaded = LoadPictureWithDepth(Path("large.tif"));
                return Loaded.Deep ? DeepDifference(*Loaded.Deep, Expected) : "no 16-bit picture";
            });
        EXPECT_TRUE(Outcome.Exited && Outcome.Status == 0) << Outcome.Status;
        EXPECT_EQ(Outcome.Report, "");
    }
#endif
}

// JPEG, BMP and WebP hold 8 bits: they get the rounded reduction.
TEST_F(DeepPictures, EightBitFormatsGetTheRoundedReduction)
{
    const TBitmap64 Picture = velk_testing::PixelsOf(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB_ALPHA, false));
    TBitmap32 Reduced;
    ReduceToBitmap32(Picture, Reduced);
    ASSERT_EQ(SaveDeepPicture(Picture, Path("out.bmp")), TSaveOutcome::Saved);
    EXPECT_TRUE(velk_testing::SameBitmap(Reduced, *LoadPicture(Path("out.bmp"))));
    ASSERT_EQ(SaveDeepPicture(Picture, Path("out.jpg")), TSaveOutcome::Saved);
    EXPECT_FALSE(LoadPictureWithDepth(Path("out.jpg")).Deep);
}

// A cut 16-bit file is refused, naming it, wherever it is cut, as 8-bit ones are.
TEST_F(DeepPictures, ACutFileIsRefusedNamingTheFile)
{
    const TBitmap64 Picture = velk_testing::PixelsOf(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB, false, 40, 30));
    for (const char* Name : {"whole.png", "whole.tif"}) {
        ASSERT_EQ(SaveDeepPicture(Picture, Path(Name)), TSaveOutcome::Saved);
        const std::vector<std::uint8_t> Whole = velk_testing::ReadWholeFile(Path(Name));
        for (const std::size_t Kept : {std::size_t(30), Whole.size() / 2, Whole.size() - 20}) {
            SCOPED_TRACE(std::string(Name) + " cut to " + std::to_string(Kept));
            const QString Cut = WriteFile(Path(Name).replace("whole", "cut"),
                                          std::vector<std::uint8_t>(Whole.begin(), Whole.begin() + long(Kept)));
            const std::string Failure = LoadFailure(Cut);
            EXPECT_NE(Failure.find("Cannot open \"" + Cut.toStdString() + "\": "), std::string::npos) << Failure;
        }
    }
    // Qt writes the directory last; with it first, a cut in the pixels
    // leaves the size known, and the plugin stops inside the bitmap's
    // pixels or in its own image.
    for (const TTiffLayout Layout : {TTiffLayout::Rgb, TTiffLayout::Rgba, TTiffLayout::Grey}) {
        const TTiffFile Whole = TiffFile(40, 30, Layout);
        for (const qsizetype Kept : {Whole.PixelsAt, (Whole.PixelsAt + Whole.Bytes.size()) / 2, Whole.Bytes.size() - 20}) {
            SCOPED_TRACE("layout " + std::to_string(int(Layout)) + " cut to " + std::to_string(Kept));
            ASSERT_TRUE(velk_testing::WriteWholeFile(Path("cut.tiff"), Whole.Bytes.left(Kept)));
            const std::string Failure = LoadFailure(Path("cut.tiff"));
            EXPECT_NE(Failure.find("Cannot open \"" + Path("cut.tiff").toStdString() +
                                   "\": not a complete TIFF picture of 40 x 30 pixels: "),
                      std::string::npos)
                << Failure;
        }
    }
}

// The budget counts a deep document's 8-byte pixels and the 8-bit copies:
// a picture whose 8-bit need fits is refused at 16 bits, with the deep need.
TEST_F(DeepPictures, APictureOverTheBudgetAtSixteenBitsIsRefusedWithItsNeed)
{
    const TSixteenBitPng File = velk_testing::DeepSample(PNG_COLOR_TYPE_RGB, false, 64, 64);
    WriteFile(Path("in.png"), velk_testing::SixteenBitPngFile(File));
    const TBitmap64 Picture = velk_testing::PixelsOf(File);
    ASSERT_EQ(SaveDeepPicture(Picture, Path("in.tif")), TSaveOutcome::Saved);
    const std::uint64_t Budget = (PictureBytesNeeded(64, 64) + DeepPictureBytesNeeded(64, 64)) / 2;
    const TScopedPictureBudget Scoped(Budget);
    for (const char* Name : {"in.png", "in.tif"}) {
        SCOPED_TRACE(Name);
        EXPECT_NE(LoadPicture(Path(Name)), nullptr) << "the 8-bit load fits";
        const std::string Failure = LoadFailure(Path(Name));
        EXPECT_NE(Failure.find("Cannot open \"" + Path(Name).toStdString() +
                               "\": not enough memory to load the picture: 64 x 64 pixels need"),
                  std::string::npos)
            << Failure;
        EXPECT_NE(Failure.find("16-bit pixels of"), std::string::npos) << Failure;
    }
}

// PNG's chunk checksum (CRC-32 of the chunk's type and data).
std::uint32_t Crc32(const std::uint8_t* Data, std::size_t Size)
{
    std::uint32_t Crc = 0xFFFFFFFFu;
    for (std::size_t I = 0; I < Size; ++I) {
        Crc ^= Data[I];
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
    return ~Crc;
}

// A small file whose header declares 46340 x 46340 16-bit pixels (16 GiB at
// 8 bytes a pixel): refused with its need, which only a check before any
// allocation can name (a failed allocation says no sizes).
TEST_F(DeepPictures, AHugeDeclaredSixteenBitPngIsRefusedBeforeItsPixelsAreAllocated)
{
    std::vector<std::uint8_t> File =
        velk_testing::SixteenBitPngFile(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB, false, 2, 2));
    for (const std::size_t At : {std::size_t(16), std::size_t(20)}) // width, height
        for (int Byte = 0; Byte < 4; ++Byte)
            File[At + std::size_t(Byte)] = std::uint8_t(46340u >> (24 - 8 * Byte));
    const std::uint32_t Crc = Crc32(File.data() + 12, 17); // "IHDR" and its 13 bytes
    for (int Byte = 0; Byte < 4; ++Byte)
        File[29 + std::size_t(Byte)] = std::uint8_t(Crc >> (24 - 8 * Byte));
    const QString Huge = WriteFile(Path("huge.png"), File);
    const TScopedPictureBudget Budget(std::uint64_t(1) << 30);
    const std::string Failure = LoadFailure(Huge);
    EXPECT_NE(Failure.find("not enough memory to load the picture: 46340 x 46340 pixels need"), std::string::npos)
        << Failure;
    EXPECT_NE(Failure.find("16-bit pixels of 16.0 GiB"), std::string::npos) << Failure;
}

// ------------------------------------------------------------------ apply

class DeepApply : public DeepPictures {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        WriteCurveFile(velk_testing::DeepSCurves(), Path("s.json"));
        Input = velk_testing::PixelsOf(velk_testing::DeepSample(PNG_COLOR_TYPE_RGB_ALPHA, false, 31, 17));
    }
    TBitmap64 Input;
};

// 16 bits in, 16 bits out, with the pixels of the 16-bit tables.
TEST_F(DeepApply, SixteenBitPngAndTiffComeOutCorrectedAtSixteenBits)
{
    const TBitmap64 Expected = velk_testing::CorrectedAtSixteenBits(Input, ReadCurveFile(Path("s.json")));
    for (const char* Name : {"in.png", "in.tif"}) {
        SCOPED_TRACE(Name);
        ASSERT_EQ(SaveDeepPicture(Input, Path(Name)), TSaveOutcome::Saved);
        const QString Out = Path(Name).replace("in.", "out.");
        const velk_testing::TRun R = velk_testing::Apply({Path("s.json"), Path(Name), "-o", Out});
        ASSERT_EQ(R.Status, 0) << R.Err;
        TLoadedPicture Loaded = LoadPictureWithDepth(Out);
        ASSERT_TRUE(Loaded.Deep);
        EXPECT_EQ(DeepDifference(*Loaded.Deep, Expected), "");
    }
    TSixteenBitPng Saved;
    int Depth = 0;
    ASSERT_TRUE(velk_testing::ReadPngFile(velk_testing::ReadWholeFile(Path("out.png")), Saved, Depth));
    EXPECT_EQ(Depth, 16);
}

// --depth 8, and an 8-bit format, write the rounded reduction of the
// picture corrected at 16 bits; the 8-bit tables' result may differ.
TEST_F(DeepApply, DepthEightWritesTheReductionOfTheSixteenBitResult)
{
    TBitmap32 Expected;
    ReduceToBitmap32(velk_testing::CorrectedAtSixteenBits(Input, ReadCurveFile(Path("s.json"))), Expected);
    ASSERT_EQ(SaveDeepPicture(Input, Path("in.png")), TSaveOutcome::Saved);
    const velk_testing::TRun R =
        velk_testing::Apply({Path("s.json"), Path("in.png"), "-o", Path("out.png"), "--depth", "8"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    TSixteenBitPng Saved;
    int Depth = 0;
    ASSERT_TRUE(velk_testing::ReadPngFile(velk_testing::ReadWholeFile(Path("out.png")), Saved, Depth));
    EXPECT_EQ(Depth, 8);
    EXPECT_TRUE(velk_testing::SameBitmap(Expected, *LoadPicture(Path("out.png"))));

    const velk_testing::TRun Bmp = velk_testing::Apply({Path("s.json"), Path("in.png"), "-o", Path("out.bmp")});
    ASSERT_EQ(Bmp.Status, 0) << Bmp.Err;
    EXPECT_TRUE(velk_testing::SameBitmap(Expected, *LoadPicture(Path("out.bmp"))));
}

TEST_F(DeepApply, DepthTakesOnlyEight)
{
    const velk_testing::TRun R =
        velk_testing::Apply({Path("s.json"), Path("in.png"), "-o", Path("out.png"), "--depth", "16"});
    EXPECT_EQ(R.Status, 2);
    EXPECT_NE(R.Err.find("--depth takes 8, not \"16\""), std::string::npos) << R.Err;
}

} // namespace
