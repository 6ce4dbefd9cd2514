#include "platform/Canvas.h"
#include "tests/support/BitmapAssertions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace velk {
namespace {

constexpr TColor32 Paper = 0xFF204060;
constexpr TColor32 Ink = 0xFFFF0000;  // pen
constexpr TColor32 Fill = 0xFF0000FF; // brush

// '.' paper, 'o' pen, 'i' brush.
void Picture(TBitmap32& B, const std::vector<std::string>& Art)
{
    B.SetSize(int(Art[0].size()), int(Art.size()));
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X) {
            const char C = Art[Y][X];
            B.SetPixel(X, Y, C == 'o' ? Ink : C == 'i' ? Fill : Paper);
        }
}

std::string Art(const TBitmap32& B)
{
    std::string S;
    for (int Y = 0; Y < B.Height(); ++Y) {
        for (int X = 0; X < B.Width(); ++X) {
            const TColor32 P = B.Pixel(X, Y);
            S += P == Ink ? 'o' : P == Fill ? 'i' : P == Paper ? '.' : '?';
        }
        S += '\n';
    }
    return S;
}

// The shared comparison, with both pictures drawn as text on a failure.
::testing::AssertionResult SameBitmap(const TBitmap32& Expected, const TBitmap32& Actual)
{
    ::testing::AssertionResult Result = velk_testing::SameBitmap(Expected, Actual);
    if (!Result)
        Result << "\nexpected\n" << Art(Expected) << "got\n" << Art(Actual);
    return Result;
}

// A canvas with a red pen and a blue brush on paper.
class CanvasFigures : public ::testing::Test {
protected:
    void Sheet(int Width, int Height)
    {
        Target.SetSize(Width, Height);
        Target.Clear(Paper);
        Target.Canvas().Pen = TPen{};
        Target.Canvas().Brush = TBrush{};
        Target.Canvas().Pen.Color = Ink;
        Target.Canvas().Brush.Color = Fill;
    }
    TCanvas& Canvas() { return Target.Canvas(); }

    TBitmap32 Target;
    TBitmap32 Expected;
};

// ---------------------------------------------------------------- pixels fixed

