/*
 * Checks how tone curves are reset, looked up and traced from control points, down to the matrix
 * product and the two rounding paths beneath the trace. The tests start from a set filled with a
 * byte pattern or from identity curves, change one channel, and compare the result with listed
 * levels or with a copy taken before the call. That copy is what exposes writes outside the
 * channel, so it has to be made after the setup and before the call under test. The path tests
 * trace the same points twice and require identical bytes.
 */
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "tests/support/CurveSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velk {
namespace {

// Compares the whole object, including the kinds, points and curves of every channel, so a stray
// write that a check of single fields would miss still counts as a difference.
bool SameBytes(const TCurveSet& A, const TCurveSet& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

// A set whose every byte is a recognisable non-zero pattern, so that a routine
// which writes where it should not shows up.
TCurveSet PatternedSet()
{
    TCurveSet Set;
    unsigned char* Bytes = reinterpret_cast<unsigned char*>(&Set);
    for (std::size_t I = 0; I < sizeof Set; ++I)
        Bytes[I] = static_cast<unsigned char>(0x5A ^ I);
    // The byte pattern is no usable kind, and CalculateCurve leaves a channel alone unless it is
    // smooth, so the kinds are put right after the fill.
    for (auto& Kind : Set.Kind)
        Kind = ckSmooth;
    return Set;
}

// --------------------------------------------------------------- curve set

TEST(InitCurveSetTest, EveryChannelSmoothWithIdentityAndEndPoints)
{
    TCurveSet Set = PatternedSet();
    // Starting from ckFree makes the later ckSmooth check depend on InitCurveSet, because the
    // patterned set is already smooth.
    for (auto& Kind : Set.Kind)
        Kind = ckFree;
    InitCurveSet(Set);
    for (int C = 0; C < CurveChannelCount; ++C) {
        EXPECT_EQ(Set.Kind[C], ckSmooth) << "channel " << C;
        EXPECT_EQ(Set.Points[C][0].X, 0);
        EXPECT_EQ(Set.Points[C][0].Y, 0);
        EXPECT_EQ(Set.Points[C][16].X, 255);
        EXPECT_EQ(Set.Points[C][16].Y, 255);
        // Slots 1 to 15 lie between the two end points and are empty after a reset, which is
        // marked by -1 in both coordinates.
        for (int S = 1; S <= 15; ++S) {
            EXPECT_EQ(Set.Points[C][S].X, -1) << "channel " << C << " slot " << S;
            EXPECT_EQ(Set.Points[C][S].Y, -1) << "channel " << C << " slot " << S;
        }
        for (int I = 0; I < 256; ++I)
            ASSERT_EQ(Set.Curve[C][I], I) << "channel " << C << " entry " << I;
    }
}

TEST(ResetChannelTest, FreeChannelKeepsItsKindAndOthersAreUntouched)
{
    const TCurveSet Before = PatternedSet();
    for (int C = 0; C < CurveChannelCount; ++C) {
        TCurveSet Set = Before;
        // The kind now differs from the ckSmooth of the other channels, so a reset that wrote the
        // kind, as InitCurveSet does, would be noticed.
        Set.Kind[C] = ckFree;
        ResetChannel(Set, C);
        EXPECT_EQ(Set.Kind[C], ckFree) << "channel " << C;
        EXPECT_EQ(Set.Points[C][0].X, 0);
        EXPECT_EQ(Set.Points[C][0].Y, 0);
        EXPECT_EQ(Set.Points[C][16].X, 255);
        EXPECT_EQ(Set.Points[C][16].Y, 255);
        for (int S = 1; S <= 15; ++S)
            EXPECT_TRUE(Set.Points[C][S].X == -1 && Set.Points[C][S].Y == -1) << "slot " << S;
        for (int I = 0; I < 256; ++I)
            ASSERT_EQ(Set.Curve[C][I], I) << "channel " << C << " entry " << I;
        for (int Other = 0; Other < CurveChannelCount; ++Other) {
            if (Other == C)
                continue;
            EXPECT_EQ(Set.Kind[Other], Before.Kind[Other]);
            EXPECT_EQ(std::memcmp(Set.Points[Other], Before.Points[Other], sizeof Set.Points[Other]), 0)
                << "points of channel " << Other << " changed by a reset of " << C;
            EXPECT_EQ(std::memcmp(Set.Curve[Other], Before.Curve[Other], 256), 0)
                << "curve of channel " << Other << " changed by a reset of " << C;
        }
    }
}

// --------------------------------------------------------------- lookup

using velk_testing::IdentitySet;

// Grid values, midpoints between them and a few awkward values inside 0..1.
std::vector<double> ValuesInUnitRange()
{
    std::vector<double> Values;
    for (int L = 0; L <= 255; ++L) {
        Values.push_back(L / 255.0);
        if (L < 255)
            Values.push_back((L + 0.5) / 255.0);
    }
    Values.push_back(std::nextafter(1.0, 0.0));
    Values.push_back(std::numeric_limits<double>::denorm_min());
    Values.push_back(1e-300);
    Values.push_back(0.1);
    Values.push_back(1.0 / 3.0);
    return Values;
}

// One level is 1/255, about 0.0039, so this bound lets floating-point noise through but not a
// result that is off by even a small part of a level.
constexpr double Tolerance = 1e-12;

TEST(CurveLookupTest, IdentityCurvesGiveBackTheValueForEveryTableLayout)
{
    const TCurveSet Set = IdentitySet();
    struct Layout {
        int Count, Channel;
    };
    // Lists each table index that is valid for one to four tables; which curves a table passes
    // through depends on both numbers, so the pairs are tried separately.
    const Layout Layouts[] = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2},
                              {4, 0}, {4, 1}, {4, 2}, {4, 3}};
    for (const Layout& L : Layouts)
        for (const double V : ValuesInUnitRange())
            ASSERT_NEAR(CurveLookup(Set, L.Count, L.Channel, V), V, Tolerance)
                << L.Count << " tables, table " << L.Channel << ", value " << V;
}

