// The picture loader: the reader chosen by the extension, Qt's decoding of
// the same files, failures that name the file, and Qt's allocation limit.
#include "ui/PictureLoader.h"

#include "platform/BmpReader.h"
#include "tests/support/BitmapAssertions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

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
    auto Bitmap = std::make_unique<TBitmap32>(Image.width(), Image.height());
    for (int Y = 0; Y < Image.height(); ++Y)
        std::memcpy(Bitmap->ScanLine(Y), Image.constScanLine(Y), std::size_t(Image.width()) * 4);
    return Bitmap;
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
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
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
    // JPEG plugin, a BMP named .png to the PNG plugin, and both fail.
    EXPECT_TRUE(LoadFails(Copy(Png, "png.jpg"), ""));
    EXPECT_TRUE(LoadFails(Copy(SuiteFile("good", "rgb24.bmp"), "bmp.png"), ""));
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
    const QString Path = Dir.filePath("large.png");
    ASSERT_TRUE(Large.save(Path, "PNG", 90)); // light compression: quick to write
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
    const QString Path = Dir.filePath("four mebibytes.png");
    ASSERT_TRUE(Image.save(Path, "PNG"));
    EXPECT_TRUE(LoadFails(Path, "the picture is too large: 1024 x 1024 pixels need 4 MiB, more than the image "
                                "reader's limit of 2 MiB (set by QT_IMAGEIO_MAXALLOC)"));
}

#if defined(__SANITIZE_ADDRESS__)
#define VELK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_ADDRESS_SANITIZER 1
#endif
#endif

// A run-length BMP can declare a large picture in a few bytes; in a process
// short of address space the allocation fails and the loader says so.
TEST_F(PictureLoader, RunningOutOfMemoryIsAFailureWithAMessage)
{
#ifdef VELK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    if (!InChild()) {
        RunInChild("RunningOutOfMemoryIsAFailureWithAMessage");
        return;
    }
    QByteArray Bmp(54 + 8 + 2, '\0');
    auto Put32 = [&](int At, std::uint32_t V) {
        for (int I = 0; I < 4; ++I)
            Bmp[At + I] = char(V >> (8 * I));
    };
    Bmp[0] = 'B';
    Bmp[1] = 'M';
    Put32(10, 54 + 8);
    Put32(14, 40);
    Put32(18, 40000); // 40000 x 40000 pixels: 6.4 GB
    Put32(22, 40000);
    Put32(26, 1 | (8 << 16));
    Put32(30, 1); // RLE8
    Put32(46, 2);
    Bmp[54 + 8 + 1] = 1; // end of bitmap
    const QString Path = Write("huge.bmp", Bmp);

    rlimit Limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &Limit), 0);
    Limit.rlim_cur = rlim_t(4) << 30;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &Limit), 0);
    EXPECT_TRUE(LoadFails(Path, "not enough memory to load the picture"));
#endif
}

} // namespace
} // namespace velk
