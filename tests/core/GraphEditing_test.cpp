// The graph editing unit without any toolkit: the mapping and its rounding,
// target slots, drag bounds, the press/move/release steps, free-hand
// segments, and the precise editing of a selected point.
#include "tool/GraphEditing.h"

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "tests/support/CurveSetInvariants.h"
#include "tests/support/CurveSlots.h"
#include "tests/support/GraphPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace velk {
namespace {

// The extremes check that the mapping does not overflow: subtracting the margin of 3 from the
// smallest int does not fit in an int.
constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();

using velk_testing::GraphPixelFor;
using velk_testing::SameCurveSet;
using velk_testing::OccupiedSlots;
using velk_testing::TSlot;
using velk_testing::TSlots;

// A channel holding exactly Points, its curve calculated.
void SetPoints(TCurveSet& Curves, int Channel, std::initializer_list<TSlot> Points)
{
    // Empties the slots first, so points left by InitCurveSet or an earlier call do not join the
    // new ones.
    for (TCurvePoint& P : Curves.Points[Channel])
        P = {EmptySlot, EmptySlot};
    // The slot is given apart from X, so a test can set up a point that sits in another slot than
    // the one its x would choose.
    for (const TSlot& S : Points)
        Curves.Points[Channel][S.Slot] = {S.X, S.Y};
    // Must follow the points: the tests read the table as well, and it would otherwise still
    // describe the earlier ones.
    CalculateCurve(Curves, Channel);
}

// ------------------------------------------------------------ mapping

TEST(CurveUnitTest, NamedPixelsOfTheGraphRoundHalvesToEvenAndClamp)
{
    // The plot lies 3 pixels inside the graph on each side, so a unit is (Pixel - 3) * 255 / (Size
    // - 6). Pixel 28 of 256 gives 25 * 255 / 250 = 25.5, rounded to 26. A graph of 7 has a plot of
    // one pixel step, so pixel 4 is already 255; at 6 or less there is no width to divide by and
    // the unit is 0.
    struct TRow {
        const char* Name;
        int Pixel, Size, Unit;
    } const Rows[] = {
        {"plot edge", 3, 256, 0},          {"one in", 4, 256, 1},
        {"25.5 to even", 28, 256, 26},     {"76.5 to even", 78, 256, 76},
        {"127.5 to even", 128, 256, 128},  {"229.5 to even", 228, 256, 230},
        {"far plot edge", 253, 256, 255},  {"corner", 0, 256, 0},
        {"margin", 2, 256, 0},             {"right margin", 254, 256, 255},
        {"far left", -1000000, 256, 0},    {"far right", 1000000, 256, 255},
        {"smallest int", IntMin, 256, 0},  {"smallest int + 3", IntMin + 3, 256, 0},
        {"largest int", IntMax, 256, 255}, {"graph of 7", 4, 7, 255},
        {"graph of 6", 100, 6, 0},         {"no graph", 100, IntMin, 0},
        {"widest graph", IntMax, IntMax, 255},
        {"just under half of the widest", int((IntMax - 6LL) / 2 + 3), IntMax, 127},
    };
    for (const TRow& Row : Rows)
        EXPECT_EQ(CurveUnit(Row.Pixel, Row.Size), Row.Unit) << Row.Name;
}

TEST(CurveUnitTest, EveryPixelEqualsExactRationalArithmetic)
{
    // Twenty pixels beyond each side take in the margins and the clamped positions; size 7 makes
    // the divisor 1.
    for (int Size : {7, 100, 256, 1000})
        for (int P = -20; P < Size + 20; ++P) {
            // N((P - 3) * 255 / (Size - 6)) in integers: floor(q + 1/2), ties to even.
            const long long Num = (P - 3LL) * 255, Den = Size - 6;
            // Integer division cuts towards zero, so a negative numerator needs its own rounding
            // down. Pixel 2 of 256 gives -255 / 250, which must become -2, leaving a rest of 245.
            long long Floor = Num >= 0 ? Num / Den : -((-Num + Den - 1) / Den);
            const long long Rest = Num - Floor * Den;
            // Doubling the rest avoids fractions, and a tie moves up only from an odd floor. Pixel
            // 28 of 256 has floor 25 and rest 125 of 250, a tie, so it becomes 26.
            if (2 * Rest > Den || (2 * Rest == Den && (Floor & 1)))
                ++Floor;
            const int Expected = int(std::min<long long>(255, std::max<long long>(0, Floor)));
            ASSERT_EQ(CurveUnit(P, Size), Expected) << "pixel " << P << " of " << Size;
        }
}

TEST(RoundedQuotientTest, HalvesGoToTheEvenNeighbourOnBothSides)
{
    // Negative numerators are listed because plain integer division cuts towards zero: -7 / 2
    // would give -3, where the half must go to -4.
    struct TRow {
        long long Num, Den, Expected;
    } const Rows[] = {{5, 2, 2}, {7, 2, 4}, {-5, 2, -2}, {-7, 2, -4}, {-1, 3, 0}, {-2, 3, -1}, {1, 3, 0}, {2, 3, 1},
                      {0, 9, 0}};
    for (const TRow& Row : Rows)
        EXPECT_EQ(RoundedQuotient(Row.Num, Row.Den), Row.Expected) << Row.Num << " / " << Row.Den;
}

// ------------------------------------------------------------ free-hand segments

TEST(FreeSegmentTest, SegmentsRoundHalvesToEvenInEitherDirection)
{
    // Positions have y running downwards, so an entry is 255 - y: y 55 and 56 give 200 and 199,
    // and the middle one, 199.5, is a tie. Zeroed tables make a write outside x 10 to 12 show up.
    std::uint8_t Right[256] = {}, Left[256] = {};
    DrawFreeSegment(Right, 10, 55, 12, 56);
    DrawFreeSegment(Left, 12, 56, 10, 55);
    for (std::uint8_t* Curve : {Right, Left}) {
        EXPECT_EQ(Curve[9], 0);
        EXPECT_EQ(Curve[10], 200);
        EXPECT_EQ(Curve[11], 200) << "199.5 goes to the even neighbour";
        EXPECT_EQ(Curve[12], 199);
        EXPECT_EQ(Curve[13], 0);
    }
    std::uint8_t Same[256] = {};
    // With equal x there is no slope to divide by; the newer y of 30 wins with 255 - 30 = 225, not
    // the older 10 with 245.
    DrawFreeSegment(Same, 40, 10, 40, 30);
    EXPECT_EQ(Same[40], 225) << "the same x writes the new position's entry";
    EXPECT_EQ(Same[39] + Same[41], 0);
}

TEST(FreeSegmentTest, TheWholeRangeMatchesExactArithmetic)
{
    std::uint8_t Curve[256] = {};
    DrawFreeSegment(Curve, 0, 0, 255, 255);
    for (int I = 0; I < 256; ++I)
        ASSERT_EQ(Curve[I], 255 - I);
    // Drawn from right to left over the falling line left by the first call, so an entry the
    // second call missed would keep its old level.
    DrawFreeSegment(Curve, 255, 3, 0, 250);
    for (int I = 0; I < 256; ++I) {
        // The entry 255 - y scaled by 255, where y runs from 250 at x 0 to 3 at x 255. At I = 0
        // this is 65025 - 63750 = 1275, and 1275 / 255 = 5, the same as 255 - 250.
        const long long Num = 255LL * 255 - (250 * 255 + (3 - 250) * (long long)I);
        ASSERT_EQ(Curve[I], RoundedQuotient(Num, 255)) << I;
    }
}

// ------------------------------------------------------------ slots and bounds

TEST(TargetSlotTest, PicksTheNearestWithinEightUnitsElseTheSlotOfX)
{
    TCurveSet Curves;
    InitCurveSet(Curves);
    // The points at 40 and 56 lie 16 apart, so 48 is exactly eight from both and only the tie rule
    // can decide between them.
    SetPoints(Curves, 0, {{0, 0, 0}, {3, 40, 60}, {4, 56, 90}, {16, 255, 255}});
    const TCurvePoint* P = Curves.Points[0];
    struct TRow {
        const char* Name;
        int X, Slot;
        bool Adds;
    } const Rows[] = {
        {"on the end point", 0, 0, false},      {"within eight of it", 8, 0, false},
        {"nine away: slot of x", 9, 1, true},   {"fifteen away: slot of x", 25, 2, true},
        {"tie goes to the lower slot", 48, 3, false}, {"nearer the upper", 50, 4, false},
        {"far: slot 6", 100, 6, true},          {"last slot", 250, 16, false},
    };
    // When no point is within eight units, the slot is (X + 8) div 16: 9 gives 1, 25 gives 2 and
    // 100 gives 6. Those slots are empty here, and these are the rows where a press would add a
    // point.
    for (const TRow& Row : Rows) {
        EXPECT_EQ(TargetSlot(P, Row.X), Row.Slot) << Row.Name;
        EXPECT_EQ(PressWouldAdd(P, Row.X), Row.Adds) << Row.Name;
    }
    SetPoints(Curves, 1, {});
    // Nothing can be near, so the slot comes from x alone: (200 + 8) div 16 = 13.
    EXPECT_EQ(TargetSlot(Curves.Points[1], 200), 13) << "no used slot at all";
}

TEST(DragBoundsTest, NeighboursBySlotOrNoneOnAnOpenSide)
{
    TCurveSet Curves;
    InitCurveSet(Curves);
    SetPoints(Curves, 0, {{0, 0, 0}, {6, 100, 120}, {16, 255, 255}});
    const TCurvePoint* P = Curves.Points[0];
    struct TRow {
        // The bounds themselves are not allowed positions. An open side therefore gets -1 or 256,
        // just outside the range, so that an end point can still reach 0 or 255. Slots 3 and 10
        // are empty but have bounds all the same.
        int Slot, Left, Right;
    } const Rows[] = {{0, -1, 100}, {6, 0, 255}, {16, 100, 256}, {3, 0, 100}, {10, 100, 255}};
    for (const TRow& Row : Rows) {
        const TDragBounds B = DragBounds(P, Row.Slot);
        EXPECT_EQ(B.Left, Row.Left) << "slot " << Row.Slot;
        EXPECT_EQ(B.Right, Row.Right) << "slot " << Row.Slot;
    }
}

// ------------------------------------------------------------ pointer steps

// A tool over a one-pixel picture, driven in curve units on a 256 graph:
// unit U is pixel P with CurveUnit(P, 256) == U.
class PointerStepsTest : public ::testing::Test {
protected:
    PointerStepsTest() : Picture(1, 1), Tool(Picture) {}

