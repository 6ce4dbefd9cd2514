// Turning pictures upright by their EXIF orientation: every value on a small
// picture whose pixels are all different, against grids written out by hand;
// large pictures on the pool against the same walk taken pixel by pixel.
#include "imaging/Orientation.h"
#include "platform/ParallelRows.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/NoisePicture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

using namespace velk;
using velk_testing::SameBitmap;

namespace {

// Six distinct colours, alpha varied too, named after their place in the
// stored picture  A B C / D E F.
constexpr TColor32 A = Color32(10, 0, 0, 255), B = Color32(0, 20, 0, 254), C = Color32(0, 0, 30, 1),
                   D = Color32(40, 40, 0, 0), E = Color32(0, 50, 50, 128), F = Color32(60, 0, 60, 77);

// Pixels are read row by row from the top left, and the list must hold W * H colours because the
// loop does not check its length.
std::unique_ptr<TBitmap32> Grid(int W, int H, std::initializer_list<TColor32> Pixels)
{
    auto Picture = std::make_unique<TBitmap32>(W, H);
    auto It = Pixels.begin();
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            Picture->SetPixel(X, Y, *It++);
    return Picture;
}

struct TOrientationCase {
    const char* Name;
    long Orientation;
    // Size of the upright picture, not of the stored one, which is 3 by 2 in each case.
    int W, H;
    std::initializer_list<TColor32> Upright;
};

// Orientations 5 to 8 swap the sides, so their grids are 2 wide and 3 high. For 6, the stored left
// column A over D becomes the top row D A. The table has to stay at namespace scope: copying a
// case copies just a view of its colour list, and the colours live as long as this array.
const TOrientationCase OrientationCases[] = {
    {"1_as_stored", 1, 3, 2, {A, B, C, D, E, F}},
    {"2_mirrored_left_right", 2, 3, 2, {C, B, A, F, E, D}},
    {"3_half_turn", 3, 3, 2, {F, E, D, C, B, A}},
    {"4_mirrored_top_bottom", 4, 3, 2, {D, E, F, A, B, C}},
    {"5_transposed", 5, 2, 3, {A, D, B, E, C, F}},
    {"6_turned_clockwise", 6, 2, 3, {D, A, E, B, F, C}},
    {"7_transversed", 7, 2, 3, {F, C, E, B, D, A}},
    {"8_turned_anticlockwise", 8, 2, 3, {C, F, B, E, A, D}},
    {"0_invalid_as_stored", 0, 3, 2, {A, B, C, D, E, F}},
    {"9_invalid_as_stored", 9, 3, 2, {A, B, C, D, E, F}},
    {"negative_invalid_as_stored", -6, 3, 2, {A, B, C, D, E, F}},
};

class OrientationTable : public ::testing::TestWithParam<TOrientationCase> {};

TEST_P(OrientationTable, GivesTheUprightPixelsExactly)
{
    const TOrientationCase& Case = GetParam();
    TBitmap32 Picture;
    Picture.Assign(*Grid(3, 2, {A, B, C, D, E, F}));
    TurnUpright(Picture, ValidOrientation(Case.Orientation));
    EXPECT_TRUE(SameBitmap(*Grid(Case.W, Case.H, Case.Upright), Picture));
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which is why the -6 case spells out "negative".
INSTANTIATE_TEST_SUITE_P(EveryValue, OrientationTable, ::testing::ValuesIn(OrientationCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Orientation, InvalidValuesCountAsOne)
{
    for (long Value : {0L, 9L, -1L, 65535L, 1L})
        EXPECT_EQ(ValidOrientation(Value), 1) << Value;
    for (long Value = 1; Value <= 8; ++Value)
        EXPECT_EQ(ValidOrientation(Value), Value);
}

// Value 42 goes in without ValidOrientation, so TurnUpright itself must leave the picture alone
// for a value outside 1 to 8. Rewriting identical pixels would not do either, as it would raise
// OnChange or end the sharing with Copy.
TEST(Orientation, AsStoredRaisesNothingAndKeepsSharing)
{
    TBitmap32 Picture(4, 3);
    TBitmap32 Copy;
    Copy.Assign(Picture);
    int Changes = 0;
    Picture.OnChange.Subscribe([&] { ++Changes; });
    TurnUpright(Picture, 1);
    TurnUpright(Picture, 42);
    EXPECT_EQ(Changes, 0);
    EXPECT_TRUE(Picture.SharesPixelsWith(Copy));
}

// Copy is assigned from Picture before the turn, so the turn must put its result in new pixels and
// not write into any the two share. Going from 3 by 2 to 2 by 3 changes both sides but counts as
// one resize.
TEST(Orientation, TurningLeavesCopiesAsTheyWere)
{
    TBitmap32 Picture;
    Picture.Assign(*Grid(3, 2, {A, B, C, D, E, F}));
    TBitmap32 Copy;
    Copy.Assign(Picture);
    int Resizes = 0;
    Picture.OnResize.Subscribe([&] { ++Resizes; });
    TurnUpright(Picture, 6);
    EXPECT_EQ(Resizes, 1);
    EXPECT_TRUE(SameBitmap(*Grid(3, 2, {A, B, C, D, E, F}), Copy));
}

TEST(Orientation, OneByOneAndSingleRowsTurn)
{
    TBitmap32 Dot;
    Dot.Assign(*Grid(1, 1, {E}));
    // Dot is not reset between turns, so the eight orientations are applied one after another to
    // the same picture.
    for (int O = 1; O <= 8; ++O) {
        TurnUpright(Dot, O);
        EXPECT_TRUE(SameBitmap(*Grid(1, 1, {E}), Dot)) << O;
    }
    TBitmap32 Row;
    Row.Assign(*Grid(3, 1, {A, B, C}));
    TurnUpright(Row, 6);
    // With one row, a clockwise turn sends stored (X, 0) to (0, X), so A, B, C read from top to
    // bottom.
    EXPECT_TRUE(SameBitmap(*Grid(1, 3, {A, B, C}), Row));
    TBitmap32 Empty;
    TurnUpright(Empty, 6);
    EXPECT_TRUE(Empty.Empty());
}

// The picture is large enough for the pool; the expected picture is built
// pixel by pixel from where each orientation sends a stored pixel.
TEST(Orientation, LargePicturesOnThePoolMatchThePixelByPixelWalk)
{
    // Unequal sides make a mix-up of W and H show, and odd ones give the mirrored cases a middle
    // column and row.
    const int W = 1237, H = 611;
    TBitmap32 Stored(W, H);
    velk_testing::FillNoise(Stored, 0x9E3779B97F4A7C15u);
    for (int O = 2; O <= 8; ++O) {
        const bool Swapped = O >= 5;
        TBitmap32 Expected(Swapped ? H : W, Swapped ? W : H);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                // (X, Y) stored lands at (UX, UY) upright.
                int UX = X, UY = Y;
                // For 6, stored (0, 0) lands at (610, 0), the top right corner; for 8 it lands at
                // (0, 1236), the bottom left. From 5 on, UX comes from Y and UY from X, which
                // keeps both inside the swapped size. Each mapping is one to one, so Expected is
                // filled completely.
                switch (O) {
                case 2: UX = W - 1 - X; break;
                case 3: UX = W - 1 - X; UY = H - 1 - Y; break;
                case 4: UY = H - 1 - Y; break;
                case 5: UX = Y; UY = X; break;
                case 6: UX = H - 1 - Y; UY = X; break;
                case 7: UX = H - 1 - Y; UY = W - 1 - X; break;
                case 8: UX = Y; UY = W - 1 - X; break;
                }
                Expected.SetPixel(UX, UY, Stored.Pixel(X, Y));
            }
        // One thread and eight must give the same pixels, so the result can't depend on how the
        // rows are shared out.
        for (int Threads : {1, 8}) {
            TWorkerLimit Limit(Threads);
            TBitmap32 Picture;
            // TurnUpright works in place, so each pass starts from a new Picture, and Stored has
            // to come through unchanged for the orientations that follow.
            Picture.Assign(Stored);
            TurnUpright(Picture, O);
            EXPECT_TRUE(SameBitmap(Expected, Picture)) << "orientation " << O << ", threads " << Threads;
        }
    }
}

} // namespace
