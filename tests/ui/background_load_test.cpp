// Loads off the user-interface thread: progress with Cancel after a short
// while, a cancelled or failed load leaving everything as it was, one load
// at a time; drops of files and folders; the folders the dialogs start in.
#include "ui_fixture.h"

#include "io/PictureSaver.h"
#include "io/PictureLoader.h"
#include "tests/support/QtFiles.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velk::test {
namespace {

using velk_testing::WriteWholeFile;

// Where a test has to act in the middle of a load or save, it replaces the window's reader or
// writer with one that blocks on Gate, and queues a zero timer before calling OpenPicture or
// SaveDocument. The timer's code then runs on the window's thread from inside that call. Gate has
// to be opened before QThreadPool::waitForDone, or the worker held at it never finishes.
class BackgroundLoadTest : public TShownWindowFixture {
protected:
    // Makes every load wait at the gate before it reads.
    void HoldLoads()
    {
        // The lambda takes its own copy of Gate rather than this, because it runs away from the
        // test body and may still be waiting after OpenPicture has returned from a cancel.
        auto Held = Gate;
        Main->PictureReader = [Held](const QString& FileName, const TLoadOptions& Options) {
            Held->Wait();
            return LoadPicture(FileName, Options);
        };
    }

    // Runs Body once the load that Start begins is under way, and returns
    // with the load's result once it has ended.
    template <typename TBody>
    bool WhileLoading(const QString& Path, TBody Body)
    {
        // Queued before OpenPicture, so Body runs when that call first processes events. Body is
        // captured by reference and must therefore run before this function returns.
        QTimer::singleShot(0, Main, [&] { Body(); });
        return Main->OpenPicture(Path);
    }

    // Plays a drag and drop of Urls onto the picture area by sending the enter and drop events
    // straight to the window. The picture may arrive after this returns, so callers wait for the
    // document or a failure.
    void Drop(const QList<QUrl>& Urls)
    {
        // sendEvent delivers before it returns, so data on the stack outlives both events that
        // point to it.
        QMimeData Data;
        Data.setUrls(Urls);
        // The events go to Main, so a point 50 pixels into the scroll box is translated to the
        // window's coordinates.
        const QPoint At = Main->ScrollBox1->mapTo(Main, QPoint(50, 50));
        QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Main, &Enter);
        // A failed ASSERT leaves just this helper, not the calling test; the drop is then not
        // sent.
        ASSERT_TRUE(Enter.isAccepted());
        QDropEvent Dropped(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Main, &Dropped);
        EXPECT_TRUE(Dropped.isAccepted());
    }

};

// Body holds the load past the progress delay, looks at the window, tries to open the Curves
// dialog and then lets the load finish.
TEST_F(BackgroundLoadTest, ALongLoadShowsProgressAndTheWindowKeepsWorking)
{
    const QString Path = WriteBitmap("slow.bmp", 40, 30, 0xFF336699);
    HoldLoads();
    bool ProgressShown = false, CurvesRefused = false;
    int Ticks = 0;
    // Counts turns of the event loop. The 200 ms waited beyond the progress delay alone has room
    // for about 20 ticks of 10 ms, so asking for more than 10 leaves slack on a slow machine.
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&] { ++Ticks; });
    Ticker.start(10);
    EXPECT_TRUE(WhileLoading(Path, [&] {
        EXPECT_TRUE(Main->Busy());
        EXPECT_FALSE(Main->btnVelkCurves->isEnabled()) << "Curves... cannot open during a load";
        EXPECT_FALSE(Main->pnlProgress->isVisible()) << "a short load shows no progress";
        QTest::qWait(TfrmMain::ProgressDelayMs + 200);
        ProgressShown = Main->pnlProgress->isVisible() && Main->btnCancelProgress->isVisible() &&
                        Main->lblProgress->text().contains("slow.bmp");
        // Called directly because the button is disabled: the refusal must hold in the method too,
        // with one reported failure and no dialog shown.
        Main->OpenVelkCurvesDialog();
        CurvesRefused = !Dialog->isVisible() && Failures.size() == 1;
        // Last step of the body: until the gate opens the reader stays blocked and OpenPicture
        // cannot return true.
        Gate->Open();
    }));
    EXPECT_TRUE(ProgressShown);
    EXPECT_TRUE(CurvesRefused);
    EXPECT_GT(Ticks, 10) << "timers ran while the picture loaded";
    EXPECT_FALSE(Main->pnlProgress->isVisible());
    EXPECT_FALSE(Main->Busy());
    EXPECT_EQ(Main->DocumentBitmap->Pixel(3, 3), 0xFF336699u);
    EXPECT_TRUE(Main->btnVelkCurves->isEnabled());
}

