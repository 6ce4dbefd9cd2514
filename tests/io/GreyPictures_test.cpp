// Grey stays grey: the loader says which files store grey levels only, and
// the saver writes a picture from such a file as grey (PNG colour type 0 or
// 4, a one-component JPEG, an 8-bit grey TIFF) while every pixel of it is
// still grey; a picture made colourful, an RGB file that happens to hold
// only grey, and palette files are written in colour as before.
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/QImagePixels.h"
#include "tests/support/QtFiles.h"
#include "tests/support/SixteenBitPng.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace velk;
using velk_testing::SameBitmap;

namespace {

// Every level 0..255 somewhere, in grey; Alpha varies it from 1 to 255.
std::unique_ptr<TBitmap32> GreyPicture(int Width, int Height, bool Alpha = false)
{
    auto P = std::make_unique<TBitmap32>(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const auto Level = std::uint8_t(Y * Width + X);
            P->SetPixel(X, Y, Color32(Level, Level, Level, Alpha ? std::uint8_t((X * 37 + Y) | 1) : 255));
        }
    return P;
}

QByteArray Contents(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The colour type byte of a PNG's IHDR chunk.
int PngColourType(const QString& Path) { return int(std::uint8_t(Contents(Path).at(25))); }

struct TLoaded {
    std::unique_ptr<TBitmap32> Picture;
    bool GreySource = false;
};

TLoaded Load(const QString& Path)
{
    TLoaded L;
    TLoadOptions Options;
    Options.GreySource = &L.GreySource;
    L.Picture = LoadPicture(Path, Options);
    return L;
}

TSavePictureOptions FromGreySource(bool Grey = true)
{
    TSavePictureOptions Options;
    Options.GreySource = Grey;
    return Options;
}

class GreyPictures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    QString Path(const char* Name) const { return Folder.filePath(QString::fromLatin1(Name)); }

    // Path, written by Qt from Image.
    QString QtWritten(const char* Name, const QImage& Image) const
    {
        EXPECT_TRUE(Image.save(Path(Name))) << Name;
        return Path(Name);
    }

    QTemporaryDir Folder;
};

QImage QtGreyImage()
{
    QImage Image(16, 16, QImage::Format_Grayscale8);
    for (int Y = 0; Y < 16; ++Y)
        for (int X = 0; X < 16; ++X)
            Image.scanLine(Y)[X] = uchar(Y * 16 + X);
    return Image;
}

} // namespace

