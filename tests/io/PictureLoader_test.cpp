// The picture loader: the reader chosen by the extension, Qt's decoding of
// the same files, failures that name the file, and Qt's allocation limit.
#include "io/PictureLoader.h"

#include "platform/BmpReader.h"
#include "platform/PictureBudget.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/GifFile.h"
#include "tests/support/QImagePixels.h"
#include "tests/support/Sanitizers.h"
#include "io/FileName.h"
#include "tests/support/QtFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include <cstring>
#include <string>

namespace velk {
namespace {

using velk_testing::SameBitmap;

QString SuiteFile(const QString& Set, const QString& Name)
{
    return QStringLiteral(VELK_TESTDATA_DIR "/bmp-suite/%1/%2").arg(Set, Name);
}

// The picture as Qt's own reader for Format decodes it, as $AARRGGBB.
std::unique_ptr<TBitmap32> DecodedByQt(const QString& Path, const char* Format)
{
    QImageReader Reader(Path, Format);
    const QImage Image = Reader.read().convertToFormat(QImage::Format_ARGB32);
    if (Image.isNull())
        return nullptr;
    return velk_testing::BitmapOfImage(Image);
}

// A 23 x 17 GIF of 256 grey levels (its codes restart every 254 pixels)
// with the picture it holds.
std::vector<std::uint32_t> GreyPalette()
{
    std::vector<std::uint32_t> Palette(256);
    for (std::uint32_t I = 0; I < 256; ++I)
        Palette[I] = I * 0x010101;
    return Palette;
}

std::vector<std::uint8_t> SmallGifIndices()
{
    std::vector<std::uint8_t> Indices(23 * 17);
    for (std::size_t I = 0; I < Indices.size(); ++I)
        Indices[I] = std::uint8_t(I * 7);
    return Indices;
}

QByteArray SmallGif()
{
    const auto Bytes = velk_testing::GifFile(23, 17, GreyPalette(), SmallGifIndices());
    return QByteArray(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size()));
}

// The loader must fail with a message that names the file and contains Cause.
::testing::AssertionResult LoadFails(const QString& Path, const std::string& Cause)
{
    try {
        const auto Bitmap = LoadPicture(Path);
        return ::testing::AssertionFailure() << "loaded a " << Bitmap->Width() << " x " << Bitmap->Height()
                                             << " picture from " << Path.toStdString();
    } catch (const TPictureLoadError& E) {
        const std::string Message = E.what();
        const std::string Named = "\"" + QDir::toNativeSeparators(Path).toStdString() + "\"";
        if (Message.find(Named) == std::string::npos)
            return ::testing::AssertionFailure() << "message \"" << Message << "\" does not name " << Named;
        if (Message.find(Cause) == std::string::npos)
            return ::testing::AssertionFailure() << "message \"" << Message << "\" lacks \"" << Cause << "\"";
        return ::testing::AssertionSuccess();
    }
}

// A TIFF file, LZW-compressed (quick to write, small): a format that only
// Qt's plugins read.
bool SaveLzwTiff(const QImage& Image, const QString& Path)
{
    QImageWriter Writer(Path, "tiff");
    Writer.setCompression(1);
    return Writer.write(Image);
}

class PictureLoader : public ::testing::Test {
protected:
    QString Copy(const QString& From, const QString& Name)
    {
        const QString To = Dir.filePath(Name);
        QFile::remove(To);
        EXPECT_TRUE(QFile::copy(From, To)) << From.toStdString();
        return To;
    }

    QString Write(const QString& Name, const QByteArray& Bytes)
    {
        const QString Path = Dir.filePath(Name);
        EXPECT_TRUE(velk_testing::WriteWholeFile(Path, Bytes)) << Path.toStdString();
        return Path;
    }