// The two pictures differ in size and colour, so any trace of the second in the document or viewer
// would show in the checks.
TEST_F(BackgroundLoadTest, CancelLeavesDocumentViewAndButtonsAsTheyWere)
{
    const QString First = WriteBitmap("first.bmp", 20, 10, 0xFF112233);
    ASSERT_TRUE(Main->OpenPicture(First));
    // Step 1 shows the 20 x 10 picture at 40 x 20, the viewer size checked after the cancel. A
    // view reset by the cancelled load would give another size.
    Main->img32Viewer->SetZoomStep(1);
    const QString Second = WriteBitmap("second.bmp", 50, 40, 0xFF445566);
    HoldLoads();
    // OpenPicture returns false while the reader is still held at the gate, so a cancel does not
    // wait for the read to end.
    EXPECT_FALSE(WhileLoading(Second, [&] {
        QTest::qWait(TfrmMain::ProgressDelayMs + 100);
        EXPECT_TRUE(Main->btnCancelProgress->isVisible());
        QTest::mouseClick(Main->btnCancelProgress, Qt::LeftButton);
    }));
    EXPECT_FALSE(Main->Busy());
    EXPECT_TRUE(Failures.isEmpty()) << "a cancel is not a failure";
    // The reader finishes later; its picture is dropped.
    Gate->Open();
    // Waiting for the pool lets the late read finish, and processing events then delivers whatever
    // it posted to this thread. Without both, the checks below could run before a late picture had
    // its chance to replace the document.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(Main->DocumentBitmap->Width(), 20);
    EXPECT_EQ(Main->DocumentBitmap->Pixel(0, 0), 0xFF112233u);
    EXPECT_EQ(Main->img32Viewer->Bitmap().Width(), 20);
    EXPECT_EQ(Main->img32Viewer->size(), QSize(40, 20));
    EXPECT_TRUE(Main->btnVelkCurves->isEnabled());
    EXPECT_TRUE(Main->btnSaveBitmap->isEnabled());
    EXPECT_EQ(Main->DocumentFileName, First);
}

TEST_F(BackgroundLoadTest, AFailedLoadOffTheThreadReportsTheFileAndChangesNothing)
{
    const QString Broken = Folder.filePath("broken.bmp");
    // Nine bytes that begin with the BMP signature but are shorter than the 14-byte BMP file
    // header, so the file exists and can be read, yet fails as a picture.
    ASSERT_TRUE(WriteWholeFile(Broken, "BM broken"));
    EXPECT_FALSE(Main->OpenPicture(Broken));
    ASSERT_EQ(Failures.size(), 1);
    EXPECT_TRUE(Failures.front().contains("broken.bmp"));
    EXPECT_TRUE(Main->DocumentBitmap->Empty());
    EXPECT_FALSE(Main->btnVelkCurves->isEnabled());
    EXPECT_TRUE(Main->DocumentFileName.isEmpty());
}

TEST_F(BackgroundLoadTest, ASecondOpenWhileOneRunsIsRefused)
{
    const QString First = WriteBitmap("first.bmp", 20, 10, 0xFF112233);
    const QString Second = WriteBitmap("second.bmp", 30, 10, 0xFF445566);
    HoldLoads();
    // Starts as true so that the check after the load passes only if the nested OpenPicture really
    // returned false.
    bool SecondResult = true;
    EXPECT_TRUE(WhileLoading(First, [&] {
        SecondResult = Main->OpenPicture(Second);
        Gate->Open();
    }));
    EXPECT_FALSE(SecondResult);
    ASSERT_EQ(Failures.size(), 1);
    // The message names the load already running, not the file that was refused.
    EXPECT_TRUE(Failures.front().contains("first.bmp")) << Failures.front().toStdString();
    EXPECT_EQ(Main->DocumentBitmap->Width(), 20);
}

