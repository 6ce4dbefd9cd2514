// A load or a save whose cancel is asked for stops at its next piece: the
// loader asks between the pieces of its read for every format, the saver
// between its writes; what either held is freed, and a cancelled save
// leaves the target as it was and no file behind.
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "tests/support/QtFiles.h"
#include "tests/support/SamplePictures.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace velk::test {
namespace {

class CancelledLoad : public ::testing::TestWithParam<const char*> {};

// 2000 x 1500 pixels: a file of several pieces in every format.
TEST_P(CancelledLoad, StopsAtTheNextPieceOnceAskedAndKeepsNothing)
{
    const QString Extension = QString::fromLatin1(GetParam());
    if (WritableFormatNamed(Extension).isEmpty())
        GTEST_SKIP() << "no writer of " << GetParam();
    QTemporaryDir Folder;
    const QString Name = Folder.filePath(QStringLiteral("big.") + Extension);
    SavePicture(*velk_testing::SamplePicture(2000, 1500), Name);

    // Never cancelled: the load is asked more than once, and completes.
    std::atomic<int> Asked{0};
    TLoadOptions Options;
    Options.Cancelled = [&] {
        ++Asked;
        return false;
    };
    EXPECT_EQ(LoadPicture(Name, Options)->Width(), 2000);
    const int Pieces = Asked.load();
    EXPECT_GE(Pieces, 2) << "the load is asked only once";

    // Cancelled at its second question: it stops there.
    Asked = 0;
    Options.Cancelled = [&] { return ++Asked >= 2; };
    try {
        LoadPicture(Name, Options);
        FAIL() << "a cancelled load completed";
    } catch (const TPictureLoadCancelled& E) {
        EXPECT_NE(std::string(E.what()).find("the load was cancelled"), std::string::npos) << E.what();
    }
    // A BMP file's chunks of rows are read on the pool at once: each asks
    // before its first piece and stops there.
    EXPECT_LE(Asked.load(), Extension == QLatin1String("bmp") ? Pieces : 2) << "the load went on after its cancel";
}

INSTANTIATE_TEST_SUITE_P(Formats, CancelledLoad, ::testing::Values("bmp", "png", "jpg", "tif"),
                         [](const auto& Info) { return std::string(Info.param); });

// A 2000 x 1500 16-bit picture saved at 16 bits as Name in Folder: several
// pieces of every read.
QString SavedDeepPicture(const QTemporaryDir& Folder, const char* Name)
{
    const QString Path = Folder.filePath(QString::fromLatin1(Name));
    TBitmap64 Deep(2000, 1500);
    for (std::size_t I = 0; I < Deep.PixelCount(); ++I)
        Deep.Bits()[I] = Color64(std::uint16_t(I * 7919), std::uint16_t(I * 104729), std::uint16_t(I));
    SaveDeepPicture(Deep, Path);
    return Path;
}

// How often a whole load of Path at 16 bits asks whether it is cancelled.
int QuestionsOfADeepLoad(const QString& Path)
{
    std::atomic<int> Asked{0};
    TLoadOptions Options;
    Options.Cancelled = [&] {
        ++Asked;
        return false;
    };
    EXPECT_TRUE(LoadPictureWithDepth(Path, Options).Deep);
    return Asked.load();
}

// The questions that load asks, cancelled at question Cancel.
int QuestionsOfADeepLoadCancelledAt(const QString& Path, int Cancel)
{
    std::atomic<int> Asked{0};
    TLoadOptions Options;
    Options.Cancelled = [&] { return ++Asked >= Cancel; };
    EXPECT_THROW(LoadPictureWithDepth(Path, Options), TPictureLoadCancelled);
    return Asked.load();
}

// A 16-bit PNG kept at 16 bits is asked between libpng's pieces too, not
// only while its bytes are read.
TEST(CancelledDeepLoad, StopsAtTheNextPieceOfA16BitPng)
{
    QTemporaryDir Folder;
    const QString Name = SavedDeepPicture(Folder, "deep.png");
    const int Pieces = QuestionsOfADeepLoad(Name);
    ASSERT_GE(Pieces, 3) << "the decode is not asked";
    EXPECT_EQ(QuestionsOfADeepLoadCancelledAt(Name, Pieces - 1), Pieces - 1) << "the load went on after its cancel";
}

// A 16-bit TIFF, which Qt's plugin decodes into the bitmap's own pixels, is
// asked at every read of the plugin: cancelled halfway through the decode,
// it stops at the next one. The read that the cancel failed once made
// libtiff write a byte before its strip buffer (AddressSanitizer saw it).
TEST(CancelledDeepLoad, RegressionACancelInsideATiffStripStopsItWithinLibtiffsBuffer)
{
    QTemporaryDir Folder;
    const QString Name = SavedDeepPicture(Folder, "deep.tif");
    const int Pieces = QuestionsOfADeepLoad(Name);
    // The file's bytes are read in pieces of 4 MiB, each asked, and once more at their end.
    const int ReadPieces = int((QFile(Name).size() + (4 << 20) - 1) / (4 << 20)) + 1;
    ASSERT_GE(Pieces, ReadPieces + 4) << "the decode is not asked";
    const int Cancel = (ReadPieces + Pieces) / 2;
    EXPECT_LE(QuestionsOfADeepLoadCancelledAt(Name, Cancel), Cancel + 1) << "the decode went on after its cancel";
}

TEST(CancelledSave, StopsAtTheNextWriteAndLeavesTheTargetAsItWas)
{
    QTemporaryDir Folder;
    const QString Name = Folder.filePath(QStringLiteral("big.bmp"));
    ASSERT_TRUE(velk_testing::WriteWholeFile(Name, "old"));
    int Asked = 0;
    TSavePictureOptions Options;
    Options.Cancelled = [&] { return ++Asked >= 2; };
    try {
        SavePicture(*velk_testing::SamplePicture(2000, 1500), Name, Options); // 9 MB: three writes
        FAIL() << "a cancelled save completed";
    } catch (const TPictureSaveError& E) {
        EXPECT_NE(std::string(E.what()).find("the save was cancelled"), std::string::npos) << E.what();
    }
    EXPECT_EQ(Asked, 2);
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "a file was left behind";
}

} // namespace
} // namespace velk::test