    QTemporaryDir Dir;
};

// ---------------------------------------------------------------- agreement with Qt

// Where Qt decodes a file of the good set, its pixels are ours, but for one
// deliberate difference: Qt widens a 5- or 6-bit component by shifting it
// (31 -> 248), we scale it to round(v * 255 / max) (31 -> 255).
TEST_F(PictureLoader, AgreesWithQtOnTheGoodSet)
{
    const struct {
        const char* Name;
        int RedBits, GreenBits, BlueBits; // 8: no difference
    } Files[] = {
        {"pal1.bmp", 8, 8, 8},         {"pal1bg.bmp", 8, 8, 8},       {"pal1wb.bmp", 8, 8, 8},
        {"pal4.bmp", 8, 8, 8},         {"pal4gs.bmp", 8, 8, 8},       {"pal4rle.bmp", 8, 8, 8},
        {"pal8-0.bmp", 8, 8, 8},       {"pal8.bmp", 8, 8, 8},         {"pal8gs.bmp", 8, 8, 8},
        {"pal8nonsquare.bmp", 8, 8, 8}, {"pal8os2.bmp", 8, 8, 8},     {"pal8rle.bmp", 8, 8, 8},
        {"pal8topdown.bmp", 8, 8, 8},  {"pal8v4.bmp", 8, 8, 8},       {"pal8v5.bmp", 8, 8, 8},
        {"pal8w124.bmp", 8, 8, 8},     {"pal8w125.bmp", 8, 8, 8},     {"pal8w126.bmp", 8, 8, 8},
        {"rgb16-565.bmp", 5, 6, 5},    {"rgb16-565pal.bmp", 5, 6, 5}, {"rgb16.bmp", 5, 5, 5},
        {"rgb16bfdef.bmp", 5, 5, 5},   {"rgb24.bmp", 8, 8, 8},        {"rgb24pal.bmp", 8, 8, 8},
        {"rgb32.bmp", 8, 8, 8},        {"rgb32bf.bmp", 8, 8, 8},      {"rgb32bfdef.bmp", 8, 8, 8},
    };
    auto Scaled = [](std::uint8_t QtLevel, int Bits) {
        if (Bits == 8)
            return QtLevel;
        const int Max = (1 << Bits) - 1;
        const int V = QtLevel >> (8 - Bits);
        return std::uint8_t((V * 510 + Max) / (2 * Max));
    };
    for (const auto& File : Files) {
        const QString Path = SuiteFile("good", File.Name);
        const auto ByQt = DecodedByQt(Path, "bmp");
        ASSERT_TRUE(ByQt) << File.Name;
        TBitmap32 Expected(ByQt->Width(), ByQt->Height());
        for (std::size_t I = 0; I < Expected.PixelCount(); ++I) {
            const TColor32 C = ByQt->Bits()[I];
            Expected.Bits()[I] = Color32(Scaled(RedComponent(C), File.RedBits), Scaled(GreenComponent(C), File.GreenBits),
                                         Scaled(BlueComponent(C), File.BlueBits), AlphaComponent(C));
        }
        EXPECT_TRUE(SameBitmap(Expected, *LoadPicture(Path))) << File.Name;
    }
}

// What Qt 6.4 reports as success, we refuse: the cut file, whose missing rows
// Qt fills from uninitialised memory, and faulty run-length data.
TEST_F(PictureLoader, RefusesWhatQtAccepts)
{
    const struct {
        const char* Name;
        const char* Cause;
    } Files[] = {
        {"shortfile.bmp", "the file is truncated: 211 of 1024 bytes of pixel data"},
        {"badrle.bmp", "paints past the end of row"},
        {"rletopdown.bmp", "cannot be stored top-down"},
    };
    for (const auto& File : Files)
        EXPECT_TRUE(LoadFails(SuiteFile("bad", File.Name), File.Cause)) << File.Name;
}

// ---------------------------------------------------------------- the reader by the extension

TEST_F(PictureLoader, BmpInAnyCaseGoesToOurReader)
{
    const auto Ours = LoadPicture(SuiteFile("good", "rgb16.bmp"));
    for (const char* Name : {"upper.BMP", "mixed.Bmp"}) {
        EXPECT_TRUE(SameBitmap(*Ours, *LoadPicture(Copy(SuiteFile("good", "rgb16.bmp"), Name)))) << Name;
        EXPECT_TRUE(LoadFails(Copy(SuiteFile("bad", "shortfile.bmp"), QString("short-") + Name),
                              "the file is truncated"))
            << Name;
    }
}

TEST_F(PictureLoader, OtherExtensionsGoToTheirQtPluginWithoutGuessing)
{
    QImage Image(5, 3, QImage::Format_ARGB32);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            Image.setPixel(X, Y, qRgba(X * 50, Y * 100, 200 - X * 40, 40 + X * 50));
    const QString Png = Dir.filePath("written by Qt.png");
    ASSERT_TRUE(Image.save(Png, "PNG"));
    TBitmap32 Expected(5, 3);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            Expected.SetPixel(X, Y, Image.pixel(X, Y));
    EXPECT_TRUE(SameBitmap(Expected, *LoadPicture(Png))) << "alpha is kept";

    const QString Opaque = Dir.filePath("opaque.PNG");
    ASSERT_TRUE(Image.convertToFormat(QImage::Format_RGB888).save(Opaque, "PNG"));
    for (std::size_t I = 0; I < Expected.PixelCount(); ++I)
        Expected.Bits()[I] |= 0xFF000000;
    EXPECT_TRUE(SameBitmap(Expected, *LoadPicture(Opaque))) << "a picture without alpha is opaque";

    // The content does not choose the reader: a PNG named .jpg goes to the
    // JPEG reader, a BMP or a GIF named .png to the PNG reader, a PNG named
    // .tga to Qt's TGA plugin, and all fail. Qt would read the GIF if it
    // were let guess from the content.
    EXPECT_TRUE(LoadFails(Copy(Png, "png.jpg"), "not a JPEG file"));
    EXPECT_TRUE(LoadFails(Copy(SuiteFile("good", "rgb24.bmp"), "bmp.png"), "not a PNG picture"));
    EXPECT_TRUE(LoadFails(Write("gif.png", SmallGif()), "not a PNG picture"));
    EXPECT_TRUE(LoadFails(Copy(Png, "png.tga"), "Unable to read image data"));
    EXPECT_TRUE(LoadFails(Copy(Png, "picture.xyz"), "pictures with the extension \".xyz\" are not supported"));
    EXPECT_TRUE(LoadFails(Copy(Png, "no extension"), "no extension"));
}

// ---------------------------------------------------------------- failures

TEST_F(PictureLoader, FailuresNameTheFile)
{
    EXPECT_TRUE(LoadFails(Write("notes.bmp", "These are words, not pixels.\n"), "not a BMP file"));
    EXPECT_TRUE(LoadFails(Write("empty.bmp", QByteArray()), "the file is truncated"));
    EXPECT_TRUE(LoadFails(Dir.filePath("missing.bmp"), "No such file or directory"));
    EXPECT_TRUE(LoadFails(Dir.filePath("missing.png"), "No such file or directory"));
    ASSERT_TRUE(QDir(Dir.path()).mkdir("folder.bmp"));
    EXPECT_TRUE(LoadFails(Dir.filePath("folder.bmp"), "directory"));
}

// ---------------------------------------------------------------- the allocation limit

// Over Qt's default limit of 128 MiB as 32-bit pixels.
TEST_F(PictureLoader, PicturesOverQtsDefaultLimitLoad)
{
    if (qEnvironmentVariableIsSet("QT_IMAGEIO_MAXALLOC"))
        GTEST_SKIP() << "QT_IMAGEIO_MAXALLOC sets the limit";
    QImage Large(6000, 6000, QImage::Format_RGB32);
    Large.fill(qRgb(10, 200, 30));
    Large.setPixel(5999, 5999, qRgb(1, 2, 3));
    const QString Path = Dir.filePath("large.tif");
    ASSERT_TRUE(SaveLzwTiff(Large, Path));
    Large = QImage();
    const auto Loaded = LoadPicture(Path);
    EXPECT_GE(QImageReader::allocationLimit(), 4096) << "room for a gigapixel";
    ASSERT_EQ(Loaded->Width(), 6000);
    ASSERT_EQ(Loaded->Height(), 6000);
    EXPECT_EQ(Loaded->Pixel(0, 0), Color32(10, 200, 30));
    EXPECT_EQ(Loaded->Pixel(5999, 5999), Color32(1, 2, 3));
}

// Runs this one test again in a child process, with Environment
// ("NAME=value") added; the child's part of the test runs only there.
void RunInChild(const char* TestName, const QString& Environment = QString())
{
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    if (!Environment.isEmpty()) {
        const int Equals = int(Environment.indexOf('='));
        Env.insert(Environment.left(Equals), Environment.mid(Equals + 1));
    }
    Env.insert("VELK_LOADER_CHILD", "1");
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PictureLoader.%1").arg(TestName)});
    ASSERT_TRUE(Child.waitForFinished(120000));
    const QByteArray Output = Child.readAll();
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << Output.toStdString();
    EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
    EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
}

bool InChild() { return qEnvironmentVariableIsSet("VELK_LOADER_CHILD"); }

TEST_F(PictureLoader, ALowerLimitFromTheEnvironmentIsReported)
{
    if (!InChild()) {
        RunInChild("ALowerLimitFromTheEnvironmentIsReported", "QT_IMAGEIO_MAXALLOC=2");
        return;
    }
    QImage Image(1024, 1024, QImage::Format_RGB32); // 4 MiB as 32-bit pixels
    Image.fill(Qt::white);
    const QString Path = Dir.filePath("four mebibytes.tif");
    ASSERT_TRUE(SaveLzwTiff(Image, Path));
    EXPECT_TRUE(LoadFails(Path, "the picture is too large: 1024 x 1024 pixels need 4 MiB, more than the image "
                                "reader's limit of 2 MiB (set by QT_IMAGEIO_MAXALLOC)"));
}

// A run-length BMP of 64 bytes: an 8-bit palette of two colours, then the
// end-of-bitmap code, declaring Width x Height pixels.
QByteArray RunLengthBmp(std::uint32_t Width, std::uint32_t Height)
{
    QByteArray Bmp(54 + 8 + 2, '\0');
    auto Put32 = [&](int At, std::uint32_t V) {
        for (int I = 0; I < 4; ++I)
            Bmp[At + I] = char(V >> (8 * I));
    };
    Bmp[0] = 'B';
    Bmp[1] = 'M';
    Put32(10, 54 + 8);
    Put32(14, 40);
    Put32(18, Width);
    Put32(22, Height);
    Put32(26, 1 | (8 << 16));
    Put32(30, 1); // RLE8
    Put32(46, 2);
    Bmp[54 + 8 + 1] = 1; // end of bitmap
    return Bmp;
}

// A run-length BMP can declare a large picture in a few bytes; in a process
// short of address space the allocation fails and the loader says so.
TEST_F(PictureLoader, RunningOutOfMemoryIsAFailureWithAMessage)
{
#ifdef VELK_SANITIZER_RESERVES_ADDRESS_SPACE
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#else
    if (!InChild()) {
        RunInChild("RunningOutOfMemoryIsAFailureWithAMessage");
        return;
    }
    const QString Path = Write("huge.bmp", RunLengthBmp(40000, 40000)); // 6.4 GB of pixels

    rlimit Limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &Limit), 0);
    Limit.rlim_cur = rlim_t(4) << 30;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &Limit), 0);
    EXPECT_TRUE(LoadFails(Path, "not enough memory to load the picture"));
