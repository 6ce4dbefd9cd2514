// Editing the graph with the pointer: the mapping to curve units, picking,
// adding, moving and removing control points, free-hand drawing, the hover
// cursor, the position labels, and the preview at the release.
#include "ui_fixture.h"

#include "tests/support/CurveSlots.h"

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace velk::test {
namespace {

// The curve unit of graph pixel P, written plainly: the quotient in extended
// precision, rounded half to even (exact here: every quotient is a multiple
// of 1/250, so halves are exact and nothing else lies near one), then clamped.
int ReferenceUnit(int P)
{
    const long double Unit = std::nearbyint((long double)(P - 3) * 255 / 250);
    return Unit < 0 ? 0 : Unit > 255 ? 255 : int(Unit);
}

// A graph pixel that stands for curve unit U.
int PixelFor(int U)
{
    for (int P = 0; P < 256; ++P)
        if (ReferenceUnit(P) == U)
            return P;
    ADD_FAILURE() << "no pixel maps to " << U;
    return 0;
}

using velk_testing::OccupiedSlots;
using velk_testing::TSlot;

class GraphEditingTest : public TGraphFixture {
protected:
    // Pointer actions in curve units: (x, y) with y counted from the top.
    void Press(int X, int Y) { Pointer->Press(PixelFor(X), PixelFor(Y)); }
    void Move(int X, int Y) { Pointer->Move(PixelFor(X), PixelFor(Y)); }
    void Release(int X, int Y) { Pointer->Release(PixelFor(X), PixelFor(Y)); }
    void Click(int X, int Y)
    {
        Press(X, Y);
        Release(X, Y);
    }

    std::vector<TSlot> Occupied() { return OccupiedSlots(Curves(), Channel()); }
    const std::uint8_t* Curve() { return Curves().Curve[Channel()]; }

};

// ------------------------------------------------------------ mapping

TEST_F(GraphEditingTest, MapsEveryGraphPixelLikeExactRationalArithmetic)
{
    std::set<int> Reached;
    for (int P = 0; P < 256; ++P) {
        Pointer->Move(P, 255 - P);
        ASSERT_EQ(Dialog->lblXCoord->text(), QString("X: %1").arg(ReferenceUnit(P))) << "pixel " << P;
        ASSERT_EQ(Dialog->lblYCoord->text(), QString("Y: %1").arg(ReferenceUnit(255 - P))) << "pixel " << P;
        Reached.insert(ReferenceUnit(P));
    }
    for (int Never : {25, 77, 127, 179, 229})
        EXPECT_EQ(Reached.count(Never), 0u) << Never;
}

TEST_F(GraphEditingTest, MapsTheNamedPixelsAndClampsBeyondTheGraph)
{
    struct TRow {
        const char* Name;
        int Pixel, Unit;
    } const Rows[] = {
        {"plot edge", 3, 0},         {"one in", 4, 1},           {"25.5 to even", 28, 26},
        {"76.5 to even", 78, 76},    {"127.5 to even", 128, 128}, {"229.5 to even", 228, 230},
        {"far plot edge", 253, 255}, {"graph corner", 0, 0},      {"margin", 2, 0},
        {"right margin", 254, 255},  {"last pixel", 255, 255},    {"left of graph", -40, 0},
        {"right of graph", 300, 255}, {"far left", -1000000, 0},  {"far right", 1000000, 255},
    };
    // Held, so that positions outside the graph still reach it.
    Pointer->Press(128, 128);
    for (const TRow& Row : Rows) {
        Pointer->Move(Row.Pixel, Row.Pixel);
        EXPECT_EQ(Dialog->lblXCoord->text(), QString("X: %1").arg(Row.Unit)) << Row.Name;
        EXPECT_EQ(Dialog->lblYCoord->text(), QString("Y: %1").arg(Row.Unit)) << Row.Name;
    }
    Pointer->Release(128, 128);
}

// ------------------------------------------------------------ smooth curves

TEST_F(GraphEditingTest, PressOnAResetChannelAddsOrPicksBySlot)
{
    struct TRow {
        const char* Name;
        int X, Y;
        std::vector<TSlot> After;
        int Left, Right;
    } const Rows[] = {
        {"far from both ends adds slot 6", 100, 80, {{0, 0, 0}, {6, 100, 175}, {16, 255, 255}}, 0, 255},
        {"near the lower end picks slot 0", 5, 200, {{0, 5, 55}, {16, 255, 255}}, -1, 255},
        {"near the upper end picks slot 16", 250, 10, {{0, 0, 0}, {16, 250, 245}}, 0, 256},
    };
    for (const TRow& Row : Rows) {
        Dialog->btnCurvesResetAllChannels->click();
        Press(Row.X, Row.Y);
        EXPECT_EQ(Occupied(), Row.After) << Row.Name;
        EXPECT_EQ(Dialog->Session.CurvesTool->LeftBound, Row.Left) << Row.Name;
        EXPECT_EQ(Dialog->Session.CurvesTool->RightBound, Row.Right) << Row.Name;
        EXPECT_EQ(Curve()[Row.X], 255 - Row.Y) << Row.Name << ": the curve goes through the point at once";
        EXPECT_TRUE(Dialog->Session.ButtonHeld);
        Release(Row.X, Row.Y);
        EXPECT_FALSE(Dialog->Session.ButtonHeld);
        EXPECT_EQ(Dialog->Session.CurvesTool->DragIndex, -1);
    }
}

TEST_F(GraphEditingTest, PressFifteenUnitsFromALonePointInItsSlotMovesIt)
{
    Click(40, 100);
    ASSERT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 0}, {3, 40, 155}, {16, 255, 255}}));
    Click(55, 90);
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 0}, {3, 55, 165}, {16, 255, 255}}));
}

