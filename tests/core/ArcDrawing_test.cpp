#include "tool/ArcDrawing.h"
#include "tests/support/BitmapAssertions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace velk {
namespace {

using velk_testing::SameBitmap;

constexpr TColor32 Paper = 0xFFFFFFFF;
constexpr int Degrees = 64; // angles are in 1/64 degree
constexpr int FullTurn = 360 * Degrees;

// '#' black, '.' white.
void Picture(TBitmap32& B, const std::vector<std::string>& Art)
{
    B.SetSize(int(Art[0].size()), int(Art.size()));
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X)
            B.SetPixel(X, Y, Art[Y][X] == '#' ? clBlack32 : Paper);
}

// A white sheet with the graph's canvas set-up: solid black brush, default pen.
void Sheet(TBitmap32& B, int Width, int Height)
{
    B.SetSize(Width, Height);
    B.Clear(Paper);
    B.Canvas().Pen = TPen{};
    B.Canvas().Brush = TBrush{bsSolid, clBlack32};
}

void Draw(TBitmap32& B, bool Filled, int X, int Y, int W, int H, int Start, int Sweep)
{
    Sheet(B, 12, 10);
    DrawArc(B.Canvas(), Filled, X, Y, W, H, Start, Sweep);
}

const std::vector<std::string> Disc = {"..####..", ".######.", ".######.", ".######.", ".######.", "..####.."};

// ---------------------------------------------------------------- radial points

struct TPointsCase {
    const char* Name;
    int X, Y, Width, Height, Start, Sweep;
    TArcRadialPoints Expected;
};

// Angles whose cosine and sine are exact, so every coordinate is decided by
// the exact halves of Width and Height and by ties going to even.
TEST(ArcRadialPoints, Cases)
{
    const TPointsCase Cases[] = {
        {"full turn", 0, 0, 6, 6, 0, FullTurn, {0, 0, 0, 0}},
        {"beyond a full turn", 5, 7, 6, 6, 900, INT_MAX, {0, 0, 0, 0}},
        {"upper half", 0, 0, 6, 6, 0, 180 * Degrees, {9, 3, -3, 3}},
        {"7.5 ties to 8, -2.5 to -2", 0, 0, 5, 6, 0, 180 * Degrees, {8, 3, -2, 3}},
        {"8.5 ties to 8, -1.5 to -2", 1, 0, 5, 6, 0, 180 * Degrees, {8, 3, -2, 3}},
        {"y halves: 2.5 ties to 2, -2.5 to -2", 0, 0, 6, 5, 0, 90 * Degrees, {9, 2, 3, -2}},
        {"negative sweep swaps the points", 0, 0, 5, 6, 180 * Degrees, -180 * Degrees, {8, 3, -2, 3}},
        {"zero sweep: both at the start", 0, 0, 5, 6, 0, 0, {8, 3, 8, 3}},
        {"box away from the origin", 100, 50, 10, 20, 0, 180 * Degrees, {115, 60, 95, 60}},
    };
    for (const auto& Case : Cases) {
        const TArcRadialPoints P =
            ArcRadialPoints(Case.X, Case.Y, Case.Width, Case.Height, Case.Start, Case.Sweep);
        EXPECT_EQ(P.X3, Case.Expected.X3) << Case.Name;
        EXPECT_EQ(P.Y3, Case.Expected.Y3) << Case.Name;
        EXPECT_EQ(P.X4, Case.Expected.X4) << Case.Name;
        EXPECT_EQ(P.Y4, Case.Expected.Y4) << Case.Name;
    }
}

// Start + Sweep exceeds the int range: summed in 64 bits it is 2147506686,
// whole turns plus 17406 (272 degrees); wrapped to 32 bits it would point
// near 88 degrees, the opposite way.
TEST(ArcRadialPoints, EndAngleBeyondTheIntRangeDoesNotWrap)
{
    const TArcRadialPoints Wide = ArcRadialPoints(0, 0, 6, 6, INT_MAX, FullTurn - 1);
    const TArcRadialPoints Reduced = ArcRadialPoints(0, 0, 6, 6, 0, 17406);
    EXPECT_EQ(Wide.X4, Reduced.X4);
    EXPECT_EQ(Wide.Y4, Reduced.Y4);
}

// ---------------------------------------------------------------- drawing

