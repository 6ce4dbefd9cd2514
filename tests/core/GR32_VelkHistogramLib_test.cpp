/*
 * Checks the histogram in its two stages: counting the pixels of a bitmap into four arrays of 256
 * levels, and drawing one of those arrays as grey columns in the histogram's own 256 x 256 bitmap.
 * Channel 0 counts the largest of red, green and blue; channels 1 to 3 count red, green and blue
 * themselves. The counting tests compare with a slow count through CountsAre, while most view
 * tests turn a list of column heights into a picture and compare whole bitmaps. Arrays have to
 * exist, through Calculate or AllocateCounts, before a test writes counts into them, and Scale has
 * to be set before Render reads it.
 */
#include "imaging/GR32_VelkHistogramLib.h"

#include "platform/ParallelRows.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/NoisePicture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace velk {
namespace {

using velk_testing::FillNoise;
using velk_testing::SameBitmap;

// These equal the default BackgroundColor and ColumnColor of a new histogram. The expected
// pictures rely on that, since no test here sets the two colours.
constexpr TColor32 White = 0xFFFFFFFF;
constexpr TColor32 Grey = 0xFFBFBFBF;

// Reference counts written plainly, one pixel at a time.
using TReference = std::array<std::array<double, 256>, 4>;

// Each pixel adds one to one level in each of the four arrays. A pixel of red 10, green 200, blue
// 30 raises R[0][200], R[1][10], R[2][200] and R[3][30].
TReference CountPlainly(const TBitmap32& Source)
{
    // The empty braces set all 1024 counts to zero; without them the additions below would start
    // from indeterminate values.
    TReference R{};
    for (int Y = 0; Y < Source.Height(); ++Y)
        for (int X = 0; X < Source.Width(); ++X) {
            const TColor32 P = Source.Pixel(X, Y);
            const int Red = RedComponent(P), Green = GreenComponent(P), Blue = BlueComponent(P);
            int Value = Red;
            if (Green > Value)
                Value = Green;
            if (Blue > Value)
                Value = Blue;
            R[0][Value] += 1;
            R[1][Red] += 1;
            R[2][Green] += 1;
            R[3][Blue] += 1;
        }
    return R;
}

::testing::AssertionResult CountsAre(const TVelkHistogram32& H, const TReference& Expected)
{
    // The layout is checked before any count is read, so a wrong number of arrays is reported as a
    // failure instead of being indexed.
    if (H.ChannelCount != 4 || H.Counts.size() != 4)
        return ::testing::AssertionFailure() << "ChannelCount " << H.ChannelCount;
    for (int C = 0; C < 4; ++C) {
        if (H.Counts[C].size() != 256)
            return ::testing::AssertionFailure() << "channel " << C << " has " << H.Counts[C].size();
        // Exact comparison of doubles is right here: counts are whole numbers, and a double holds
        // these without rounding.
        for (int V = 0; V < 256; ++V)
            if (H.GetCount(C, V) != Expected[C][V])
                return ::testing::AssertionFailure() << "Counts[" << C << "][" << V << "] = "
                                                     << H.GetCount(C, V) << ", expected "
                                                     << Expected[C][V];
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- counting

TEST(HistogramCounts, FreshHistogramHasPictureButNoCounts)
{
    TVelkHistogram32 H;
    // This has to be an ASSERT, because the next lines dereference Bitmap.
    ASSERT_TRUE(H.Bitmap);
    EXPECT_EQ(H.Bitmap->Width(), 256);
    EXPECT_EQ(H.Bitmap->Height(), 256);
    EXPECT_EQ(H.ColumnColor, 0xFFBFBFBFu);
    EXPECT_EQ(H.BackgroundColor, 0xFFFFFFFFu);
    EXPECT_EQ(H.Scale, hsLinear);
    EXPECT_EQ(sizeof(H.Scale), 1u);
    EXPECT_EQ(H.ChannelCount, 0);
    EXPECT_TRUE(H.Counts.empty());
    // The loop steps one past both ends of the channels 0 to 3. GetMaximum must answer 0 for a
    // channel that does not exist, not read outside the arrays.
    for (int C = -1; C <= 4; ++C)
        EXPECT_EQ(H.GetMaximum(C), 0.0) << "channel " << C;
}

TEST(HistogramCounts, EmptySourcesLeaveEveryCountZero)
{
    // A picture without pixels must still get its four arrays of 256 zeros, because CountsAre
    // rejects a histogram whose ChannelCount is not 4.
    const struct {
        const char* Name;
        int Width, Height;
    } Cases[] = {{"0 x 0", 0, 0}, {"width 0", 0, 7}, {"height 0", 7, 0}};
    for (const auto& Case : Cases) {
        TBitmap32 Source(Case.Width, Case.Height);
        TVelkHistogram32 H;
        H.Calculate(Source);
        EXPECT_TRUE(CountsAre(H, TReference{})) << Case.Name;
        for (int C = 0; C <= 4; ++C)
            EXPECT_EQ(H.GetMaximum(C), 0.0) << Case.Name << ", channel " << C;
    }
}

TEST(HistogramCounts, OneColourGivesOneSpikePerChannel)
{
    TBitmap32 Source(13, 7);
    Source.Clear(Color32(10, 200, 30));
    TVelkHistogram32 H;
    H.Calculate(Source);
    TReference Expected{};
    // The picture has 13 * 7 = 91 pixels. Green is the largest component, so channel 0 has its
    // spike at level 200 together with channel 2.
    Expected[1][10] = Expected[2][200] = Expected[3][30] = Expected[0][200] = 91;
    EXPECT_TRUE(CountsAre(H, Expected));
    for (int C = 0; C < 4; ++C)
        EXPECT_EQ(H.GetMaximum(C), 91.0) << "channel " << C;
    EXPECT_EQ(H.GetMaximum(4), 0.0);
}

TEST(HistogramCounts, AlphaIsIgnored)
{
    TBitmap32 Clear(5, 3), Opaque(5, 3);
    // Both pictures hold the same colour, one with alpha 0 and the other with alpha 255, so any
    // weighting by alpha would make the counts differ.
    Clear.Clear(Color32(250, 3, 77, 0x00));
    Opaque.Clear(Color32(250, 3, 77, 0xFF));
    TVelkHistogram32 A, B;
    A.Calculate(Clear);
    B.Calculate(Opaque);
    EXPECT_EQ(A.Counts, B.Counts);
}

// Every grey level once: each channel counts exactly 1 at every level.
TEST(HistogramCounts, EveryGreyLevelCountsInAllFourChannels)
{
    // With red, green and blue all equal to V the largest component is V as well, which is why
    // channel 0 can share the expected counts of the other three.
    TBitmap32 Source(256, 1);
    for (int V = 0; V < 256; ++V)
        Source.SetPixel(V, 0, Color32(std::uint8_t(V), std::uint8_t(V), std::uint8_t(V)));
    TVelkHistogram32 H;
    H.Calculate(Source);
    TReference Expected;
    for (auto& Channel : Expected)
        Channel.fill(1.0);
    EXPECT_TRUE(CountsAre(H, Expected));
}

// Widths that leave every possible remainder after groups of pixels, and a
// picture large enough to be split over several threads.
TEST(HistogramCounts, NoiseMatchesPlainCount)
{
    // The last case has rows of a single pixel, so it consists of remainders only. The 1024 x 1031
    // case has 1,055,744 pixels and rows that divide evenly into groups of four.
    const struct {
        const char* Name;
        int Width, Height;
    } Cases[] = {{"1 x 1", 1, 1},         {"width 2", 2, 9},       {"width 3", 3, 5},
                 {"width 5", 5, 4},       {"odd rows", 257, 131},  {"split over threads", 1024, 1031},
                 {"one tall column", 1, 4099}};
    for (const auto& Case : Cases) {
        TBitmap32 Source(Case.Width, Case.Height);
        FillNoise(Source, 0x1234567ull + std::uint64_t(Case.Width));
        TVelkHistogram32 H;
        H.Calculate(Source);
        EXPECT_TRUE(CountsAre(H, CountPlainly(Source))) << Case.Name;
        for (int C = 0; C < 4; ++C) {
            // Each pixel counts once per channel, so a channel must add up to the number of
            // pixels. A pixel dropped or counted twice at a chunk border would change the sum.
            double Sum = 0;
            for (int V = 0; V < 256; ++V)
                Sum += H.GetCount(C, V);
            EXPECT_EQ(Sum, double(Source.PixelCount())) << Case.Name << ", channel " << C;
        }
    }
}

// A pass started inside a chunk of another pass runs on one thread; the counts
// must not depend on how the rows were split.
TEST(HistogramCounts, SameCountsOnOneThreadAndOnMany)
{
    TBitmap32 Source(2048, 600);
    FillNoise(Source, 99);
    TVelkHistogram32 Many, One;
    Many.Calculate(Source);
    // Only chunk 0 calculates, so One is never written by two chunks at once.
    RunRows(TRowPlan{2, 2}, [&](int Chunk, int, int) {
        if (Chunk == 0)
            One.Calculate(Source);
    });
    EXPECT_EQ(Many.Counts, One.Counts);
}

TEST(HistogramCounts, RecalculatingDescribesTheNewPictureInTheSameArrays)
{
    // B has 51 pixels against the 1200 of A, so counts left over from the first picture would
    // stand out.
    TBitmap32 A(40, 30), B(17, 3);
    FillNoise(A, 1);
    FillNoise(B, 2);
    TVelkHistogram32 H;
    H.Calculate(A);
    // The address is taken after the first Calculate, which allocates the arrays. The second one
    // has to clear and refill them where they are.
    const double* Before = H.Counts[2].data();
    H.Calculate(B);
    EXPECT_TRUE(CountsAre(H, CountPlainly(B)));
    EXPECT_EQ(H.Counts[2].data(), Before) << "arrays were reallocated";
}

TEST(HistogramCounts, AccumulateAddsWithoutClearing)
{
    TBitmap32 Source(9, 9);
    FillNoise(Source, 5);
    TVelkHistogram32 H;
    // Calculate comes first because AccumulatePixels does not allocate: on a new histogram it
    // leaves ChannelCount at 0.
    H.Calculate(Source);
    H.AccumulatePixels(Source);
    TReference Twice = CountPlainly(Source);
    for (auto& Channel : Twice)
        for (auto& Count : Channel)
            Count *= 2;
    EXPECT_TRUE(CountsAre(H, Twice));
}

// Counting needs four channels; with fewer arrays it must not write past them.
TEST(HistogramCounts, AccumulateWithTooFewChannelsChangesNothing)
{
    TBitmap32 Source(4, 4);
    Source.Clear(Color32(1, 2, 3));
    TVelkHistogram32 H;
    H.AccumulatePixels(Source);
    EXPECT_EQ(H.ChannelCount, 0);
    // The argument is the highest channel index, not a number of channels: 1 gives two arrays and
    // 3 gives four.
    H.AllocateCounts(1);
    H.AccumulatePixels(Source);
    ASSERT_EQ(H.ChannelCount, 2);
    for (const auto& Channel : H.Counts)
        for (double Count : Channel)
            EXPECT_EQ(Count, 0.0);
}

TEST(HistogramCounts, AllocateKeepsCountsOnlyWhenTheChannelNumberIsUnchanged)
{
    TVelkHistogram32 H;
    H.AllocateCounts(3);
    ASSERT_EQ(H.ChannelCount, 4);
    // 42 is a marker in one entry. It shows whether a later AllocateCounts kept the array or
    // started it from zero.
    H.Counts[1][7] = 42;
    H.AllocateCounts(3);
    EXPECT_EQ(H.Counts[1][7], 42.0) << "same number of channels keeps the counts";
    H.AllocateCounts(1);
    ASSERT_EQ(H.ChannelCount, 2);
    ASSERT_EQ(H.Counts.size(), 2u);
    EXPECT_EQ(H.Counts[1].size(), 256u);
    EXPECT_EQ(H.Counts[1][7], 0.0) << "a new number of channels starts from zero";
    // A negative highest index leaves no channels at all, and FreeCounts must then cope with
    // having nothing to free.
    H.AllocateCounts(-5);
    EXPECT_EQ(H.ChannelCount, 0);
    EXPECT_TRUE(H.Counts.empty());
    H.FreeCounts();
    EXPECT_EQ(H.ChannelCount, 0);
    H.AllocateCounts(3);
    H.FreeCounts();
    EXPECT_EQ(H.ChannelCount, 0);
    EXPECT_TRUE(H.Counts.empty());
    EXPECT_EQ(H.GetMaximum(0), 0.0);
}

TEST(HistogramCounts, MaximumIsTheLargestCount)
{
    TVelkHistogram32 H;
    H.AllocateCounts(3);
    // The largest count stands at levels 100 and 255, and the tie still gives 9. Channel 1 exists
    // but is empty and channel 4 does not exist; both answer 0.
    H.Counts[0][0] = 5;
    H.Counts[0][255] = 9;
    H.Counts[0][100] = 9;
    H.Counts[2][17] = 3;
    EXPECT_EQ(H.GetMaximum(0), 9.0);
    EXPECT_EQ(H.GetMaximum(1), 0.0);
    EXPECT_EQ(H.GetMaximum(2), 3.0);
    EXPECT_EQ(H.GetMaximum(4), 0.0);
}

// ---------------------------------------------------------------- the view

// White 256 x 256 with column x grey in rows 256 - h .. 255 for h = Heights[x].
void ExpectedView(TBitmap32& B, const std::array<int, 256>& Heights)
{
    // A height of 0 starts the inner loop at row 256 and paints nothing, 1 paints only row 255,
    // and 255 leaves just row 0 white. Heights above 256 are cut, so no row index becomes
    // negative.
    B.SetSize(256, 256);
    B.Clear(White);
    for (int X = 0; X < 256; ++X)
        for (int Y = 256 - std::min(Heights[X], 256); Y < 256; ++Y)
            B.SetPixel(X, Y, Grey);
}

// Both lists are sparse. A level that is counted but must show no column appears in Counts and is
// left out of Heights, as level 9 is in LogarithmicDivisorIsTheRoundedLog.
struct TViewCase {
    const char* Name;
    THistogramScale Scale;
    std::vector<std::pair<int, double>> Counts; // (level, count) of channel 2
    std::vector<std::pair<int, int>> Heights;   // (column, height); others 0
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the structure.
void PrintTo(const TViewCase& Case, std::ostream* Out) { *Out << Case.Name; }

class HistogramView : public ::testing::TestWithParam<TViewCase> {};

TEST_P(HistogramView, ColumnHeights)
{
    const TViewCase& Case = GetParam();
    TVelkHistogram32 H;
    H.AllocateCounts(3);
    for (const auto& [Level, Count] : Case.Counts)
        H.Counts[2][Level] = Count;
    H.Scale = Case.Scale;
    H.Bitmap->Clear(0xFF123456); // Render must clear whatever was there
    H.Render(2);
    std::array<int, 256> Heights{};
    for (const auto& [Column, Height] : Case.Heights)
        Heights[Column] = Height;
    TBitmap32 Expected;
    ExpectedView(Expected, Heights);
    EXPECT_TRUE(SameBitmap(Expected, *H.Bitmap));
}

// A linear height is 255 * count / largest count, so LinearEndLevels gives 255 * 1 / 3 = 85. A
// logarithmic height is ln(count) * 255 / divisor, where the divisor is the largest logarithm
// rounded to a whole number. The case names become part of the test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramView,
    ::testing::Values(
        TViewCase{"LinearNoCounts", hsLinear, {}, {}},
        TViewCase{"LogarithmicNoCounts", hsLogarithmic, {}, {}},
        // 255 * 50 / 100 = 127.5 ties to 128: rows 128..255.
        TViewCase{"LinearTallestIsRows1To255", hsLinear, {{10, 100}, {20, 50}}, {{10, 255}, {20, 128}}},
        // 255 * 3 / 10 = 76.5 ties to the even 76, not 77.
        TViewCase{"LinearTieGoesToEven", hsLinear, {{40, 10}, {41, 3}}, {{40, 255}, {41, 76}}},
        TViewCase{"LinearEndLevels", hsLinear, {{0, 3}, {255, 1}}, {{0, 255}, {255, 85}}},
        // Divisor 1: 354 rows cut to the picture's 256; ln 2 * 255 = 176.75 -> 177.
        TViewCase{"LogarithmicCutAtTheTop", hsLogarithmic, {{0, 4}, {1, 2}}, {{0, 256}, {1, 177}}},
        // Divisor round(ln 100) = 5: ln 100 * 51 = 234.86 -> 235, ln 10 * 51 = 117.43 -> 117.
        TViewCase{"LogarithmicDivisorIsTheRoundedLog",
                  hsLogarithmic,
                  {{5, 100}, {7, 10}, {9, 1}},
                  {{5, 235}, {7, 117}}},
        // The largest logarithm is 0: divisor 0, and every column stays empty.
        TViewCase{"LogarithmicAllCountedOnce", hsLogarithmic, {{3, 1}, {9, 1}, {200, 1}}, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Linear heights of all 256 columns against exact rational rounding.
TEST(HistogramViewDomain, LinearHeightsOfEveryLevel)
{
    TVelkHistogram32 H;
    H.AllocateCounts(3);
    std::int64_t Maximum = 0;
    for (int V = 0; V < 256; ++V) {
        // 1013 is prime and does not divide 7919, so the 256 counts all differ: level 0 gets 0 and
        // level 1 gets 828.
        const std::int64_t Count = (std::int64_t(V) * 7919) % 1013;
        H.Counts[1][V] = double(Count);
        Maximum = std::max(Maximum, Count);
    }
    H.Render(1);
    std::array<int, 256> Heights{};
    for (int V = 0; V < 256; ++V) {
        // nearest(255 * count / max), exact halves to even.
        const std::int64_t Num = 255 * std::int64_t(H.Counts[1][V]);
        // Integer arithmetic avoids any rounding of its own. For 50 of 100, Num is 12750, Q is 127
        // and the remainder 50; twice that equals the maximum and Q is odd, so it becomes 128. For
        // 3 of 10, Q is 76 with the same tie, and being even it stays.
        std::int64_t Q = Num / Maximum;
        const std::int64_t Twice = 2 * (Num % Maximum);
        if (Twice > Maximum || (Twice == Maximum && Q % 2 == 1))
            ++Q;
        Heights[V] = int(Q);
    }
    TBitmap32 Expected;
    ExpectedView(Expected, Heights);
    EXPECT_TRUE(SameBitmap(Expected, *H.Bitmap));
}

TEST(HistogramViewDomain, OneColourPictureDrawsOneFullColumnPerChannel)
{
    TBitmap32 Source(31, 17);
    Source.Clear(Color32(10, 200, 30));
    TVelkHistogram32 H;
    H.Calculate(Source);
    // Channel 0 shares column 200 with green, the largest component. The one level present is also
    // the maximum, so its height is the full 255.
    const int Column[4] = {200, 10, 200, 30};
    for (int C = 0; C < 4; ++C) {
        // The same bitmap is drawn four times, so each Render also has to remove the column of the
        // channel before.
        H.Render(C);
        std::array<int, 256> Heights{};
        Heights[Column[C]] = 255;
        TBitmap32 Expected;
        ExpectedView(Expected, Heights);
        EXPECT_TRUE(SameBitmap(Expected, *H.Bitmap)) << "channel " << C;
    }
}

// Switching the scale changes heights, never which columns show, except
// that levels counted once vanish in logarithmic scale.
TEST(HistogramViewDomain, SwitchingScaleKeepsTheColumnsPresent)
{
    TBitmap32 Source(300, 200);
    FillNoise(Source, 77);
    for (int X = 0; X < 300; ++X)
        Source.SetPixel(X, 0, Color32(0, 0, 0)); // a tall spike at level 0
    TVelkHistogram32 H;
    H.Calculate(Source);
    H.Counts[3][254] = 1; // one level counted once
    H.Render(3);
    TBitmap32 Linear;
    // The linear view is copied because the next Render draws over the same bitmap.
    Linear.Assign(*H.Bitmap);
    H.Scale = hsLogarithmic;
    H.Render(3);
    for (int X = 0; X < 256; ++X) {
        // A column of any height reaches the bottom row, so row 255 alone tells whether it shows.
        const bool InLinear = Linear.Pixel(X, 255) == Grey;
        const bool InLog = H.Bitmap->Pixel(X, 255) == Grey;
        // ln 1 is 0, so such a column has no height in logarithmic scale. The linear view is not
        // checked here, because a count of 1 beside a tall spike can round to nothing there too.
        if (H.GetCount(3, X) == 1)
            EXPECT_FALSE(InLog) << "column " << X;
        else
            EXPECT_EQ(InLinear, InLog) << "column " << X;
    }
    EXPECT_EQ(Linear.Pixel(0, 1), Grey) << "the tallest linear column reaches row 1";
    EXPECT_EQ(Linear.Pixel(0, 0), White);
    // The spike's logarithm (about 6.3) rounds down to the divisor, so the
    // logarithmic spike overshoots the top.
    ASSERT_LT(std::nearbyint(H.GetScaledMaximum(3)), H.GetScaledMaximum(3));
    // With a logarithm of about 6.3 and a divisor of 6 the height is about 267 rows, which is cut
    // to 256 and so covers row 0.
    EXPECT_EQ(H.Bitmap->Pixel(0, 0), Grey);
}

TEST(HistogramViewDomain, RenderWithoutCountsIsAllWhite)
{
    TVelkHistogram32 H;
    // The bitmap starts as zeros, so a white result proves that Render fills the background even
    // with no arrays to read.
    H.Bitmap->Clear(0);
    H.Render(0);
    TBitmap32 Expected;
    ExpectedView(Expected, {});
    EXPECT_TRUE(SameBitmap(Expected, *H.Bitmap));
}

TEST(HistogramViewDomain, ScaledMaximum)
{
    TVelkHistogram32 H;
    H.AllocateCounts(3);
    H.Counts[0][3] = 100;
    EXPECT_EQ(H.GetScaledMaximum(0), 100.0);
    EXPECT_EQ(H.GetScaledMaximum(1), 0.0);
    H.Scale = hsLogarithmic;
    EXPECT_NEAR(H.GetScaledMaximum(0), 4.605173, 1e-6); // base 2.71828, not e
    EXPECT_GT(H.GetScaledMaximum(0), 4.605170186);      // ln 100
    // An empty channel gives 1 in logarithmic scale, where ln 0 would have no finite value, but 0
    // in linear scale.
    EXPECT_EQ(H.GetScaledMaximum(1), 1.0);
}

TEST(HistogramViewDomain, DrawColumnReadsAtLeastTheFirstLevel)
{
    TVelkHistogram32 H;
    H.AllocateCounts(3);
    H.Counts[0][5] = 10;
    H.Counts[0][6] = 20;
    H.Bitmap->Clear(White);
    // Last is exclusive: the range 5, 7 finds the 20 of level 6, while 5, 6 sees only the 10 of
    // level 5. The count is scaled to Height - 1 rows, so in the shorter picture 10 * 100 / 20
    // gives 50 rows ending at row 100.
    const struct {
        const char* Name;
        int X, First, Last, Divisor, Height;
    } Cases[] = {
        {"empty range reads First", 1, 5, 5, 10, 256},   // 255 rows
        {"largest of the range", 2, 5, 7, 20, 256},      // 255 rows
        {"divisor 0 draws nothing", 3, 6, 7, 0, 256},    // nothing
        {"shorter picture", 4, 5, 6, 20, 101},           // nearest(50) = 50 rows: 51..100
    };
    // Top 256 lies below Bottom 255, which makes an empty range: for the divisor 0 case all rows
    // must stay white.
    const int Top[] = {1, 1, 256, 51};
    const int Bottom[] = {255, 255, 255, 100};
    for (const auto& Case : Cases)
        H.DrawColumn(0, Case.X, Case.First, Case.Last, Case.Divisor, Case.Height);
    // The pixels are read only after all four calls, so this also shows that DrawColumn leaves the
    // columns drawn earlier alone.
    for (int I = 0; I < 4; ++I)
        for (int Y = 0; Y < 256; ++Y)
            EXPECT_EQ(H.Bitmap->Pixel(Cases[I].X, Y), Y >= Top[I] && Y <= Bottom[I] ? Grey : White)
                << Cases[I].Name << ", row " << Y;
}

} // namespace
} // namespace velk
