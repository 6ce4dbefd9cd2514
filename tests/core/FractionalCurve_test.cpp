// A channel's curve at real positions: free-hand curves joined by straight
// lines, smooth curves by their spline segments solved exactly, and the 16-bit
// levels both give.
#include "engine/FractionalCurve.h"

#include "tests/support/CurveSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace velk {
namespace {

using velk_testing::IdentitySet;
using velk_testing::SetSmoothChannel;

// Red free-hand: the identity with a few entries moved.
TCurveSet FreeRed()
{
    // Entries not named here keep the identity, so entry 12 is still 12; the part from 11 to 12
    // therefore falls from 30 to 12, which the 16-bit cases use.
    TCurveSet Set = IdentitySet();
    Set.Kind[ccRed] = ckFree;
    Set.Curve[ccRed][0] = 7;
    Set.Curve[ccRed][10] = 20;
    Set.Curve[ccRed][11] = 30;
    Set.Curve[ccRed][254] = 240;
    Set.Curve[ccRed][255] = 250;
    return Set;
}

struct TPositionCase {
    const char* Name;
    // A position in 8-bit levels, where whole numbers are table entries and fractions lie between
    // them.
    long double X;
    long double Expected;
};

TEST(FractionalCurve, FreeHandJoinsItsEntriesByStraightLines)
{
    const TFractionalCurve Curve(FreeRed(), ccRed);
    const TPositionCase Cases[] = {
        {"at an entry", 10.0L, 20.0L},
        {"halfway between entries", 10.5L, 25.0L},
        {"a quarter of the way", 10.25L, 22.5L},
        {"the low end", 0.0L, 7.0L},
        {"the high end", 255.0L, 250.0L},
        {"between the last two entries", 254.5L, 245.0L},
        {"below the range", -3.0L, 7.0L},
        {"above the range", 300.0L, 250.0L},
    };
    // Exact equality holds because the positions are binary fractions: at 10.25 the line gives 20
    // + 0.25 * (30 - 20) = 22.5 with nothing to round.
    for (const TPositionCase& Case : Cases)
        EXPECT_EQ(Curve.At(Case.X), Case.Expected) << Case.Name;
}

struct TLevelCase {
    const char* Name;
    std::uint16_t V;
    std::uint16_t Expected;
};

TEST(FractionalCurve, FreeHand16BitLevelsAreExactIntegers)
{
    const TFractionalCurve Curve(FreeRed(), ccRed);
    // A level V splits into 257 k + r with r below 257. Position V / 257 on the joining line,
    // times 257, is a whole number, so no rounding enters: 2670 is k = 10, r = 100 and gives 5140
    // + 1000 = 6140.
    const TLevelCase Cases[] = {
        {"257 k is 257 times entry k", 257 * 10, 257 * 20},
        {"between entries, 257 Curve[k] + r (Curve[k+1] - Curve[k])", 257 * 10 + 100, 257 * 20 + 100 * 10},
        {"level 0", 0, 257 * 7},
        {"level 65535", 65535, 257 * 250},
        {"the level below 65535", 65534, 257 * 240 + 256 * 10},
        {"a falling part", 257 * 11 + 1, 257 * 30 + 1 * (12 - 30)},
    };
    for (const TLevelCase& Case : Cases)
        EXPECT_EQ(Curve.Level16(Case.V), Case.Expected) << Case.Name;
}

struct TSmoothCase {
    const char* Name;
    // The order matters: neighbours in this list are joined by a segment, whatever their X.
    std::vector<TCurvePoint> Points;
    long double X;
    long double Expected;
};

TCurveSet SmoothGreen(const std::vector<TCurvePoint>& Points)
{
    TCurveSet Set = IdentitySet();
    SetSmoothChannel(Set, ccGreen, Points);
    return Set;
}

// Catmull-Rom segments through collinear points are that line, so the line
// Y = X / 2 has a known answer at every position.
TEST(FractionalCurve, SmoothCurvesFollowTheirSegmentsBetweenAndAtPoints)
{
    const std::vector<TCurvePoint> Identity = {{0, 0}, {255, 255}};
    // Ends at 254 rather than 255, which leaves room to check that the curve stays flat at 127
    // beyond its last point.
    const std::vector<TCurvePoint> HalfLine = {{0, 0}, {100, 50}, {254, 127}};
    // Starts and ends inside the range, so both flat ends can be checked, at 30 and at 220.
    const std::vector<TCurvePoint> Inner = {{50, 30}, {200, 220}};
    const std::vector<TCurvePoint> S = {{0, 0}, {64, 40}, {192, 215}, {255, 255}};
    // The steep rise to 255 within ten levels carries the next segment above 255 before it
    // returns; Below is the same shape upside down.
    const std::vector<TCurvePoint> Above = {{0, 0}, {10, 255}, {255, 255}};
    const std::vector<TCurvePoint> Below = {{0, 255}, {10, 0}, {255, 0}};
    const TSmoothCase Cases[] = {
        {"identity at 0", Identity, 0.0L, 0.0L},
        {"identity between levels", Identity, 127.25L, 127.25L},
        {"identity a third of a level in", Identity, 1.0L / 3.0L, 1.0L / 3.0L},
        {"identity near the top", Identity, 254.75L, 254.75L},
        {"identity at 255", Identity, 255.0L, 255.0L},
        {"line between points", HalfLine, 101.5L, 50.75L},
        {"line near its start", HalfLine, 0.25L, 0.125L},
        {"line in its second segment", HalfLine, 200.5L, 100.25L},
        {"line at its last point", HalfLine, 254.0L, 127.0L},
        {"flat right of the last point", HalfLine, 254.5L, 127.0L},
        {"flat left of the first point, at 0", Inner, 0.0L, 30.0L},
        {"flat left of the first point, just before it", Inner, 49.9L, 30.0L},
        {"the first point", Inner, 50.0L, 30.0L},
        {"the last point", Inner, 200.0L, 220.0L},
        {"flat right of the last point, at 255", Inner, 255.0L, 220.0L},
        {"an S-curve at its point", S, 64.0L, 40.0L},
        {"an S-curve at its other point", S, 192.0L, 215.0L},
        {"an overshoot above 255 is clamped", Above, 100.0L, 255.0L},
        {"an overshoot below 0 is clamped", Below, 100.0L, 0.0L},
    };
    for (const TSmoothCase& Case : Cases) {
        const TFractionalCurve Curve(SmoothGreen(Case.Points), ccGreen);
        // One third has no exact binary value and X must be solved for along the segment, so a
        // tiny error is allowed. It stays far below 1/257 of a level, the step between two 16-bit
        // levels.
        EXPECT_NEAR(double(Curve.At(Case.X)), double(Case.Expected), 1e-12) << Case.Name;
    }
}

TEST(FractionalCurve, ASmoothPointGivesExactly257TimesItsLevel)
{
    const TFractionalCurve Curve(SmoothGreen({{0, 0}, {64, 40}, {192, 215}, {255, 255}}), ccGreen);
    // Level 257 * 64 = 16448 lies exactly on the point, so the answer must be 257 * 40 = 10280; a
    // solution that is slightly off and cut instead of rounded would give 10279.
    EXPECT_EQ(Curve.Level16(257 * 64), 257 * 40);
    EXPECT_EQ(Curve.Level16(257 * 192), 257 * 215);
    EXPECT_EQ(Curve.Level16(0), 0);
    EXPECT_EQ(Curve.Level16(65535), 65535);
}

// The 8-bit table samples the same segments at 1001 parameter steps and
// rounds: at every integer position the two agree within half a level plus
// half the local slope. A curve built from other segments (other neighbours,
// another winner where pieces overlap) breaks this.
TEST(FractionalCurve, AtIntegerPositionsSmoothCurvesAgreeWithTheirTable)
{
    const struct {
        const char* Name;
        std::vector<TCurvePoint> Points;
    } Curves[] = {
        {"identity", {{0, 0}, {255, 255}}},
        {"S-curve", {{0, 0}, {64, 40}, {192, 215}, {255, 255}}},
        {"brightening", {{0, 0}, {90, 150}, {255, 255}}},
        {"darkening inside", {{20, 10}, {128, 60}, {230, 250}}},
        {"many points", {{0, 30}, {16, 20}, {40, 90}, {70, 80}, {100, 160}, {150, 120}, {200, 240}, {255, 200}}},
        {"overshooting", {{0, 0}, {10, 255}, {255, 255}}},
        {"points out of X order", {{0, 0}, {200, 100}, {100, 200}, {255, 255}}},
    };
    for (const auto& C : Curves) {
        const TCurveSet Set = SmoothGreen(C.Points);
        const TFractionalCurve Curve(Set, ccGreen);
        for (int K = 0; K < 256; ++K) {
            const long double Here = Curve.At(K);
            // The larger of the two one-sided differences is taken, so a bend at K counts with its
            // steeper side; the factor 2 turns a difference over half a level into a slope per
            // level.
            const long double Slope =
                2 * std::max(std::fabs(Curve.At(K + 0.5L) - Here), std::fabs(Here - Curve.At(K - 0.5L)));
            // On the identity the differences are 0.5, the slope is 1 and the bound is 0.5 + 0.5 +
            // 0.05 = 1.05 levels; the last 0.05 is slack on top of the derived bound.
            const double Bound = double(0.5L + Slope / 2) + 0.05;
            ASSERT_LE(std::fabs(double(Here) - Set.Curve[ccGreen][K]), Bound)
                << C.Name << " at " << K << ": curve " << double(Here) << ", table "
                << int(Set.Curve[ccGreen][K]);
        }
    }
}

TEST(FractionalCurve, AChannelWithoutPointsKeepsItsTable)
{
    TCurveSet Set = FreeRed();
    // The kind is changed without calculating the curve again, so the table still holds the
    // free-hand entries. With no points to build segments from, the smooth channel must fall back
    // to joining those entries: halfway from 20 to 30 is 25.
    Set.Kind[ccRed] = ckSmooth;
    for (TCurvePoint& Slot : Set.Points[ccRed])
        Slot = {EmptySlot, EmptySlot};
    const TFractionalCurve Curve(Set, ccRed);
    EXPECT_EQ(Curve.At(10.5L), 25.0L);
    EXPECT_EQ(Curve.Level16(257 * 255), 257 * 250);
}

TEST(FractionalCurve, ASnapshotIgnoresLaterEdits)
{
    TCurveSet Set = FreeRed();
    const TFractionalCurve Curve(Set, ccRed);
    // The edit comes after the curve is built; a curve that read the set on demand would now give
    // 0 at 10 instead of 20.
    Set.Curve[ccRed][10] = 0;
    EXPECT_EQ(Curve.At(10.0L), 20.0L);
}

} // namespace
} // namespace velk