    TPointerStep Press(int X, int Y)
    {
        // Press and Release keep Held in step with the button, because GraphPointerMove is told on
        // every call whether the button is down.
        Held = true;
        return GraphPointerDown(Tool, GraphPixelFor(X), GraphPixelFor(Y), 256, 256);
    }
    TPointerStep Move(int X, int Y)
    {
        return GraphPointerMove(Tool, Held, GraphPixelFor(X), GraphPixelFor(Y), 256, 256);
    }
    // Takes raw pixels, for positions outside the graph that no curve unit can name.
    TPointerStep MovePixels(int X, int Y) { return GraphPointerMove(Tool, Held, X, Y, 256, 256); }
    TPointerStep Release()
    {
        Held = false;
        return GraphPointerUp(Tool);
    }
    TSlots Points() { return OccupiedSlots(Tool.Curves, Tool.Channel); }

    // Members are built in the order of declaration, so Picture must stay above Tool, whose
    // constructor takes it.
    TBitmap32 Picture;
    TVelkCurvesTool32 Tool;
    bool Held = false;
};

TEST_F(PointerStepsTest, PressesOnAResetChannelAddOrPickBySlot)
{
    struct TRow {
        const char* Name;
        // In curve units with y running downwards, so y 80 becomes level 255 - 80 = 175.
        int X, Y;
        TSlots After;
        int Left, Right;
    } const Rows[] = {
        {"adds in slot 6", 100, 80, {{0, 0, 0}, {6, 100, 175}, {16, 255, 255}}, 0, 255},
        {"picks the start point", 5, 250, {{0, 5, 5}, {16, 255, 255}}, -1, 255},
        {"picks the end point", 250, 0, {{0, 0, 0}, {16, 250, 255}}, 0, 256},
    };
    for (const TRow& Row : Rows) {
        // Every row starts from the two end points; without the reset, a point added or moved by
        // an earlier row would change which one the press picks.
        Tool.ResetCurrentChannel();
        const TPointerStep Step = Press(Row.X, Row.Y);
        EXPECT_EQ(Points(), Row.After) << Row.Name;
        EXPECT_EQ(Tool.LeftBound, Row.Left) << Row.Name;
        EXPECT_EQ(Tool.RightBound, Row.Right) << Row.Name;
        EXPECT_EQ(Step.RenderFlags, rfXBar + rfGraph) << Row.Name;
        EXPECT_EQ(Step.Cursor, chKeep) << Row.Name << ": a press leaves the cursor";
        EXPECT_FALSE(Step.ShowPosition) << Row.Name << ": nor does it show the position";
        EXPECT_EQ(DraggedPoint(Tool), Tool.DragIndex) << Row.Name;
        Release();
    }
}

TEST_F(PointerStepsTest, ADragMovesSlotsAndLeavesTheCurveOnOrPastABound)
{
    Press(100, 100); // slot 6 between 0 and 255
    // The rows are one continuous drag: each starts where the last one left the points, so their
    // order matters. Slots follow x, as (130 + 8) div 16 = 8 and (20 + 8) div 16 = 1. On a bound
    // the point leaves the curve but the drag goes on, so moving back brings it in again.
    struct TRow {
        const char* Name;
        int X, Y;
        TSlots After;
        int Dragged;
    } const Rows[] = {
        {"into the free slot of its x", 130, 80, {{0, 0, 0}, {8, 130, 175}, {16, 255, 255}}, 8},
        {"onto the upper bound: off the curve", 255, 80, {{0, 0, 0}, {16, 255, 255}}, -1},
        {"back between the bounds", 200, 10, {{0, 0, 0}, {13, 200, 245}, {16, 255, 255}}, 13},
        {"onto the lower bound", 0, 10, {{0, 0, 0}, {16, 255, 255}}, -1},
        {"back", 20, 200, {{0, 0, 0}, {1, 20, 55}, {16, 255, 255}}, 1},
    };
    for (const TRow& Row : Rows) {
        const TPointerStep Step = Move(Row.X, Row.Y);
        EXPECT_EQ(Points(), Row.After) << Row.Name;
        EXPECT_EQ(DraggedPoint(Tool), Row.Dragged) << Row.Name;
        EXPECT_EQ(Step.Cursor, chDefault) << Row.Name;
        EXPECT_EQ(Step.RenderFlags, rfXBar + rfGraph) << Row.Name;
        EXPECT_TRUE(Step.ShowPosition) << Row.Name;
        // The step reports where the pointer is, even while the point is off the curve, and Y is
        // the graph position, not the level.
        EXPECT_EQ(Step.X, Row.X) << Row.Name;
        EXPECT_EQ(Step.Y, Row.Y) << Row.Name;
    }
    // The x maps to unit 0, which is the lower bound, so the release below happens with the point
    // off the curve and must not put it back.
    MovePixels(IntMin, IntMax);
    EXPECT_EQ(Points(), (TSlots{{0, 0, 0}, {16, 255, 255}})) << "clamped onto the lower bound";
    const TPointerStep Up = Release();
    EXPECT_EQ(Tool.DragIndex, -1);
    EXPECT_EQ(Up.RenderFlags, 0) << "a release redraws nothing";
    EXPECT_EQ(Up.Cursor, chDefault);
    EXPECT_EQ(Points(), (TSlots{{0, 0, 0}, {16, 255, 255}})) << "released beyond a bound: removed";
}

TEST_F(PointerStepsTest, AKeptSlotWhenTheSlotOfTheNewXIsUsed)
{
    SetPoints(Tool.Curves, 0, {{0, 0, 0}, {3, 40, 60}, {4, 64, 90}, {16, 255, 255}});
    // Here 195 is level 60, the level the point already has, so the press picks slot 3 without
    // changing it.
    Press(40, 195);
    Move(60, 195); // (60 + 8) div 16 = 4 is used
    EXPECT_EQ(Points(), (TSlots{{0, 0, 0}, {3, 60, 60}, {4, 64, 90}, {16, 255, 255}}));
}

TEST_F(PointerStepsTest, HoverFollowsTheAddRuleOnlyWithoutADragOnASmoothChannel)
{
    Held = false;
    // The cursor announces what a press would do: at 100 it would add a point, while at 6 it would
    // pick the start point.
    EXPECT_EQ(Move(100, 100).Cursor, chSizeAll);
    EXPECT_EQ(Move(6, 100).Cursor, chDefault) << "within 8 of the start point";
    EXPECT_EQ(Move(100, 100).RenderFlags, 0) << "hovering redraws nothing";
    Tool.SetCurveKind(ckFree);
    EXPECT_EQ(Move(100, 100).Cursor, chKeep) << "free-hand leaves the cursor";
}

TEST_F(PointerStepsTest, FreeHandWritesAtThePressAndDrawsSegmentsWhileHeld)
{
    Tool.SetCurveKind(ckFree);
    const TSlots PointsBefore = Points();
    Press(10, 55);
    EXPECT_EQ(Tool.Curves.Curve[0][10], 200);
    // In free-hand mode DragIndex and LastY hold the last position drawn, here (10, 55), and the
    // next move draws its segment from there.
    EXPECT_EQ(Tool.DragIndex, 10);
    EXPECT_EQ(Tool.LastY, 55);
    EXPECT_EQ(DraggedPoint(Tool), -1) << "no point is dragged free-hand";
    Move(12, 56);
    EXPECT_EQ(Tool.Curves.Curve[0][11], 200);
    EXPECT_EQ(Tool.Curves.Curve[0][12], 199);
    EXPECT_EQ(Tool.Curves.Curve[0][13], 13) << "nothing past the segment";
    EXPECT_EQ(Points(), PointsBefore) << "the points are left alone";
    Release();
    const TCurveSet Before = Tool.Curves;
    Held = false;
    // If a hover drew, y 0 would write 255 at entry 200.
    Move(200, 0);
    EXPECT_TRUE(SameCurveSet(Before, Tool.Curves)) << "a hover draws nothing";
}

// ------------------------------------------------------------ precise editing

class PreciseEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some tests call SetUp again for every row, so it has to rebuild the whole set and not
        // rely on a new fixture.
        InitCurveSet(Curves);
        // Each point sits in the slot of its x, for example (64 + 8) div 16 = 4.
        SetPoints(Curves, 0, {{0, 0, 0}, {4, 64, 40}, {8, 128, 200}, {16, 255, 255}});
    }
    TSlots Points() { return OccupiedSlots(Curves, 0); }
    TCurveSet Curves;
};

