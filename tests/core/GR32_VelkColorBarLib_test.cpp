/*
 * Checks a colour bar that holds a table of 256 entries and paints it across a bitmap. The table
 * tests fill the bar from a colour, a channel number or three arrays and compare it entry by entry
 * with a table built here. The painting tests fill two bitmaps alike, write the expected pixels
 * into one, render into the other and compare them whole. FirstDrawDone carries state between
 * renders: the first horizontal render paints the full height, later ones just the upper half, so
 * the number and order of Render calls matter.
 */
#include "tool/GR32_VelkColorBarLib.h"

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "tests/support/BitmapAssertions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velk {
namespace {

using velk_testing::SameBitmap;

using TTable = std::array<std::array<std::uint8_t, 256>, 3>; // red, green, blue

// Entry i of a table with distinct, unrelated components.
TTable DistinctTable(int Seed)
{
    TTable T;
    for (int I = 0; I < 256; ++I) {
        // Red and blue wrap modulo 256: with seed 5, entry 255 has red 260 - 256 = 4. Steps of 1
        // and 7 visit each byte value once in 256 entries, so no two entries of a table share a
        // component and a wrong index shows.
        T[0][I] = std::uint8_t(I + Seed);
        T[1][I] = std::uint8_t(255 - I);
        T[2][I] = std::uint8_t(I * 7 + 3 * Seed);
    }
    return T;
}

void Load(TVelkColorBar32& Bar, const TTable& T) { Bar.SetFromArrays(T[0].data(), T[1].data(), T[2].data()); }

TColor32 Entry(const TTable& T, int I, std::uint8_t Alpha)
{
    return Color32(T[0][I], T[1][I], T[2][I], Alpha);
}

::testing::AssertionResult EntriesAre(const TVelkColorBar32& Bar, const TTable& T)
{
    for (int I = 0; I < 256; ++I)
        if (Bar.Colors[I].R != T[0][I] || Bar.Colors[I].G != T[1][I] || Bar.Colors[I].B != T[2][I])
            return ::testing::AssertionFailure()
                   << "entry " << I << " is (" << int(Bar.Colors[I].R) << ", " << int(Bar.Colors[I].G)
                   << ", " << int(Bar.Colors[I].B) << "), expected (" << int(T[0][I]) << ", "
                   << int(T[1][I]) << ", " << int(T[2][I]) << ")";
    return ::testing::AssertionSuccess();
}

// A target whose pixels all differ in alpha and colour, so that a pixel left
// alone, a lost alpha and a wrong entry all show.
void FillTarget(TBitmap32& B, int Width, int Height)
{
    B.SetSize(Width, Height);
    // X, Y and the alpha wrap at 256: pixel (100, 2) gets alpha 310 - 256 = 54. Equal sizes give
    // equal bitmaps, which lets a second call supply the background of the expected picture.
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            B.SetPixel(X, Y, Color32(std::uint8_t(X), std::uint8_t(Y), 0x5A, std::uint8_t(X * 3 + Y * 5)));
}

// nearest(Level * Num / Den), exact halves to the even neighbour.
int RoundRatio(int Level, int Num, int Den)
{
    const int P = Level * Num;
    int Q = P / Den;
    // Twice the remainder is compared with Den so that a half needs no fraction. Level 3 at 2 / 4:
    // P is 6, Q is 1, the remainder 2 doubles to 4, a tie, and the odd Q goes up to 2. Level 1
    // ties at Q = 0 and stays.
    const int Twice = 2 * (P % Den);
    if (Twice > Den || (Twice == Den && Q % 2 == 1))
        ++Q;
    return Q;
}

// ---------------------------------------------------------------- the table

TEST(ColorBarTable, FreshBarIsHorizontalBlackAndNotYetDrawn)
{
    TVelkColorBar32 Bar;
    EXPECT_FALSE(Bar.FirstDrawDone);
    EXPECT_EQ(Bar.Orientation, boHorizontal);
    EXPECT_EQ(sizeof(Bar.Orientation), 1u);
    // 256 entries of three bytes: no alpha and no padding, which the byte offset in the storage
    // test below relies on.
    EXPECT_EQ(sizeof(Bar.Colors), 768u);
    EXPECT_TRUE(EntriesAre(Bar, TTable{}));
}

TEST(ColorBarTable, EntriesAreStoredBlueGreenRed)
{
    TVelkColorBar32 Bar;
    Bar.SetColor({1.0, 0.5, 0.25}); // level 200: red 200, green 100, blue 50
    std::uint8_t Bytes[3];
    // Entry 200 starts at byte 600. Reading raw bytes checks the order in memory, which the names
    // R, G and B cannot show.
    std::memcpy(Bytes, reinterpret_cast<const std::uint8_t*>(Bar.Colors) + 3 * 200, 3);
    EXPECT_EQ(Bytes[0], 50);
    EXPECT_EQ(Bytes[1], 100);
    EXPECT_EQ(Bytes[2], 200);
}

// Components that are exact binary fractions k / 4, so the reference is an
// exact integer ratio; halves go to the even neighbour (1 * 0.5 gives 0).
TEST(ColorBarTable, SetColorRoundsEveryLevelTiesToEven)
{
    const struct {
        const char* Name;
        int R, G, B; // quarters
    } Cases[] = {{"grey", 4, 4, 4}, {"half", 2, 2, 2}, {"mixed", 1, 3, 0}, {"red", 4, 0, 0}};
    for (const auto& Case : Cases) {
        TVelkColorBar32 Bar;
        // Quarters are exact in a double and so is a level times a quarter, so the one rounding is
        // the bar's own and must agree with RoundRatio.
        Bar.SetColor({Case.R / 4.0, Case.G / 4.0, Case.B / 4.0});
        TTable Expected;
        for (int I = 0; I < 256; ++I) {
            Expected[0][I] = std::uint8_t(RoundRatio(I, Case.R, 4));
            Expected[1][I] = std::uint8_t(RoundRatio(I, Case.G, 4));
            Expected[2][I] = std::uint8_t(RoundRatio(I, Case.B, 4));
        }
        EXPECT_TRUE(EntriesAre(Bar, Expected)) << Case.Name;
    }
    TVelkColorBar32 Half;
    Half.SetColor({0.5, 0.5, 0.5});
    // 0.5 goes to 0, 1.5 to 2, 2.5 to 2 and 127.5 to 128. Rounding halves upward would give 1 and
    // 3 at levels 1 and 5.
    EXPECT_EQ(Half.Colors[1].R, 0);
    EXPECT_EQ(Half.Colors[3].G, 2);
    EXPECT_EQ(Half.Colors[5].B, 2);
    EXPECT_EQ(Half.Colors[255].R, 128);
}

TEST(ColorBarTable, SetColorOutsideTheUnitRangeIsClamped)
{
    TVelkColorBar32 Bar;
    Bar.SetColor({2.0, -1.0, 1.0});
    // The product is clamped, not the factor: level 200 gives 400, cut to 255, while level 100
    // gives 200. A factor first cut to 1.0 would give 100 there.
    EXPECT_EQ(Bar.Colors[200].R, 255);
    EXPECT_EQ(Bar.Colors[100].R, 200);
    EXPECT_EQ(Bar.Colors[200].G, 0);
    EXPECT_EQ(Bar.Colors[200].B, 200);
}

TEST(ColorBarTable, SetChannelRamps)
{
    // Channel is a plain int so that numbers outside the named channels can be passed; like
    // ccValue and ccAlpha, they give the grey ramp.
    const struct {
        const char* Name;
        int Channel;
        bool R, G, B;
    } Cases[] = {{"value", ccValue, true, true, true}, {"red", ccRed, true, false, false},
                 {"green", ccGreen, false, true, false}, {"blue", ccBlue, false, false, true},
                 {"alpha", ccAlpha, true, true, true},  {"beyond", 9, true, true, true},
                 {"negative", -1, true, true, true}};
    for (const auto& Case : Cases) {
        TVelkColorBar32 Bar;
        Load(Bar, DistinctTable(1)); // replaced whole
        Bar.SetChannel(Case.Channel);
        TTable Expected;
        for (int I = 0; I < 256; ++I) {
            Expected[0][I] = Case.R ? std::uint8_t(I) : 0;
            Expected[1][I] = Case.G ? std::uint8_t(I) : 0;
            Expected[2][I] = Case.B ? std::uint8_t(I) : 0;
        }
        EXPECT_TRUE(EntriesAre(Bar, Expected)) << Case.Name;
    }
}

TEST(ColorBarTable, SetFromArraysTakesRedGreenBlueInThatOrder)
{
    TVelkColorBar32 Bar;
    const TTable T = DistinctTable(0);
    Load(Bar, T);
    EXPECT_TRUE(EntriesAre(Bar, T));

    TTable Identity;
    for (auto& Component : Identity)
        for (int I = 0; I < 256; ++I)
            Component[I] = std::uint8_t(I);
    Load(Bar, Identity);
    EXPECT_TRUE(EntriesAre(Bar, Identity));
}

TEST(ColorBarTable, SetFromArraysWithAnEmptyArrayChangesNothing)
{
    TVelkColorBar32 Bar;
    const TTable T = DistinctTable(3);
    Load(Bar, T);
    const TTable Other = DistinctTable(8);
    Bar.SetFromArrays(nullptr, Other[1].data(), Other[2].data());
    Bar.SetFromArrays(Other[0].data(), nullptr, Other[2].data());
    Bar.SetFromArrays(Other[0].data(), Other[1].data(), nullptr);
    EXPECT_TRUE(EntriesAre(Bar, T));
}

// ---------------------------------------------------------------- painting

TEST(ColorBarRender, HorizontalColumnsShowEntryXTimes256DivWidth)
{
    // Column X picks entry X * 256 div Width. At 300 wide, columns 0 and 1 both show entry 0 and
    // column 299 shows 76544 div 300 = 255; a single column shows entry 0.
    const struct {
        const char* Name;
        int Width;
    } Cases[] = {{"256 wide: entry x", 256}, {"128 wide: entry 2x", 128},
                 {"512 wide: two columns an entry", 512}, {"one column", 1}, {"300 wide", 300}};
    const TTable T = DistinctTable(5);
    for (const auto& Case : Cases) {
        TVelkColorBar32 Bar;
        Load(Bar, T);
        TBitmap32 Target, Expected;
        FillTarget(Target, Case.Width, 3);
        FillTarget(Expected, Case.Width, 3);
        // Runs before the render, because the expected alpha is read from Target while it still
        // holds the fill.
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < Case.Width; ++X)
                Expected.SetPixel(X, Y, Entry(T, X * 256 / Case.Width, AlphaComponent(Target.Pixel(X, Y))));
        Bar.Render(Target);
        EXPECT_TRUE(SameBitmap(Expected, Target)) << Case.Name;
        EXPECT_TRUE(Bar.FirstDrawDone) << Case.Name;
    }
}

