// The open dialog's picture preview: thumbnails decoded off the
// user-interface thread, scaled while decoding where the format can.
#include "ui_fixture.h"

#include "ui/PicturePreview.h"
#include "tests/support/QtFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace velk::test {
namespace {

using velk_testing::WriteWholeFile;

// Checks the thumbnail reader on its own, then through the preview pane that runs it on a pool
// thread. Pictures are generated into a temporary folder that goes away with the fixture, so no
// test depends on another's files. The direct tests read the returned image, picture size and
// failure text. The pane tests name a file through ShowFile or the dialog's name box, then run the
// event loop, because a result reaches the pane only through it.
class PicturePreviewTest : public ::testing::Test {
protected:
    QString Write(const QString& Name, int Width, int Height, const char* Format)
    {
        QImage Image(Width, Height, QImage::Format_RGB32);
        // The remainder keeps red and green within 0 to 255: column 300 gets red 44.
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                Image.setPixel(X, Y, qRgb(X % 256, Y % 256, 128));
        const QString Path = Folder.filePath(Name);
        // A failed save marks the test as failed but does not stop it; the path is returned either
        // way.
        EXPECT_TRUE(Image.save(Path, Format));
        return Path;
    }

    QTemporaryDir Folder;
};

struct TFormatCase {
    const char* Name;
    const char* File;
    const char* Format;
};

class ThumbnailTest : public PicturePreviewTest, public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(ThumbnailTest, FitsTheBoundAndKnowsThePicturesSize)
{
    const QString Path = Write(GetParam().File, 1200, 500, GetParam().Format);
    const TThumbnail Thumbnail = ReadThumbnail(Path, 100);
    EXPECT_EQ(Thumbnail.Failure, "");
    EXPECT_EQ(Thumbnail.PictureSize, QSize(1200, 500));
    ASSERT_FALSE(Thumbnail.Image.isNull());
    EXPECT_EQ(Thumbnail.Image.width(), 100);
    EXPECT_LE(Thumbnail.Image.height(), 100);
    // The exact height is 500 * 100 / 1200 = 41.67, so 41 and 42 both pass, whichever way the
    // format's scaling rounds.
    EXPECT_GE(Thumbnail.Image.height(), 41);
}

// The last argument makes Name part of the test's name, so it must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Formats, ThumbnailTest,
                         ::testing::Values(TFormatCase{"Bitmap", "wide.bmp", "BMP"},
                                           TFormatCase{"Jpeg", "wide.jpg", "JPEG"},
                                           TFormatCase{"Png", "wide.png", "PNG"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PicturePreviewTest, ASmallPictureKeepsItsSizeAndABrokenOneSaysWhy)
{
    // Both sides are already below the bound of 100, so the picture must not be enlarged to fill
    // it.
    EXPECT_EQ(ReadThumbnail(Write("small.bmp", 30, 20, "BMP"), 100).Image.size(), QSize(30, 20));
    const QString Broken = Folder.filePath("broken.bmp");
    // The text begins with the two letters that mark a BMP file, but no usable header follows.
    ASSERT_TRUE(WriteWholeFile(Broken, "BM not really"));
    const TThumbnail Thumbnail = ReadThumbnail(Broken, 100);
    EXPECT_TRUE(Thumbnail.Image.isNull());
    EXPECT_TRUE(Thumbnail.Failure.contains("broken.bmp")) << Thumbnail.Failure.toStdString();
}

TEST_F(PicturePreviewTest, TheOpenDialogShowsTheSelectedPictureAndStartsInTheFolderGiven)
{
    const QString Path = Write("photo.bmp", 640, 480, "BMP");
    // Declared before Dialog, so it is destroyed after it: the unique_ptr must delete the dialog
    // before a parent could delete it as its child.
    QWidget Parent;
    const std::unique_ptr<QFileDialog> Dialog = CreatePictureOpenDialog(&Parent, "Bitmaps (*.bmp)", Folder.path());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(Dialog->directory()).canonicalPath(), QDir(Folder.path()).canonicalPath());
    EXPECT_EQ(Dialog->nameFilters(), QStringList{"Bitmaps (*.bmp)"});
    auto* Pane = Dialog->findChild<TPicturePreviewPane*>();
    ASSERT_NE(Pane, nullptr);
    Dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    // The user types the name of the picture.
    auto* NameBox = Dialog->findChild<QLineEdit*>("fileNameEdit");
    // This object name belongs to Qt's own file dialog; a native one has no such child.
    ASSERT_NE(NameBox, nullptr);
    QTest::keyClicks(NameBox, "photo.bmp");
    // If decoding had not begun by now, the wait below would end at once, before any result.
    ASSERT_TRUE(Pane->Decoding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Pane->Decoding(); }));
    EXPECT_EQ(Pane->Caption(), QString("640 \u00D7 480 pixels"));
    EXPECT_TRUE(Pane->HasThumbnail());
    // A folder clears the pane; a late result for the earlier file is dropped.
    Pane->ShowFile(Path);
    Pane->ShowFile(Folder.path());
    // Gives a late result the chance to be delivered; without this the two checks below could pass
    // too early.
    QTest::qWait(50);
    EXPECT_EQ(Pane->Caption(), "");
    EXPECT_FALSE(Pane->HasThumbnail());
    Dialog->reject();
}

TEST_F(PicturePreviewTest, APaneThatGoesAwayBeforeItsResultIsLeftAlone)
{
    const QString Path = Write("gone.bmp", 900, 900, "BMP");
    {
        TPicturePreviewPane Pane;
        Pane.ShowFile(Path);
        EXPECT_TRUE(Pane.Decoding());
    }
    // The pane is gone, but its decode may still be running. The wait lets it finish, and
    // processEvents then delivers whatever it posted; touching the dead pane would show up here.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// A click on a file reaches the pane twice (as the dialog's current file and
// through its name box): the file already being decoded is not decoded again.
TEST_F(PicturePreviewTest, TheFileBeingDecodedIsNotStartedAgain)
{
    const QString Path = Write("twice.bmp", 40, 30, "BMP");
    // Holds decodes back until the test opens it. Lock guards both Open and Decodes.
    struct TGate {
        std::mutex Lock;
        std::condition_variable Opened;
        bool Open = false;
        int Decodes = 0;
    };
    // The reader shares ownership, so the gate lives as long as any copy of the reader, even if an
    // ASSERT leaves the test early.
    const auto Gate = std::make_shared<TGate>();
    TPicturePreviewPane Pane;
    Pane.ThumbnailReader = [Gate](const QString& FileName, int Bound) {
        std::unique_lock<std::mutex> Hold(Gate->Lock);
        ++Gate->Decodes;
        // The condition covers a gate opened before the wait began, as well as spurious wake-ups.
        Gate->Opened.wait(Hold, [&] { return Gate->Open; });
        Hold.unlock();
        return ReadThumbnail(FileName, Bound);
    };
    Pane.ShowFile(Path);
    // The gate is still shut, so the first decode cannot have finished when the same file is asked
    // for again.
    Pane.ShowFile(Path);
    EXPECT_TRUE(Pane.Decoding());
    {
        const std::lock_guard<std::mutex> Guard(Gate->Lock);
        Gate->Open = true;
    }
    Gate->Opened.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Pane.Decoding(); }));
    // A wrongly started second decode might still be queued after the first result; once the pool
    // is idle the count is final.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(Pane.Caption(), QString("40 \u00D7 30 pixels"));
    const std::lock_guard<std::mutex> Guard(Gate->Lock);
    EXPECT_EQ(Gate->Decodes, 1);
}

} // namespace
} // namespace velk::test
