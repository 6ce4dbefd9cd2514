/*
 * Checks how a set of curves becomes lookup tables and how those tables are applied to the pixels
 * of a bitmap. BuildLut makes one to four tables of 256 bytes; ApplyLut sends red, green and blue
 * through tables 0, 1 and 2 and copies alpha from the source. ExactEntry and ReferenceApply work
 * out the expected tables and pictures one entry or pixel at a time. The kernel tests go through
 * ApplyLutWith, which takes the kernel as an argument, so each one is checked whatever ApplyLut
 * would choose. Random data comes from fixed seeds, so a failure repeats.
 */
#include "imaging/GR32_VelkLutLib.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/CurveSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace velk {
namespace {

using velk_testing::SameBitmap;

using TTables = std::vector<std::vector<std::uint8_t>>;

using velk_testing::IdentitySet;

// The mapping written out per pixel, component by component.
void ReferenceApply(const TTables& Tables, const TBitmap32& Source, TBitmap32& Expected)
{
    // Only tables 0 to 2 are read below and alpha is taken from the source, so the same reference
    // serves sets of three and of four tables.
    Expected.SetSize(Source.Width(), Source.Height());
    for (int Y = 0; Y < Source.Height(); ++Y)
        for (int X = 0; X < Source.Width(); ++X) {
            const TColor32 C = Source.Pixel(X, Y);
            Expected.SetPixel(X, Y,
                              Color32(Tables[0][RedComponent(C)], Tables[1][GreenComponent(C)],
                                      Tables[2][BlueComponent(C)], AlphaComponent(C)));
        }
}

// Every level in every component: pixel (x, y) has red x, green y, blue the
// two mixed, and an alpha that varies too.
void FillAllLevels(TBitmap32& Bitmap)
{
    // Within one row X ^ Y runs through all 256 values as X does, so blue meets each level just as
    // red does. Alpha wraps modulo 256: at (40, 0) it is 280 - 256 = 24.
    Bitmap.SetSize(256, 256);
    for (int Y = 0; Y < 256; ++Y)
        for (int X = 0; X < 256; ++X)
            Bitmap.SetPixel(X, Y, Color32(std::uint8_t(X), std::uint8_t(Y), std::uint8_t(X ^ Y),
                                          std::uint8_t(X * 7 + Y)));
}

// The generator is passed by reference and moves on, so repeated calls give different tables. The
// tables are filled independently, which makes a component sent through the wrong table show up in
// the result.
TTables RandomTables(std::mt19937& Random, int Count)
{
    TTables Tables(Count, std::vector<std::uint8_t>(256));
    for (auto& Table : Tables)
        for (auto& Entry : Table)
            Entry = std::uint8_t(Random());
    return Tables;
}

// --------------------------------------------------------------- building

// The exact table: the colour curve's entry looked up in the Value curve, or
// the one curve that a one-, two- or four-table layout gives a table.
int ExactEntry(const TCurveSet& Set, int N, int Table, int J)
{
    // One or two tables are plain copies of the curves with the same index; the Value curve is not
    // applied on top of them.
    if (N <= 2)
        return Set.Curve[Table][J];
    // In a set of four, the last table is the alpha curve alone, again without the Value curve.
    if (N == 4 && Table == 3)
        return Set.Curve[ccAlpha][J];
    // The order matters: first the colour curve, then Value. If the colour curve maps 16 to 200
    // and Value inverts, the entry is 255 - 200 = 55; the other way round it would look up the
    // colour curve at 239.
    return Set.Curve[ccValue][Set.Curve[Table + 1][J]];
}

::testing::AssertionResult BuildsExactTables(const TCurveSet& Set)
{
    // All four table counts are tried because they pick curves differently. Each starts with a new
    // TVelkLut, so nothing is carried over from the count before.
    for (int N = 1; N <= 4; ++N) {
        TVelkLut Lut;
        BuildLut(Lut, Set, N);
        // The number of tables is checked before they are indexed, and ChannelCount must agree
        // with it.
        if (Lut.ChannelCount != std::uint32_t(N) || Lut.Tables.size() != std::size_t(N))
            return ::testing::AssertionFailure() << N << " tables asked, " << Lut.Tables.size()
                                                 << " built, count " << Lut.ChannelCount;
        for (int I = 0; I < N; ++I) {
            if (Lut.Tables[I].size() != 256)
                return ::testing::AssertionFailure() << "table " << I << " has "
                                                     << Lut.Tables[I].size() << " entries";
            for (int J = 0; J < 256; ++J)
                if (Lut.Tables[I][J] != ExactEntry(Set, N, I, J))
                    return ::testing::AssertionFailure()
                           << N << " tables, table " << I << ", entry " << J << ": "
                           << int(Lut.Tables[I][J]) << ", exact " << ExactEntry(Set, N, I, J);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(BuildLutTest, TablesHoldTheCurveEntriesExactlyForEveryPair)
{
    // Curve[c][j] = (j * m + S) mod 256 meets every (input, output) pair once
    // as S runs through 0..255; the odd step 3 S in the Value curve does the
    // same for every (colour output, Value output) pair.
    TCurveSet Set = IdentitySet();
    // The conversion to a byte is the mod 256: for J = 100 and S = 50 the Value entry is 650 - 512
    // = 138. Each curve multiplies J by an odd number, so it holds all 256 outputs once, whatever
    // the shift.
    for (int S = 0; S < 256; ++S) {
        for (int J = 0; J < 256; ++J) {
            Set.Curve[ccValue][J] = std::uint8_t(J * 5 + 3 * S);
            Set.Curve[ccRed][J] = std::uint8_t(J + S);
            Set.Curve[ccGreen][J] = std::uint8_t(J * 3 + S);
            Set.Curve[ccBlue][J] = std::uint8_t(255 - J + S);
            Set.Curve[ccAlpha][J] = std::uint8_t(J * 7 + S);
        }
        // ASSERT stops at the first failing shift, which keeps one broken lookup from reporting up
        // to 256 times.
        ASSERT_TRUE(BuildsExactTables(Set)) << "structured curves, shift " << S;
    }
}

TEST(BuildLutTest, TablesHoldTheCurveEntriesExactlyForRandomAndExtremeCurves)
{
    std::mt19937 Random(77);
    TCurveSet Set = IdentitySet();
    for (int Trial = 0; Trial < 500; ++Trial) {
        for (auto& Curve : Set.Curve)
            for (auto& Entry : Curve)
                Entry = std::uint8_t(Random());
        ASSERT_TRUE(BuildsExactTables(Set)) << "random curves, trial " << Trial;
    }
    // Neighbouring entries as far apart as they go, where a lookup that lands
    // just beside a level weighs in the most of its neighbour.
    for (int Phase = 0; Phase < 2; ++Phase) {
        // Phase 0 puts 0 at even entries and 255 at odd ones, and phase 1 swaps them. In phase 1
        // colour entry 0 is 255 and Value entry 255 is 0, so the exact table entry is 0; reading
        // Value one entry too low would give 255.
        for (auto& Curve : Set.Curve)
            for (int J = 0; J < 256; ++J)
                Curve[J] = (J + Phase) % 2 ? 255 : 0;
        ASSERT_TRUE(BuildsExactTables(Set)) << "alternating 0 and 255, phase " << Phase;
    }
    ASSERT_TRUE(BuildsExactTables(IdentitySet())) << "identity";
}

TEST(BuildLutTest, ResetCurvesGiveIdentityTables)
{
    TVelkLut Lut;
    BuildLut(Lut, IdentitySet(), 3);
    // The size has to be right before the loops index three tables.
    ASSERT_EQ(Lut.Tables.size(), 3u);
    for (int I = 0; I < 3; ++I)
        for (int J = 0; J < 256; ++J)
            ASSERT_EQ(Lut.Tables[I][J], J) << "table " << I << " entry " << J;
}

TEST(BuildLutTest, RebuildMakesTheTablesAnew)
{
    std::mt19937 Random(5);
    TCurveSet Set = IdentitySet();
    for (auto& Curve : Set.Curve)
        for (auto& Entry : Curve)
            Entry = std::uint8_t(Random());
    // First is built once and not touched again, so it stays the reference for the later rebuilds.
    TVelkLut First;
    BuildLut(First, Set, 3);

    TVelkLut Lut;
    BuildLut(Lut, Set, 3);
    EXPECT_EQ(Lut.Tables, First.Tables);
    // Whatever the old tables hold, and however many there were, the next
    // build starts from nothing.
    Lut.Tables[1].assign(10, 0xEE);
    // By now one table is too short, one entry has its bits flipped and a fourth table follows.
    // ChannelCount still says 3, so a build that reused tables because the count matched would be
    // caught.
    Lut.Tables[2][0] ^= 0xFF;
    Lut.Tables.emplace_back(256, 1);
    BuildLut(Lut, Set, 3);
    EXPECT_EQ(Lut.ChannelCount, 3u);
    EXPECT_EQ(Lut.Tables, First.Tables);

    // Going from four tables back to three must drop the last one and take the count down with it.
    BuildLut(Lut, Set, 4);
    BuildLut(Lut, Set, 3);
    EXPECT_EQ(Lut.ChannelCount, 3u);
    EXPECT_EQ(Lut.Tables, First.Tables);
}

TEST(ClearLutTest, ClearAndFreeLeaveNoTables)
{
    TVelkLut Lut;
    EXPECT_TRUE(Lut.Tables.empty());
    EXPECT_EQ(Lut.ChannelCount, 0u);

    // After either call ChannelCount has to return to 0 together with the tables; a count left
    // behind would promise tables that are gone.
    BuildLut(Lut, IdentitySet(), 4);
    ClearLut(Lut);
    EXPECT_TRUE(Lut.Tables.empty());
    EXPECT_EQ(Lut.ChannelCount, 0u);

    BuildLut(Lut, IdentitySet(), 3);
    FreeLut(Lut);
    EXPECT_TRUE(Lut.Tables.empty());
    EXPECT_EQ(Lut.ChannelCount, 0u);
    FreeLut(Lut); // nothing left to free
    ClearLut(Lut);
    EXPECT_TRUE(Lut.Tables.empty());
}

// --------------------------------------------------------------- applying

// A small picture with the pixels the cases are about, and the notification
// counts of the destination.
class ApplyLutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The array is indexed by row and then column. Level 16 occurs in red, green and blue, and
        // the alphas range from 0 to 255, so a mixed-up component or a changed alpha is visible.
        const TColor32 Pixels[3][4] = {
            {Color32(16, 32, 48, 128), Color32(0, 0, 0, 0), Color32(255, 255, 255, 255),
             Color32(1, 2, 3, 4)},
            {Color32(200, 100, 50, 255), Color32(16, 16, 16, 16), Color32(254, 0, 1, 127),
             Color32(128, 64, 32, 0)},
            {Color32(0, 255, 0, 1), Color32(255, 0, 255, 254), Color32(90, 180, 45, 200),
             Color32(16, 200, 16, 128)},
        };
        Source.SetSize(4, 3);
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 4; ++X)
                Source.SetPixel(X, Y, Pixels[Y][X]);
        // The counters run from here on and also see what a test does to prepare Destination.
        // Tests that check them therefore set them to 0 just before the call they measure.
        Destination.OnChange.Subscribe([this] { ++Changes; });
        Destination.OnResize.Subscribe([this] { ++Resizes; });
    }

    // The default of three tables gives each colour its own curve followed by the Value curve.
    TVelkLut BuiltFrom(const TCurveSet& Set, int N = 3)
    {
        TVelkLut Lut;
        BuildLut(Lut, Set, N);
        return Lut;
    }

    TBitmap32 Source;
    TBitmap32 Destination;
    int Changes = 0;
    int Resizes = 0;
};

TEST_F(ApplyLutTest, IdentityTablesReproduceTheSourceAlphaIncluded)
{
    ApplyLut(BuiltFrom(IdentitySet()), Source, Destination);
    EXPECT_TRUE(SameBitmap(Source, Destination));

    // The twelve pixels of the fixture hold only a few levels, so a 256 x 256 picture with each
    // level in each component is mapped as well.
    TBitmap32 All, Mapped;
    FillAllLevels(All);
    ApplyLut(BuiltFrom(IdentitySet()), All, Mapped);
    EXPECT_TRUE(SameBitmap(All, Mapped));
}

TEST_F(ApplyLutTest, InvertedValueCurveInvertsEveryColourComponent)
{
    TCurveSet Set = IdentitySet();
    // Only the Value curve is inverted, yet all three colours change because their tables pass
    // through it. The pixel (16, 32, 48) becomes (239, 223, 207), and its alpha stays 128.
    for (int X = 0; X < 256; ++X)
        Set.Curve[ccValue][X] = std::uint8_t(255 - X);
    ApplyLut(BuiltFrom(Set), Source, Destination);
    TBitmap32 Expected;
    Expected.SetSize(Source.Width(), Source.Height());
    for (int Y = 0; Y < Source.Height(); ++Y)
        for (int X = 0; X < Source.Width(); ++X) {
            const TColor32 C = Source.Pixel(X, Y);
            Expected.SetPixel(X, Y, Color32(255 - RedComponent(C), 255 - GreenComponent(C),
                                            255 - BlueComponent(C), AlphaComponent(C)));
        }
    EXPECT_TRUE(SameBitmap(Expected, Destination));
}

TEST_F(ApplyLutTest, OneRedEntryChangesOnlyRedAtThatLevel)
{
    TCurveSet Set = IdentitySet();
    // Three pixels have red 16: (0, 0), (1, 1) and (3, 2). The last two also have blue 16, and (1,
    // 1) green 16, which must stay as they are.
    Set.Curve[ccRed][16] = 200;
    ApplyLut(BuiltFrom(Set), Source, Destination);
    EXPECT_EQ(Destination.Pixel(0, 0), Color32(200, 32, 48, 128));
    TBitmap32 Expected;
    Expected.Assign(Source);
    Expected.SetPixel(0, 0, Color32(200, 32, 48, 128));
    Expected.SetPixel(1, 1, Color32(200, 16, 16, 16));
    Expected.SetPixel(3, 2, Color32(200, 200, 16, 128));
    EXPECT_TRUE(SameBitmap(Expected, Destination));
}

TEST_F(ApplyLutTest, EveryLevelOfEveryComponentGoesThroughItsOwnTable)
{
    std::mt19937 Random(9);
    // The tables are filled by hand instead of being built, so this test depends on the mapping
    // alone and not on BuildLut.
    TVelkLut Lut;
    Lut.Tables = RandomTables(Random, 3);
    Lut.ChannelCount = 3;
    TBitmap32 All, Expected;
    FillAllLevels(All);
    ReferenceApply(Lut.Tables, All, Expected);
    ApplyLut(Lut, All, Destination);
    EXPECT_TRUE(SameBitmap(Expected, Destination));
}

TEST_F(ApplyLutTest, FourTablesLeaveAlphaToTheSource)
{
    TCurveSet Set = IdentitySet();
    // The alpha curve is inverted so that applying the fourth table would show: an alpha of 128
    // would turn into 127. Green is halved to make sure that the colour tables still take effect.
    for (int X = 0; X < 256; ++X) {
        Set.Curve[ccAlpha][X] = std::uint8_t(255 - X);
        Set.Curve[ccGreen][X] = std::uint8_t(X / 2);
    }
    const TVelkLut Lut = BuiltFrom(Set, 4);
    ASSERT_EQ(Lut.ChannelCount, 4u);
    // This confirms that the fourth table really differs from identity; otherwise the comparison
    // below would prove nothing about alpha.
    ASSERT_EQ(Lut.Tables[3][0], 255);
    ApplyLut(Lut, Source, Destination);
    TBitmap32 Expected;
    ReferenceApply(Lut.Tables, Source, Expected);
    EXPECT_TRUE(SameBitmap(Expected, Destination));
}

TEST_F(ApplyLutTest, DestinationOfAnotherSizeIsResizedOnce)
{
    Destination.SetSize(9, 2);
    // Resizing to 9 x 2 has already raised notifications, so the counters are cleared after it.
    Changes = Resizes = 0;
    ApplyLut(BuiltFrom(IdentitySet()), Source, Destination);
    EXPECT_EQ(Resizes, 1);
    EXPECT_EQ(Changes, 1) << "only the resize raises a change; the pixel writes raise none";
    EXPECT_TRUE(SameBitmap(Source, Destination));
}

TEST_F(ApplyLutTest, DestinationOfTheSameSizeKeepsItsMemoryAndRaisesNothing)
{
    Destination.SetSize(Source.Width(), Source.Height());
    // The fill colour marks pixels that ApplyLut failed to write, since the bitmap already has the
    // right size and would otherwise look finished.
    Destination.Clear(0x12345678);
    // The address is taken before the call, to show that an equal size does not lead to a new
    // allocation.
    const TColor32* Memory = Destination.Bits();
    Changes = Resizes = 0;
    ApplyLut(BuiltFrom(IdentitySet()), Source, Destination);
    EXPECT_EQ(Destination.Bits(), Memory);
    EXPECT_EQ(Resizes, 0);
    EXPECT_EQ(Changes, 0);
    EXPECT_TRUE(SameBitmap(Source, Destination));
}

TEST_F(ApplyLutTest, EmptySourceGivesAnEmptyDestination)
{
    const TVelkLut Lut = BuiltFrom(IdentitySet());
    TBitmap32 Empty;
    Destination.SetSize(5, 5);
    ApplyLut(Lut, Empty, Destination);
    EXPECT_EQ(Destination.Width(), 0);
    EXPECT_EQ(Destination.Height(), 0);

    // Destination is now 0 x 0 like the source, so the second call has nothing to resize and must
    // raise nothing.
    Changes = Resizes = 0;
    ApplyLut(Lut, Empty, Destination);
    EXPECT_EQ(Changes + Resizes, 0);

    // A source without columns still passes on its height: the size is copied even when there are
    // no pixels to map.
    TBitmap32 NoColumns(0, 4);
    ApplyLut(Lut, NoColumns, Destination);
    EXPECT_EQ(Destination.Width(), 0);
    EXPECT_EQ(Destination.Height(), 4);
}

TEST_F(ApplyLutTest, SourceMayBeTheDestination)
{
    std::mt19937 Random(3);
    // ChannelCount is left at 0 here and in the tests below that fill Tables by hand, so the
    // mapping must work from the tables alone.
    TVelkLut Lut;
    Lut.Tables = RandomTables(Random, 3);
    TBitmap32 Expected;
    // The reference has to come first, because the next call overwrites Source.
    ReferenceApply(Lut.Tables, Source, Expected);
    ApplyLut(Lut, Source, Source);
    EXPECT_TRUE(SameBitmap(Expected, Source));
}

TEST_F(ApplyLutTest, RowRangesMapOnlyTheirRowsAndAddUpToTheWhole)
{
    std::mt19937 Random(4);
    TVelkLut Lut;
    Lut.Tables = RandomTables(Random, 3);
    TBitmap32 All, Whole, Pieces;
    FillAllLevels(All);
    ApplyLut(Lut, All, Whole);

    // Pieces gets its size before the calls, as the row function is only given rows to fill. The
    // zeros show which rows it left alone.
    Pieces.SetSize(All.Width(), All.Height());
    Pieces.Clear(0);
    // The end row is exclusive, so 10, 11 maps row 10 and no other.
    ApplyLutRows(Lut, All, Pieces, 10, 11);
    for (int Y = 0; Y < All.Height(); ++Y)
        for (int X = 0; X < All.Width(); ++X)
            ASSERT_EQ(Pieces.Pixel(X, Y), Y == 10 ? Whole.Pixel(X, Y) : 0u) << X << ", " << Y;

    // These ranges leave out row 10, which was mapped above and has to survive. The range 200, 200
    // is empty and must write nothing; with the others and row 10, rows 0 to 255 are complete.
    for (const auto& [First, End] : {std::pair{0, 1}, {1, 10}, {11, 200}, {200, 200}, {200, 256}})
        ApplyLutRows(Lut, All, Pieces, First, End);
    EXPECT_TRUE(SameBitmap(Whole, Pieces));
}

TEST_F(ApplyLutTest, LargePictureSplitOverThreadsMatchesTheReference)
{
    // Large enough for the row runner to hand chunks to its workers.
    std::mt19937 Random(6);
    TVelkLut Lut;
    Lut.Tables = RandomTables(Random, 3);
    TBitmap32 Large, Expected;
    // The alpha byte of these 1.5 million pixels is random too, so copying it is checked along
    // with the colours.
    Large.SetSize(1500, 1000);
    for (int Y = 0; Y < Large.Height(); ++Y)
        for (int X = 0; X < Large.Width(); ++X)
            Large.SetPixel(X, Y, TColor32(Random()));
    ReferenceApply(Lut.Tables, Large, Expected);
    ApplyLut(Lut, Large, Destination);
    EXPECT_TRUE(SameBitmap(Expected, Destination));
}

// --------------------------------------------------------------- kernels

// Every kernel ApplyLut may choose, each against the per-component reference;
// a kernel this processor does not run is skipped.
class LutKernelTest : public ::testing::TestWithParam<TLutKernel> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running. Without it, a kernel could execute
        // instructions that this processor does not have.
        if (!LutKernelSupported(GetParam()))
            GTEST_SKIP() << "this processor does not run the kernel";
    }
};

