// Zoom in the main window: the Fit and 1:1 pair, zoom steps around the
// pointer, pyramid levels below 1:1 and blocks above it.
#include "ui_fixture.h"

#include "imaging/ViewPyramid.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace velk::test {
namespace {

// Shared helpers for the zoom tests. The window is really shown, since the tests read viewport
// sizes, scroll ranges and mapped positions, which depend on a finished layout. Points are given
// in the viewport's coordinates throughout.
class ZoomTest : public TFormsFixture {
protected:
    // Main comes from the base fixture, so the base set-up must run first. The fatal assertion
    // keeps a test body from running against a window that never appeared.
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    }

    // Keeps the picture in the fixture as the reference for later pixel comparisons. Pending
    // events are handled before returning, so that sizes read next are those after the layout.
    void Load(int Width, int Height)
    {
        Picture = SamplePicture(Width, Height);
        SetDocument(*Picture);
        QCoreApplication::processEvents();
    }

    QWidget* Viewport() { return Main->ScrollBox1->viewport(); }

    // A fitted picture stands in the middle of the box, at least 16 pixels
    // from each of its edges.
    void ExpectCentredWithTheMargin()
    {
        const QPoint Corner = Main->img32Viewer->mapTo(Viewport(), QPoint(0, 0));
        const QSize Free = Viewport()->size() - Main->img32Viewer->size();
        EXPECT_GE(Corner.x(), 16);
        EXPECT_GE(Corner.y(), 16);
        // Centred means the corner is half the free space. Comparing the doubled corner avoids
        // halving an odd number: with 101 pixels free and the corner at 50 the difference is 1,
        // which is allowed.
        EXPECT_LE(std::abs(2 * Corner.x() - Free.width()), 1) << "centred across";
        EXPECT_LE(std::abs(2 * Corner.y() - Free.height()), 1) << "centred down";
    }

    // Ctrl+wheel at a point of the box's viewport, where Qt hands a wheel
    // over the viewer once the viewer has ignored it (a synthesised event is
    // not passed on, so it goes to the viewport itself).
    void Wheel(QPoint AtViewport, int Notches, Qt::KeyboardModifiers Modifiers = Qt::ControlModifier)
    {
        // Qt counts a wheel in eighths of a degree, 120 to a usual notch. Positive notches turn
        // the wheel away from the user, which zooms in when Ctrl is held.
        QWheelEvent Event(AtViewport, Viewport()->mapToGlobal(AtViewport), QPoint(), QPoint(0, 120 * Notches),
                          Qt::NoButton, Modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Viewport(), &Event);
        QCoreApplication::processEvents();
    }
    void CtrlWheel(QPoint AtViewport, int Notches) { Wheel(AtViewport, Notches); }

    // The picture pixel shown at a point of the viewport, in 1/2^16 units
    // of a picture pixel, so that steps below 1:1 compare too.
    QPointF PicturePointAt(QPoint AtViewport)
    {
        // Mapping into the viewer takes the scroll position into account. The half added below
        // aims at the centre of the screen pixel: viewer x 10 gives picture x 21 at step -1 (10.5
        // / 0.5) and 2.625 at step 2 (10.5 / 4).
        const QPoint OnViewer = Main->img32Viewer->mapFrom(Viewport(), AtViewport);
        const double Scale = std::ldexp(1.0, Main->img32Viewer->ZoomStep());
        return QPointF((OnViewer.x() + 0.5) / Scale, (OnViewer.y() + 0.5) / Scale);
    }

    std::unique_ptr<TBitmap32> Picture;
};

// No picture is loaded here: this is the state the window starts with.
TEST_F(ZoomTest, OneToOneIsDownAtStartAndThePairSitsAfterTheFormsButtons)
{
    EXPECT_EQ(Main->btnZoomFit->text(), "Fit");
    EXPECT_EQ(Main->btnZoomOneToOne->text(), "1:1");
    EXPECT_GE(Main->btnZoomFit->x(), 369);
    // A QRect's right() is its last column, x + width - 1, so a strictly greater x means that the
    // buttons do not overlap, though they may touch.
    EXPECT_GT(Main->btnZoomOneToOne->x(), Main->btnZoomFit->geometry().right());
    EXPECT_TRUE(Main->btnZoomOneToOne->isChecked());
    EXPECT_FALSE(Main->btnZoomFit->isChecked());
    EXPECT_EQ(Main->img32Viewer->ZoomStep(), 0);
}

