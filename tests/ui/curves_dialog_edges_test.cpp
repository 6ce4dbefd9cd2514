// The Curves dialog at its edges: failures while a showing starts, a window
// manager that minimises a modal dialog, and the cursor over the channel box.
#include "ui_fixture.h"

#include <QComboBox>
#include <QLineEdit>

#include <new>
#include <stdexcept>

namespace velk::test {
namespace {

class CurvesDialogEdgesTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Picture = SamplePicture();
        SetDocument(*Picture);
    }

    // Runs the dialog's own modal loop, ended by a watchdog if nothing else ends it.
    int ExecWithWatchdog()
    {
        QTimer Watchdog;
        Watchdog.setSingleShot(true);
        QObject::connect(&Watchdog, &QTimer::timeout, Dialog, [this] { Dialog->done(0); });
        Watchdog.start(5000);
        return Dialog->exec();
    }

    std::unique_ptr<TBitmap32> Picture;
};

// The first drawing of a showing ran outside the failure guard: a failure
// there escaped through the show event into Qt.
TEST_F(CurvesDialogEdgesTest, RegressionAFailedFirstDrawingIsReportedAndEndsTheShowingAsCancelled)
{
    bool Armed = true;
    TBitmap32& Graph = Dialog->img32Graph->Bitmap();
    const TNotifyList::Handle Handle = Graph.OnChange.Subscribe([&] {
        if (Armed) {
            Armed = false;
            throw std::runtime_error("The graph could not be drawn.");
        }
    });
    int Result = -1;
    EXPECT_NO_THROW(Result = ExecWithWatchdog());
    Graph.OnChange.Unsubscribe(Handle);
    EXPECT_EQ(Result, 2);
    EXPECT_EQ(Failures, QStringList{"The graph could not be drawn."});
    EXPECT_EQ(Dialog->Session.CurvesTool, nullptr);
}

// The box for a tool that could not be made was shown from inside the show
// event, over a dialog whose window was not on the screen yet.
TEST_F(CurvesDialogEdgesTest, RegressionAToolThatCannotBeMadeIsReportedOverTheVisibleDialog)
{
    bool ReportedOnTheScreen = false;
    const TFailureSink Previous = SetFailureSink([&](const QString& Message) {
        Failures << Message;
        ReportedOnTheScreen = Dialog->windowHandle() && Dialog->windowHandle()->isVisible();
    });
    Dialog->MakeTool = [](const TBitmap32&) -> std::unique_ptr<TVelkCurvesTool32> { throw std::bad_alloc(); };
    const int Result = ExecWithWatchdog();
    SetFailureSink(Previous);
    EXPECT_EQ(Result, 2);
    EXPECT_EQ(Failures, QStringList{"Not enough memory."});
    EXPECT_TRUE(ReportedOnTheScreen) << "reported before the dialog was on the screen";
    EXPECT_EQ(Dialog->Session.CurvesTool, nullptr);
}

// Window managers that ignore the no-minimise hint let the modal dialog be
// minimised, leaving a main window that takes no input and nothing visible.
TEST_F(CurvesDialogEdgesTest, RegressionAMinimisedDialogComesBackAtOnce)
{
    ShowDialog();
    Dialog->setWindowState(Dialog->windowState() | Qt::WindowMinimized);
    for (int Wait = 0; Wait < 100 && (Dialog->windowState() & Qt::WindowMinimized); ++Wait)
        QTest::qWait(10);
    EXPECT_FALSE(Dialog->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_NE(Dialog->Session.CurvesTool, nullptr) << "the showing goes on";
}

// The channel box's text field showed its own I-beam over the hand cursor of the box.
TEST_F(CurvesDialogEdgesTest, RegressionTheChannelBoxShowsTheHandOverItsText)
{
    ASSERT_TRUE(Dialog->cmbbxCurvesChannel->lineEdit());
    EXPECT_EQ(Dialog->cmbbxCurvesChannel->lineEdit()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Dialog->cmbbxCurvesChannel->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
} // namespace velk::test
