/*
 * Checks the halving, pyramid and shrinking code for 32-bit pictures against slow reference code
 * that works purely in integers. Noise with a fixed seed goes through the library call and through
 * the reference, and SameBitmap compares the two results. In the pyramid test each level serves as
 * the source of the expected next one, so a wrong level shows up at its own number instead of
 * spreading downwards. Rounding ties have a table of their own, because noise does not say which
 * tie it hit. At exactly one half, shrinking is held against halving instead of the reference.
 */
#include "imaging/ViewPyramid.h"

#include "tests/support/BitmapAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace velk {
namespace {

using velk_testing::SameBitmap;

// The same seed gives the same picture on any platform, because the sequence of std::mt19937 is
// fixed by the standard and the pixels take its values row by row. Alpha is as random as the
// colours.
std::unique_ptr<TBitmap32> NoisePicture(int Width, int Height, unsigned Seed)
{
    auto Picture = std::make_unique<TBitmap32>(Width, Height);
    std::mt19937 Random(Seed);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Picture->SetPixel(X, Y, TColor32(Random()));
    return Picture;
}

// The level below Source written plainly: every component the exact mean of
// the pixels covered, rounded to nearest with ties to even in integers.
std::unique_ptr<TBitmap32> ReferenceHalf(const TBitmap32& Source)
{
    // Sides round up, so an odd side keeps its last row or column: 33 x 17 becomes 17 x 9, and 1 x
    // 1 stays 1 x 1.
    auto Result = std::make_unique<TBitmap32>((Source.Width() + 1) / 2, (Source.Height() + 1) / 2);
    TBitmap32& Half = *Result;
    for (int Y = 0; Y < Half.Height(); ++Y)
        for (int X = 0; X < Half.Width(); ++X) {
            TColor32 Mean = 0;
            for (int Shift = 0; Shift < 32; Shift += 8) {
                int Sum = 0, Count = 0;
                // The bounds cut the 2 x 2 block at the right and bottom edges. There the mean is
                // over two pixels or one, which is why Count is counted and not taken as 4. It
                // never reaches 0, because 2 * X and 2 * Y stay inside the source.
                for (int SY = 2 * Y; SY < std::min(2 * Y + 2, Source.Height()); ++SY)
                    for (int SX = 2 * X; SX < std::min(2 * X + 2, Source.Width()); ++SX) {
                        Sum += int((Source.Pixel(SX, SY) >> Shift) & 0xFF);
                        ++Count;
                    }
                int Quotient = Sum / Count;
                const int Twice = 2 * (Sum % Count);
                // Comparing twice the remainder with Count avoids fractions. Sum 10 over 4 gives
                // quotient 2, remainder 2: a tie, and 2 is even, so it stays. Sum 6 over 4 gives
                // quotient 1, remainder 2: a tie again, but 1 is odd, so it becomes 2.
                if (Twice > Count || (Twice == Count && Quotient % 2 == 1))
                    ++Quotient;
                Mean |= TColor32(Quotient) << Shift;
            }
            Half.SetPixel(X, Y, Mean);
        }
    return Result;
}

struct TSizeCase {
    const char* Name;
    int Width, Height;
};

class HalvePictureTest : public ::testing::TestWithParam<TSizeCase> {};

TEST_P(HalvePictureTest, EveryLevelIsTheExactAreaAverageOfTheLevelAbove)
{
    const TSizeCase& Case = GetParam();
    const auto Picture = NoisePicture(Case.Width, Case.Height, unsigned(Case.Width * 7919 + Case.Height));
    TViewPyramid Pyramid;
    // Five levels are expected whatever the size; a 1 x 1 picture just repeats its size at each
    // level.
    Pyramid.Build(*Picture, 5);
    ASSERT_EQ(Pyramid.Depth(), 5);
    const TBitmap32* Above = Picture.get();
    for (int K = 1; K <= Pyramid.Depth(); ++K) {
        SCOPED_TRACE("level " + std::to_string(K));
        EXPECT_TRUE(SameBitmap(*ReferenceHalf(*Above), Pyramid.Level(K)));
        // Points into the pyramid itself, which holds as long as the loop neither rebuilds nor
        // clears it.
        Above = &Pyramid.Level(K);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HalvePictureTest,
                         ::testing::Values(TSizeCase{"OneByOne", 1, 1}, TSizeCase{"OneByN", 1, 37},
                                           TSizeCase{"NByOne", 41, 1}, TSizeCase{"TwoByTwo", 2, 2},
                                           TSizeCase{"OddByOdd", 33, 17}, TSizeCase{"EvenByOdd", 64, 45},
                                           TSizeCase{"OddByEven", 99, 10},
                                           // Large enough for the worker pool to split the rows.
                                           TSizeCase{"SplitOverThreads", 1531, 1023}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(HalvePicture, TiesGoToTheEvenLevel)
{
    // Means of 0.5, 1.5, 2.5 (two pixels) and of x.5 / x.25 / x.75 (four).
    struct TTie {
        // A and B are the upper row, C and D the lower. The rows for 0.5, 2.5 and 254.5 would fail
        // with ties rounded up, and 1.5 would fail with fractions cut off; 1.25 and 1.75 are no
        // ties and check plain rounding to nearest.
        const char* Name;
        std::uint8_t A, B, C, D;
        std::uint8_t Expected;
    } const Ties[] = {
        {"0.5 goes to 0", 0, 1, 0, 1, 0},   {"1.5 goes to 2", 1, 2, 1, 2, 2},
        {"2.5 goes to 2", 2, 3, 2, 3, 2},   {"1.25 goes to 1", 1, 1, 1, 2, 1},
        {"1.75 goes to 2", 1, 2, 2, 2, 2},  {"254.5 goes to 254", 254, 255, 254, 255, 254},
    };
    for (const TTie& Tie : Ties) {
        SCOPED_TRACE(Tie.Name);
        TBitmap32 Source(2, 2);
        Source.SetPixel(0, 0, Color32(Tie.A, Tie.A, Tie.A, Tie.A));
        Source.SetPixel(1, 0, Color32(Tie.B, Tie.B, Tie.B, Tie.B));
        Source.SetPixel(0, 1, Color32(Tie.C, Tie.C, Tie.C, Tie.C));
        Source.SetPixel(1, 1, Color32(Tie.D, Tie.D, Tie.D, Tie.D));
        TBitmap32 Half;
        HalvePicture(Source, Half);
        EXPECT_EQ(Half.Pixel(0, 0), Color32(Tie.Expected, Tie.Expected, Tie.Expected, Tie.Expected));
    }
}

TEST(ViewPyramid, AnEmptyPictureGivesEmptyLevelsAndRebuildsKeepTheirSize)
{
    TViewPyramid Pyramid;
    Pyramid.Build(TBitmap32(), 3);
    ASSERT_EQ(Pyramid.Depth(), 3);
    EXPECT_TRUE(Pyramid.Level(3).Empty());
    // Builds again on the same object, so the levels of the empty picture have to be replaced. The
    // sizes run 10 x 6, 5 x 3, 3 x 2, 2 x 1.
    Pyramid.Build(*NoisePicture(10, 6, 1), 3);
    EXPECT_EQ(Pyramid.Level(1).Width(), 5);
    EXPECT_EQ(Pyramid.Level(3).Height(), 1);
    Pyramid.Clear();
    EXPECT_EQ(Pyramid.Depth(), 0);
}

// The shrunk picture written plainly: every source pixel repeated Width
// times across and Height times down, each target pixel the mean of its
// SourceWidth x SourceHeight block of those samples, ties to even.
std::unique_ptr<TBitmap32> ReferenceShrink(const TBitmap32& Source, int Width, int Height)
{
    auto Result = std::make_unique<TBitmap32>(Width, Height);
    const int SW = Source.Width(), SH = Source.Height();
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            TColor32 Mean = 0;
            for (int Shift = 0; Shift < 32; Shift += 8) {
                long long Sum = 0;
                // U and V count samples on a grid fine enough for both pictures. Going from 16 to
                // 12 across, target pixel 0 covers samples 0 to 15: samples 0 to 11 lie in source
                // pixel 0 and 12 to 15 in source pixel 1, so they weigh 12 and 4 out of 16.
                for (long long V = (long long)Y * SH; V < (long long)(Y + 1) * SH; ++V)
                    for (long long U = (long long)X * SW; U < (long long)(X + 1) * SW; ++U)
                        Sum += (Source.Pixel(int(U / Width), int(V / Height)) >> Shift) & 0xFF;
                // Unlike in ReferenceHalf, the count is the same for each target pixel, since the
                // grid divides evenly and no block is cut at an edge.
                const long long Count = (long long)SW * SH;
                long long Quotient = Sum / Count;
                const long long Twice = 2 * (Sum % Count);
                if (Twice > Count || (Twice == Count && Quotient % 2 == 1))
                    ++Quotient;
                Mean |= TColor32(Quotient) << Shift;
            }
            Result->SetPixel(X, Y, Mean);
        }
    return Result;
}

struct TShrinkCase {
    const char* Name;
    int SourceWidth, SourceHeight, Width, Height;
};

class ShrinkPictureTest : public ::testing::TestWithParam<TShrinkCase> {};

TEST_P(ShrinkPictureTest, EveryPixelIsTheExactAreaAverageItCovers)
{
    const TShrinkCase& Case = GetParam();
    const auto Source = NoisePicture(Case.SourceWidth, Case.SourceHeight, unsigned(Case.SourceWidth * 31 + Case.Height));
    TBitmap32 Shrunk;
    ShrinkPicture(*Source, Shrunk, Case.Width, Case.Height);
    EXPECT_TRUE(SameBitmap(*ReferenceShrink(*Source, Case.Width, Case.Height), Shrunk));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShrinkPictureTest,
                         ::testing::Values(TShrinkCase{"SameSize", 9, 7, 9, 7}, TShrinkCase{"OneByOne", 5, 3, 1, 1},
                                           TShrinkCase{"OneByN", 1, 29, 1, 11}, TShrinkCase{"NByOne", 31, 1, 12, 1},
                                           TShrinkCase{"ThreeQuarters", 16, 12, 12, 9},
                                           TShrinkCase{"OddFractions", 37, 23, 20, 13},
                                           TShrinkCase{"JustBelowTheSide", 41, 40, 40, 39}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ShrinkPicture, ByHalfIsTheHalvedLevelAndOverThreadsTheSame)
{
    // Too large for ReferenceShrink, which visits SW * SH samples per component of each target
    // pixel. Both sides are even, so halving cuts no block and the two calls must average the same
    // four pixels.
    const auto Source = NoisePicture(1200, 900, 5);
    TBitmap32 Shrunk, Halved;
    ShrinkPicture(*Source, Shrunk, 600, 450);
    HalvePicture(*Source, Halved);
    EXPECT_TRUE(SameBitmap(Halved, Shrunk));
}

} // namespace
} // namespace velk