TEST_F(GraphEditingTest, PressWithinEightUnitsPicksTheNearestLowerSlotOnATie)
{
    Click(100, 100); // slot 6
    Click(116, 100); // slot 7
    ASSERT_EQ(Occupied().size(), 4u);
    Press(108, 50); // 8 units from both
    EXPECT_EQ(Dialog->Session.CurvesTool->DragIndex, 6);
    EXPECT_EQ(Occupied()[1], (TSlot{6, 108, 205}));
    Release(108, 50);
}

TEST_F(GraphEditingTest, DraggedPointMovesIntoTheSlotOfItsNewXWhenThatSlotIsFree)
{
    Press(100, 100); // slot 6
    Move(140, 90);   // slot (140 + 8) div 16 = 9 is free
    EXPECT_EQ(Dialog->Session.CurvesTool->DragIndex, 9);
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 0}, {9, 140, 165}, {16, 255, 255}}));
    EXPECT_EQ(Curve()[140], 165);
    Release(140, 90);
}

TEST_F(GraphEditingTest, DraggedPointKeepsItsSlotWhenTheSlotOfItsNewXIsUsed)
{
    Click(130, 100); // slot 8
    Press(100, 100); // slot 6, bounds 0 and 130
    Move(122, 70);   // slot (122 + 8) div 16 = 8 is used
    EXPECT_EQ(Dialog->Session.CurvesTool->DragIndex, 6);
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 0}, {6, 122, 185}, {8, 130, 155}, {16, 255, 255}}));
    Release(122, 70);
}