TEST(CurveLookupTest, ValuesOutsideTheUnitRange)
{
    const TCurveSet Set = IdentitySet();
    struct Case {
        const char* Name;
        double Value, Expected;
    };
    const Case Cases[] = {
        {"just below 0", -1e-12, 0.0},
        {"-1", -1.0, 0.0},
        {"minus infinity", -std::numeric_limits<double>::infinity(), 0.0},
        {"exactly 1", 1.0, 1.0},
        {"just above 1", std::nextafter(1.0, 2.0), 1.0},
        {"1.5", 1.5, 1.0},
        {"infinity", std::numeric_limits<double>::infinity(), 1.0},
    };
    // EXPECT_EQ is deliberate here: values beyond the range are clamped to an end, and the
    // identity curve must then return exactly 0 or 1, even for the infinities.
    for (const Case& C : Cases)
        for (int Channel = 0; Channel < 3; ++Channel)
            EXPECT_EQ(CurveLookup(Set, 3, Channel, C.Value), C.Expected) << C.Name;
}

TEST(CurveLookupTest, ConstantRedCurveMapsEveryValueTo200)
{
    TCurveSet Set = IdentitySet();
    std::fill(std::begin(Set.Curve[ccRed]), std::end(Set.Curve[ccRed]), 200);
    std::vector<double> Values = ValuesInUnitRange();
    // Out-of-range input is clamped before the curve is read, so -1 and 2 meet entries 0 and 255
    // and give 200/255 like the rest.
    Values.insert(Values.end(), {-1.0, 1.0, 2.0});
    for (const double V : Values)
        ASSERT_NEAR(CurveLookup(Set, 3, 0, V), 200.0 / 255.0, Tolerance) << "value " << V;
}