#endif
}

// ---------------------------------------------------------------- only regular files

// A FIFO once blocked the loader for ever (the open waits for a writer) and
// a link to /dev/zero was read until memory ran out.
TEST_F(PictureLoader, OnlyRegularFilesAreRead)
{
    for (const char* Name : {"x.bmp", "x.png", "x.jpg", "x.gif"}) {
        ASSERT_EQ(mkfifo(NativeFileName(Dir.filePath(Name)).constData(), 0600), 0) << Name;
        EXPECT_TRUE(LoadFails(Dir.filePath(Name), "not a regular file (a FIFO)")) << Name;
    }
    ASSERT_EQ(symlink("/dev/zero", NativeFileName(Dir.filePath("zero.bmp")).constData()), 0);
    EXPECT_TRUE(LoadFails(Dir.filePath("zero.bmp"), "not a regular file (a character device)"));
}

// ---------------------------------------------------------------- the memory budget

// The 64-byte file declaring 46340 x 46340 pixels once decoded to 8 GiB in
// 15 s, and the program kept four copies.
TEST_F(PictureLoader, APictureOverTheBudgetIsRefusedNamingItsNeed)
{
    const QString Path = Write("huge.bmp", RunLengthBmp(46340, 46340));
    const TScopedPictureBudget Budget(std::uint64_t(1) << 30);
    EXPECT_TRUE(LoadFails(Path, "not enough memory to load the picture: 46340 x 46340 pixels need 24.0 GiB "
                                "(3 copies of 8.0 GiB), 1.0 GiB available (the budget set)"));
}