TEST_F(PreciseEditingTest, NeighboursByXFromEitherEndAndFromNone)
{
    const TCurvePoint* P = Curves.Points[0];
    EXPECT_EQ(FirstPoint(P), 0);
    EXPECT_EQ(LastPoint(P), 16);
    // A start of -1 means no point is selected: stepping forward then gives the first point and
    // stepping back the last. An empty slot such as 3 counts as none too. A result of -1 means
    // there is no point further that way.
    struct TRow {
        int From, Step, To;
    } const Rows[] = {{-1, +1, 0}, {-1, -1, 16}, {0, +1, 4}, {4, +1, 8}, {8, +1, 16},
                      {16, +1, -1}, {16, -1, 8}, {0, -1, -1}, {3, +1, 0}};
    for (const TRow& Row : Rows)
        EXPECT_EQ(NeighbourPoint(P, Row.From, Row.Step), Row.To) << Row.From << " by " << Row.Step;
    // By x, not by slot: a point kept in a lower slot than its x.
    SetPoints(Curves, 1, {{0, 0, 0}, {5, 100, 100}, {6, 90, 90}, {16, 255, 255}});
    // By x the order is 0, 90, 100, which visits slot 6 before slot 5; a walk through the slots
    // would give 5 first.
    EXPECT_EQ(NeighbourPoint(Curves.Points[1], 0, +1), 6);
    EXPECT_EQ(NeighbourPoint(Curves.Points[1], 6, +1), 5);
}