TEST(CurveLookupTest, InvertedValueCurveInvertsTheGreenTable)
{
    TCurveSet Set = IdentitySet();
    // An inverted ramp is still a straight line, so interpolation between entries gives 1 - V at
    // midpoints as well as at exact levels. The green curve stays the identity and adds nothing.
    for (int X = 0; X < 256; ++X)
        Set.Curve[ccValue][X] = std::uint8_t(255 - X);
    for (const double V : ValuesInUnitRange())
        ASSERT_NEAR(CurveLookup(Set, 3, 1, V), 1.0 - V, Tolerance) << "value " << V;
}

TEST(CurveLookupTest, FourthTableOfFourReadsOnlyTheAlphaCurve)
{
    TCurveSet Set = IdentitySet();
    // The flat curves act as a trap: if one of them were applied before or after alpha, the answer
    // would collapse to 7/255 instead of following 1 - V. Alpha is written last so that it keeps
    // its ramp.
    for (int C = 0; C < 4; ++C)
        std::fill(std::begin(Set.Curve[C]), std::end(Set.Curve[C]), 7);
    for (int X = 0; X < 256; ++X)
        Set.Curve[ccAlpha][X] = std::uint8_t(255 - X);
    for (const double V : ValuesInUnitRange())
        ASSERT_NEAR(CurveLookup(Set, 4, 3, V), 1.0 - V, Tolerance) << "value " << V;
}

TEST(CurveLookupTest, ColourCurveThenValueCurve)
{
    // The colour curve is applied first: a constant red curve followed by an
    // inverting Value curve gives the inverse of the constant, never the
    // constant itself.
    TCurveSet Set = IdentitySet();
    std::fill(std::begin(Set.Curve[ccRed]), std::end(Set.Curve[ccRed]), 51);
    std::fill(std::begin(Set.Curve[ccBlue]), std::end(Set.Curve[ccBlue]), 102);
    for (int X = 0; X < 256; ++X)
        Set.Curve[ccValue][X] = std::uint8_t(255 - X);
    // Red gives 51 and the inverting curve turns it into 255 - 51 = 204; blue gives 255 - 102 =
    // 153. In the opposite order the flat colour curve would have the last word and return 51 or
    // 102. A fourth table must not alter the first three.
    for (const int Count : {3, 4}) {
        EXPECT_NEAR(CurveLookup(Set, Count, 0, 0.3), 204.0 / 255.0, Tolerance);
        EXPECT_NEAR(CurveLookup(Set, Count, 1, 0.3), 1.0 - 0.3, Tolerance);
        EXPECT_NEAR(CurveLookup(Set, Count, 2, 0.3), 153.0 / 255.0, Tolerance);
    }
}

TEST(CurveLookupTest, TwoTablesFollowTheValueCurveThenTheRedCurveAlone)
{
    TCurveSet Set = IdentitySet();
    // Three different constants show which curve was read last: 10 for Value, 20 for red, 30 for
    // green. Table 1 must give 20, so Value is not applied after red as it is with three tables.
    std::fill(std::begin(Set.Curve[ccValue]), std::end(Set.Curve[ccValue]), 10);
    std::fill(std::begin(Set.Curve[ccRed]), std::end(Set.Curve[ccRed]), 20);
    std::fill(std::begin(Set.Curve[ccGreen]), std::end(Set.Curve[ccGreen]), 30);
    EXPECT_NEAR(CurveLookup(Set, 2, 0, 0.5), 10.0 / 255.0, Tolerance);
    EXPECT_NEAR(CurveLookup(Set, 2, 1, 0.5), 20.0 / 255.0, Tolerance);
}