// Everything that draws the whole ellipse: a full turn or more, no sweep at
// all, and a sweep just short of a full turn whose two points round to the
// same pixel on so small a box.
TEST(DrawArc, WholeDiscs)
{
    const struct {
        const char* Name;
        int Start, Sweep;
    } Cases[] = {{"full turn", 0, FullTurn},           {"just over", 0, FullTurn + 1},
                 {"far over", 700, 5 * FullTurn},      {"int max", -300, INT_MAX},
                 {"zero sweep", 45 * Degrees, 0},      {"zero sweep at 0", 0, 0},
                 {"one unit short of a turn", 0, FullTurn - 1}};
    TBitmap32 Expected, Target;
    Picture(Expected, {"............", "..####......", ".######.....", ".######.....", ".######.....",
                       ".######.....", "..####......", "............", "............", "............"});
    for (const auto& Case : Cases) {
        Draw(Target, true, 1, 1, 6, 6, Case.Start, Case.Sweep);
        EXPECT_TRUE(SameBitmap(Expected, Target)) << Case.Name;
    }
}

// The graph's disc for the curve's end point (0, 0): box (0, 249)-(6, 255).
TEST(DrawArc, ControlPointDiscAtTheGraphsCorner)
{
    TBitmap32 Graph, Expected;
    Sheet(Graph, 256, 256);
    DrawArc(Graph.Canvas(), true, 0, 249, 6, 6, 0, FullTurn);
    Expected.SetSize(256, 256);
    Expected.Clear(Paper);
    for (int Y = 0; Y < 6; ++Y)
        for (int X = 0; X < 8; ++X)
            if (X < 6 && Disc[Y][X + 1] == '#')
                Expected.SetPixel(X, 249 + Y, clBlack32);
    EXPECT_TRUE(SameBitmap(Expected, Graph));
}

TEST(DrawArc, HalfTurnFromThreeOClockFillsTheUpperHalf)
{
    TBitmap32 Expected, Target;
    Picture(Expected, {"............", "..####......", ".######.....", ".######.....", "............",
                       "............", "............", "............", "............", "............"});
    Draw(Target, true, 1, 1, 6, 6, 0, 180 * Degrees);
    EXPECT_TRUE(SameBitmap(Expected, Target)) << "upper half";
    Picture(Expected, {"............", "............", "............", "............", ".######.....",
                       ".######.....", "..####......", "............", "............", "............"});
    Draw(Target, true, 1, 1, 6, 6, 180 * Degrees, 180 * Degrees);
    EXPECT_TRUE(SameBitmap(Expected, Target)) << "lower half";
}

TEST(DrawArc, UnfilledDrawsTheOutlineOnly)
{
    TBitmap32 Expected, Target;
    Picture(Expected, {"............", "..####......", ".#....#.....", ".#....#.....", ".#....#.....",
                       ".#....#.....", "..####......", "............", "............", "............"});
    Draw(Target, false, 1, 1, 6, 6, 0, FullTurn);
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

// A negative sweep runs from Start + Sweep counter-clockwise to Start: the
// same figure as the positive sweep that starts there.
TEST(DrawArc, NegativeSweepEqualsThePositiveSweepFromItsEnd)
{
    const struct {
        const char* Name;
        int Start, Sweep;
    } Cases[] = {{"quarter back from 0", 0, -90 * Degrees},
                 {"half back from 90", 90 * Degrees, -180 * Degrees},
                 {"odd angles", 1000, -7777},
                 {"three quarters back from -45", -45 * Degrees, -270 * Degrees}};
    for (const bool Filled : {true, false})
        for (const auto& Case : Cases) {
            TBitmap32 Negative, Positive;
            Draw(Negative, Filled, 1, 0, 11, 9, Case.Start, Case.Sweep);
            Draw(Positive, Filled, 1, 0, 11, 9, Case.Start + Case.Sweep, -Case.Sweep);
            EXPECT_TRUE(SameBitmap(Positive, Negative)) << Case.Name << (Filled ? ", pie" : ", arc");
            TBitmap32 Blank;
            Sheet(Blank, 12, 10);
            EXPECT_FALSE(SameBitmap(Blank, Negative)) << Case.Name << ": nothing drawn";
        }
}

// Only a positive sweep can be a full turn: 400 degrees backwards from 30 is
// the 40 degrees from -10 to 30.
TEST(DrawArc, NegativeSweepBeyondAFullTurnIsNotTheWholeEllipse)
{
    TBitmap32 Negative, Positive, Whole;
    Draw(Negative, true, 1, 0, 11, 9, 30 * Degrees, -400 * Degrees);
    Draw(Positive, true, 1, 0, 11, 9, -370 * Degrees, 40 * Degrees);
    Draw(Whole, true, 1, 0, 11, 9, 0, FullTurn);
    EXPECT_TRUE(SameBitmap(Positive, Negative));
    EXPECT_FALSE(SameBitmap(Whole, Negative));
}

} // namespace
} // namespace velk
