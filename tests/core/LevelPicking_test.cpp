// Points picked from the picture: pixel levels, a point added on the curve
// as it is, one on each colour channel, and the three eyedroppers.
#include "tool/LevelPicking.h"

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "tests/support/CurveSetInvariants.h"
#include "tests/support/CurveSlots.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

using velk_testing::OccupiedSlots;
using velk_testing::SameCurveSet;
using velk_testing::SetChannelPoints;
using velk_testing::TSlots;

// Starting state for the tests below. As their expectations show, a fresh channel is the straight
// line Y = X held by two points, slot 0 at (0, 0) and slot 16 at (255, 255).
TCurveSet Identity()
{
    TCurveSet Curves;
    InitCurveSet(Curves);
    return Curves;
}

// In the fourth row alpha is the highest byte, so a maximum taken over four bytes instead of three
// would give 255, not 3.
TEST(PixelLevel, IsTheLargestColourForValueAndTheByteOtherwise)
{
    struct {
        const char* Name;
        TColor32 Pixel;
        int Channel, Level;
    } const Cases[] = {
        {"value: red largest", Color32(200, 10, 30), ccValue, 200},
        {"value: green largest", Color32(10, 201, 30), ccValue, 201},
        {"value: blue largest", Color32(10, 30, 202), ccValue, 202},
        {"value ignores alpha", Color32(1, 2, 3, 255), ccValue, 3},
        {"value of black", Color32(0, 0, 0), ccValue, 0},
        {"red", Color32(17, 34, 51), ccRed, 17},
        {"green", Color32(17, 34, 51), ccGreen, 34},
        {"blue", Color32(17, 34, 51), ccBlue, 51},
        {"alpha", Color32(17, 34, 51, 68), ccAlpha, 68},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(PixelLevel(C.Pixel, C.Channel), C.Level) << C.Name;
}

// The expected slots fit Level * 16 / 255 rounded to nearest: 100 gives 6.27, so slot 6. Slots
// must rise with X, so a taken slot sends the point to the lowest free one between its neighbours.
// Level 96 also wants slot 6, but the point at X = 100 holds it, so it lands in slot 1, the first
// after slot 0. Level 90 between slots 5 and 6 has no such gap and is refused.
TEST(AddPointAtLevel, PutsThePointOnTheCurveInTheSlotTheEditorWould)
{
    struct {
        const char* Name;
        std::initializer_list<velk_testing::TSlot> Points;
        // Slot holds either the slot expected or one of the pk refusal codes, which share the
        // return value of AddPointAtLevel.
        int Level, Slot;
    } const Cases[] = {
        {"identity: the level's own slot", {{0, 0, 0}, {16, 255, 255}}, 100, 6},
        {"own slot taken above: lowest free between", {{0, 0, 0}, {6, 100, 140}, {16, 255, 255}}, 96, 1},
        {"own slot taken below: lowest free between", {{0, 0, 0}, {6, 90, 140}, {16, 255, 255}}, 100, 7},
        {"below the first point: a new end point", {{2, 32, 0}, {14, 223, 255}}, 10, 1},
        {"above the last point: a new end point", {{2, 32, 0}, {14, 223, 255}}, 250, 16},
        {"below the first, own slot not below it", {{0, 20, 0}, {16, 255, 255}}, 12, pkNoSlotBetween},
        {"no free slot between the neighbours", {{0, 0, 0}, {5, 80, 60}, {6, 100, 90}, {16, 255, 255}}, 90, pkNoSlotBetween},
        {"the level has a point", {{0, 0, 0}, {6, 100, 140}, {16, 255, 255}}, 100, pkLevelHasPoint},
        {"an end point's level", {{0, 0, 0}, {16, 255, 255}}, 255, pkLevelHasPoint},
    };
    for (const auto& C : Cases) {
        TCurveSet Curves = Identity();
        SetChannelPoints(Curves, ccGreen, C.Points);
        const TCurveSet Before = Curves;
        const int Slot = AddPointAtLevel(Curves, ccGreen, C.Level);
        EXPECT_EQ(Slot, C.Slot) << C.Name;
        // Refusal codes are negative, so this check must come before Slot is used as an index into
        // Points.
        if (Slot < 0) {
            EXPECT_TRUE(SameCurveSet(Curves, Before)) << C.Name << ": a refusal changes nothing";
            continue;
        }
        EXPECT_EQ(Curves.Points[ccGreen][Slot].X, C.Level) << C.Name;
        // Y is read from the curve as it stood before the call: the new point goes where the curve
        // already passes, whatever the level, and must not bend it there.
        EXPECT_EQ(Curves.Points[ccGreen][Slot].Y, Before.Curve[ccGreen][C.Level]) << C.Name;
        EXPECT_EQ(Curves.Curve[ccGreen][C.Level], Before.Curve[ccGreen][C.Level]) << C.Name;
        EXPECT_EQ(OccupiedSlots(Curves, ccGreen).size(), OccupiedSlots(Before, ccGreen).size() + 1) << C.Name;
        EXPECT_TRUE(velk_testing::PointsAreOnTheCurve(Curves, ccGreen)) << C.Name;
    }
}

TEST(AddPointAtLevel, LeavesAStraightLineStraight)
{
    TCurveSet Curves = Identity();
    ASSERT_EQ(AddPointAtLevel(Curves, ccValue, 77), 5);
    ASSERT_EQ(AddPointAtLevel(Curves, ccValue, 200), 13);
    // Expected gets its two points written directly, with no CalculateCurve, so it still carries
    // the curve built by Identity(). A match means that recalculating through (77, 77) and (200,
    // 200) left the line as it was.
    EXPECT_TRUE(SameCurveSet(Curves, [] {
        TCurveSet Expected = Identity();
        Expected.Points[ccValue][5] = {77, 77};
        Expected.Points[ccValue][13] = {200, 200};
        return Expected;
    }()));
}

TEST(AddPointAtLevel, RefusesAFullChannelAndAFreeHandOne)
{
    TCurveSet Full = Identity();
    // The points sit at X = 0, 15, 30 and so on. Level 7 falls between the first two, so the
    // refusal comes from the lack of a slot and not from a point already at that level.
    for (int Slot = 0; Slot < CurvePointSlots; ++Slot)
        Full.Points[ccRed][Slot] = {Slot * 15, Slot * 15};
    // Points were written straight into the array, so the curve has to be rebuilt from them before
    // the snapshot is taken.
    CalculateCurve(Full, ccRed);
    const TCurveSet FullBefore = Full;
    EXPECT_EQ(AddPointAtLevel(Full, ccRed, 7), pkAllPointsUsed);
    EXPECT_TRUE(SameCurveSet(Full, FullBefore));

    TCurveSet Free = Identity();
    Free.Kind[ccBlue] = ckFree;
    // A value off the straight line, 3 where the identity has 40, gives the free-hand curve
    // something to lose if the refused call rebuilt it from the points.
    Free.Curve[ccBlue][40] = 3;
    const TCurveSet FreeBefore = Free;
    EXPECT_EQ(AddPointAtLevel(Free, ccBlue, 40), pkFreeHand);
    EXPECT_TRUE(SameCurveSet(Free, FreeBefore));
}

TEST(AddPointsAtPixel, AddsOnePointOnEachColourChannelAtItsLevel)
{
    TCurveSet Curves = Identity();
    Curves.Kind[ccBlue] = ckFree;
    const TColourPicks Picks = AddPointsAtPixel(Curves, Color32(10, 200, 128));
    // Results come in the order red, green, blue. Level 10 goes to slot 1 and 200 to slot 13,
    // while blue refuses as free-hand. Channels are independent here: one refusal does not hold
    // back the others, unlike in ApplyEyedropper.
    EXPECT_EQ(Picks, (TColourPicks{1, 13, pkFreeHand}));
    // A mixed result is neither all nor none, so a caller can't take one answer as the opposite of
    // the other.
    EXPECT_FALSE(AllPicked(Picks));
    EXPECT_FALSE(NonePicked(Picks));
    EXPECT_EQ(OccupiedSlots(Curves, ccRed), (TSlots{{0, 0, 0}, {1, 10, 10}, {16, 255, 255}}));
    EXPECT_EQ(OccupiedSlots(Curves, ccGreen), (TSlots{{0, 0, 0}, {13, 200, 200}, {16, 255, 255}}));
    EXPECT_EQ(OccupiedSlots(Curves, ccValue), (TSlots{{0, 0, 0}, {16, 255, 255}}));
    // A second click on the same pixel finds every level taken.
    EXPECT_TRUE(NonePicked(AddPointsAtPixel(Curves, Color32(10, 200, 128))));
}

TEST(ApplyEyedropper, MapsEachColourLevelOfThePixelToTheTarget)
{
    struct {
        const char* Name;
        TEyedropper Eyedropper;
        TColor32 Pixel;
        TColourPicks Slots;
        int Target;
    } const Cases[] = {
        {"black", TEyedropper::Black, Color32(40, 80, 120), {3, 5, 8}, 0},
        {"white", TEyedropper::White, Color32(40, 80, 120), {3, 5, 8}, 255},
        {"grey: the pixel's value", TEyedropper::Grey, Color32(40, 80, 120), {3, 5, 8}, 120},
        {"black at the end points", TEyedropper::Black, Color32(0, 255, 0), {0, 16, 0}, 0},
        {"white at the end points", TEyedropper::White, Color32(255, 0, 255), {16, 0, 16}, 255},
    };
    for (const auto& C : Cases) {
        TCurveSet Curves = Identity();
        // Grey aims at the largest colour of the pixel, max(40, 80, 120) = 120, while black and
        // white aim at 0 and 255 whatever the pixel.
        EXPECT_EQ(EyedropperTarget(C.Eyedropper, C.Pixel), C.Target) << C.Name;
        EXPECT_EQ(ApplyEyedropper(Curves, C.Eyedropper, C.Pixel), C.Slots) << C.Name;
        for (int Channel : {ccRed, ccGreen, ccBlue}) {
            const int Level = PixelLevel(C.Pixel, Channel);
            EXPECT_EQ(Curves.Curve[Channel][Level], C.Target) << C.Name << " channel " << Channel;
            // Slots starts with red at index 0, while the channel numbers start one higher, hence
            // the - 1.
            EXPECT_EQ(Curves.Points[Channel][C.Slots[std::size_t(Channel - 1)]].X, Level) << C.Name;
            EXPECT_TRUE(velk_testing::PointsAreOnTheCurve(Curves, Channel)) << C.Name;
        }
        EXPECT_EQ(OccupiedSlots(Curves, ccValue), (TSlots{{0, 0, 0}, {16, 255, 255}})) << C.Name;
    }
}

// Level 60 belongs to slot 4 (3.76 rounded). Red already has a point there, so its Y goes from 90
// to 255 while X and slot stay; green and blue get new points in slot 4. AddPointAtLevel would
// answer pkLevelHasPoint for red instead.
TEST(ApplyEyedropper, AnExistingPointAtTheLevelTakesTheTargetInPlace)
{
    TCurveSet Curves = Identity();
    SetChannelPoints(Curves, ccRed, {{0, 0, 0}, {4, 60, 90}, {16, 255, 255}});
    EXPECT_EQ(ApplyEyedropper(Curves, TEyedropper::White, Color32(60, 60, 60)), (TColourPicks{4, 4, 4}));
    EXPECT_EQ(OccupiedSlots(Curves, ccRed), (TSlots{{0, 0, 0}, {4, 60, 255}, {16, 255, 255}}));
}

TEST(ApplyEyedropper, GreyMakesThePixelNeutralThroughBentCurves)
{
    TCurveSet Curves = Identity();
    SetChannelPoints(Curves, ccRed, {{0, 0, 0}, {8, 128, 170}, {16, 255, 255}});
    SetChannelPoints(Curves, ccBlue, {{0, 0, 30}, {16, 255, 200}});
    // Green is the largest, so the target is 150, taken from the pixel itself and not from what
    // the bent curves make of it. Red at 90 and blue at 30 must be pulled to the same 150, which
    // makes the output grey.
    const TColor32 Pixel = Color32(90, 150, 30);
    EXPECT_TRUE(AllPicked(ApplyEyedropper(Curves, TEyedropper::Grey, Pixel)));
    EXPECT_EQ(Curves.Curve[ccRed][90], 150);
    EXPECT_EQ(Curves.Curve[ccGreen][150], 150);
    EXPECT_EQ(Curves.Curve[ccBlue][30], 150);
}

TEST(ApplyEyedropper, ChangesNothingWhenOneChannelRefuses)
{
    TCurveSet Curves = Identity();
    Curves.Kind[ccGreen] = ckFree;
    const TCurveSet Before = Curves;
    // The result still names slots 3 and 8 for red and blue, although no point was put there. A
    // caller has to check AllPicked before treating the entries as points that exist.
    EXPECT_EQ(ApplyEyedropper(Curves, TEyedropper::Black, Color32(40, 80, 120)), (TColourPicks{3, pkFreeHand, 8}));
    EXPECT_TRUE(SameCurveSet(Curves, Before));
}

} // namespace
} // namespace velk