TEST(CurveLookupTest, OneTableInterpolatesHalfwayBetweenLevels)
{
    std::mt19937 Random(1234);
    TCurveSet Set = IdentitySet();
    for (auto& Entry : Set.Curve[ccValue])
        Entry = std::uint8_t(Random());
    const auto& K = Set.Curve[ccValue];
    // Halfway between neighbours the result is their mean: entries 40 and 90 give 65/255. The loop
    // ends at 254 because level L needs entry L + 1. Random entries rule out a lookup that works
    // only on rising curves.
    for (int L = 0; L <= 254; ++L)
        ASSERT_NEAR(CurveLookup(Set, 1, 0, (L + 0.5) / 255.0), (K[L] + K[L + 1]) / 2.0 / 255.0,
                    Tolerance)
            << "level " << L;
}

// --------------------------------------------------------------- matrices

TEST(ComposeMatrixTest, RowTimesColumn)
{
    TSplineMatrix A, B, Product, Expected;
    for (int I = 0; I < 4; ++I)
        for (int J = 0; J < 4; ++J) {
            A[I][J] = I * 4 + J + 1;
            // Twice the identity plus ones in the last column. The first row of A, 1 2 3 4,
            // becomes 2 4 6 18, where 18 = 1 + 2 + 3 + 4 * 3. The matrix is not symmetric, so
            // swapped factors or indexes change the product, and small whole numbers keep the
            // comparison exact.
            B[I][J] = (I == J ? 2.0 : 0.0) + (J == 3 ? 1.0 : 0.0);
        }
    for (int I = 0; I < 4; ++I)
        for (int J = 0; J < 4; ++J) {
            Expected[I][J] = 0;
            for (int K = 0; K < 4; ++K)
                Expected[I][J] += A[I][K] * B[K][J];
        }
    ComposeMatrix(A, B, Product);
    EXPECT_EQ(Product, Expected);

    ComposeMatrix(SplineBasis, A, Product);
    // Row 3 of the basis picks row 1 of the geometry: the segment starts at P2.
    EXPECT_EQ(Product[3], A[1]);
}

TEST(ComposeMatrixTest, SumsInIndexOrderWithoutContraction)
{
    // (1e16 + 1) rounds back to 1e16 in double, so only the left-to-right
    // order gives 0 here; a reordered or fused sum gives 1.
    TSplineMatrix A{}, B{};
    A[0] = {{1e16, 1.0, -1e16, 0.0}};
    // Ones in column 0 turn Product[0][0] into the plain sum of the first row of A, which leaves
    // the order of the additions as the only thing that can alter it.
    for (int K = 0; K < 4; ++K)
        B[K][0] = 1.0;
    TSplineMatrix Product;
    ComposeMatrix(A, B, Product);
    EXPECT_EQ(Product[0][0], 0.0);
}

// --------------------------------------------------------------- calculation

struct TSlotPoint {
    int Slot;
    TCurvePoint Point;
};

struct TEntryRange {
    int From, To; // inclusive
    int Level;
};

// Expected need not cover the whole curve; entries that are not listed are not compared with a
// level. A single entry is written as a range with From equal to To.
struct TCurveCase {
    const char* Name;
    std::vector<TSlotPoint> Points;
    std::vector<TEntryRange> Expected;
};