// The widths tell the files apart: 24 for the first, 8 for the second.
TEST_F(BackgroundLoadTest, ADroppedFileOpensAndOfSeveralTheFirst)
{
    const QString First = WriteBitmap("dropped.bmp", 24, 12, 0xFF0000FF);
    const QString Second = WriteBitmap("other.bmp", 8, 8, 0xFF00FF00);
    Drop({QUrl::fromLocalFile(First), QUrl::fromLocalFile(Second)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Main->DocumentBitmap->Empty(); }));
    EXPECT_EQ(Main->DocumentBitmap->Width(), 24);
    EXPECT_EQ(Main->img32Viewer->Bitmap().Pixel(0, 0), 0xFF0000FFu);
    EXPECT_TRUE(Failures.isEmpty());
}

// A file whose name is not valid UTF-8 opens by its bytes, which the
// drop's URL carries percent-encoded.
TEST_F(BackgroundLoadTest, ADroppedFileWhoseNameIsNotUtf8Opens)
{
    const QString Written = WriteBitmap("plain.bmp", 6, 4, 0xFF00FF00);
    // The byte FD never occurs in valid UTF-8. The dot after it also ends the hex escape, since a
    // hex digit there would be read as part of it.
    const QByteArray Native = QFile::encodeName(Folder.path()) + "/p\xFD.bmp";
    // Renamed through the C library because it takes the raw bytes, which a QString cannot be
    // relied on to carry unchanged.
    ASSERT_EQ(std::rename(QFile::encodeName(Written).constData(), Native.constData()), 0);
    // Slashes are left as they are to keep the path's structure, while FD becomes %FD.
    Drop({QUrl::fromEncoded("file://" + Native.toPercentEncoding("/"))});
    // Waits for either outcome, so a refused file ends the wait at once and its message is printed
    // by the next check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Main->DocumentBitmap->Empty() || !Failures.isEmpty(); }));
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
    EXPECT_EQ(Main->DocumentBitmap->Width(), 6);
}

// Name serves twice: as the test's suffix and to choose the URL, where "Folder" gives the test
// folder and any other name the web address. Expected is a piece of text the failure message must
// contain.
struct TBadDrop {
    const char* Name;
    const char* Expected;
};

class BadDropTest : public BackgroundLoadTest, public ::testing::WithParamInterface<TBadDrop> {};

TEST_P(BadDropTest, IsReportedAndChangesNothing)
{
    const QUrl Url = std::string(GetParam().Name) == "Folder" ? QUrl::fromLocalFile(Folder.path())
                                                              : QUrl(QStringLiteral("https://example.org/a.bmp"));
    Drop({Url});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Failures.isEmpty(); }));
    EXPECT_TRUE(Failures.front().contains(GetParam().Expected)) << Failures.front().toStdString();
    EXPECT_TRUE(Main->DocumentBitmap->Empty());
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Drops, BadDropTest,
                         ::testing::Values(TBadDrop{"Folder", "folder"}, TBadDrop{"WebAddress", "on this computer"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(BackgroundLoadTest, TheDialogsStartInThePicturesFolderOrTheLastOneInAPrivateSettingsFile)
{
    // The settings of the test run are not the user's.
    const QString SettingsFile = QSettings(QStringLiteral("Velk"), QStringLiteral("velk-curves")).fileName();
    EXPECT_FALSE(SettingsFile.startsWith(QDir::homePath() + "/.config")) << SettingsFile.toStdString();

    QString Started = "unset";
    // Stands in for the real dialog: it records the folder the dialog would start in and returns
    // no file name, so no load follows.
    Main->OpenPictureDialog.Run = [&](QWidget*) {
        Started = Main->OpenPictureDialog.InitialDir;
        return QString();
    };
    // The subfolder has to exist before the bitmap is written into it. It also makes the expected
    // folder differ from the test folder itself.
    QDir(Folder.path()).mkdir("pictures");
    const QString Path = WriteBitmap("pictures/a.bmp", 4, 4, 0xFF000000);
    ASSERT_TRUE(Main->OpenPicture(Path));
    Main->btnOpenBitmap->click();
    EXPECT_EQ(Started, QFileInfo(Path).absolutePath());

    // A new window has no picture yet: it starts in the last folder used.
    TfrmMain Fresh;
    Fresh.OpenPictureDialog.Run = [&](QWidget*) {
        Started = Fresh.OpenPictureDialog.InitialDir;
        return QString();
    };
    // Forgets the first window's answer; otherwise the old value, which is the same folder, would
    // satisfy the next check even if the new dialog never ran.
    Started.clear();
    Fresh.btnOpenBitmap->click();
    EXPECT_EQ(Started, QFileInfo(Path).absolutePath());
    EXPECT_EQ(Fresh.StartFolder(), QFileInfo(Path).absolutePath());
}

// Saves twice to the same target with the same held writer: the first save is cancelled at the
// gate, the second runs through.
TEST_F(BackgroundLoadTest, ACancelledSaveLeavesNoFileAndAFinishedOneWritesTheDocument)
{
    ASSERT_TRUE(Main->OpenPicture(WriteBitmap("document.bmp", 16, 8, 0xFF102030)));
    const auto Held = Gate;
    Main->PictureWriter = [Held](const TBitmap32& Picture, const QString& FileName, const TSavePictureOptions& Options) {
        Held->Wait();
        SavePicture(Picture, FileName, Options);
    };
    const QString Target = Folder.filePath("saved.png");
    // Waits past the progress delay so that the panel naming the file is up before Cancel is
    // pressed.
    QTimer::singleShot(0, Main, [&] {
        QTest::qWait(TfrmMain::ProgressDelayMs + 100);
        EXPECT_TRUE(Main->lblProgress->text().contains("saved.png"));
        QTest::mouseClick(Main->btnCancelProgress, Qt::LeftButton);
    });
    EXPECT_FALSE(Main->SaveDocument(Target, "png"));
    Gate->Open();
    // The held writer goes on once the gate is open, so the folder is listed only after it has
    // ended and could have left a file behind.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), QStringList{"document.bmp"});
    EXPECT_TRUE(Failures.isEmpty());

    // Passes the writer's Wait without another Open, which relies on the gate staying open once
    // opened.
    EXPECT_TRUE(Main->SaveDocument(Target, "png"));
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), (QStringList{"document.bmp", "saved.png"}));
    EXPECT_EQ(QImage(Target).pixel(3, 3), 0xFF102030u);
}