// The control-point disc: a 6 x 6 box gives rows 4, 6, 6, 6, 6, 4 wide, its
// outline the pixels with a side neighbour outside.
TEST_F(CanvasFigures, SixBySixPieWithCoincidingPointsIsARoundDisc)
{
    Sheet(8, 8);
    Canvas().Pie(1, 1, 7, 7, 0, 0, 0, 0);
    Picture(Expected, {"........",
                       "..oooo..",
                       ".oiiiio.",
                       ".oiiiio.",
                       ".oiiiio.",
                       ".oiiiio.",
                       "..oooo..",
                       "........"});
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

TEST_F(CanvasFigures, ArcDrawsTheOutlineAndNoInside)
{
    Sheet(8, 8);
    Canvas().Arc(1, 1, 7, 7, 5, 5, 5, 5);
    Picture(Expected, {"........",
                       "..oooo..",
                       ".o....o.",
                       ".o....o.",
                       ".o....o.",
                       ".o....o.",
                       "..oooo..",
                       "........"});
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

struct TSectorCase {
    const char* Name;
    int X3, Y3, X4, Y4; // radial points for the box (0, 0)-(6, 6)
    std::vector<std::string> Pie, Arc;
};

void PrintTo(const TSectorCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CanvasSectors : public CanvasFigures, public ::testing::WithParamInterface<TSectorCase> {};

// Counter-clockwise on screen from the first ray to the second. A radius
// along a pixel edge lies on the pie's own side of it.
TEST_P(CanvasSectors, PieAndArc)
{
    const TSectorCase& Case = GetParam();
    Sheet(6, 6);
    Canvas().Pie(0, 0, 6, 6, Case.X3, Case.Y3, Case.X4, Case.Y4);
    Picture(Expected, Case.Pie);
    EXPECT_TRUE(SameBitmap(Expected, Target)) << "pie";
    Sheet(6, 6);
    Canvas().Arc(0, 0, 6, 6, Case.X3, Case.Y3, Case.X4, Case.Y4);
    Picture(Expected, Case.Arc);
    EXPECT_TRUE(SameBitmap(Expected, Target)) << "arc";
}

INSTANTIATE_TEST_SUITE_P(
    Halves, CanvasSectors,
    ::testing::Values(
        TSectorCase{"UpperHalfEastToWest",
                    10, 3, -4, 3,
                    {".oooo.", "oiiiio", "oooooo", "......", "......", "......"},
                    {".oooo.", "o....o", "o....o", "......", "......", "......"}},
        TSectorCase{"LowerHalfWestToEast",
                    -4, 3, 10, 3,
                    {"......", "......", "......", "oooooo", "oiiiio", ".oooo."},
                    {"......", "......", "......", "o....o", "o....o", ".oooo."}},
        TSectorCase{"QuarterEastToNorth",
                    10, 3, 3, -4,
                    {"...oo.", "...oio", "...ooo", "......", "......", "......"},
                    {"...oo.", ".....o", ".....o", "......", "......", "......"}},
        TSectorCase{"ThreeQuartersNorthToEast",
                    3, -4, 10, 3,
                    {".oo...", "oio...", "oio...", "oiiooo", "oiiiio", ".oooo."},
                    {".oo...", "o.....", "o.....", "o....o", "o....o", ".oooo."}},
        TSectorCase{"SameRayIsTheWholeEllipse",
                    20, 3, 9, 3,
                    {".oooo.", "oiiiio", "oiiiio", "oiiiio", "oiiiio", ".oooo."},
                    {".oooo.", "o....o", "o....o", "o....o", "o....o", ".oooo."}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A wedge thinner than a pixel still shows its radii: from the centre pixel
// out to the rim along row 10. The arc's only outline pixel inside the wedge
// is where the row meets the rim.
TEST_F(CanvasFigures, ThinWedgeKeepsItsRadii)
{
    Sheet(21, 21);
    Canvas().Pie(0, 0, 21, 21, 110, 11, 110, 10);
    Expected.SetSize(21, 21);
    Expected.Clear(Paper);
    for (int X = 10; X <= 20; ++X)
        Expected.SetPixel(X, 10, Ink);
    EXPECT_TRUE(SameBitmap(Expected, Target));

    Sheet(21, 21);
    Canvas().Arc(0, 0, 21, 21, 110, 11, 110, 10);
    Expected.Clear(Paper);
    Expected.SetPixel(20, 10, Ink);
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

// In an odd box the centre row lies on the diameter: both halves hold it, and
// together they make the whole disc.
TEST_F(CanvasFigures, OddBoxDiameterBelongsToBothHalves)
{
    Sheet(7, 7);
    Canvas().Brush.Color = Ink;
    Canvas().Pie(0, 0, 7, 7, 3, 3, 3, 3);
    TBitmap32 Whole;
    Whole.Assign(Target);
    Sheet(7, 7);
    Canvas().Brush.Color = Ink;
    Canvas().Pie(0, 0, 7, 7, 20, 3, -10, 3);
    TBitmap32 Upper;
    Upper.Assign(Target);
    Sheet(7, 7);
    Canvas().Brush.Color = Ink;
    Canvas().Pie(0, 0, 7, 7, -10, 3, 20, 3);
    for (int Y = 0; Y < 7; ++Y)
        for (int X = 0; X < 7; ++X) {
            const bool InUpper = Upper.Pixel(X, Y) == Ink, InLower = Target.Pixel(X, Y) == Ink;
            EXPECT_EQ(InUpper || InLower, Whole.Pixel(X, Y) == Ink) << X << ", " << Y;
            EXPECT_EQ(InUpper && InLower, Y == 3) << X << ", " << Y;
        }
}

// ---------------------------------------------------------------- shape rules

// Whole ellipses of many sizes: inside their box, touching all four sides,
// symmetric under both mirrorings, each row one run, and the arc exactly the
// pie's outline.
TEST_F(CanvasFigures, WholeEllipsesAreSymmetricAndFillTheirBox)
{
    const struct {
        int Width, Height;
    } Sizes[] = {{1, 1}, {2, 2}, {3, 3}, {1, 5}, {5, 1}, {6, 6}, {7, 4},
                 {4, 9}, {13, 13}, {16, 3}, {100, 37}};
    for (const auto& Size : Sizes) {
        const int W = Size.Width + 4, H = Size.Height + 4;
        Sheet(W, H);
        Canvas().Pie(2, 2, 2 + Size.Width, 2 + Size.Height, 0, 0, 0, 0);
        TBitmap32 Pie;
        Pie.Assign(Target);
        Sheet(W, H);
        Canvas().Arc(2, 2, 2 + Size.Width, 2 + Size.Height, 0, 0, 0, 0);
        const std::string Name = std::to_string(Size.Width) + " x " + std::to_string(Size.Height);
        bool Top = false, Bottom = false, Left = false, Right = false;
        for (int Y = 0; Y < H; ++Y) {
            int Runs = 0;
            for (int X = 0; X < W; ++X) {
                const bool Set = Pie.Pixel(X, Y) != Paper;
                const bool InBox = X >= 2 && X < W - 2 && Y >= 2 && Y < H - 2;
                ASSERT_TRUE(InBox || !Set) << Name << ": (" << X << ", " << Y << ") outside the box";
                ASSERT_EQ(Set, Pie.Pixel(W - 1 - X, Y) != Paper) << Name << ": left-right at " << X << ", " << Y;
                ASSERT_EQ(Set, Pie.Pixel(X, H - 1 - Y) != Paper) << Name << ": top-bottom at " << X << ", " << Y;
                ASSERT_EQ(Pie.Pixel(X, Y) == Ink, Target.Pixel(X, Y) == Ink) << Name << ": arc at " << X << ", " << Y;
                if (Set && (X == 0 || Pie.Pixel(X - 1, Y) == Paper))
                    ++Runs;
                Top |= Set && Y == 2;
                Bottom |= Set && Y == H - 3;
                Left |= Set && X == 2;
                Right |= Set && X == W - 3;
            }
            EXPECT_LE(Runs, 1) << Name << ": row " << Y;
        }
        EXPECT_TRUE(Top && Bottom && Left && Right) << Name;
    }
}

TEST_F(CanvasFigures, BoxGivenBackwardsIsTheSameBox)
{
    Sheet(12, 10);
    Canvas().Pie(1, 1, 10, 8, 20, 2, 0, 9);
    TBitmap32 Forwards;
    Forwards.Assign(Target);
    Sheet(12, 10);
    Canvas().Pie(10, 8, 1, 1, 20, 2, 0, 9);
    EXPECT_TRUE(SameBitmap(Forwards, Target));
}

// Clipped figures equal the in-bounds part of the same figure on a bitmap
// large enough to hold it, radii and outline included.
TEST_F(CanvasFigures, ClippedFigureIsTheVisiblePartOfTheWholeOne)
{
    const struct {
        const char* Name;
        int X, Y;
    } Places[] = {{"inside", 0, 0},      {"off the left", -4, 1}, {"off the top", 1, -5},
                  {"off the right", 5, 2}, {"off the bottom", 2, 5}, {"off a corner", -6, -4},
                  {"wholly outside", -30, 2}, {"round the bitmap", -2, -2}};
    constexpr int W = 10, H = 8, M = 40;
    for (const bool Filled : {true, false})
        for (const auto& Place : Places) {
            const int BoxW = Place.X == -2 ? 14 : 9, BoxH = Place.X == -2 ? 12 : 7;
            const auto Draw = [&](int Dx, int Dy) {
                const int X = Place.X + Dx, Y = Place.Y + Dy;
                // Three quarters from north-east round to south.
                if (Filled)
                    Canvas().Pie(X, Y, X + BoxW, Y + BoxH, X + 20, Y - 13, X + 4, Y + 30);
                else
                    Canvas().Arc(X, Y, X + BoxW, Y + BoxH, X + 20, Y - 13, X + 4, Y + 30);
            };
            Sheet(W + 2 * M, H + 2 * M);
            Draw(M, M);
            TBitmap32 Large;
            Large.Assign(Target);
            Expected.SetSize(W, H);
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X)
                    Expected.SetPixel(X, Y, Large.Pixel(X + M, Y + M));
            Sheet(W, H);
            Draw(0, 0);
            EXPECT_TRUE(SameBitmap(Expected, Target)) << Place.Name << (Filled ? ", pie" : ", arc");
        }
}

// Boxes as wide as the int range: no overflow, and a bitmap deep inside the
// ellipse is all brush, while the arc's outline lies far outside it.
TEST_F(CanvasFigures, HugeBoxesStayExact)
{
    Sheet(16, 16);
    Canvas().Pie(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0);
    Expected.SetSize(16, 16);
    Expected.Clear(Fill);
    EXPECT_TRUE(SameBitmap(Expected, Target));
    Sheet(16, 16);
    Canvas().Arc(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, 0, INT_MIN, 0);
    Expected.Clear(Paper);
    EXPECT_TRUE(SameBitmap(Expected, Target));
    // The centre (-0.5, -0.5) is a pixel corner; the upper half ends on row -1.
    Sheet(16, 16);
    Canvas().Pie(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, -1, INT_MIN, -1);
    Expected.Clear(Paper);
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

TEST_F(CanvasFigures, PenAndBrushStyles)
{
    Sheet(8, 8);
    Canvas().Brush.Style = bsClear;
    Canvas().Pie(1, 1, 7, 7, 0, 0, 0, 0);
    Picture(Expected, {"........", "..oooo..", ".o....o.", ".o....o.", ".o....o.", ".o....o.", "..oooo..", "........"});
    EXPECT_TRUE(SameBitmap(Expected, Target)) << "clear brush: outline only";

    Sheet(8, 8);
    Canvas().Pen.Style = psClear;
    Canvas().Pie(1, 1, 7, 7, 0, 0, 0, 0);
    Picture(Expected, {"........", "..iiii..", ".iiiiii.", ".iiiiii.", ".iiiiii.", ".iiiiii.", "..iiii..", "........"});
    EXPECT_TRUE(SameBitmap(Expected, Target)) << "clear pen: the brush covers the outline";
    Canvas().Arc(1, 1, 7, 7, 0, 0, 0, 0);
    EXPECT_TRUE(SameBitmap(Expected, Target)) << "clear pen: no arc";
}

TEST_F(CanvasFigures, OneChangeNotificationPerCall)
{
    Sheet(8, 8);
    int Changes = 0;
    Target.OnChange.Subscribe([&] { ++Changes; });
    Canvas().Pie(1, 1, 7, 7, 0, 0, 0, 0);
    EXPECT_EQ(Changes, 1);
    Canvas().Arc(1, 1, 7, 7, 0, 0, 9, 9);
    EXPECT_EQ(Changes, 2);
    Canvas().Pie(3, 3, 3, 9, 0, 0, 0, 0); // empty box: nothing drawn
    EXPECT_EQ(Changes, 3);
    Canvas().Pie(50, 50, 60, 60, 0, 0, 0, 0); // wholly outside
    EXPECT_EQ(Changes, 4);
    Picture(Expected, {"........", "..oooo..", ".oiiiio.", ".oiiiio.", ".oiiiio.", ".oiiiio.", "..oooo..", "........"});
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

TEST_F(CanvasFigures, EmptyBitmapIsLeftAlone)
{
    TBitmap32 Empty;
    int Changes = 0;
    Empty.OnChange.Subscribe([&] { ++Changes; });
    Empty.Canvas().Pie(0, 0, 6, 6, 0, 0, 0, 0);
    Empty.Canvas().Arc(0, 0, 6, 6, 0, 0, 0, 0);
    EXPECT_EQ(Changes, 2);
    EXPECT_TRUE(Empty.Empty());
}

} // namespace
} // namespace velk