// A single point makes the curve flat, and outside the outermost points the curve holds their
// levels. The three two-point cases share one expected list because only the order of occupied
// slots matters, not their numbers. The levels are those of the trace, not of a rounded line: at x
// 128 the line gives 10 + 96 * 230 / 192 = 125, while the list has 126.
const std::vector<TCurveCase>& CurveCases()
{
    static const std::vector<TCurveCase> Cases = {
        {"single point", {{5, {128, 100}}}, {{0, 255, 100}}},
        {"two points in slots 0 and 16",
         {{0, {32, 10}}, {16, {224, 240}}},
         {{0, 32, 10}, {224, 255, 240}, {33, 33, 12}, {64, 64, 49}, {128, 128, 126}, {192, 192, 202},
          {223, 223, 239}}},
        {"two points in slots 3 and 4",
         {{3, {32, 10}}, {4, {224, 240}}},
         {{0, 32, 10}, {224, 255, 240}, {33, 33, 12}, {64, 64, 49}, {128, 128, 126}, {192, 192, 202},
          {223, 223, 239}}},
        {"two points in slots 9 and 15",
         {{9, {32, 10}}, {15, {224, 240}}},
         {{0, 32, 10}, {224, 255, 240}, {33, 33, 12}, {64, 64, 49}, {128, 128, 126}, {192, 192, 202},
          {223, 223, 239}}},
        {"raised middle",
         {{0, {0, 0}}, {8, {128, 192}}, {16, {255, 255}}},
         {{16, 16, 27}, {64, 64, 105}, {128, 128, 192}, {192, 192, 233}, {255, 255, 255}}},
        {"valley",
         {{0, {0, 255}}, {8, {128, 0}}, {16, {255, 255}}},
         {{64, 64, 92}, {96, 96, 28}, {128, 128, 0}, {160, 160, 30}, {192, 192, 95}}},
        {"overshoot clamped to 255",
         {{0, {0, 0}}, {5, {96, 240}}, {11, {160, 240}}, {16, {255, 0}}},
         {{106, 149, 255}, {96, 96, 240}, {160, 160, 240}, {64, 64, 173}, {192, 192, 170}}},
    };
    return Cases;
}

// Green, with every other channel patterned, so that writes outside the
// channel show up.
constexpr int CaseChannel = ccGreen;

// Builds a smooth channel holding just the given points: the patterned slots are emptied first,
// since leftover coordinates would count as occupied.
TCurveSet SetWithPoints(const std::vector<TSlotPoint>& Points)
{
    TCurveSet Set = PatternedSet();
    for (TCurvePoint& Slot : Set.Points[CaseChannel])
        Slot = {-1, -1};
    for (const TSlotPoint& P : Points)
        Set.Points[CaseChannel][P.Slot] = P.Point;
    // A constant filler makes entries that the calculation fails to write stand out from the
    // expected levels.
    std::fill(std::begin(Set.Curve[CaseChannel]), std::end(Set.Curve[CaseChannel]), 77);
    return Set;
}

// Everything outside Curve[Channel] is as it was.
void ExpectOnlyCurveChanged(const TCurveSet& Before, const TCurveSet& After, int Channel)
{
    // Putting the old curve back into a copy cancels the permitted change, so whatever still
    // differs was written outside it.
    TCurveSet Masked = After;
    std::memcpy(Masked.Curve[Channel], Before.Curve[Channel], 256);
    EXPECT_TRUE(SameBytes(Masked, Before)) << "something besides Curve[" << Channel << "] changed";
}

// The curve must pass through each occupied slot exactly, whatever the trace rounded to nearby.
// Two points at one X with different levels could not both satisfy this, so callers supply
// distinct X values. Y is narrowed because the curve stores its low byte.
void ExpectPointsStamped(const TCurveSet& Set, int Channel)
{
    for (int S = 0; S < CurvePointSlots; ++S) {
        const TCurvePoint P = Set.Points[Channel][S];
        if (P.X != -1) {
            EXPECT_EQ(Set.Curve[Channel][P.X], std::uint8_t(P.Y)) << "slot " << S << " at x " << P.X;
        }
    }
}

class CalculateCurveCases : public ::testing::TestWithParam<TCurveCase> {};

TEST_P(CalculateCurveCases, ListedEntries)
{
    const TCurveCase& Case = GetParam();
    const TCurveSet Before = SetWithPoints(Case.Points);
    TCurveSet Set = Before;
    CalculateCurve(Set, CaseChannel);
    for (const TEntryRange& R : Case.Expected)
        for (int X = R.From; X <= R.To; ++X)
            EXPECT_EQ(int(Set.Curve[CaseChannel][X]), R.Level) << "entry " << X;
    ExpectPointsStamped(Set, CaseChannel);
    ExpectOnlyCurveChanged(Before, Set, CaseChannel);
}