TEST_F(PreciseEditingTest, NudgesStopBeforeANeighbourAndAtTheEdges)
{
    // X is limited first and the slot chosen afterwards. 64 + 100 is held at 127, one before the
    // neighbour at 128; its slot, (127 + 8) div 16 = 8, is taken, so the point keeps slot 4. 64 +
    // 40 = 104 belongs to slot 7, which is free, so the point moves there.
    struct TRow {
        const char* Name;
        int Slot, DX, DY;
        int NewSlot;
        TSlot Moved;
    } const Rows[] = {
        {"right by one", 4, 1, 0, 4, {4, 65, 40}},
        {"up by sixteen", 4, 0, 16, 4, {4, 64, 56}},
        {"into the free slot of its x", 4, 40, 0, 7, {7, 104, 40}},
        {"stops before the right neighbour, whose slot is its x's", 4, 100, 0, 4, {4, 127, 40}},
        {"stops after the left neighbour", 4, -100, 0, 4, {4, 1, 40}},
        {"the start point stays at 0", 0, -1, 0, 0, {0, 0, 0}},
        {"the end point stays at 255", 16, 16, 0, 16, {16, 255, 255}},
        {"y stays inside 0..255", 8, 0, 100, 8, {8, 128, 255}},
        {"y down to 0", 4, 0, -100, 4, {4, 64, 0}},
    };
    for (const TRow& Row : Rows) {
        SetUp();
        const int Slot = NudgePoint(Curves, 0, Row.Slot, Row.DX, Row.DY);
        EXPECT_EQ(Slot, Row.NewSlot) << Row.Name;
        // Read through the returned slot, because a nudge may have moved the point out of
        // Row.Slot; a caller has to keep the new number as its selection.
        EXPECT_EQ(Curves.Points[0][Slot].X, Row.Moved.X) << Row.Name;
        EXPECT_EQ(Curves.Points[0][Slot].Y, Row.Moved.Y) << Row.Name;
        EXPECT_EQ(Curves.Curve[0][Row.Moved.X], Row.Moved.Y) << Row.Name << ": the curve goes through it";
        EXPECT_EQ(Points().size(), 4u) << Row.Name << ": a nudge never removes a point";
    }
}