// Without a budget set, the machine's: under an address-space limit of
// 2 GiB an allocation of the 8 GiB would fail with "not enough memory" and
// no sizes, so this message shows that nothing was allocated.
TEST_F(PictureLoader, TheAddressSpaceLimitSetsTheBudget)
{
#ifdef VELK_SANITIZER_RESERVES_ADDRESS_SPACE
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#else
    if (!InChild()) {
        RunInChild("TheAddressSpaceLimitSetsTheBudget");
        return;
    }
    const QString Path = Write("huge.bmp", RunLengthBmp(46340, 46340));
    rlimit Limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &Limit), 0);
    Limit.rlim_cur = rlim_t(2) << 30;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &Limit), 0);
    EXPECT_TRUE(LoadFails(Path, "not enough memory to load the picture: 46340 x 46340 pixels need 24.0 GiB "
                                "(3 copies of 8.0 GiB), "));
    EXPECT_TRUE(LoadFails(Path, " available (the address-space limit)"));
#endif
}

// The sparse 2 GiB file of one 32-bit row of 2^29 + 1 pixels (which the
// reader once crashed on): refused from its headers, before its 2 GiB of
// bytes are read.
TEST_F(PictureLoader, AWideBmpOverTheBudgetIsRefusedBeforeItsBytesAreRead)
{
    const std::uint32_t Width = (std::uint32_t(1) << 29) + 1;
    QByteArray Header(54, '\0');
    auto Put32 = [&](int At, std::uint32_t V) {
        for (int I = 0; I < 4; ++I)
            Header[At + I] = char(V >> (8 * I));
    };
    Header[0] = 'B';
    Header[1] = 'M';
    Put32(10, 54);
    Put32(14, 40);
    Put32(18, Width);
    Put32(22, 1);
    Put32(26, 1 | (32 << 16));
    const QString Path = Write("wide.bmp", Header);
    ASSERT_EQ(truncate(NativeFileName(Path).constData(), off_t(54) + off_t(4) * Width), 0);
    const TScopedPictureBudget Budget(std::uint64_t(4) << 30);
    EXPECT_TRUE(LoadFails(Path, "not enough memory to load the picture: 536870913 x 1 pixels need 6.0 GiB "
                                "(3 copies of 2.0 GiB), 4.0 GiB available (the budget set)"));
}