INSTANTIATE_TEST_SUITE_P(PointSets, CalculateCurveCases, ::testing::ValuesIn(CurveCases()),
                         [](const ::testing::TestParamInfo<TCurveCase>& Info) {
                             // Test names may not contain spaces or punctuation, so "single point"
                             // becomes "single_point". Case names must still differ after this
                             // replacement, as the names within a suite have to be unique.
                             std::string Name = Info.param.Name;
                             for (char& Ch : Name)
                                 if (!std::isalnum(static_cast<unsigned char>(Ch)))
                                     Ch = '_';
                             return Name;
                         });

TEST(CalculateCurveTest, ResetPointsGiveTheIdentity)
{
    for (int C = 0; C < CurveChannelCount; ++C) {
        TCurveSet Set = PatternedSet();
        ResetChannel(Set, C);
        // ResetChannel has already written the identity, so it is wiped out here; otherwise the
        // test would pass even if CalculateCurve did nothing.
        std::fill(std::begin(Set.Curve[C]), std::end(Set.Curve[C]), 77);
        CalculateCurve(Set, C);
        for (int X = 0; X < 256; ++X)
            ASSERT_EQ(Set.Curve[C][X], X) << "channel " << C << " entry " << X;
    }
}

TEST(CalculateCurveTest, NonSmoothChannelIsLeftAlone)
{
    // The cast values show that the calculation asks whether the kind is smooth, not whether it is
    // free: an unknown kind leaves the channel alone too.
    for (const TCurveKind Kind : {ckFree, TCurveKind(2), TCurveKind(-1)}) {
        TCurveSet Set = PatternedSet();
        ResetChannel(Set, ccRed);
        // This point would pull the curve far off its present entries, so a trace that ran by
        // mistake could not go unnoticed.
        Set.Points[ccRed][7] = {128, 10};
        Set.Kind[ccRed] = Kind;
        for (int X = 0; X < 256; ++X)
            Set.Curve[ccRed][X] = std::uint8_t(X * 37 + 11);
        const TCurveSet Before = Set;
        CalculateCurve(Set, ccRed);
        EXPECT_TRUE(SameBytes(Set, Before)) << "kind " << int(Kind);
    }
}

TEST(CalculateCurveTest, NoOccupiedSlotLeavesTheCurve)
{
    TCurveSet Set = SetWithPoints({});
    // Y of an empty slot is never consulted.
    Set.Points[CaseChannel][4].Y = 99;
    const TCurveSet Before = Set;
    CalculateCurve(Set, CaseChannel);
    EXPECT_TRUE(SameBytes(Set, Before));
}

TEST(CalculateCurveTest, OutputLevelsAreTheLowEightBitsOfY)
{
    // Levels outside 0..255 are the editing code's business to avoid; the
    // curve stores their low byte, and the traced values are clamped without
    // overflowing on the way.
    TCurveSet Set = SetWithPoints({{6, {128, 300}}});
    CalculateCurve(Set, CaseChannel);
    for (int X = 0; X < 256; ++X)
        ASSERT_EQ(Set.Curve[CaseChannel][X], 300 & 0xFF) << "entry " << X;

    // Here the two rules meet in one curve: the traced middle is clamped, giving 255 at entry 128,
    // while the last entry is the low byte of the largest int32, 0xFF.
    Set = SetWithPoints({{0, {0, 0}}, {16, {255, std::numeric_limits<std::int32_t>::max()}}});
    CalculateCurve(Set, CaseChannel);
    EXPECT_EQ(Set.Curve[CaseChannel][0], 0);
    EXPECT_EQ(Set.Curve[CaseChannel][128], 255);
    EXPECT_EQ(Set.Curve[CaseChannel][255], 0xFF);
}