TEST_F(BackgroundLoadTest, AFailedSaveNamesTheChosenFile)
{
    ASSERT_TRUE(Main->OpenPicture(WriteBitmap("document.bmp", 4, 4, 0xFF102030)));
    // The folder "missing" was never created, so the file cannot be written there.
    EXPECT_FALSE(Main->SaveDocument(Folder.filePath("missing/saved.png"), "png"));
    ASSERT_EQ(Failures.size(), 1);
    // The closing quote is part of the match: a suffix added to the name for a temporary file
    // would come before it and fail the check.
    EXPECT_TRUE(Failures.front().contains("missing/saved.png\"")) << Failures.front().toStdString();
    EXPECT_FALSE(Failures.front().contains(".saving")) << Failures.front().toStdString();
}

// The save once wrote to FILE.saving and renamed that over FILE: a user's
// own file of that name was overwritten and then removed, and the replaced
// file lost its permissions.
TEST_F(BackgroundLoadTest, ASaveLeavesAFileNamedLikeAPartialOneAlone)
{
    ASSERT_TRUE(Main->OpenPicture(WriteBitmap("document.bmp", 16, 8, 0xFF102030)));
    const QString Target = Folder.filePath("photo.png");
    QFile Own(Target + ".saving");
    ASSERT_TRUE(Own.open(QIODevice::WriteOnly));
    Own.write("the user's own file");
    Own.close();
    EXPECT_TRUE(Main->SaveDocument(Target));
    // QDir lists by name, which gives the order expected here. The exact list also shows that the
    // save left no extra visible file.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files),
              (QStringList{"document.bmp", "photo.png", "photo.png.saving"}));
    ASSERT_TRUE(Own.open(QIODevice::ReadOnly));
    EXPECT_EQ(Own.readAll(), "the user's own file");
    EXPECT_EQ(QImage(Target).pixel(3, 3), 0xFF102030u);
    EXPECT_TRUE(Failures.isEmpty());
}