// The same budget for the pictures Qt reads, whose own limit gets one
// copy's share of it.
TEST_F(PictureLoader, QtReadPicturesHaveTheSameBudget)
{
    QImage Image(1024, 1024, QImage::Format_RGB32);
    Image.fill(Qt::white);
    const QString Png = Dir.filePath("white.png");
    ASSERT_TRUE(Image.save(Png, "PNG"));
    const QString Jpeg = Dir.filePath("white.jpg");
    ASSERT_TRUE(Image.save(Jpeg, "JPG"));
    const QString Tiff = Dir.filePath("white.tif");
    ASSERT_TRUE(SaveLzwTiff(Image, Tiff));
    {
        const TScopedPictureBudget Budget(std::uint64_t(8) << 20);
        for (const QString& Path : {Png, Jpeg, Tiff})
            EXPECT_TRUE(LoadFails(Path, "not enough memory to load the picture: 1024 x 1024 pixels need 12 MiB "
                                        "(3 copies of 4 MiB), 8 MiB available (the budget set)"));
    }
    if (qEnvironmentVariableIsSet("QT_IMAGEIO_MAXALLOC"))
        return;
    const TScopedPictureBudget Budget(std::uint64_t(6) << 30);
    EXPECT_EQ(LoadPicture(Tiff)->Width(), 1024);
    EXPECT_EQ(QImageReader::allocationLimit(), 2048);
}

// ---------------------------------------------------------------- cut and corrupt files