TEST_F(PreciseEditingTest, PlacingRefusesAnInputOnOrPastANeighbour)
{
    // Where a nudge stops at the limit, placing refuses the whole input and returns -1. At x 1 and
    // 127 the slots of x, 0 and 8, are in use, so the point stays in slot 4.
    struct TRow {
        const char* Name;
        int X, Y, Slot;
    } const Rows[] = {
        {"between the neighbours", 100, 77, 6}, {"just after the left", 1, 5, 4}, {"just before the right", 127, 5, 4},
        {"on the left neighbour", 0, 5, -1},    {"on the right neighbour", 128, 5, -1},
        {"past the right", 200, 5, -1},         {"output over 255", 100, 256, -1},
        {"output below 0", 100, -1, -1},
    };
    for (const TRow& Row : Rows) {
        SetUp();
        // A full copy, so that a refused call is checked for changes anywhere in the set and not
        // just at this point.
        const TCurveSet Before = Curves;
        EXPECT_EQ(PlacePoint(Curves, 0, 4, Row.X, Row.Y), Row.Slot) << Row.Name;
        if (Row.Slot < 0) {
            EXPECT_TRUE(SameCurveSet(Before, Curves)) << Row.Name << ": refused, untouched";
        } else {
            EXPECT_EQ(Curves.Points[0][Row.Slot].X, Row.X) << Row.Name;
            EXPECT_EQ(Curves.Curve[0][Row.X], Row.Y) << Row.Name;
        }
    }
    // The last rows above were refused, so the set still has its four starting points here. The
    // end point has no right neighbour, which leaves 255 open to it.
    EXPECT_EQ(PlacePoint(Curves, 0, 16, 255, 128), 16) << "an end point keeps its x";
    EXPECT_EQ(PlacePoint(Curves, 0, 5, 80, 80), -1) << "an empty slot is no point";
}