TEST_F(GraphEditingTest, DraggingOntoOrPastANeighbourRemovesThePointUntilItComesBack)
{
    Click(150, 100); // slot 9
    Press(100, 100); // slot 6, bounds 0 and 150
    ASSERT_EQ(Dialog->Session.CurvesTool->RightBound, 150);
    Move(150, 100); // onto the neighbour
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 0}, {9, 150, 155}, {16, 255, 255}}));
    Move(200, 100); // past it
    EXPECT_EQ(Occupied().size(), 3u);
    Move(0, 100); // onto the lower neighbour
    EXPECT_EQ(Occupied().size(), 3u);
    Move(120, 60); // back between the bounds
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 0}, {8, 120, 195}, {9, 150, 155}, {16, 255, 255}}));
    Move(170, 60);
    Release(170, 60);
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 0}, {9, 150, 155}, {16, 255, 255}}))
        << "released beyond a neighbour, the point stays removed";
    // The curve is the smooth curve through the remaining points.
    TCurveSet Expected = Curves();
    CalculateCurve(Expected, ccValue);
    EXPECT_EQ(std::memcmp(Expected.Curve[ccValue], Curve(), CurveLevels), 0);
}

TEST_F(GraphEditingTest, EndPointsCannotBeDraggedOffTheirOpenSide)
{
    Press(0, 255); // slot 0, no used slot below
    Pointer->Move(-500, PixelFor(200));
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 55}, {16, 255, 255}}));
    Release(0, 200);

    Press(255, 0); // slot 16, no used slot above
    Pointer->Move(900, PixelFor(30));
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 55}, {16, 255, 225}}));
    Release(255, 30);

    // Only a neighbour's x removes a point: the lower end dragged onto the upper one.
    Press(0, 200);
    Move(255, 200);
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{16, 255, 225}}));
    Release(255, 200);
}

TEST_F(GraphEditingTest, PressOutsideTheBoundsOfItsSlotIsNotTestedUntilAMove)
{
    // A press puts the point at the pointer even out of order with its
    // neighbours; the next move applies the bounds found at the press.
    Click(60, 100);  // slot (68) div 16 = 4
    Press(75, 100);  // 15 units off: slot (83) div 16 = 5, empty: a new point
    EXPECT_EQ(Dialog->Session.CurvesTool->DragIndex, 5);
    EXPECT_EQ(Dialog->Session.CurvesTool->LeftBound, 60);
    Move(55, 100); // below the left bound: removed
    EXPECT_EQ(Occupied().size(), 3u);
    Release(55, 100);
}

TEST_F(GraphEditingTest, EveryButtonEditsAlike)
{
    Pointer->Press(PixelFor(100), PixelFor(80), Qt::RightButton);
    EXPECT_EQ(Occupied()[1], (TSlot{6, 100, 175}));
    Pointer->Release(PixelFor(100), PixelFor(80), Qt::RightButton);
    EXPECT_FALSE(Dialog->Session.ButtonHeld);
}

// ------------------------------------------------------------ free curves

class FreeDrawingTest : public GraphEditingTest {
protected:
    void SetUp() override
    {
        GraphEditingTest::SetUp();
        Dialog->spdbtnFreeCurve->click();
        ASSERT_EQ(Curves().Kind[ccValue], ckFree);
    }
    // The free-hand level at I on the line from (X1, Y1) to (X2, Y2), plainly.
    static int Reference(int X1, int Y1, int X2, int Y2, int I)
    {
        return int(std::nearbyint(255 - (Y1 + (long double)(Y2 - Y1) * (I - X1) / (X2 - X1))));
    }
};

TEST_F(FreeDrawingTest, ASegmentRoundsHalvesToEvenInEitherDirection)
{
    struct TRow {
        const char* Name;
        int FromX, FromY, ToX, ToY;
    } const Rows[] = {{"rightwards", 10, 55, 12, 56}, {"leftwards", 12, 56, 10, 55}};
    for (const TRow& Row : Rows) {
        Dialog->btnCurveChannelRest->click();
        Press(Row.FromX, Row.FromY);
        Move(Row.ToX, Row.ToY);
        EXPECT_EQ(Curve()[9], 9) << Row.Name;
        EXPECT_EQ(Curve()[10], 200) << Row.Name;
        EXPECT_EQ(Curve()[11], 200) << Row.Name << ": 199.5 goes to the even neighbour";
        EXPECT_EQ(Curve()[12], 199) << Row.Name;
        EXPECT_EQ(Curve()[13], 13) << Row.Name;
        Release(Row.ToX, Row.ToY);
    }
}