TEST(CalculateCurveTest, RandomPointSetsStampEveryPointAndTouchOnlyTheirChannel)
{
    std::mt19937 Random(20240611);
    for (int Round = 0; Round < 1000; ++Round) {
        const int N = 1 + int(Random() % 17);
        // Shuffling, cutting to N and sorting yields N distinct X values in rising order; the
        // slots are drawn the same way. Pairing them by index keeps X rising with the slot number
        // and leaves random gaps between occupied slots.
        std::vector<int> Xs(256);
        for (int X = 0; X < 256; ++X)
            Xs[X] = X;
        std::shuffle(Xs.begin(), Xs.end(), Random);
        Xs.resize(N);
        std::sort(Xs.begin(), Xs.end());
        std::vector<int> Slots(17);
        for (int S = 0; S < 17; ++S)
            Slots[S] = S;
        std::shuffle(Slots.begin(), Slots.end(), Random);
        Slots.resize(N);
        std::sort(Slots.begin(), Slots.end());
        std::vector<TSlotPoint> Points;
        for (int K = 0; K < N; ++K)
            Points.push_back({Slots[K], {Xs[K], int(Random() % 256)}});

        const TCurveSet Before = SetWithPoints(Points);
        TCurveSet Set = Before;
        CalculateCurve(Set, CaseChannel);
        SCOPED_TRACE("random set " + std::to_string(Round));
        ExpectPointsStamped(Set, CaseChannel);
        ExpectOnlyCurveChanged(Before, Set, CaseChannel);
        // The checks in the helpers do not end the test by themselves, so this stops after the
        // first bad round instead of repeating similar failures up to a thousand times.
        if (HasFailure())
            break;
    }
}


// --------------------------------------------------------------- rounding paths

// The curve of channel CaseChannel after tracing the segments of Points as
// CalculateCurve orders them, every segment on the given path.
struct TTracedSegments {
    TCurveSet Set;
    explicit TTracedSegments(const std::vector<TCurvePoint>& Points)
    {
        // The sets are later compared as raw bytes, so the storage is cleared first to keep
        // leftover memory from passing for a difference between the paths.
        std::memset(&Set, 0, sizeof Set);
        InitCurveSet(Set);
        // Points take consecutive slots from 0, so at most 17 fit. With fewer, slot 16 still holds
        // the end point from InitCurveSet, but Trace stops at Count and does not reach it.
        for (std::size_t K = 0; K < Points.size(); ++K)
            Set.Points[CaseChannel][K] = Points[K];
        Count = int(Points.size());
    }
    // Each segment needs a neighbour on either side, and at the ends the end point stands in for
    // the missing one. Four points give the index groups 0 0 1 2, then 0 1 2 3, then 1 2 3 3. A
    // single point has no segment and traces nothing.
    void Trace(TSplineRounding Path)
    {
        for (int K = 0; K + 1 < Count; ++K)
            PlotSplineOnPath(Path, Set, CaseChannel, K > 0 ? K - 1 : 0, K, K + 1,
                             K + 2 < Count ? K + 2 : Count - 1);
    }
    int Count = 0;
};

::testing::AssertionResult SameCurveOnBothPaths(const std::vector<TCurvePoint>& Points)
{
    TTracedSegments Portable(Points), Sse41(Points);
    Portable.Trace(TSplineRounding::Portable);
    Sse41.Trace(TSplineRounding::Sse41);
    for (int I = 0; I < CurveLevels; ++I)
        if (Portable.Set.Curve[CaseChannel][I] != Sse41.Set.Curve[CaseChannel][I])
            return ::testing::AssertionFailure()
                   << "entry " << I << ": portable " << int(Portable.Set.Curve[CaseChannel][I])
                   << ", SSE4.1 " << int(Sse41.Set.Curve[CaseChannel][I]);
    if (!SameBytes(Portable.Set, Sse41.Set))
        return ::testing::AssertionFailure() << "the paths differ outside the traced curve";
    return ::testing::AssertionSuccess();
}