TEST_F(PreciseEditingTest, RemovingKeepsTheFirstAndTheLastPoint)
{
    EXPECT_FALSE(RemovePoint(Curves, 0, 0));
    EXPECT_FALSE(RemovePoint(Curves, 0, 16));
    EXPECT_FALSE(RemovePoint(Curves, 0, 5)) << "an empty slot";
    EXPECT_TRUE(RemovePoint(Curves, 0, 4));
    EXPECT_EQ(Points(), (TSlots{{0, 0, 0}, {8, 128, 200}, {16, 255, 255}}));
    // The remaining points are built up in a new set, so the table after a removal must match,
    // byte for byte, one that never had the removed point.
    TCurveSet Expected;
    InitCurveSet(Expected);
    SetPoints(Expected, 0, {{0, 0, 0}, {8, 128, 200}, {16, 255, 255}});
    EXPECT_EQ(std::memcmp(Expected.Curve[0], Curves.Curve[0], 256), 0) << "the curve is recalculated";
}

TEST_F(PreciseEditingTest, InsertingAddsAPointHalfwayToTheNextOnTheCurveInAFreeSlotBetween)
{
    // The new x is the middle of the two neighbours, rounded down: (128 + 255) / 2 gives 191, in
    // slot (191 + 8) div 16 = 12. If that slot is not strictly between the neighbours' slots, the
    // lowest free one between them is used: 150 would belong to slot 9, outside 1 to 5, and goes
    // to 2. For 95 between slots 2 and 6 the result is 3.
    struct TRow {
        const char* Name;
        std::vector<TSlot> Before;
        int From;
        int NewSlot, X; // NewSlot -1: refused
    } const Rows[] = {
        {"after the first, into the slot of its x", {{0, 0, 0}, {4, 64, 40}, {8, 128, 200}, {16, 255, 255}}, 0, 2, 32},
        {"from none: after the first", {{0, 0, 0}, {4, 64, 40}, {8, 128, 200}, {16, 255, 255}}, -1, 2, 32},
        {"from an empty slot: after the first", {{0, 0, 0}, {4, 64, 40}, {8, 128, 200}, {16, 255, 255}}, 3, 2, 32},
        {"halfway rounds down", {{0, 0, 0}, {8, 128, 200}, {16, 255, 255}}, 8, 12, 191},
        {"the lowest free slot when its x's lies outside",
         {{0, 0, 0}, {1, 100, 100}, {5, 200, 200}, {16, 255, 255}}, 1, 2, 150},
        {"slots against x order", {{0, 0, 0}, {2, 100, 100}, {6, 90, 90}, {16, 255, 255}}, 6, 3, 95},
        {"after the last point", {{0, 0, 0}, {4, 64, 40}, {16, 255, 255}}, 16, -1, 0},
        {"no whole x between", {{0, 0, 0}, {1, 1, 1}, {16, 255, 255}}, 0, -1, 0},
        {"no free slot between", {{0, 0, 0}, {1, 100, 100}, {16, 255, 255}}, 0, -1, 0},
        {"no point at all", {}, -1, -1, 0},
    };
    for (const TRow& Row : Rows) {
        for (TCurvePoint& P : Curves.Points[0])
            P = {EmptySlot, EmptySlot};
        for (const TSlot& S : Row.Before)
            Curves.Points[0][S.Slot] = {S.X, S.Y};
        // The row without points skips the calculation and keeps the table of the row before,
        // which does no harm as its insertion must be refused.
        if (!Row.Before.empty())
            CalculateCurve(Curves, 0);
        // Serves twice: to show that a refusal changes nothing, and to give the level the curve
        // had at the new x before the insertion.
        const TCurveSet Before = Curves;
        const int Slot = InsertPointAfter(Curves, 0, Row.From);
        EXPECT_EQ(Slot, Row.NewSlot) << Row.Name;
        if (Row.NewSlot < 0) {
            EXPECT_TRUE(SameCurveSet(Before, Curves)) << Row.Name << ": refused, untouched";
            continue;
        }
        TSlots Expected(Row.Before);
        Expected.push_back({Row.NewSlot, Row.X, Before.Curve[0][Row.X]});
        // The new point was appended at the end, but the points are compared in slot order.
        std::sort(Expected.begin(), Expected.end(), [](const TSlot& A, const TSlot& B) { return A.Slot < B.Slot; });
        EXPECT_EQ(Points(), Expected) << Row.Name << ": at the level the curve had there";
        // Only the entry at the new x is compared, since one more point reshapes the segments
        // around it and other entries may change.
        EXPECT_EQ(Curves.Curve[0][Row.X], Before.Curve[0][Row.X]) << Row.Name << ": the curve goes through it";
    }
}

