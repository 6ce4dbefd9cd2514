// "Curves..." counts the document's histogram when it goes down, so that the
// click opens the dialog without a pass over the picture; the dialog then
// looks exactly as if it had counted the document itself.
#include "tests/ui/ui_fixture.h"

#include <QApplication>

namespace velk::test {
namespace {

// Presses and releases the button in separate events, so that the window can be examined between
// the two. CountedAhead tells whether the counts held by the window describe the document as it is
// now. ShowingOnRelease runs a test's checks inside the dialog and then closes it, and
// GraphWithoutPress supplies the graph to compare with.
class CurvesPressTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Picture = SamplePicture(300, 200);
        SetDocument(*Picture);
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    }

    QPushButton* Button() { return Main->btnVelkCurves; }
    bool CountedAhead() { return Main->DocumentCountsAhead().Describes(*Main->DocumentBitmap); }

    // The graph of a showing that counts the document itself (a click
    // without a press before it).
    void GraphWithoutPress(TBitmap32& Graph)
    {
        RunCurvesDialog([&] {
            Graph.Assign(Dialog->img32Graph->Bitmap());
            Dialog->done(2);
        });
    }

    // Runs Body inside the showing that Release opens.
    template <typename TRelease, typename TBody>
    void ShowingOnRelease(TRelease Release, TBody Body)
    {
        bool Ran = false;
        // Queued before Release, because Body can run only from an event loop that turns while the
        // release is being handled. Ran is read straight afterwards, so a release that opened
        // nothing fails here instead of silently skipping the checks in Body.
        QTimer::singleShot(0, Dialog, [&] {
            Ran = true;
            Body();
            Dialog->done(2);
        });
        Release();
        EXPECT_TRUE(Ran);
        EXPECT_FALSE(Dialog->isVisible());
    }

    std::unique_ptr<TBitmap32> Picture;
};

TEST_F(CurvesPressTest, TheClickShowsTheCountsOfThePressByPointerOrSpaceKey)
{
    TBitmap32 Expected;
    GraphWithoutPress(Expected);
    TVelkHistogram32 Fresh;
    Fresh.Calculate(*Picture);
    const std::pair<const char*, std::function<void(bool Down)>> Ways[] = {
        {"pointer",
         [&](bool Down) {
             if (Down)
                 QTest::mousePress(Button(), Qt::LeftButton);
             else
                 QTest::mouseRelease(Button(), Qt::LeftButton);
         }},
        {"space key",
         [&](bool Down) {
             if (Down)
                 QTest::keyPress(Button(), Qt::Key_Space);
             else
                 QTest::keyRelease(Button(), Qt::Key_Space);
         }},
    };
    // The showing of the pointer's pass takes its counts, so the space key's pass starts without
    // any and has to earn CountedAhead by its own press.
    for (const auto& [Way, Press] : Ways) {
        Press(true);
        EXPECT_TRUE(CountedAhead()) << Way;
        ShowingOnRelease([&] { Press(false); },
                         [&] {
                             EXPECT_FALSE(CountedAhead()) << Way << ": the showing took the counts";
                             EXPECT_EQ(Dialog->Session.CurvesTool->Histogram->Counts, Fresh.Counts) << Way;
                             EXPECT_EQ(BitmapDifference(Dialog->img32Graph->Bitmap(), Expected), "") << Way;
                         });
    }
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
}

TEST_F(CurvesPressTest, ADocumentWrittenBetweenPressAndClickIsCountedAfresh)
{
    QTest::mousePress(Button(), Qt::LeftButton);
    ASSERT_TRUE(CountedAhead());
    // The bitmap stays the same object, so Describes has to notice the write itself; comparing
    // addresses would still call the old counts current.
    Main->DocumentBitmap->Clear(Color32(0x20, 0x40, 0x60));
    EXPECT_FALSE(CountedAhead());
    ShowingOnRelease([&] { QTest::mouseRelease(Button(), Qt::LeftButton); },
                     [&] {
                         const TVelkHistogram32& Shown = *Dialog->Session.CurvesTool->Histogram;
                         // All 300 x 200 = 60000 pixels now have one colour, so each channel holds
                         // the full count in a single bin. The value channel has it at 0x60, the
                         // largest of the three components.
                         const double All = double(Picture->PixelCount());
                         EXPECT_EQ(Shown.GetCount(ccValue, 0x60), All);
                         EXPECT_EQ(Shown.GetCount(ccRed, 0x20), All);
                         EXPECT_EQ(Shown.GetCount(ccGreen, 0x40), All);
                         EXPECT_EQ(Shown.GetCount(ccBlue, 0x60), All);
                     });
}

TEST_F(CurvesPressTest, APressThatEndsWithoutAClickDropsItsCounts)
{
    QTest::mousePress(Button(), Qt::LeftButton);
    ASSERT_TRUE(CountedAhead());
    // Released off the button: no click, and no released() either.
    QTest::mouseRelease(Button(), Qt::LeftButton, {}, QPoint(-20, -20));
    // Lets whatever the release queued run first, so that a late opening of the dialog would be
    // seen by the checks below.
    QApplication::processEvents();
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_FALSE(CountedAhead());
    EXPECT_EQ(Main->TakeDocumentCounts(), nullptr);
}

TEST_F(CurvesPressTest, NothingIsCountedWhileThereIsNoPicture)
{
    Main->DocumentBitmap->SetSize(0, 0);
    QTest::mousePress(Button(), Qt::LeftButton);
    EXPECT_FALSE(CountedAhead());
    // Let go outside the button, so that the press ends without a click.
    QTest::mouseRelease(Button(), Qt::LeftButton, {}, QPoint(-20, -20));
}

} // namespace
} // namespace velk::test