// Every curve through (0, 0), one point (X, Y) and (255, 255): the two
// segments of each are traced on both paths and must agree entry for entry.
TEST(PlotSplineRoundingPathsTest, EveryThreePointCurveIsTheSameOnBothPaths)
{
    if (!Sse41RoundingAvailable())
        GTEST_SKIP() << "this processor has no SSE4.1";
    // X keeps clear of 0 and 255, so the middle point never shares a column with an end point.
    // That makes 254 * 256 = 65024 curves.
    for (int X = 1; X <= 254; ++X)
        for (int Y = 0; Y <= 255; ++Y)
            ASSERT_TRUE(SameCurveOnBothPaths({{0, 0}, {X, Y}, {255, 255}})) << "(" << X << ", " << Y << ")";
}

// Random points in slot order, X anywhere in 0..255 (also out of order, so
// that segments double back) and Y anywhere in int32, so that the traced
// values reach far outside the clamp and every rounding tie the walk meets.
TEST(PlotSplineRoundingPathsTest, RandomPointsAnywhereAreTheSameOnBothPaths)
{
    if (!Sse41RoundingAvailable())
        GTEST_SKIP() << "this processor has no SSE4.1";
    std::mt19937 Random(20261224);
    for (int Round = 0; Round < 4000; ++Round) {
        // The count runs from 2, the least that forms a segment, to 17, the number of slots.
        std::vector<TCurvePoint> Points(2 + Random() % 16);
        // Even rounds keep Y within 0..255, where rounding differences show in the stored level;
        // odd rounds use the full int32 range, where much of the trace is clamped.
        const bool WideY = Round % 2 == 1;
        for (TCurvePoint& P : Points)
            P = {int(Random() % 256), WideY ? std::int32_t(Random()) : int(Random() % 256)};
        ASSERT_TRUE(SameCurveOnBothPaths(Points)) << "random set " << Round;
    }
}

TEST(PlotSplineRoundingPathsTest, PlotSplineTakesThePathTheProcessorHas)
{
    TTracedSegments Chosen({{0, 0}, {60, 200}, {190, 40}, {255, 255}});
    // Copied before tracing, so both sets start from the same points and identity curve.
    TTracedSegments Expected = Chosen;
    for (int K = 0; K + 1 < Chosen.Count; ++K)
        PlotSpline(Chosen.Set, CaseChannel, K > 0 ? K - 1 : 0, K, K + 1, K + 2 < Chosen.Count ? K + 2 : Chosen.Count - 1);
    // The expected path is picked by the same processor query, so this test runs without a skip on
    // processors with or without SSE4.1.
    Expected.Trace(Sse41RoundingAvailable() ? TSplineRounding::Sse41 : TSplineRounding::Portable);
    EXPECT_TRUE(SameBytes(Chosen.Set, Expected.Set));
}


// --------------------------------------------------------------- build

// The sanitizer builds check every assertion; a build that defines NDEBUG
// there checks none and lets a broken argument contract pass unseen.
TEST(SanitizerBuildTest, AssertionsAreChecked)
{
#ifndef VELK_ASSERTIONS_CHECKED
    GTEST_SKIP() << "a build without sanitizers may leave assertions out";
#else
#ifdef NDEBUG
    // With NDEBUG defined, assert expands to nothing, so the death test below would have no abort
    // to observe; failing here states the cause directly.
    FAIL() << "NDEBUG is defined in a sanitizer build";
#endif
    // The threadsafe style starts the test program afresh for the dying child instead of
    // continuing from a bare fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TCurveSet Set;
    InitCurveSet(Set);
    // CurveChannelCount is one past the last valid channel, the nearest index that must be
    // refused. The child's error output has to contain "ValidChannel", so a crash for another
    // reason does not satisfy the test.
    EXPECT_DEATH(ResetChannel(Set, CurveChannelCount), "ValidChannel");
#endif
}

} // namespace
} // namespace velk