// Qt's JPEG and GIF readers report success for most cuts of a file and fill
// the rest of the picture with grey or the last row: every cut is refused.
TEST_F(PictureLoader, JpegDecodesAsQtDoesAndEveryCutIsRefused)
{
    QImage Image(24, 16, QImage::Format_RGB32);
    for (int Y = 0; Y < 16; ++Y)
        for (int X = 0; X < 24; ++X)
            Image.setPixel(X, Y, qRgb(X * 10, Y * 15, 255 - X * 5 - Y * 5));
    for (const bool Grey : {false, true}) {
        QByteArray Jpeg;
        QBuffer Buffer(&Jpeg);
        ASSERT_TRUE(Buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE((Grey ? Image.convertToFormat(QImage::Format_Grayscale8) : Image).save(&Buffer, "JPG", 90));
        const QString Path = Write(Grey ? "grey.jpg" : "colour.JPEG", Jpeg);
        const auto ByQt = DecodedByQt(Path, "jpg");
        ASSERT_TRUE(ByQt);
        EXPECT_TRUE(SameBitmap(*ByQt, *LoadPicture(Path))) << "grey " << Grey;

        const QString CutPath = Dir.filePath("cut.jpg");
        for (qsizetype Cut = 0; Cut < Jpeg.size(); ++Cut) {
            Write("cut.jpg", Jpeg.left(Cut));
            EXPECT_TRUE(LoadFails(CutPath, Cut < 2 ? "not a JPEG file" : "not a complete JPEG picture"))
                << "grey " << Grey << ", cut at " << Cut << " of " << Jpeg.size();
        }
    }
    // Corrupt data inside: a byte of the entropy-coded data made a marker.
    QByteArray Jpeg;
    QBuffer Buffer(&Jpeg);
    ASSERT_TRUE(Buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(Image.save(&Buffer, "JPG", 90));
    Jpeg[Jpeg.size() - 40] = char(0xFF);
    Jpeg[Jpeg.size() - 39] = char(0xD0 + 5);
    EXPECT_TRUE(LoadFails(Write("corrupt.jpg", Jpeg), "not a complete JPEG picture"));
}

// CMYK JPEG files (written by libjpeg-turbo, which stores them as YCCK with
// Adobe's marker) come out as Qt's reader gives them.
TEST_F(PictureLoader, CmykJpegAsQtReadsIt)
{
    constexpr int Width = 16, Height = 8;
    std::vector<unsigned char> Cmyk(std::size_t(Width) * Height * 4);
    for (std::size_t I = 0; I < Cmyk.size(); ++I)
        Cmyk[I] = static_cast<unsigned char>(I * 37 + I / 64 * 11);
    tjhandle Compressor = tjInitCompress();
    ASSERT_NE(Compressor, nullptr);
    unsigned char* Jpeg = nullptr;
    unsigned long JpegSize = 0;
    ASSERT_EQ(tjCompress2(Compressor, Cmyk.data(), Width, Width * 4, Height, TJPF_CMYK, &Jpeg, &JpegSize, TJSAMP_444,
                          95, 0),
              0)
        << tjGetErrorStr2(Compressor);
    const QString Path = Write("cmyk.jpg", QByteArray(reinterpret_cast<const char*>(Jpeg), qsizetype(JpegSize)));
    tjFree(Jpeg);
    tjDestroy(Compressor);
    const auto ByQt = DecodedByQt(Path, "jpg");
    ASSERT_TRUE(ByQt);
    EXPECT_TRUE(SameBitmap(*ByQt, *LoadPicture(Path)));
}

TEST_F(PictureLoader, GifDecodesWholeAndEveryCutIsRefused)
{
    const QByteArray Gif = SmallGif();
    TBitmap32 Expected(23, 17);
    const auto Indices = SmallGifIndices();
    for (std::size_t I = 0; I < Expected.PixelCount(); ++I)
        Expected.Bits()[I] = 0xFF000000u | GreyPalette()[Indices[I]];
    EXPECT_TRUE(SameBitmap(Expected, *LoadPicture(Write("small.GIF", Gif))));

    QByteArray Corrupt = Gif;
    Corrupt[13 + 768 + 17 + 13] = char(0xFF); // the first code after the clear code becomes 511
    Corrupt[13 + 768 + 17 + 14] = char(Corrupt[13 + 768 + 17 + 14] | 0x03);
    EXPECT_TRUE(LoadFails(Write("corrupt.gif", Corrupt), "not a complete GIF picture: the image at byte 798 has "
                                                         "corrupt LZW data"));

    const QString CutPath = Dir.filePath("cut.gif");
    for (qsizetype Cut = 0; Cut < Gif.size(); ++Cut) {
        Write("cut.gif", Gif.left(Cut));
        EXPECT_TRUE(LoadFails(CutPath, Cut < 6 ? "not a complete GIF picture" : "not a complete GIF picture: the file is truncated"))
            << "cut at " << Cut << " of " << Gif.size();
    }
}

// ---------------------------------------------------------------- file names

// Qt 6 turns a byte that is not valid UTF-8 into U+FFFD, and the file could
// not be opened again by its name ("No such file or directory").
TEST_F(PictureLoader, NamesThatAreNotValidUtf8Open)
{
    const QByteArray Bmp = [] {
        QFile File(SuiteFile("good", "rgb24.bmp"));
        EXPECT_TRUE(File.open(QIODevice::ReadOnly));
        return File.readAll();
    }();
    const auto Expected = LoadPicture(SuiteFile("good", "rgb24.bmp"));
    for (const char* Name : {"caf\xe9.bmp", "\xff\xfe picture.png", "half \xc3.bmp"}) {
        const QByteArray Native = NativeFileName(Dir.path()) + "/" + Name;
        const int Fd = open(Native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(Fd, 0) << Name;
        QByteArray Bytes = Bmp;
        if (Native.endsWith(".png")) {
            QImage Image(3, 2, QImage::Format_RGB32);
            Image.fill(qRgb(1, 2, 3));
            Bytes.clear();
            QBuffer Buffer(&Bytes);
            Buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(Image.save(&Buffer, "PNG"));
        }
        ASSERT_EQ(write(Fd, Bytes.constData(), std::size_t(Bytes.size())), Bytes.size());
        close(Fd);
        const QString FileName = FileNameFromNative(Native);
        const auto Loaded = LoadPicture(FileName);
        if (Native.endsWith(".png"))
            EXPECT_EQ(Loaded->Pixel(2, 1), Color32(1, 2, 3)) << Name;
        else
            EXPECT_TRUE(SameBitmap(*Expected, *Loaded)) << Name;
        unlink(Native.constData()); // QTemporaryDir, which lists by QString, cannot
    }
}


// ---------------------------------------------------------------- one check for every format

// A header can declare more pixels than a bitmap holds in a few bytes; with
// room in the budget for it, the pixel limit alone refuses it, before Qt
// allocates anything.
// An uncompressed 8-bit grey TIFF of Width x Height pixels: its header alone.
QByteArray TiffHeader(std::uint32_t Width, std::uint32_t Height)
{
    QByteArray Tiff("II*\0\x08\0\0\0", 8);
    auto Put = [&](std::uint32_t V, int Bytes) {
        for (int I = 0; I < Bytes; ++I)
            Tiff.append(char(V >> (8 * I)));
    };
    const std::uint32_t Entries[][3] = {{256, 4, Width}, {257, 4, Height}, {258, 3, 8},      {259, 3, 1},
                                        {262, 3, 1},     {273, 4, 8},      {277, 3, 1},      {278, 4, Height},
                                        {279, 4, Width * Height}};
    Put(std::size(Entries), 2);
    for (const auto& E : Entries) {
        Put(E[0], 2); // tag
        Put(E[1], 2); // type: 3 short, 4 long
        Put(1, 4);    // one value
        Put(E[2], 4);
    }
    Put(0, 4); // no next directory
    return Tiff;
}

TEST_F(PictureLoader, AQtPictureOfMorePixelsThanABitmapHoldsIsRefusedWhateverTheBudget)
{
    const QString Path = Write("huge.tif", TiffHeader(50000, 50000));
    const TScopedPictureBudget Budget(std::uint64_t(1) << 62);
    EXPECT_TRUE(LoadFails(Path, "the picture is too large: 50000 x 50000 pixels, more than 2147483648"));
}

// A batch holding N pictures at once needs N times one copy and the file's
// bytes, whatever the format; the program's own load needs its copies.
TEST_F(PictureLoader, EveryFormatIsCheckedForTheBatchsPicturesInMemoryAlike)
{
    QImage Image(256, 256, QImage::Format_RGB32);
    Image.fill(qRgb(40, 80, 120));
    QStringList Paths;
    for (const char* Name : {"a.bmp", "a.png", "a.jpg", "a.tif"}) {
        const QString Path = Dir.filePath(Name);
        ASSERT_TRUE(Image.save(Path)) << Name;
        Paths << Path;
    }
    const auto Gif = velk_testing::GifFile(256, 256, GreyPalette(), std::vector<std::uint8_t>(256 * 256, 7));
    Paths << Write("a.gif", QByteArray(reinterpret_cast<const char*>(Gif.data()), qsizetype(Gif.size())));
    const TScopedPictureBudget Budget(std::uint64_t(1) << 20); // one 256 x 256 picture, not four
    for (const QString& Path : Paths) {
        EXPECT_EQ(LoadPicture(Path)->Width(), 256) << Path.toStdString();
        TLoadOptions Batch;
        Batch.BatchPicturesInMemory = 4;
        try {
            LoadPicture(Path, Batch);
            ADD_FAILURE() << "four at once loaded: " << Path.toStdString();
        } catch (const TPictureLoadError& E) {
            EXPECT_NE(std::string(E.what()).find("not enough memory for 4 jobs at once: 256 x 256 pixels need"),
                      std::string::npos)
                << E.what();
        }
        Batch.BatchPicturesInMemory = 2;
        EXPECT_EQ(LoadPicture(Path, Batch)->Width(), 256) << Path.toStdString();
    }
}

// BMP, JPEG and PNG files decode on several threads at once, Qt's formats
// take turns inside the loader: every thread gets the same pixels.
TEST_F(PictureLoader, LoadsOnSeveralThreadsAtOnceGiveTheSamePixels)
{
    QImage Image(97, 61, QImage::Format_ARGB32);
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Image.setPixel(X, Y, qRgba(X * 2, Y * 4, (X * Y) % 256, 255));
    QStringList Paths;
    for (const char* Name : {"t.bmp", "t.png", "t.jpg", "t.tif"}) {
        const QString Path = Dir.filePath(Name);
        ASSERT_TRUE(Image.save(Path)) << Name;
        Paths << Path;
    }
    Paths << Write("t.gif", SmallGif());
    std::vector<std::unique_ptr<TBitmap32>> Alone;
    for (const QString& Path : Paths)
        Alone.push_back(LoadPicture(Path));
    constexpr int Threads = 8;
    std::vector<std::vector<std::unique_ptr<TBitmap32>>> Loaded(Threads);
    std::vector<std::thread> Workers;
    for (int T = 0; T < Threads; ++T)
        Workers.emplace_back([&, T] {
            for (int Round = 0; Round < 3; ++Round)
                for (int I = 0; I < Paths.size(); ++I)
                    Loaded[std::size_t(T)].push_back(LoadPicture(Paths[(I + T) % Paths.size()]));
        });
    for (std::thread& W : Workers)
        W.join();
    for (int T = 0; T < Threads; ++T)
        for (std::size_t K = 0; K < Loaded[std::size_t(T)].size(); ++K) {
            const std::size_t Of = (K % std::size_t(Paths.size()) + std::size_t(T)) % std::size_t(Paths.size());
            EXPECT_TRUE(SameBitmap(*Alone[Of], *Loaded[std::size_t(T)][K])) << Paths[int(Of)].toStdString();
        }
}

// A thumbnail's JPEG decodes scaled down, never below the bound on its
// longer side; the whole picture's size is reported.
TEST_F(PictureLoader, AThumbnailsJpegDecodesScaledDownToNoLessThanTheBound)
{
    QImage Image(1200, 500, QImage::Format_RGB32);
    Image.fill(qRgb(200, 100, 50));
    const QString Path = Dir.filePath("wide.jpg");
    ASSERT_TRUE(Image.save(Path, "JPG"));
    for (const auto& [Bound, Width] : {std::pair{100, 150}, std::pair{150, 150}, std::pair{151, 300},
                                       std::pair{600, 600}, std::pair{601, 1200}, std::pair{2000, 1200}}) {
        QSize Whole;
        TLoadOptions Thumbnail;
        Thumbnail.ThumbnailBound = Bound;
        Thumbnail.PictureSize = &Whole;
        EXPECT_EQ(LoadPicture(Path, Thumbnail)->Width(), Width) << "bound " << Bound;
        EXPECT_EQ(Whole, QSize(1200, 500));
    }
}

} // namespace
} // namespace velk