TEST_F(FreeDrawingTest, LongSegmentsMatchExactArithmeticAtEveryEntry)
{
    struct TRow {
        const char* Name;
        int X1, Y1, X2, Y2;
    } const Rows[] = {
        {"whole width falling", 0, 0, 255, 200}, {"thirds", 3, 10, 6, 11},     {"steep", 40, 0, 41, 255},
        {"shallow", 20, 100, 250, 103},          {"backwards", 240, 30, 7, 219},
    };
    for (const TRow& Row : Rows) {
        Dialog->btnCurveChannelRest->click();
        Press(Row.X1, Row.Y1);
        Move(Row.X2, Row.Y2);
        Release(Row.X2, Row.Y2);
        const int Lo = std::min(Row.X1, Row.X2), Hi = std::max(Row.X1, Row.X2);
        for (int I = 0; I < CurveLevels; ++I) {
            const int Expected = I < Lo || I > Hi ? I : Reference(Row.X1, Row.Y1, Row.X2, Row.Y2, I);
            ASSERT_EQ(Curve()[I], Expected) << Row.Name << " at entry " << I;
        }
    }
}

TEST_F(FreeDrawingTest, AMoveOnTheSameXRewritesJustThatEntry)
{
    Press(10, 55);
    Move(10, 100);
    EXPECT_EQ(Curve()[9], 9);
    EXPECT_EQ(Curve()[10], 155);
    EXPECT_EQ(Curve()[11], 11);
    Release(10, 100);
}

TEST_F(FreeDrawingTest, APressAloneWritesOneEntryAndItsReleasePreviews)
{
    TChangeCounter Viewer(Main->img32Viewer->Bitmap());
    Press(30, 100);
    EXPECT_EQ(Curve()[30], 155);
    EXPECT_EQ(Curve()[29], 29);
    EXPECT_EQ(Curve()[31], 31);
    EXPECT_FALSE(Viewer.Changed());
    Release(30, 100);
    EXPECT_TRUE(Viewer.Changed());
    EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *CorrectedPicture(*Picture, Curves())), "");
}

TEST_F(FreeDrawingTest, PointsAreLeftAloneAndTheCurveIsNotRecalculated)
{
    const TCurveSet Before = Curves();
    Press(100, 20);
    Move(180, 30);
    Release(180, 30);
    EXPECT_EQ(std::memcmp(Curves().Points, Before.Points, sizeof(Before.Points)), 0);
    EXPECT_EQ(Curve()[100], 235);
    EXPECT_EQ(Curve()[180], 225);
}

// ------------------------------------------------------------ cursor and labels

TEST_F(GraphEditingTest, HoverShowsTheFourHeadedArrowExactlyWhereAPressWouldAdd)
{
    Click(100, 100); // slots 0 (x 0), 6 (x 100) and 16 (x 255) used
    struct TRow {
        const char* Name;
        int X;
        TCursor Expected;
    } const Rows[] = {
        {"near the lower end", 4, crDefault},
        {"8 from the lower end", 8, crDefault},
        {"9 from the lower end, slot 1 empty", 9, crSizeAll},
        {"between points, slot 3 empty", 50, crSizeAll},
        {"8 from a point", 92, crDefault},
        {"10 from a point but in its slot 6", 90, crDefault},
        {"10 from a point, slot 7 empty", 110, crSizeAll},
        {"slot 15 empty", 239, crSizeAll},
        {"8 from the upper end", 247, crDefault},
    };
    for (const TRow& Row : Rows) {
        Move(Row.X, 128);
        EXPECT_EQ(ScreenCursor(), Row.Expected) << Row.Name;
        const QCursor* Override = QGuiApplication::overrideCursor();
        if (Row.Expected == crSizeAll) {
            ASSERT_NE(Override, nullptr) << Row.Name;
            EXPECT_EQ(Override->shape(), Qt::SizeAllCursor) << Row.Name;
        } else {
            EXPECT_EQ(Override, nullptr) << Row.Name << ": the graph's own cross shows";
        }
    }
}

