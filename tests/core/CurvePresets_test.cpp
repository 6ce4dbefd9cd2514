// The built-in presets: their names and order, their points, and their
// Value curves as calculated.
#include "tool/CurvePresets.h"

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "tests/support/CurveSetInvariants.h"
#include "tests/support/CurveSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace velk {
namespace {

using velk_testing::OccupiedSlots;
using velk_testing::TSlots;

// The straight line through (32, 0) and (223, 255) at X, rounded half to
// even in exact integers.
long long RoundedLine(int X)
{
    const long long Numerator = (long long)(X - 32) * 255, Denominator = 191;
    long long Q = Numerator / Denominator, R = Numerator % Denominator;
    if (R < 0) {
        R += Denominator;
        --Q;
    }
    if (2 * R > Denominator || (2 * R == Denominator && (Q & 1)))
        ++Q;
    return Q;
}

struct TExpectedPreset {
    const char* Name;
    TSlots ValuePoints;
    // The Value curve at 0, 16, 32, ..., 240, then at 255.
    std::array<int, 17> Samples;
};

const TExpectedPreset Expected[] = {
    {"Lighter", {{0, 0, 0}, {8, 128, 160}, {16, 255, 255}},
     {0, 22, 43, 64, 85, 105, 125, 143, 160, 175, 189, 201, 213, 224, 234, 245, 255}},
    {"Darker", {{0, 0, 0}, {8, 128, 96}, {16, 255, 255}},
     {0, 11, 22, 33, 44, 56, 68, 81, 96, 113, 132, 152, 172, 193, 215, 236, 255}},
    {"Increase contrast", {{0, 0, 0}, {4, 64, 52}, {12, 192, 204}, {16, 255, 255}},
     {0, 11, 23, 37, 52, 70, 90, 109, 129, 148, 168, 187, 204, 220, 234, 245, 255}},
    {"Strong contrast", {{0, 0, 0}, {4, 64, 36}, {12, 192, 220}, {16, 255, 255}},
     {0, 4, 10, 21, 36, 57, 80, 104, 129, 153, 177, 200, 220, 236, 246, 251, 255}},
    {"Negative", {{0, 0, 255}, {16, 255, 0}},
     {255, 239, 223, 207, 191, 175, 159, 143, 127, 111, 95, 79, 63, 47, 31, 15, 0}},
    {"Linear contrast", {{2, 32, 0}, {14, 223, 255}},
     {0, 0, 0, 22, 43, 65, 86, 107, 129, 150, 171, 193, 214, 235, 255, 255, 255}},
};

TEST(BuiltInCurvePresets, AreTheNamedValueCurvesInTheirFixedOrder)
{
    const std::vector<TCurvePreset>& Presets = BuiltInCurvePresets();
    ASSERT_EQ(Presets.size(), std::size(Expected));
    TCurveSet Reset;
    InitCurveSet(Reset);
    for (std::size_t I = 0; I < Presets.size(); ++I) {
        const TCurvePreset& P = Presets[I];
        const TExpectedPreset& E = Expected[I];
        EXPECT_EQ(P.Name, E.Name);
        EXPECT_EQ(OccupiedSlots(P.Curves, ccValue), E.ValuePoints) << E.Name;
        for (int S = 0; S < 17; ++S) {
            const int X = S < 16 ? 16 * S : 255;
            EXPECT_EQ(P.Curves.Curve[ccValue][X], E.Samples[std::size_t(S)]) << E.Name << " at " << X;
        }
        for (int Channel = 0; Channel < CurveChannelCount; ++Channel) {
            EXPECT_EQ(P.Curves.Kind[Channel], ckSmooth) << E.Name;
            if (Channel != ccValue) {
                EXPECT_TRUE(velk_testing::SameCurve(P.Curves, Reset, Channel) &&
                            OccupiedSlots(P.Curves, Channel) == OccupiedSlots(Reset, Channel))
                    << E.Name << " channel " << Channel;
            }
        }
        // Calculated: calculating again changes nothing.
        TCurveSet Again = P.Curves;
        CalculateCurve(Again, ccValue);
        EXPECT_TRUE(velk_testing::SameCurveSet(Again, P.Curves)) << E.Name;
        EXPECT_EQ(FindBuiltInCurvePreset(E.Name), &P);
    }
    EXPECT_EQ(FindBuiltInCurvePreset("Brighter"), nullptr);
}

TEST(BuiltInCurvePresets, NegativeInvertsEveryLevelExactly)
{
    const TCurvePreset* Negative = FindBuiltInCurvePreset("Negative");
    ASSERT_NE(Negative, nullptr);
    for (int X = 0; X < CurveLevels; ++X)
        EXPECT_EQ(Negative->Curves.Curve[ccValue][X], 255 - X) << "at " << X;
}

TEST(BuiltInCurvePresets, AllButNegativeRiseEverywhereAndShapeTheMidTonesAsNamed)
{
    for (const TCurvePreset& P : BuiltInCurvePresets()) {
        if (P.Name == "Negative")
            continue;
        const std::uint8_t* K = P.Curves.Curve[ccValue];
        for (int X = 1; X < CurveLevels; ++X)
            ASSERT_LE(K[X - 1], K[X]) << P.Name << " falls at " << X;
    }
    const auto Curve = [](const char* Name) { return FindBuiltInCurvePreset(Name)->Curves.Curve[ccValue]; };
    // The traced curve rounds up by a level where it runs close to the
    // identity, so Darker meets it at the few levels next to each end.
    for (int X = 1; X < 255; ++X) {
        EXPECT_GT(Curve("Lighter")[X], X) << X;
        EXPECT_LE(Curve("Darker")[X], X) << X;
        if (X >= 4 && X <= 251) {
            EXPECT_LT(Curve("Darker")[X], X) << X;
        }
    }
    // The strong S-curve lies beyond the gentle one on both sides of mid-grey.
    for (int X = 8; X < 120; ++X)
        EXPECT_LT(Curve("Strong contrast")[X], Curve("Increase contrast")[X]) << X;
    for (int X = 136; X < 248; ++X)
        EXPECT_GT(Curve("Strong contrast")[X], Curve("Increase contrast")[X]) << X;
    // Linear contrast clips the outer 32 levels and is a line in between, to
    // within the one level the traced curve rounds by.
    const std::uint8_t* Linear = Curve("Linear contrast");
    for (int X = 0; X < CurveLevels; ++X) {
        const int Line = std::clamp(int(RoundedLine(X)), 0, 255);
        EXPECT_LE(std::abs(Linear[X] - Line), 1) << X;
    }
}

} // namespace
} // namespace velk