// Which files are grey: the colour type, the component count or Qt's
// format of the file, never the colours of its pixels.
TEST_F(GreyPictures, TheLoaderSaysWhichFilesStoreGreyOnly)
{
    const QImage Grey = QtGreyImage();
    QImage GreyPalette(16, 16, QImage::Format_Indexed8);
    GreyPalette.setColorCount(256);
    for (int I = 0; I < 256; ++I)
        GreyPalette.setColor(I, qRgb(I, I, I));
    GreyPalette.setColor(255, qRgb(255, 0, 0)); // unused, and Qt then writes a palette
    GreyPalette.fill(7);
    velk_testing::TSixteenBitPng GreyAlpha;
    GreyAlpha.Width = 2;
    GreyAlpha.Height = 1;
    GreyAlpha.ColorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    GreyAlpha.Samples = {1000, 65535, 40000, 300};
    const std::vector<std::uint8_t> GreyAlphaFile = velk_testing::SixteenBitPngFile(GreyAlpha);
    ASSERT_TRUE(velk_testing::WriteWholeFile(
        Path("grey-alpha.png"),
        QByteArray(reinterpret_cast<const char*>(GreyAlphaFile.data()), qsizetype(GreyAlphaFile.size()))));
    const QImage AllGreyRgb = Grey.convertToFormat(QImage::Format_RGB32);

    const struct {
        QString File;
        bool Grey;
    } Cases[] = {
        {QtWritten("grey.png", Grey), true},
        {Path("grey-alpha.png"), true},
        {QtWritten("grey.jpg", Grey), true},
        {QtWritten("grey.tif", Grey), true},
        {QtWritten("palette.png", GreyPalette), false},
        {QtWritten("rgb.png", AllGreyRgb), false},
        {QtWritten("rgb.jpg", AllGreyRgb), false},
        {QtWritten("rgb.tif", AllGreyRgb), false},
        {QtWritten("grey.bmp", Grey), false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Load(Case.File).GreySource, Case.Grey) << Case.File.toStdString();
    EXPECT_EQ(PngColourType(Path("palette.png")), 3);
}

// Each grey format round-trips as grey, and the loader sees it grey again;
// PNG and TIFF give back every level exactly, JPEG close to it.
TEST_F(GreyPictures, AGreySourceIsWrittenGreyInEveryGreyFormat)
{
    const auto Picture = GreyPicture(16, 16);
    for (const char* Name : {"out.png", "out.tif", "out.jpg"}) {
        ASSERT_EQ(SavePicture(*Picture, Path(Name), FromGreySource()), TSaveOutcome::Saved);
        const TLoaded Back = Load(Path(Name));
        EXPECT_TRUE(Back.GreySource) << Name;
        EXPECT_EQ(QImageReader(Path(Name)).read().format(), QImage::Format_Grayscale8) << Name;
        if (std::string(Name) == "out.jpg") {
            int Worst = 0;
            for (std::size_t I = 0; I < Picture->PixelCount(); ++I) {
                const TColor32 C = Back.Picture->Bits()[I];
                EXPECT_TRUE(RedComponent(C) == GreenComponent(C) && GreenComponent(C) == BlueComponent(C));
                Worst = std::max(Worst, std::abs(int(BlueComponent(C)) - int(BlueComponent(Picture->Bits()[I]))));
            }
            EXPECT_LE(Worst, 3);
        } else {
            EXPECT_TRUE(SameBitmap(*Picture, *Back.Picture)) << Name;
        }
    }
    EXPECT_EQ(PngColourType(Path("out.png")), 0);
}

// Grey and alpha is PNG colour type 4; Qt has no grey with alpha, so a
// translucent TIFF stays RGBA; BMP and WebP have no grey of their own here.
TEST_F(GreyPictures, TranslucentGreyIsGreyAndAlphaInPngOnly)
{
    const auto Picture = GreyPicture(16, 16, true);
    ASSERT_EQ(SavePicture(*Picture, Path("alpha.png"), FromGreySource()), TSaveOutcome::Saved);
    EXPECT_EQ(PngColourType(Path("alpha.png")), 4);
    const TLoaded Png = Load(Path("alpha.png"));
    EXPECT_TRUE(Png.GreySource);
    EXPECT_TRUE(SameBitmap(*Picture, *Png.Picture));

    ASSERT_EQ(SavePicture(*Picture, Path("alpha.tif"), FromGreySource()), TSaveOutcome::Saved);
    EXPECT_FALSE(Load(Path("alpha.tif")).GreySource);
    ASSERT_EQ(SavePicture(*GreyPicture(4, 4), Path("grey.bmp"), FromGreySource()), TSaveOutcome::Saved);
    EXPECT_EQ(Contents(Path("grey.bmp")).at(28), 24) << "a 24-bit BMP";
}

// A grey source made colourful (one pixel is enough) is written in colour;
// an RGB source that happens to be all grey stays RGB: only files that
// stored grey are written grey.
TEST_F(GreyPictures, AColourfulPictureOrAnRgbSourceIsWrittenInColour)
{
    auto Colourful = GreyPicture(16, 16);
    Colourful->SetPixel(5, 9, Color32(10, 11, 10));
    const auto AllGrey = GreyPicture(16, 16);
    const struct {
        const char* Name;
        const TBitmap32* Picture;
        bool GreySource;
    } Cases[] = {
        {"colourful.png", Colourful.get(), true}, {"colourful.jpg", Colourful.get(), true},
        {"colourful.tif", Colourful.get(), true}, {"rgb.png", AllGrey.get(), false},
        {"rgb.jpg", AllGrey.get(), false},        {"rgb.tif", AllGrey.get(), false},
    };
    for (const auto& Case : Cases) {
        ASSERT_EQ(SavePicture(*Case.Picture, Path(Case.Name), FromGreySource(Case.GreySource)), TSaveOutcome::Saved);
        EXPECT_FALSE(Load(Path(Case.Name)).GreySource) << Case.Name;
        EXPECT_NE(QImageReader(Path(Case.Name)).read().format(), QImage::Format_Grayscale8) << Case.Name;
    }
    EXPECT_EQ(PngColourType(Path("colourful.png")), 2);
    EXPECT_TRUE(SameBitmap(*Colourful, *Load(Path("colourful.png")).Picture));
}