TEST_F(GraphEditingTest, TheArrowNeverStacksAndGoesAtTheReleaseAndWhenThePointerLeaves)
{
    for (int I = 0; I < 5; ++I)
        Move(100 + I, 128);
    ASSERT_EQ(ScreenCursor(), crSizeAll);
    Move(2, 128);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one crDefault removes the one override";

    Move(100, 128);
    Press(100, 128);
    EXPECT_EQ(ScreenCursor(), crSizeAll) << "the press leaves the cursor";
    Move(110, 128);
    EXPECT_EQ(ScreenCursor(), crDefault) << "dragging shows the graph's own cursor";
    Release(110, 128);
    EXPECT_EQ(ScreenCursor(), crDefault);

    Move(60, 128);
    ASSERT_EQ(ScreenCursor(), crSizeAll);
    Pointer->Move(-100, 100); // off the graph, onto the panel
    QEvent Leave(QEvent::Leave);
    QCoreApplication::sendEvent(Dialog->img32Graph, &Leave);
    EXPECT_EQ(ScreenCursor(), crDefault);
}

TEST_F(GraphEditingTest, HoverOverAFreeCurveLeavesTheCursor)
{
    Dialog->spdbtnFreeCurve->click();
    Move(100, 128);
    EXPECT_EQ(ScreenCursor(), crDefault);
}

TEST_F(GraphEditingTest, LabelsFollowEveryMoveButNotPressOrRelease)
{
    Pointer->Move(3, 3);
    EXPECT_EQ(Dialog->lblXCoord->text(), "X: 0");
    EXPECT_EQ(Dialog->lblYCoord->text(), "Y: 0");
    Pointer->Move(253, 253);
    EXPECT_EQ(Dialog->lblXCoord->text(), "X: 255");
    EXPECT_EQ(Dialog->lblYCoord->text(), "Y: 255") << "y is counted from the top";

    // The press and release handlers alone, without the moves a real pointer makes first.
    Dialog->img32GraphMouseDown(100, 40);
    EXPECT_EQ(Dialog->lblXCoord->text(), "X: 255");
    Dialog->img32GraphMouseMove(60, 70);
    EXPECT_EQ(Dialog->lblXCoord->text(), QString("X: %1").arg(ReferenceUnit(60)));
    EXPECT_EQ(Dialog->lblYCoord->text(), QString("Y: %1").arg(ReferenceUnit(70)));
    Dialog->img32GraphMouseUp(20, 20);
    EXPECT_EQ(Dialog->lblXCoord->text(), QString("X: %1").arg(ReferenceUnit(60)));
}

// ------------------------------------------------------------ redraws and preview

TEST_F(GraphEditingTest, PressAndHeldMovesRedrawGraphAndBarHoverAndReleaseRedrawNothing)
{
    TChangeCounter Graph(Dialog->img32Graph->Bitmap()), XBar(Dialog->img32XRange->Bitmap()),
        YBar(Dialog->img32YRange->Bitmap());
    const auto Expect = [&](const char* Step, bool Redrawn) {
        EXPECT_EQ(Graph.Changed(), Redrawn) << Step;
        EXPECT_EQ(XBar.Changed(), Redrawn) << Step;
        EXPECT_FALSE(YBar.Changed()) << Step;
        Graph.Reset();
        XBar.Reset();
        YBar.Reset();
    };
    Move(100, 100);
    Expect("hover", false);
    Press(100, 100);
    Expect("press", true);
    Move(120, 90);
    Expect("held move", true);
    Pointer->Move(-300, 100); // x 0 is on the lower bound: the point leaves the curve
    Graph.Reset();
    XBar.Reset();
    Pointer->Move(-200, 120); // and stays out: nothing changes
    Expect("held move that changes nothing", true);
    Pointer->Release(-200, 120); // where the pointer is: no move comes first
    Expect("release", false);
}

