// Saving pictures: every lossless format gives back the pixels written, the
// format follows the extension or the caller, JPEG quality follows its
// setting, and every failure is atomic for real: the existing file stays,
// nothing partial is left, and the message names the file and the cause.
#include "io/PictureSaver.h"
#include "platform/BmpReader.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NoisePicture.h"
#include "tests/support/QImagePixels.h"
#include "tests/support/QtFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace velk;
using velk_testing::SameBitmap;

namespace {

using velk_testing::WriteWholeFile;

// Colours come from the position: one byte steps by 5 per column, one by 9 per row, one is X xor
// Y, each wrapping at 256. Pixel (3, 2) gets 15, 18 and 1. Translucent alpha is X * 31 + Y with
// the low bit set, here 95, so it is odd and never 0; no pixel is fully transparent, where a
// format might drop the colour.
std::unique_ptr<TBitmap32> Picture(int Width, int Height, bool Alpha)
{
    auto P = std::make_unique<TBitmap32>(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            P->SetPixel(X, Y, Color32(std::uint8_t(X * 5), std::uint8_t(Y * 9), std::uint8_t(X ^ Y),
                                      Alpha ? std::uint8_t((X * 31 + Y) | 1) : 255));
    return P;
}

// The file read back: BMP by our reader, every other format by Qt's.
std::unique_ptr<TBitmap32> ReadBack(const QString& Path)
{
    if (Path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
        QFile File(Path);
        // ASSERT_TRUE returns without a value and so cannot stand in a function that returns one.
        // A failed open is recorded here and the reader is then given empty bytes.
        EXPECT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray Bytes = File.readAll();
        return ReadBmp(reinterpret_cast<const std::uint8_t*>(Bytes.constData()), std::size_t(Bytes.size()));
    }
    return velk_testing::BitmapOfImage(QImage(Path));
}

// A missing or unreadable file gives an empty array, so a comparison with the old bytes fails too
// when the file has vanished.
QByteArray Contents(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Asks the saver's own format lookup, so a test is skipped exactly where the saver would not know
// the format.
bool Writes(const char* Format) { return !WritableFormatNamed(QString::fromLatin1(Format)).isEmpty(); }

class PictureSaverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder that was not created.
        ASSERT_TRUE(Folder.isValid());
        // Settings go to a folder of the test's own, not the user's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder.filePath(QStringLiteral("settings")));
    }

    // The message of the TPictureSaveError that saving throws, or "".
    std::string SaveFailure(const TBitmap32& P, const QString& Path, const TSavePictureOptions& Options = {})
    {
        // The empty string means the save went through, so a test that searches the result for a
        // cause fails by itself when nothing was thrown. Any other exception type is not caught
        // and fails the test.
        try {
            SavePicture(P, Path, Options);
        } catch (const TPictureSaveError& E) {
            return E.what();
        }
        return std::string();
    }

    // The names in the folder, settings aside.
    QStringList Entries(const QString& Path)
    {
        // Hidden entries are listed as well, because a temporary file left behind may have a name
        // that starts with a dot.
        QStringList Names = QDir(Path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        Names.removeAll(QStringLiteral("settings"));
        return Names;
    }

    // Each test gets a fixture of its own and so a fresh folder, deleted with its contents
    // afterwards. Settings stored by one test therefore do not reach the next.
    QTemporaryDir Folder;
};

// ------------------------------------------------------------ round trips

struct TLosslessCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* Name;
    const char* FileName;
    bool Alpha;
};

// Only formats that must match bit for bit belong here. Translucent TIFF is left out because its
// colours may shift slightly; TranslucentTiffKeepsEveryAlpha covers it.
const TLosslessCase LosslessCases[] = {
    {"BmpOpaque", "p.bmp", false}, {"BmpTranslucent", "p.bmp", true}, {"PngOpaque", "p.png", false},
    {"PngTranslucent", "p.png", true}, {"TiffOpaque", "p.tif", false},
    {"UpperCaseExtension", "P.BMP", true},
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SavedPictureRoundTrip : public PictureSaverTest, public ::testing::WithParamInterface<TLosslessCase> {};

TEST_P(SavedPictureRoundTrip, GivesBackEveryPixelAndAlpha)
{
    const TLosslessCase& C = GetParam();
    if (QString::fromLatin1(C.FileName).contains(QLatin1String(".tif")) && !Writes("tiff"))
        GTEST_SKIP() << "no Qt image plugin writes TIFF here";
    // At this size neither X * 5 nor Y * 9 exceeds 180, so nothing wraps and every pixel has its
    // own colour: a shifted, flipped or swapped row or column cannot go unnoticed.
    const auto Written = Picture(37, 21, C.Alpha);
    const QString Path = Folder.filePath(QString::fromLatin1(C.FileName));
    SavePicture(*Written, Path);
    EXPECT_TRUE(SameBitmap(*Written, *ReadBack(Path)));
}

// The file name could not serve as the suffix, as it contains a dot and repeats between cases.
INSTANTIATE_TEST_SUITE_P(Formats, SavedPictureRoundTrip, ::testing::ValuesIn(LosslessCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// An opaque picture is stored without an alpha channel in every format
// that has one; a translucent one with it.
class AlphaChannelStored : public PictureSaverTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AlphaChannelStored, OnlyWhenSomePixelIsTranslucent)
{
    const QString Extension = QString::fromLatin1(GetParam());
    if (WritableFormatNamed(Extension).isEmpty())
        GTEST_SKIP() << "no Qt image plugin writes " << GetParam() << " here";
    const QString Opaque = Folder.filePath(QStringLiteral("o.") + Extension);
    const QString Translucent = Folder.filePath(QStringLiteral("t.") + Extension);
    SavePicture(*Picture(16, 8, false), Opaque);
    SavePicture(*Picture(16, 8, true), Translucent);
    EXPECT_FALSE(QImageReader(Opaque).read().hasAlphaChannel());
    EXPECT_TRUE(QImageReader(Translucent).read().hasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(Formats, AlphaChannelStored, ::testing::Values("png", "tif", "webp"),
                         [](const auto& Info) { return std::string(Info.param); });

// Qt's TIFF plugin premultiplies: alpha survives exactly, colours nearly.
TEST_F(PictureSaverTest, TranslucentTiffKeepsEveryAlpha)
{
    if (!Writes("tiff"))
        GTEST_SKIP() << "no Qt image plugin writes TIFF here";
    const auto Written = Picture(37, 21, true);
    const QString Path = Folder.filePath(QStringLiteral("p.tiff"));
    SavePicture(*Written, Path);
    const auto Read = ReadBack(Path);
    // The loop below indexes both bitmaps by the written one's pixel count, so the sizes must
    // match before it runs.
    ASSERT_EQ(Read->Width(), 37);
    ASSERT_EQ(Read->Height(), 21);
    for (std::size_t I = 0; I < Written->PixelCount(); ++I)
        ASSERT_EQ(AlphaComponent(Read->Bits()[I]), AlphaComponent(Written->Bits()[I])) << "pixel " << I;
}

TEST_F(PictureSaverTest, FormatOptionOverridesTheExtension)
{
    // The extension names no picture format, so only the format option can make this save succeed;
    // the PNG signature at the start of the file shows that it was used.
    const QString Path = Folder.filePath(QStringLiteral("picture.dat"));
    SavePicture(*Picture(4, 4, false), Path, {"png", -1});
    EXPECT_TRUE(Contents(Path).startsWith("\x89PNG"));
}

TEST_F(PictureSaverTest, WebPIsWrittenWhereAPluginCan)
{
    if (!Writes("webp"))
        GTEST_SKIP() << "no Qt image plugin writes WebP here";
    const QString Path = Folder.filePath(QStringLiteral("p.webp"));
    SavePicture(*Picture(16, 8, true), Path);
    // Only the size is compared, since WebP may be written with loss.
    EXPECT_EQ(QImageReader(Path).size(), QSize(16, 8));
}

// ------------------------------------------------------------ JPEG quality

// The first entry of the file's first quantisation table (luminance): libjpeg
// scales the standard table's 16 by its quality factor, so each quality has
// its own value: (16 * S + 50) / 100, S = 5000 / Q below 50, else 200 - 2 Q.
int FirstLuminanceStep(const QByteArray& Jpeg)
{
    // FF DB marks a quantisation table. Two length bytes and one byte for precision and table
    // number follow, so the first entry lies 5 bytes after the marker's start. Without a marker,
    // or with the file cut before that entry, the result is -1, which no quality produces.
    const qsizetype At = Jpeg.indexOf("\xFF\xDB");
    return At < 0 || At + 5 >= Jpeg.size() ? -1 : std::uint8_t(Jpeg[At + 5]);
}

int LibjpegStep(int Quality)
{
    // Quality 92 gives scale 16 and step 306 / 100 = 3; 70 gives scale 60 and step 10; 40 gives
    // scale 125 and step 20. Quality must be at least 1, because the lower branch divides by it.
    const int Scale = Quality < 50 ? 5000 / Quality : 200 - 2 * Quality;
    return (16 * Scale + 50) / 100;
}

TEST_F(PictureSaverTest, JpegQualityIs92UnlessTheSettingOrTheCallerSaysOtherwise)
{
    const auto P = Picture(64, 64, false);
    const QString Path = Folder.filePath(QStringLiteral("p.jpg"));
    // Rounding can give neighbouring qualities the same step, as 97 and 98 both give 1. The checks
    // below prove something only while the steps compared differ.
    ASSERT_NE(LibjpegStep(92), LibjpegStep(40));
    // Must come before any setting is stored: the settings folder is still empty, so this save
    // shows the default.
    SavePicture(*P, Path);
    EXPECT_EQ(FirstLuminanceStep(Contents(Path)), LibjpegStep(92));

    // The temporary QSettings writes its change out when it is destroyed at the end of the
    // statement, so the next call already reads 40.
    QSettings(QStringLiteral("Velk"), QStringLiteral("velk-curves")).setValue(QStringLiteral("Save/JpegQuality"), 40);
    EXPECT_EQ(ConfiguredJpegQuality(), 40);
    SavePicture(*P, Path);
    EXPECT_EQ(FirstLuminanceStep(Contents(Path)), LibjpegStep(40));

    // The stored setting is still 40, so step 10 instead of 20 shows that the caller's value wins.
    // The empty format name leaves the choice to the extension.
    SavePicture(*P, Path, {QByteArray(), 70});
    EXPECT_EQ(FirstLuminanceStep(Contents(Path)), LibjpegStep(70));
    // An out-of-range setting falls back to the default 92; it is neither clamped to 100 nor
    // replaced by the earlier 40.
    QSettings(QStringLiteral("Velk"), QStringLiteral("velk-curves")).setValue(QStringLiteral("Save/JpegQuality"), 500);
    EXPECT_EQ(ConfiguredJpegQuality(), 92);
}

// What Qt's JPEG reader makes of our file is what was written, within the
// loss of quality 92 (and exactly the size).
TEST_F(PictureSaverTest, JpegReadsBackCloseToWhatWasWritten)
{
    const auto P = Picture(96, 64, false);
    const QString Path = Folder.filePath(QStringLiteral("close.jpg"));
    SavePicture(*P, Path);
    const auto Read = ReadBack(Path);
    ASSERT_EQ(Read->Width(), 96);
    ASSERT_EQ(Read->Height(), 64);
    // Adds up the differences of the three colour bytes at shifts 0, 8 and 16, leaving alpha out.
    // The limit is a mean of 6 levels per byte: for 96 x 64 pixels, a sum below 110592.
    double Sum = 0;
    for (std::size_t I = 0; I < P->PixelCount(); ++I)
        for (int Shift = 0; Shift < 24; Shift += 8)
            Sum += std::abs(int((P->Bits()[I] >> Shift) & 255) - int((Read->Bits()[I] >> Shift) & 255));
    EXPECT_LT(Sum / (3.0 * double(P->PixelCount())), 6.0);
    // JPEG stores no alpha, so the picture must come back opaque.
    EXPECT_EQ(AlphaComponent(Read->Pixel(0, 0)), 255);
}

TEST(PictureFormats, NamesAndExtensionsInAnyCase)
{
    EXPECT_EQ(WritableFormatNamed(QStringLiteral("JPG")), "jpeg");
    EXPECT_EQ(WritableFormatNamed(QStringLiteral(".jpeg")), "jpeg");
    EXPECT_EQ(WritableFormatNamed(QStringLiteral("Bmp")), "bmp");
    EXPECT_EQ(WritableFormatOfFileName(QStringLiteral("/a.b/photo.PNG")), "png");
    // The dot in the folder name must not be taken for the start of an extension.
    EXPECT_TRUE(WritableFormatOfFileName(QStringLiteral("/a.b/photo")).isEmpty());
    EXPECT_TRUE(WritableFormatNamed(QStringLiteral("gif")).isEmpty());
    const auto& Formats = WritablePictureFormats();
    // Plugins decide how many formats there are, but the first three are fixed in this order. The
    // size is asserted first because the lines below index the list.
    ASSERT_GE(Formats.size(), 3u);
    EXPECT_EQ(Formats[0].Name, "bmp");
    EXPECT_EQ(Formats[1].Name, "png");
    EXPECT_EQ(Formats[2].Name, "jpeg");
}

// ------------------------------------------------------------ failures

// Each failure: the message names the file and the cause; an existing file
// keeps its bytes; nothing is left beside it.
TEST_F(PictureSaverTest, UnknownExtensionOrNoneIsRefused)
{
    const auto P = Picture(2, 2, false);
    EXPECT_NE(SaveFailure(*P, Folder.filePath(QStringLiteral("p.gif"))).find("\"gif\" is not a picture format"),
              std::string::npos);
    EXPECT_NE(SaveFailure(*P, Folder.filePath(QStringLiteral("p"))).find("no extension"), std::string::npos);
    EXPECT_TRUE(Entries(Folder.path()).isEmpty());
}

TEST_F(PictureSaverTest, PathUnderAMissingFolderFailsAndCreatesNothing)
{
    const QString Path = Folder.filePath(QStringLiteral("missing/p.png"));
    const std::string Message = SaveFailure(*Picture(2, 2, false), Path);
    EXPECT_NE(Message.find(QDir::toNativeSeparators(Path).toStdString()), std::string::npos) << Message;
    EXPECT_NE(Message.find("Cannot save"), std::string::npos) << Message;
    // Lists the parent folder, so a folder "missing" made by the saver would show up here too.
    EXPECT_TRUE(Entries(Folder.path()).isEmpty());
}

TEST_F(PictureSaverTest, PathWhoseParentIsARegularFileFails)
{
    const QString Plain = Folder.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(WriteWholeFile(Plain, "x"));
    const QString Path = Folder.filePath(QStringLiteral("plain/p.bmp"));
    const std::string Message = SaveFailure(*Picture(2, 2, false), Path);
    EXPECT_NE(Message.find("plain/p.bmp"), std::string::npos) << Message;
    EXPECT_EQ(Entries(Folder.path()), QStringList{QStringLiteral("plain")});
    EXPECT_EQ(Contents(Plain), "x");
}

// A folder nobody may create files in, root included: /proc.
TEST_F(PictureSaverTest, ReadOnlyFolderFails)
{
    const QString Path = QStringLiteral("/proc/velk-saver-test.png");
    const std::string Message = SaveFailure(*Picture(2, 2, false), Path);
    EXPECT_NE(Message.find("/proc/velk-saver-test.png"), std::string::npos) << Message;
    EXPECT_FALSE(QFile::exists(Path));
}

TEST_F(PictureSaverTest, WriterErrorLeavesTheExistingFileUntouched)
{
    const QString Path = Folder.filePath(QStringLiteral("wide.jpg"));
    ASSERT_TRUE(WriteWholeFile(Path, "the old picture"));
    // JPEG holds at most 65500 pixels a side: the writer refuses.
    const std::string Message = SaveFailure(*Picture(70000, 1, false), Path);
    EXPECT_NE(Message.find("wide.jpg"), std::string::npos) << Message;
    EXPECT_EQ(Contents(Path), "the old picture");
    EXPECT_EQ(Entries(Folder.path()), QStringList{QStringLiteral("wide.jpg")});
}

// ------------------------------------------------------------ failed writes

// A save whose writing fails for real, anywhere in the file, in every format:
// under a file-size limit and on a full disk, in a child process so that the
// limit, the ignored SIGXFSZ and the mount stay there. The message names the
// file and the system's cause; the old file keeps its bytes; nothing else is
// left in the folder.
class FailedWrite : public PictureSaverTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        PictureSaverTest::SetUp();
        Name = QString::fromLatin1(GetParam());
        if (WritableFormatOfFileName(Name).isEmpty())
            GTEST_SKIP() << "no Qt image plugin writes " << GetParam() << " here";
        // Opaque noise, so that no format squeezes it much.
        P = std::make_unique<TBitmap32>(400, 256);
        velk_testing::FillNoise(*P, 0x9E3779B97F4A7C15u);
        for (std::size_t I = 0; I < P->PixelCount(); ++I)
            P->Bits()[I] |= 0xFF000000u;
        // The size of the file this save makes: encoding is deterministic.
        const QString Measured = Folder.filePath(QStringLiteral("measured-") + Name);
        SavePicture(*P, Measured);
        Size = QFileInfo(Measured).size();
        QFile::remove(Measured);
        Path = Folder.filePath(Name);
        ASSERT_TRUE(WriteWholeFile(Path, OldBytes));
    }

    // Run in the child: the save's message (empty when it went through),
    // then whether the old file kept its bytes, then what the folder holds.
    std::string SaveAndReport()
    {
        const std::string Message = SaveFailure(*P, Path);
        return Message + "\n" + (Contents(Path) == OldBytes ? "old file kept" : "old file changed") + "\n" +
               Entries(QFileInfo(Path).path()).join(QLatin1Char(' ')).toStdString();
    }

    // Checks a report of SaveAndReport for a failed save with Cause.
    void ExpectFailedSave(const velk_testing::TChildOutcome& Outcome, const char* Cause)
    {
        ASSERT_TRUE(Outcome.Exited) << "the child ended by signal " << Outcome.Status;
        ASSERT_EQ(Outcome.Status, 0) << Outcome.Report;
        const QStringList Lines = QString::fromLocal8Bit(Outcome.Report.c_str()).split(QLatin1Char('\n'));
        ASSERT_EQ(Lines.size(), 3) << Outcome.Report;
        ASSERT_FALSE(Lines[0].isEmpty()) << "the save did not fail: " << Outcome.Report;
        EXPECT_TRUE(Lines[0].startsWith(QStringLiteral("Cannot save \"%1\": ").arg(Path))) << Outcome.Report;
        EXPECT_TRUE(Lines[0].contains(QLatin1String(Cause))) << Outcome.Report;
        EXPECT_EQ(Lines[1], QStringLiteral("old file kept"));
        EXPECT_EQ(Lines[2], Name) << "left in the folder: " << Lines[2].toStdString();
    }

    const QByteArray OldBytes = "the old picture";
    QString Name;
    QString Path;
    std::unique_ptr<TBitmap32> P;
    qint64 Size = 0;
};

TEST_P(FailedWrite, UnderAFileSizeLimitAnywhereInTheFileKeepsTheOldFileAndSaysWhy)
{
    ASSERT_GT(Size, 40 * 1024);
    const struct {
        const char* Case;
        qint64 Limit;
    } Limits[] = {
        {"one byte", 1},
        {"one page", 4096},
        {"half the file", Size / 2},
        {"16 KiB short", Size - 16 * 1024},
        {"4 KiB short", Size - 4096},
        {"1 KiB short", Size - 1024},
        {"one byte short", Size - 1},
    };
    for (const auto& L : Limits) {
        SCOPED_TRACE(std::string(L.Case) + ": limit " + std::to_string(L.Limit) + " of " + std::to_string(Size));
        ExpectFailedSave(velk_testing::RunInChild([&] {
                             std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
                             const rlimit Limit = {rlim_t(L.Limit), rlim_t(L.Limit)};
                             setrlimit(RLIMIT_FSIZE, &Limit);
                             return SaveAndReport();
                         }),
                         "File too large");
    }
    // The limits above are the file's own size: at that size it is written.
    const auto Exact = velk_testing::RunInChild([&] {
        const rlimit Limit = {rlim_t(Size), rlim_t(Size)};
        setrlimit(RLIMIT_FSIZE, &Limit);
        return SaveAndReport();
    });
    ASSERT_TRUE(Exact.Exited);
    EXPECT_EQ(Exact.Report, "\nold file changed\n" + Name.toStdString());
    EXPECT_EQ(QFileInfo(Path).size(), Size);
}

// A tmpfs of its own in a private mount namespace (root only, else
// skipped), sized in pages: the old file takes one, the rest is short of
// the new file by one page (so the disk fills in its last 4 KiB) or by
// nearly all of it. With one page more the same save goes through.
TEST_P(FailedWrite, OnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    const qint64 Page = 4096;
    const qint64 FilePages = (Size + Page - 1) / Page;
    const QString Disk = Folder.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkdir(Disk));
    Path = Disk + QLatin1Char('/') + Name;
    const struct {
        const char* Case;
        qint64 Pages; // for the new file, beside the old one
        bool Fits;
    } Disks[] = {
        {"just enough", FilePages, true},
        {"one page short", FilePages - 1, false},
        {"nearly full", 2, false},
    };
    for (const auto& D : Disks) {
        SCOPED_TRACE(std::string(D.Case) + ": " + std::to_string(D.Pages) + " pages free for " + std::to_string(Size) +
                     " bytes");
        const auto Outcome = velk_testing::RunInChild([&]() -> std::string {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return "skip: " + std::string(std::strerror(errno));
            const std::string Options = "size=" + std::to_string((D.Pages + 1) * Page);
            if (mount("tmpfs", Disk.toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV, Options.c_str()) != 0)
                return "skip: " + std::string(std::strerror(errno));
            if (!WriteWholeFile(Path, OldBytes))
                return "the old file could not be written";
            return SaveAndReport();
        });
        if (Outcome.Report.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << Outcome.Report << ")";
        if (D.Fits) {
            EXPECT_EQ(Outcome.Report, "\nold file changed\n" + Name.toStdString());
        } else {
            ExpectFailedSave(Outcome, "No space left on device");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FailedWrite,
                         ::testing::Values("out.bmp", "out.png", "out.jpg", "out.tif", "out.webp", "out.ppm",
                                           "out.pgm"),
                         [](const auto& Info) { return QString::fromLatin1(Info.param).section('.', 1).toStdString(); });

// Without a temporary file beside the target there is no atomic save: a
// folder the user may not create files in fails the save, even where the
// file itself is writable (QSaveFile would otherwise write it in place).
// The save runs in a child as nobody when the test runs as root, whom no
// permission stops.
TEST_F(PictureSaverTest, FolderWithoutWritePermissionFailsInsteadOfWritingInPlace)
{
    const QString Locked = Folder.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(Locked));
    const QString Path = Locked + QStringLiteral("/p.png");
    ASSERT_TRUE(WriteWholeFile(Path, "the old picture"));
    const auto Everyone = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                          QFile::ExeGroup | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(Path, Everyone | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    ASSERT_TRUE(QFile::setPermissions(Locked, Everyone));
    ASSERT_TRUE(QFile::setPermissions(Folder.path(), Everyone | QFile::WriteOwner));
    const auto P = Picture(8, 8, false);
    const auto Outcome = velk_testing::RunInChild([&]() -> std::string {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return "skip: " + std::string(std::strerror(errno));
        return SaveFailure(*P, Path);
    });
    QFile::setPermissions(Locked, Everyone | QFile::WriteOwner);
    ASSERT_TRUE(Outcome.Exited);
    if (Outcome.Report.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "cannot become another user (" << Outcome.Report << ")";
    EXPECT_NE(Outcome.Report.find("Cannot save \"" + Path.toStdString() + "\""), std::string::npos)
        << "the save did not fail: " << Outcome.Report;
    EXPECT_EQ(Contents(Path), "the old picture");
    EXPECT_EQ(Entries(Locked), QStringList{QStringLiteral("p.png")});
}

// A plugin's own complaint (Qt's WebP writer refuses more than 16383
// pixels a side) becomes part of the one message for the file, and nothing
// of it reaches the standard error beside ours.
TEST_F(PictureSaverTest, PluginComplaintIsInTheMessageAndNotPrinted)
{
    if (!Writes("webp"))
        GTEST_SKIP() << "no Qt image plugin writes WebP here";
    const QString Path = Folder.filePath(QStringLiteral("wide.webp"));
    velk_testing::TCapturedStderr Stderr;
    const std::string Message = SaveFailure(*Picture(16384, 1, false), Path);
    const std::string Printed = Stderr.Text();
    EXPECT_TRUE(Printed.empty()) << Printed;
    EXPECT_NE(Message.find("Cannot save \"" + Path.toStdString() + "\": "), std::string::npos) << Message;
    EXPECT_NE(Message.find("too large"), std::string::npos) << Message;
    EXPECT_TRUE(Entries(Folder.path()).isEmpty());
}

// ------------------------------------------------------------ KeepResult

// The saver asks once, with the picture complete and the old file still in
// place; what it is told decides whether the file changes at all.
struct TKeepCase {
    const char* Name;
    const char* FileName;
    bool Keep;
};

const TKeepCase KeepCases[] = {
    {"BmpKept", "kept.bmp", true},        {"PngKept", "kept.png", true},
    {"JpegKept", "kept.jpg", true},       {"BmpDiscarded", "gone.bmp", false},
    {"PngDiscarded", "gone.png", false},  {"JpegDiscarded", "gone.jpg", false},
};

class KeepResultSave : public PictureSaverTest, public ::testing::WithParamInterface<TKeepCase> {};

TEST_P(KeepResultSave, IsAskedOnceBeforeTheFileChangesAndDecidesWhetherItDoes)
{
    const QString Path = Folder.filePath(QString::fromLatin1(GetParam().FileName));
    ASSERT_TRUE(WriteWholeFile(Path, "the old picture"));
    const auto P = Picture(24, 16, false);

    int Asked = 0;
    TSavePictureOptions Options;
    // Runs inside SavePicture, so the check in it sees the disk at the moment of the question. It
    // reads Path and counts in Asked by reference; both outlive the call.
    Options.KeepResult = [&] {
        ++Asked;
        EXPECT_EQ(Contents(Path), "the old picture") << "the file changed before the answer";
        return GetParam().Keep;
    };
    const TSaveOutcome Outcome = SavePicture(*P, Path, Options);
    EXPECT_EQ(Asked, 1);
    // Holds for both answers: a kept result has taken the old file's place and a discarded one is
    // gone, with no temporary file beside it.
    EXPECT_EQ(Entries(Folder.path()), QStringList{QString::fromLatin1(GetParam().FileName)});
    if (GetParam().Keep) {
        EXPECT_EQ(Outcome, TSaveOutcome::Saved);
        const auto Back = ReadBack(Path);
        // Only the size is compared, because the cases include JPEG, which does not give back
        // exact pixels.
        EXPECT_EQ(Back->Width(), 24);
        EXPECT_EQ(Back->Height(), 16);
    } else {
        EXPECT_EQ(Outcome, TSaveOutcome::Discarded);
        EXPECT_EQ(Contents(Path), "the old picture");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepResultSave, ::testing::ValuesIn(KeepCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PictureSaverTest, DiscardedSaveToANewNameLeavesNoFile)
{
    TSavePictureOptions Options;
    // There is no earlier file at this path, so discarding must leave the folder empty.
    Options.KeepResult = [] { return false; };
    EXPECT_EQ(SavePicture(*Picture(4, 4, true), Folder.filePath(QStringLiteral("new.png")), Options),
              TSaveOutcome::Discarded);
    EXPECT_TRUE(Entries(Folder.path()).isEmpty());
}

TEST_F(PictureSaverTest, FailedEncodingIsNotAskedWhetherToKeep)
{
    bool Asked = false;
    TSavePictureOptions Options;
    // The assignment records the call and also yields true, so the callback would agree to keep
    // the file if it were asked.
    Options.KeepResult = [&] { return Asked = true; };
    // JPEG holds at most 65500 pixels a side: the writer refuses.
    EXPECT_NE(SaveFailure(*Picture(70000, 1, false), Folder.filePath(QStringLiteral("wide.jpg")), Options), "");
    EXPECT_FALSE(Asked);
}

TEST_F(PictureSaverTest, ReplacedFileKeepsItsPermissions)
{
    const QString Path = Folder.filePath(QStringLiteral("shared.png"));
    ASSERT_TRUE(WriteWholeFile(Path, "the old picture"));
    // Not what a new file gets: owner read and write, group read, others nothing.
    const QFile::Permissions Chosen = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(Path, Chosen));
    // Read back instead of comparing with Chosen, since Qt may also report the current user's
    // rights as separate flags.
    const QFile::Permissions Before = QFile::permissions(Path);
    SavePicture(*Picture(4, 4, false), Path);
    // Shows that the file really was replaced; otherwise unchanged permissions would prove
    // nothing.
    EXPECT_NE(Contents(Path), "the old picture");
    EXPECT_EQ(QFile::permissions(Path), Before);
}

} // namespace