// Checks the fitted size first, then the fitted pixels against a picture shrunk independently, and
// last the way back to 1:1.
TEST_F(ZoomTest, FitFillsTheBoxWithTheAreaAverageOfALevelAndOneToOneShowsEveryPixelAgain)
{
    Load(2000, 1500);
    Main->btnZoomFit->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Main->btnZoomFit->isChecked());
    EXPECT_FALSE(Main->btnZoomOneToOne->isChecked());
    ASSERT_TRUE(Main->img32Viewer->Fitting());
    // The margin of 16 pixels is taken from both sides, hence 32 in each direction.
    const QSize Room = Viewport()->size() - QSize(32, 32);
    const QSize Fitted = Main->img32Viewer->size();
    EXPECT_LE(Fitted.width(), Room.width());
    EXPECT_LE(Fitted.height(), Room.height());
    EXPECT_TRUE(Fitted.width() == Room.width() || Fitted.height() == Room.height()) << "as large as the box allows";
    // Cross-multiplied to stay in integers. One pixel of height weighs 2000 here, so the fitted
    // height may be off by one pixel from rounding: 800 x 600 gives 0, 800 x 601 gives 2000.
    EXPECT_LE(std::abs(Fitted.width() * 1500 - Fitted.height() * 2000), 2000) << "the aspect kept";
    ExpectCentredWithTheMargin();
    // The smallest halved level at least as large, shrunk by area averaging.
    TViewPyramid Pyramid;
    Pyramid.Build(*Picture, 4);
    const TBitmap32* Level = Picture.get();
    // Stops at the first level smaller than the fit in either direction. For a fit of 600 x 450,
    // level 1 (1000 x 750) is taken and level 2 (500 x 375) is too small.
    for (int K = 1; K <= 4 && Pyramid.Level(K).Width() >= Fitted.width() && Pyramid.Level(K).Height() >= Fitted.height(); ++K)
        Level = &Pyramid.Level(K);
    TBitmap32 Expected;
    ShrinkPicture(*Level, Expected, Fitted.width(), Fitted.height());
    const QImage Image = Shown();
    ASSERT_EQ(Image.size(), Fitted);
    ASSERT_EQ(ShownDifference(Image, Expected), "");

    // The key must act like the 1:1 button, down to the state of the pair.
    QTest::keyClick(Main, Qt::Key_1, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Main->btnZoomOneToOne->isChecked());
    EXPECT_FALSE(Main->img32Viewer->Fitting());
    EXPECT_EQ(Main->img32Viewer->size(), QSize(2000, 1500));
    const QImage Full = Shown();
    // A sample of the pixels, every seventh row and every third column. The expected alpha is
    // forced to 255 because the picture is shown opaque.
    for (int Y = 0; Y < 1500; Y += 7)
        for (int X = 0; X < 2000; X += 3)
            ASSERT_EQ(Full.pixel(X, Y), Picture->Pixel(X, Y) | 0xFF000000u) << "at (" << X << ", " << Y << ")";
}

// A fit's scale is seldom a power of two, so the first notch must land on the nearest one beyond
// it in the wheel's direction. At a scale of 0.3 a notch in gives step -1 (0.5) and a notch out
// step -2 (0.25).
TEST_F(ZoomTest, FromFitTheWheelStepsToTheHalvingsAroundIt)
{
    Load(2000, 1500);
    Main->btnZoomFit->click();
    const double Scale = double(Main->img32Viewer->width()) / 2000;
    ASSERT_LT(Scale, 1.0);
    CtrlWheel(QPoint(30, 30), 1);
    EXPECT_FALSE(Main->img32Viewer->Fitting());
    EXPECT_GT(std::ldexp(1.0, Main->img32Viewer->ZoomStep()), Scale);
    EXPECT_LE(std::ldexp(1.0, Main->img32Viewer->ZoomStep() - 1), Scale);
    // Fitted again, so that the notch out starts from the same scale as the notch in did.
    Main->btnZoomFit->click();
    CtrlWheel(QPoint(30, 30), -1);
    EXPECT_LT(std::ldexp(1.0, Main->img32Viewer->ZoomStep()), Scale);
    EXPECT_GE(std::ldexp(1.0, Main->img32Viewer->ZoomStep() + 1), Scale);
    EXPECT_FALSE(Main->btnZoomFit->isChecked());
}