TEST_F(GraphEditingTest, ThePreviewChangesOnlyAtTheRelease)
{
    TChangeCounter Viewer(Main->img32Viewer->Bitmap()), Preview(*Main->PreviewBitmap);
    Press(100, 100);
    for (int X = 101; X < 160; X += 3)
        Move(X, 100 - (X - 100));
    EXPECT_FALSE(Viewer.Changed()) << "never during a drag";
    EXPECT_FALSE(Preview.Changed());
    EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Picture), "");
    Release(157, 43);
    EXPECT_TRUE(Viewer.Changed());
    const auto Expected = CorrectedPicture(*Picture, Curves());
    EXPECT_EQ(BitmapDifference(*Main->PreviewBitmap, *Expected), "");
    EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *Expected), "");

    // Also a press and release that change nothing preview again.
    Viewer.Reset();
    Click(157, 43);
    EXPECT_TRUE(Viewer.Changed());
}

TEST_F(GraphEditingTest, AChannelChosenDuringADragEndsTheDrag)
{
    // The keyboard can reach the channel list while a button is held on the graph.
    Press(100, 100);
    ASSERT_EQ(Dialog->Session.CurvesTool->DragIndex, 6);
    Dialog->cmbbxCurvesChannel->setCurrentIndex(1);
    EXPECT_EQ(Dialog->Session.CurvesTool->DragIndex, -1);
    const TCurveSet Before = Curves();
    Move(120, 100);
    EXPECT_EQ(std::memcmp(&Curves(), &Before, sizeof(TCurveSet)), 0) << "the red channel is not edited";
    Release(120, 100);
}

TEST_F(GraphEditingTest, ThePointerIsKeptWhileTheButtonIsHeldFarOutsideTheGraph)
{
    Press(100, 100);
    Pointer->Move(-300, -400);
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 0}, {16, 255, 255}})) << "x 0 is on the lower bound";
    Pointer->Move(PixelFor(90), 700);
    EXPECT_EQ(Occupied(), (std::vector<TSlot>{{0, 0, 0}, {6, 90, 0}, {16, 255, 255}}));
    Pointer->Release(-300, 700);
    EXPECT_FALSE(Dialog->Session.ButtonHeld) << "the release outside the graph reaches it";
    EXPECT_EQ(Dialog->Session.CurvesTool->DragIndex, -1);
}

// The mapping widened the pixel only after subtracting the plot margin, so
// a position near the smallest int wrapped round to the far right.
TEST_F(GraphEditingTest, RegressionAPositionNearTheSmallestIntMapsToTheLeftEdge)
{
    Dialog->img32GraphMouseMove(std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 2);
    EXPECT_EQ(Dialog->lblXCoord->text(), "X: 0");
    EXPECT_EQ(Dialog->lblYCoord->text(), "Y: 0");
    Dialog->img32GraphMouseMove(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    EXPECT_EQ(Dialog->lblXCoord->text(), "X: 255");
    EXPECT_EQ(Dialog->lblYCoord->text(), "Y: 255");
}

TEST_F(GraphEditingTest, TheHeldMoveSeamRunsAfterEachHeldMoveAndNowhereElse)
{
    std::vector<std::vector<TSlot>> Seen;
    Dialog->OnHeldMove = [&] { Seen.push_back(Occupied()); };
    Move(100, 100);
    Press(100, 100);
    EXPECT_TRUE(Seen.empty()) << "not at a hover or a press";
    Move(120, 90);
    Move(130, 80);
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Seen.back(), (std::vector<TSlot>{{0, 0, 0}, {8, 130, 175}, {16, 255, 255}}))
        << "the seam sees the curve set of the move";
    Release(130, 80);
    EXPECT_EQ(Seen.size(), 2u) << "the release completes the edit instead";
    Dialog->OnHeldMove = nullptr;
}

} // namespace
} // namespace velk::test