TEST_P(LutKernelTest, EveryLevelOfEveryComponentGoesThroughItsOwnTable)
{
    std::mt19937 Random(7);
    TVelkLut Lut;
    Lut.Tables = RandomTables(Random, 3);
    TBitmap32 All, Expected, Mapped;
    FillAllLevels(All);
    ReferenceApply(Lut.Tables, All, Expected);
    // Mapped starts out empty, so ApplyLutWith has to give it the size of the source, just as
    // ApplyLut does.
    ApplyLutWith(GetParam(), Lut, All, Mapped);
    EXPECT_TRUE(SameBitmap(Expected, Mapped));
}

// Widths around the kernels' 16-pixel vectors leave every length of last
// pixels, mapped into another bitmap and in place.
TEST_P(LutKernelTest, RandomPicturesOfEveryTailLengthMatchTheReference)
{
    std::mt19937 Random(8);
    // After whole groups of 16 these widths leave 0, 1, 2, 9 or 15 pixels: 47 is 2 * 16 + 15 and
    // 1001 is 62 * 16 + 9. Widths below 16 have no whole group at all.
    for (const int Width : {1, 2, 15, 16, 17, 31, 33, 47, 255, 1001}) {
        TVelkLut Lut;
        Lut.Tables = RandomTables(Random, 3);
        TBitmap32 Picture, Expected, Mapped;
        Picture.SetSize(Width, 7);
        for (int Y = 0; Y < Picture.Height(); ++Y)
            for (int X = 0; X < Width; ++X)
                Picture.SetPixel(X, Y, TColor32(Random()));
        ReferenceApply(Lut.Tables, Picture, Expected);
        ApplyLutWith(GetParam(), Lut, Picture, Mapped);
        EXPECT_TRUE(SameBitmap(Expected, Mapped)) << "width " << Width;
        // The in-place call comes last because it destroys the source. A kernel that read a pixel
        // again after writing it would map it twice and fail here.
        ApplyLutWith(GetParam(), Lut, Picture, Picture);
        EXPECT_TRUE(SameBitmap(Expected, Picture)) << "width " << Width << ", in place";
    }
}