TEST_F(PreciseEditingTest, FreeEntriesAreClampedToTheirRange)
{
    // Simply cutting the value to a byte would turn 300 into 44 and, below, -3 into 253.
    SetFreeEntry(Curves, 2, 7, 300);
    EXPECT_EQ(Curves.Curve[2][7], 255);
    SetFreeEntry(Curves, 2, 7, -3);
    EXPECT_EQ(Curves.Curve[2][7], 0);
}

TEST_F(PreciseEditingTest, FreeEntriesStepByLevelsAndStopAtTheEnds)
{
    struct TRow {
        const char* Name;
        int Level, DY, After;
    } const Rows[] = {
        {"up by one", 100, 1, 101},     {"down by sixteen", 100, -16, 84}, {"up stops at 255", 250, 16, 255},
        {"down stops at 0", 5, -16, 0}, {"at 255 stays", 255, 1, 255},     {"at 0 stays", 0, -1, 0},
    };
    for (const TRow& Row : Rows) {
        SetUp();
        Curves.Curve[2][57] = std::uint8_t(Row.Level);
        const TCurveSet Before = Curves;
        NudgeFreeEntry(Curves, 2, 57, Row.DY);
        EXPECT_EQ(Curves.Curve[2][57], Row.After) << Row.Name;
        // Puts the one expected change back, so comparing the whole sets shows a change to
        // anything else.
        Curves.Curve[2][57] = Before.Curve[2][57];
        EXPECT_TRUE(SameCurveSet(Before, Curves)) << Row.Name << ": no other entry changes";
    }
}

} // namespace
} // namespace velk