// The strip under the graph: the first render paints all 12 rows, later ones
// only rows 0..5, so rows 6..11 keep the first table.
TEST(ColorBarRender, LaterHorizontalRendersRepaintOnlyTheUpperHalf)
{
    TVelkColorBar32 Bar;
    const TTable First = DistinctTable(0), Second = DistinctTable(40);
    TBitmap32 Target;
    FillTarget(Target, 256, 12);
    TBitmap32 Expected;
    FillTarget(Expected, 256, 12);
    Load(Bar, First);
    Bar.Render(Target);
    Load(Bar, Second);
    Bar.Render(Target);
    for (int Y = 0; Y < 12; ++Y)
        for (int X = 0; X < 256; ++X)
            Expected.SetPixel(X, Y, Entry(Y < 6 ? Second : First, X, AlphaComponent(Expected.Pixel(X, Y))));
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

TEST(ColorBarRender, OneRowTargetAfterTheFirstDrawIsLeftAlone)
{
    TVelkColorBar32 Bar;
    TBitmap32 Target;
    FillTarget(Target, 256, 4);
    // Serves only to set FirstDrawDone; from here on a horizontal render paints the upper half,
    // and half of one row is no row.
    Bar.Render(Target);
    FillTarget(Target, 256, 1);
    TBitmap32 Expected;
    FillTarget(Expected, 256, 1);
    Load(Bar, DistinctTable(2));
    Bar.Render(Target);
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

TEST(ColorBarRender, VerticalTwelveRowsShowEntries255Down)
{
    TVelkColorBar32 Bar;
    const TTable T = DistinctTable(9);
    Load(Bar, T);
    Bar.Orientation = boVertical;
    TBitmap32 Target, Expected;
    FillTarget(Target, 5, 12);
    FillTarget(Expected, 5, 12);
    // The list equals 255 - Y * 256 div 12: row 3 gives 255 - 64 = 191 and row 11 gives 255 - 234
    // = 21, so with twelve rows the lowest entries are not shown.
    const int Entries[12] = {255, 234, 213, 191, 170, 149, 127, 106, 85, 63, 42, 21};
    for (int Y = 0; Y < 12; ++Y)
        for (int X = 0; X < 5; ++X)
            Expected.SetPixel(X, Y, Entry(T, Entries[Y], AlphaComponent(Expected.Pixel(X, Y))));
    Bar.Render(Target);
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

TEST(ColorBarRender, VerticalGreenRampBottomToTop)
{
    TVelkColorBar32 Bar;
    Bar.SetChannel(ccGreen);
    Bar.Orientation = boVertical;
    TBitmap32 Target, Expected;
    FillTarget(Target, 12, 256);
    FillTarget(Expected, 12, 256);
    for (int Y = 0; Y < 256; ++Y)
        for (int X = 0; X < 12; ++X)
            Expected.SetPixel(X, Y, Color32(0, std::uint8_t(255 - Y), 0, AlphaComponent(Expected.Pixel(X, Y))));
    Bar.Render(Target);
    EXPECT_TRUE(SameBitmap(Expected, Target));
}

TEST(ColorBarRender, VerticalRenderLeavesTheFirstDrawPending)
{
    TVelkColorBar32 Bar;
    Bar.Orientation = boVertical;
    TBitmap32 Target;
    FillTarget(Target, 12, 256);
    Bar.Render(Target);
    EXPECT_FALSE(Bar.FirstDrawDone);
    Bar.Orientation = boHorizontal;
    FillTarget(Target, 256, 12);
    Bar.SetChannel(ccValue);
    // This is the bar's first horizontal render, so it must fill all twelve rows. Row 11 lies in
    // the half that a later render would skip.
    Bar.Render(Target);
    EXPECT_TRUE(Bar.FirstDrawDone);
    EXPECT_EQ(Target.Pixel(7, 11) & 0xFFFFFF, 0x070707u) << "the bottom row was painted";
}

TEST(ColorBarRender, AlphaIsKept)
{
    TVelkColorBar32 Bar;
    Bar.SetChannel(ccValue);
    TBitmap32 Target;
    Target.SetSize(256, 2);
    Target.Clear(0x80000000);
    Bar.Render(Target);
    for (int X = 0; X < 256; ++X)
        ASSERT_EQ(Target.Pixel(X, 1), Color32(std::uint8_t(X), std::uint8_t(X), std::uint8_t(X), 0x80))
            << "column " << X;
}

TEST(ColorBarRender, EmptyTargetIsLeftAloneAndDoesNotCountAsDrawn)
{
    const struct {
        const char* Name;
        int Width, Height;
    } Cases[] = {{"0 x 0", 0, 0}, {"width 0", 0, 12}, {"height 0", 256, 0}};
    for (const auto& Case : Cases) {
        // A new bar for each size, since a set FirstDrawDone would carry over to the next case.
        TVelkColorBar32 Bar;
        TBitmap32 Target(Case.Width, Case.Height);
        Bar.Render(Target);
        EXPECT_FALSE(Bar.FirstDrawDone) << Case.Name;
    }
}

TEST(ColorBarRender, RaisesNoChangeNotification)
{
    TVelkColorBar32 Bar;
    TBitmap32 Target(256, 12);
    int Changes = 0;
    Target.OnChange.Subscribe([&] { ++Changes; });
    Bar.Render(Target);
    Bar.Orientation = boVertical;
    Bar.Render(Target);
    EXPECT_EQ(Changes, 0);
}

} // namespace
} // namespace velk
