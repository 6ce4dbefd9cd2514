// Cancel (or Escape) of a load or a save reaches the work: the saver is
// given the cancel, which says yes once Cancel is pressed, and a load
// cancelled while its read still runs is waited for by the next load, so
// that one load runs at a time.
#include "ui_fixture.h"

#include "io/PictureLoader.h"
#include "io/PictureSaver.h"

#include <QDir>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace velk::test {
namespace {

class CancelledWorkTest : public TShownWindowFixture {};

TEST_F(CancelledWorkTest, EscapeCancelsALoadAndTheNextLoadStartsOnlyOnceItsReadHasStopped)
{
    const QString First = WriteBitmap("first.bmp", 20, 10, 0xFF112233);
    const QString Second = WriteBitmap("second.bmp", 30, 10, 0xFF445566);
    auto InFlight = std::make_shared<std::atomic<int>>(0);
    auto Peak = std::make_shared<std::atomic<int>>(0);
    const auto Held = Gate;
    Main->PictureReader = [Held, InFlight, Peak](const QString& FileName, const TLoadOptions& Options) {
        const int Now = ++*InFlight;
        for (int P = Peak->load(); Now > P && !Peak->compare_exchange_weak(P, Now);) {
        }
        Held->Wait();
        auto Picture = LoadPicture(FileName, Options);
        --*InFlight;
        return Picture;
    };
    QTimer::singleShot(0, Main, [&] {
        QTest::qWait(50);
        QTest::keyClick(Main, Qt::Key_Escape);
    });
    QTimer::singleShot(10000, Main, [Held] { Held->Open(); }); // should Escape do nothing
    EXPECT_FALSE(Main->OpenPicture(First)) << "Escape did not cancel the load";
    EXPECT_FALSE(Main->Busy());
    // The first read is still held; the second open begins at once, and its
    // read may start only once the first has stopped.
    QTimer::singleShot(200, Main, [Held] { Held->Open(); });
    EXPECT_TRUE(Main->OpenPicture(Second));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(Peak->load(), 1) << "two loads ran at once";
    EXPECT_EQ(Main->DocumentBitmap->Width(), 30);
    EXPECT_TRUE(Failures.isEmpty());
}

TEST_F(CancelledWorkTest, CancelOfASaveReachesTheSaverWhichStopsAndLeavesNothing)
{
    ASSERT_TRUE(Main->OpenPicture(WriteBitmap("document.bmp", 16, 8, 0xFF102030)));
    auto SawCancel = std::make_shared<std::atomic<bool>>(false);
    Main->PictureWriter = [SawCancel](const TBitmap32& Picture, const QString& FileName,
                                      const TSavePictureOptions& Options) {
        // The save's work goes on until it is told to stop (or for 10 s).
        for (int I = 0; I < 1000 && !(Options.Cancelled && Options.Cancelled()); ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        *SawCancel = Options.Cancelled && Options.Cancelled();
        SavePicture(Picture, FileName, Options);
    };
    QTimer::singleShot(0, Main, [&] {
        QTest::qWait(TfrmMain::ProgressDelayMs + 100);
        QTest::mouseClick(Main->btnCancelProgress, Qt::LeftButton);
    });
    EXPECT_FALSE(Main->SaveDocument(Folder.filePath("saved.png"), "png"));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(SawCancel->load()) << "the saver was never told of the cancel";
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"document.bmp"});
    EXPECT_TRUE(Failures.isEmpty());
}

} // namespace
} // namespace velk::test