TEST_F(BackgroundLoadTest, ASaveKeepsThePermissionsOfTheFileItReplaces)
{
    ASSERT_TRUE(Main->OpenPicture(WriteBitmap("document.bmp", 16, 8, 0xFF102030)));
    const QString Target = WriteBitmap("shared.bmp", 2, 2, 0xFF000000);
    // Not what a new file gets: owner read and write, group read, others nothing.
    ASSERT_TRUE(QFile::setPermissions(Target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // Read back rather than compared with the flags set above, since Qt can report further ones,
    // such as those for the current user.
    const QFile::Permissions Before = QFile::permissions(Target);
    EXPECT_TRUE(Main->SaveDocument(Target));
    EXPECT_EQ(QFile::permissions(Target), Before);
    // Shows that the file was really replaced: a save that did nothing would keep the permissions
    // too.
    EXPECT_EQ(QImage(Target).pixel(3, 3), 0xFF102030u);
}

TEST_F(BackgroundLoadTest, ASaveCancelledBeforeItsFileIsInPlaceLeavesTheOldFileByteForByte)
{
    ASSERT_TRUE(Main->OpenPicture(WriteBitmap("document.bmp", 16, 8, 0xFF102030)));
    const QString Target = WriteBitmap("saved.bmp", 5, 3, 0xFF445566);
    QFile Old(Target);
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    // Taken and closed before the save, so the comparison is with the bytes on disk and no open
    // handle is in the way.
    const QByteArray OldBytes = Old.readAll();
    Old.close();
    const auto Held = Gate;
    Main->PictureWriter = [Held](const TBitmap32& Picture, const QString& FileName, const TSavePictureOptions& Options) {
        Held->Wait();
        SavePicture(Picture, FileName, Options);
    };
    // Cancels on the first turn of the event loop, without waiting for the progress panel to
    // appear.
    QTimer::singleShot(0, Main, [&] { QTest::mouseClick(Main->btnCancelProgress, Qt::LeftButton); });
    EXPECT_FALSE(Main->SaveDocument(Target));
    Gate->Open();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Hidden entries are listed as well, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"document.bmp", "saved.bmp"}));
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), OldBytes);
    EXPECT_TRUE(Failures.isEmpty());
}

// Once the saver has been told to keep its picture, a cancel waits for the
// file to be in place and finds the save done.
TEST_F(BackgroundLoadTest, ACancelWhileTheFileTakesItsPlaceFindsTheSaveDone)
{
    ASSERT_TRUE(Main->OpenPicture(WriteBitmap("document.bmp", 16, 8, 0xFF102030)));
    const QString Target = WriteBitmap("saved.bmp", 5, 3, 0xFF445566);
    const auto Held = Gate;
    // Set on the saving thread and polled on the window's thread, hence atomic. It is shared so
    // that the writer's copy stays valid by itself.
    auto Told = std::make_shared<std::atomic<bool>>(false);
    Main->PictureWriter = [Held, Told](const TBitmap32& Picture, const QString& FileName,
                                       const TSavePictureOptions& Options) {
        // The options arrive const, so a copy is changed to put a slower KeepResult around the
        // original one.
        TSavePictureOptions Slow = Options;
        // The answer given, the commit is held up until the test lets it go.
        Slow.KeepResult = [Held, Told, Keep = Options.KeepResult] {
            // The original is asked first and its answer passed on unchanged; an empty KeepResult
            // counts as yes. Told is set after that, so the test presses Cancel when the decision
            // has already been made.
            const bool Kept = !Keep || Keep();
            *Told = true;
            Held->Wait();
            return Kept;
        };
        SavePicture(Picture, FileName, Slow);
    };
    std::thread Releaser;
    QTimer::singleShot(0, Main, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(*Told); }));
        // The gate is opened from another thread because the click on Cancel may block this one
        // until the save is done, and nothing here could then open it. The thread has to start
        // before the click, and its 200 ms delay lets the click come first.
        Releaser = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Gate->Open();
        });
        QTest::mouseClick(Main->btnCancelProgress, Qt::LeftButton);
    });
    EXPECT_TRUE(Main->SaveDocument(Target));
    // The thread is not started if the wait in the timer failed, and joining it then would throw.
    // If it was started, it must be joined before it is destroyed, or the program terminates.
    if (Releaser.joinable())
        Releaser.join();
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"document.bmp", "saved.bmp"}));
    // The new 16 x 8 picture, not the old 5 x 3 one, is in place despite the cancel.
    EXPECT_EQ(QImage(Target).size(), QSize(16, 8));
    EXPECT_TRUE(Failures.isEmpty());
}

} // namespace
} // namespace velk::test
