// Auto: the span of levels a thousandth of the pixels in from either end,
// exact against the counts, and the colour curves stretched over it.
#include "tool/AutoLevels.h"

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/GR32_VelkHistogramLib.h"
#include "platform/Bitmap32.h"
#include "tests/support/CurveSetInvariants.h"
#include "tests/support/CurveSlots.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velk {
namespace {

using velk_testing::OccupiedSlots;
using velk_testing::SameCurveSet;
using velk_testing::SetChannelPoints;
using velk_testing::TSlots;

// Levels that are not listed stay at 0, and of two entries for one level the later wins. A level
// must lie in 0..255, as the index is not checked.
std::vector<double> CountsOf(std::initializer_list<std::pair<int, double>> Levels)
{
    std::vector<double> Counts(256, 0.0);
    for (const auto& [Level, Count] : Levels)
        Counts[std::size_t(Level)] = Count;
    return Counts;
}

// Each row gives the counts and the span wanted from them. In the row of 2001 pixels a thousandth
// is 2.001: the two pixels at level 0 do not exceed it, but the three at levels 0 and 1 together
// do, so the low end is 1. With 2000 pixels, two at level 0 equal the thousandth exactly and are
// let go.
TEST(ClippedSpan, LetsGoOfAThousandthOfThePixelsAtEachEnd)
{
    // Two counts of 2^40 add up to 2^41, past any 32-bit total but still exact in a double.
    const double Big = double(1LL << 40);
    struct {
        const char* Name;
        std::vector<double> Counts;
        int Lo, Hi;
    } const Cases[] = {
        // N = 1000: a level counts in once more than one pixel lies at or beyond it.
        {"1000 pixels: one at each end is let go", CountsOf({{10, 1}, {11, 1}, {100, 996}, {200, 1}, {201, 1}}), 11, 200},
        {"999 pixels: a single pixel is kept", CountsOf({{3, 1}, {50, 997}, {250, 1}}), 3, 250},
        {"2001 pixels: two let go, three kept", CountsOf({{0, 2}, {1, 1}, {128, 1996}, {254, 1}, {255, 2}}), 1, 254},
        {"exactly a thousandth is let go", CountsOf({{0, 2}, {9, 1998}}), 9, 9},
        {"one level", CountsOf({{77, 5}}), 77, 77},
        {"no pixels", CountsOf({}), -1, -1},
        {"counts beyond 32 bits", CountsOf({{0, Big}, {255, Big}}), 0, 255},
    };
    for (const auto& C : Cases) {
        const TLevelSpan Span = ClippedSpan(C.Counts);
        EXPECT_EQ(Span.Lo, C.Lo) << C.Name;
        EXPECT_EQ(Span.Hi, C.Hi) << C.Name;
    }
}

TEST(StretchChannel, MovesTheEndPointsAndKeepsOnlyThePointsStrictlyBetween)
{
    TCurveSet Curves;
    InitCurveSet(Curves);
    // The triples are slot, level and output. For the span 30..230 the points at 20 and 240 lie
    // outside and the one at 30 lies on the end, so just (100, 90) stays between the moved end
    // points.
    SetChannelPoints(Curves, ccRed,
                     {{0, 0, 0}, {1, 20, 30}, {2, 30, 40}, {6, 100, 90}, {15, 240, 250}, {16, 255, 255}});
    EXPECT_TRUE(StretchChannel(Curves, ccRed, {30, 230}));
    EXPECT_EQ(OccupiedSlots(Curves, ccRed), (TSlots{{0, 30, 0}, {6, 100, 90}, {16, 230, 255}}));
    EXPECT_TRUE(velk_testing::PointsAreOnTheCurve(Curves, ccRed));
    // Levels beyond the moved end points must stay flat at the output of the nearer end.
    EXPECT_EQ(Curves.Curve[ccRed][29], 0);
    EXPECT_EQ(Curves.Curve[ccRed][231], 255);
    // Already stretched: nothing changes.
    EXPECT_FALSE(StretchChannel(Curves, ccRed, {30, 230}));
}

TEST(StretchChannel, LeavesWhatHasNoEndPointsOrNoSpan)
{
    TCurveSet Curves;
    InitCurveSet(Curves);
    Curves.Kind[ccGreen] = ckFree;
    // Emptying slot 16 leaves blue with the single point in slot 0, so there is no pair of ends to
    // move.
    Curves.Points[ccBlue][16] = {EmptySlot, EmptySlot};
    const TCurveSet Before = Curves;
    EXPECT_FALSE(StretchChannel(Curves, ccGreen, {10, 200})) << "free-hand";
    EXPECT_FALSE(StretchChannel(Curves, ccBlue, {10, 200})) << "one point";
    EXPECT_FALSE(StretchChannel(Curves, ccRed, {77, 77})) << "one level";
    EXPECT_FALSE(StretchChannel(Curves, ccRed, {-1, -1})) << "no pixels";
    EXPECT_TRUE(SameCurveSet(Curves, Before));
}

TEST(AutoCurves, StretchesEachColourChannelOverItsOwnCountsOfThePicture)
{
    // 1000 pixels: red spans 20..220 with one outlier at each end, green
    // spans 40..180 and blue is one level.
    TBitmap32 Picture(100, 10);
    for (int I = 0; I < 1000; ++I) {
        // The levels 0 and 255 get one pixel each, which is not more than a thousandth of 1000, so
        // both are let go.
        const int Red = I == 0 ? 0 : I == 999 ? 255 : 20 + I % 201;
        // Levels 40 and 180 hold eight and seven pixels, well over the one that may be let go.
        const int Green = 40 + I % 141;
        Picture.SetPixel(I % 100, I / 100, Color32(std::uint8_t(Red), std::uint8_t(Green), 90));
    }
    TVelkHistogram32 Histogram;
    Histogram.Calculate(Picture);
    TCurveSet Curves;
    InitCurveSet(Curves);
    // The result has one bit for each channel that changed. Blue has a single level and the value
    // channel is not stretched, so neither bit is set.
    EXPECT_EQ(AutoCurves(Curves, Histogram), (1 << ccRed) | (1 << ccGreen));
    EXPECT_EQ(OccupiedSlots(Curves, ccRed), (TSlots{{0, 20, 0}, {16, 220, 255}}));
    EXPECT_EQ(OccupiedSlots(Curves, ccGreen), (TSlots{{0, 40, 0}, {16, 180, 255}}));
    EXPECT_EQ(OccupiedSlots(Curves, ccBlue), (TSlots{{0, 0, 0}, {16, 255, 255}}));
    EXPECT_EQ(OccupiedSlots(Curves, ccValue), (TSlots{{0, 0, 0}, {16, 255, 255}}));
    // A second Auto finds nothing to do.
    EXPECT_EQ(AutoCurves(Curves, Histogram), 0);
}

TEST(AutoCurves, WithoutCountsChangesNothing)
{
    // Calculate is never called on this histogram, so it has no pixels to take a span from.
    TVelkHistogram32 Histogram;
    TCurveSet Curves;
    InitCurveSet(Curves);
    const TCurveSet Before = Curves;
    EXPECT_EQ(AutoCurves(Curves, Histogram), 0);
    EXPECT_TRUE(SameCurveSet(Curves, Before));
}

} // namespace
} // namespace velk