TEST_P(LutKernelTest, LargePictureSplitOverThreadsMatchesTheReference)
{
    std::mt19937 Random(9);
    TVelkLut Lut;
    Lut.Tables = RandomTables(Random, 3);
    TBitmap32 Large, Expected, Mapped;
    // 1501 is 93 * 16 + 13, so each row ends in a partial group, and 997 rows are a prime number
    // that cannot be cut into equal chunks of several rows.
    Large.SetSize(1501, 997);
    for (int Y = 0; Y < Large.Height(); ++Y)
        for (int X = 0; X < Large.Width(); ++X)
            Large.SetPixel(X, Y, TColor32(Random()));
    ReferenceApply(Lut.Tables, Large, Expected);
    ApplyLutWith(GetParam(), Lut, Large, Mapped);
    EXPECT_TRUE(SameBitmap(Expected, Mapped));
}

INSTANTIATE_TEST_SUITE_P(Kernels, LutKernelTest,
                         ::testing::Values(TLutKernel::Portable, TLutKernel::Avx512Vbmi),
                         [](const ::testing::TestParamInfo<TLutKernel>& Info) {
                             // GoogleTest needs a different name for each parameter. Any kernel
                             // other than Portable is named Avx512Vbmi here, so a third one in the
                             // list needs its own branch.
                             return Info.param == TLutKernel::Portable ? std::string("Portable")
                                                                       : std::string("Avx512Vbmi");
                         });

TEST(LutKernelChoiceTest, ApplyLutUsesASupportedKernel)
{
    // Portable has to run on any processor. Which kernel FastestLutKernel returns depends on the
    // machine, so the test asks only that it is supported and not which one it is.
    EXPECT_TRUE(LutKernelSupported(TLutKernel::Portable));
    EXPECT_TRUE(LutKernelSupported(FastestLutKernel()));
}

} // namespace
} // namespace velk