// Fit is a mode, not a single action: it stays on when another picture is loaded.
TEST_F(ZoomTest, CtrlZeroFitsAndANewPictureIsFittedToo)
{
    Load(3000, 200);
    QTest::keyClick(Main, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(Main->btnZoomFit->isChecked());
    EXPECT_TRUE(Main->img32Viewer->Fitting());
    // For so wide a picture the width is what limits the fit, so it fills the viewport's width but
    // for the two margins.
    EXPECT_EQ(Main->img32Viewer->width() + 32, Viewport()->width());
    ExpectCentredWithTheMargin();
    // A picture that fits 1:1 is fitted at 1:1, never enlarged.
    Load(40, 30);
    EXPECT_EQ(Main->img32Viewer->ZoomStep(), 0);
    EXPECT_TRUE(Main->btnZoomFit->isChecked());
}

// The fit follows the new picture's size: a tall picture after a wide one
// is fitted to the box's height, not kept at the wide one's fit.
TEST_F(ZoomTest, ANewPictureOfAnotherShapeIsFittedToItsOwnSize)
{
    Load(3000, 200);
    QTest::keyClick(Main, Qt::Key_0, Qt::ControlModifier);
    // Remembered to prove below that the second picture did not simply inherit this size.
    const QSize Wide = Main->img32Viewer->size();
    Load(200, 3000);
    EXPECT_TRUE(Main->img32Viewer->Fitting());
    EXPECT_TRUE(Main->btnZoomFit->isChecked());
    EXPECT_EQ(Main->img32Viewer->height() + 32, Viewport()->height());
    ExpectCentredWithTheMargin();
    EXPECT_LT(Main->img32Viewer->width(), Main->img32Viewer->height());
    EXPECT_NE(Main->img32Viewer->size(), Wide);
}

// Nothing is loaded or clicked after the second resize, so the smaller viewer can only come from
// the fit following the box.
TEST_F(ZoomTest, FitFollowsTheBoxAsTheWindowResizes)
{
    // Leaves a maximised state, if there is one, so that the sizes asked for below can take
    // effect.
    Main->showNormal();
    Main->resize(900, 700);
    QCoreApplication::processEvents();
    Load(1600, 1200);
    Main->btnZoomFit->click();
    const int Large = Main->img32Viewer->width();
    Main->resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_LT(Main->img32Viewer->width(), Large);
    EXPECT_LE(Main->img32Viewer->width() + 16, Viewport()->width());
    EXPECT_LE(Main->img32Viewer->height() + 16, Viewport()->height());
    EXPECT_TRUE(Main->btnZoomFit->isChecked());
}

// Step 2 is a scale of 4, so 30 x 20 becomes 120 x 80 and viewer columns 4 to 7 all show picture
// column 1. Neither button is down, as the zoom is neither the fit nor 1:1.
TEST_F(ZoomTest, AboveOneToOneEachPixelIsASquareBlock)
{
    Load(30, 20);
    const QPoint Corner(16, 16);
    CtrlWheel(Corner, 2);
    ASSERT_EQ(Main->img32Viewer->ZoomStep(), 2);
    EXPECT_FALSE(Main->btnZoomFit->isChecked());
    EXPECT_FALSE(Main->btnZoomOneToOne->isChecked());
    EXPECT_EQ(Main->img32Viewer->size(), QSize(120, 80));
    const QImage Image = Shown();
    for (int Y = 0; Y < 80; ++Y)
        for (int X = 0; X < 120; ++X)
            ASSERT_EQ(Image.pixel(X, Y), Picture->Pixel(X / 4, Y / 4) | 0xFF000000u)
                << "at (" << X << ", " << Y << ")";
}

// One row of the table: steps are powers of two, so StartStep -1 is half size, and Notches is how
// far the wheel then turns. Name ends up in the test's name and must be unique within the table.
struct TStepCase {
    const char* Name;
    int StartStep;
    int Notches;
};

class ZoomStepTest : public ZoomTest, public ::testing::WithParamInterface<TStepCase> {};

TEST_P(ZoomStepTest, KeepsThePixelUnderThePointer)
{
    const TStepCase& Case = GetParam();
    // Large enough to scroll at every step of the table.
    Load(6000, 4800);
    // Start scrolled into the picture at the case's zoom.
    CtrlWheel(QPoint(20, 20), Case.StartStep);
    // The middle of both ranges leaves room to scroll either way. Near an end the bars would stop
    // short and the pixel could not stay under the pointer.
    Main->ScrollBox1->horizontalScrollBar()->setValue(Main->ScrollBox1->horizontalScrollBar()->maximum() / 2);
    Main->ScrollBox1->verticalScrollBar()->setValue(Main->ScrollBox1->verticalScrollBar()->maximum() / 2);
    // Off the centre across, so that a zoom anchored at the middle of the viewport would be
    // noticed.
    const QPoint Pointer(Viewport()->width() / 3, Viewport()->height() / 2);
    const QPointF Before = PicturePointAt(Pointer);
    CtrlWheel(Pointer, Case.Notches);
    // Also confirms the starting zoom: a StartStep of 0 sends a wheel event without any turn,
    // which must leave the picture at 1:1.
    ASSERT_EQ(Main->img32Viewer->ZoomStep(), Case.StartStep + Case.Notches);
    const QPointF After = PicturePointAt(Pointer);
    // The same picture pixel, to within one pixel of the coarser zoom.
    const double Tolerance = std::ldexp(1.0, -std::min(Case.StartStep, Case.StartStep + Case.Notches));
    // Tolerance is one screen pixel of the coarser zoom in picture pixels: 4 for OutFromHalf
    // (ending at step -2), 1 for InFromOneToOne and 0.5 for InTwiceFromDouble.
    EXPECT_LE(std::abs(After.x() - Before.x()), Tolerance) << Before.x() << " -> " << After.x();
    EXPECT_LE(std::abs(After.y() - Before.y()), Tolerance) << Before.y() << " -> " << After.y();
    // Stricter than the distance: both positions must fall into the same pixel of the coarser
    // zoom, not merely into adjoining ones.
    EXPECT_EQ(std::floor(After.x() / Tolerance), std::floor(Before.x() / Tolerance));
}

INSTANTIATE_TEST_SUITE_P(Steps, ZoomStepTest,
                         ::testing::Values(TStepCase{"InFromOneToOne", 0, 1}, TStepCase{"InTwiceFromDouble", 1, 2},
                                           TStepCase{"OutFromOneToOne", 0, -1},
                                           TStepCase{"OutFromHalf", -1, -1}, TStepCase{"InFromQuarter", -2, 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Presses more keys than there are steps, to see the zoom stop at its limits: four of the six
// presses reach 16, and eight of the twelve go from there down to 1/16, where 64 x 48 is shown as
// 4 x 3.
TEST_F(ZoomTest, CtrlPlusAndMinusStepBetweenOneSixteenthAndSixteen)
{
    Load(64, 48);
    for (int I = 0; I < 6; ++I)
        QTest::keyClick(Main, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(Main->img32Viewer->ZoomStep(), TImage32::MaxZoomStep);
    EXPECT_EQ(Main->img32Viewer->size(), QSize(64 * 16, 48 * 16));
    for (int I = 0; I < 12; ++I)
        QTest::keyClick(Main, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(Main->img32Viewer->ZoomStep(), TImage32::MinZoomStep);
    EXPECT_EQ(Main->img32Viewer->size(), QSize(4, 3));
    Main->btnZoomOneToOne->click();
    EXPECT_EQ(Main->img32Viewer->ZoomStep(), 0);
    EXPECT_EQ(Main->img32Viewer->size(), QSize(64, 48));
}

// The picture is taller than the box, so there is something to scroll. A negative notch moves
// down.
TEST_F(ZoomTest, AWheelWithoutCtrlStillScrolls)
{
    Load(1500, 1200);
    Wheel(QPoint(50, 50), -1, Qt::NoModifier);
    EXPECT_EQ(Main->img32Viewer->ZoomStep(), 0);
    EXPECT_GT(Main->ScrollBox1->verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace velk::test
