// The 16-bit tables: their agreement with the 8-bit tables at the levels 8
// bits can hold, no banding through a smooth curve, and the pass over a
// 16-bit picture.
#include "imaging/DeepLut.h"

#include "engine/FractionalCurve.h"
#include "imaging/GR32_VelkLutLib.h"
#include "platform/ParallelRows.h"
#include "tests/support/CurveSets.h"
#include "tests/support/NoisePicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace velk {
namespace {

using velk_testing::IdentitySet;
using velk_testing::RandomFreeSet;
using velk_testing::SetSmoothChannel;

const std::vector<std::uint16_t>& TableOf(const TDeepLut& Lut, int I)
{
    return I == 0 ? Lut.Red : I == 1 ? Lut.Green : Lut.Blue;
}

TEST(DeepLut, FreeHandSetsGiveExactly257TimesThe8BitTableAtLevels8BitsHold)
{
    for (std::uint32_t Seed = 1; Seed <= 20; ++Seed) {
        const TCurveSet Set = RandomFreeSet(Seed);
        TVelkLut Lut8;
        BuildLut(Lut8, Set, 3);
        TDeepLut Lut16;
        BuildDeepLut(Lut16, Set);
        for (int I = 0; I < 3; ++I)
            for (int K = 0; K < 256; ++K)
                ASSERT_EQ(TableOf(Lut16, I)[std::size_t(257 * K)], 257 * Lut8.Tables[std::size_t(I)][std::size_t(K)])
                    << "seed " << Seed << ", table " << I << ", level " << K;
    }
}

// Curve sets as users make them: each colour channel its own smooth shape,
// or the Value curve alone.
TCurveSet SmoothColourSet()
{
    TCurveSet Set = IdentitySet();
    SetSmoothChannel(Set, ccRed, {{0, 0}, {64, 40}, {192, 215}, {255, 255}});
    SetSmoothChannel(Set, ccGreen, {{0, 0}, {90, 150}, {255, 255}});
    SetSmoothChannel(Set, ccBlue, {{20, 10}, {128, 60}, {230, 250}});
    return Set;
}

TCurveSet SmoothValueSet()
{
    TCurveSet Set = IdentitySet();
    SetSmoothChannel(Set, ccValue, {{0, 10}, {128, 140}, {255, 245}});
    return Set;
}

// The 8-bit table is the rounded sampling of the same segments: its entry k
// is the segment's level at the last parameter step whose X rounds to k, so
// it differs from the curve at k by up to half a level plus half the local
// slope. Where the slope stays below 3, as in these curves, that is less than
// two 8-bit levels. (Steeper curves, and two edited curves composed, lean
// further; the 16-bit tables follow the curve itself.)
TEST(DeepLut, SmoothCurvesStayWithinTwo8BitLevelsOfThe8BitTable)
{
    const struct {
        const char* Name;
        TCurveSet Set;
    } Cases[] = {{"colour curves", SmoothColourSet()}, {"the Value curve", SmoothValueSet()}};
    for (const auto& Case : Cases) {
        TVelkLut Lut8;
        BuildLut(Lut8, Case.Set, 3);
        TDeepLut Lut16;
        BuildDeepLut(Lut16, Case.Set);
        for (int I = 0; I < 3; ++I)
            for (int K = 0; K < 256; ++K) {
                const int Deep = TableOf(Lut16, I)[std::size_t(257 * K)];
                const int Shallow = 257 * Lut8.Tables[std::size_t(I)][std::size_t(K)];
                ASSERT_LT(std::abs(Deep - Shallow), 514) << Case.Name << ", table " << I << ", level " << K;
            }
    }
}

TEST(DeepLut, TheValueCurveComesAfterTheColourCurve)
{
    TCurveSet Set = SmoothColourSet();
    SetSmoothChannel(Set, ccValue, {{0, 10}, {128, 140}, {255, 245}});
    TDeepLut Lut;
    BuildDeepLut(Lut, Set);
    const TFractionalCurve Value(Set, ccValue);
    for (int I = 0; I < 3; ++I) {
        const TFractionalCurve Colour(Set, I + 1);
        for (std::uint32_t V = 0; V < 65536; V += 7)
            ASSERT_EQ(TableOf(Lut, I)[V], Value.Level16(Colour.Level16(std::uint16_t(V))))
                << "table " << I << ", level " << V;
    }
}

// Every 16-bit level in each colour component, alpha falling the other way.
TBitmap64 Ramp()
{
    TBitmap64 B(256, 256);
    for (std::uint32_t V = 0; V < 65536; ++V)
        B.Bits()[V] = Color64(std::uint16_t(V), std::uint16_t(V), std::uint16_t(V), std::uint16_t(65535 - V));
    return B;
}

TEST(DeepLut, ARampThroughASmoothSCurveIsMonotoneWithoutBanding)
{
    TCurveSet Set = IdentitySet();
    for (int Channel = ccRed; Channel <= ccBlue; ++Channel)
        SetSmoothChannel(Set, Channel, {{0, 0}, {64, 40}, {192, 215}, {255, 255}});
    TDeepLut Lut;
    BuildDeepLut(Lut, Set);
    const TBitmap64 Source = Ramp();
    TBitmap64 Target;
    ApplyDeepLut(Lut, Source, Target);
    std::set<std::uint16_t> Levels;
    for (std::uint32_t V = 0; V < 65536; ++V) {
        const TColor64 C = Target.Bits()[V];
        if (V > 0) {
            ASSERT_GE(C.R, Target.Bits()[V - 1].R) << "falls at " << V;
        }
        ASSERT_EQ(C.G, C.R);
        ASSERT_EQ(C.B, C.R);
        ASSERT_EQ(C.A, 65535 - V) << "alpha passes unchanged";
        Levels.insert(C.R);
    }
    EXPECT_GT(Levels.size(), 20000u);
    EXPECT_EQ(Target.Bits()[0].R, 0);
    EXPECT_EQ(Target.Bits()[65535].R, 65535);
}

TEST(DeepLut, IdentityCurvesLeaveEveryPixelUnchangedAlphaIncluded)
{
    TDeepLut Lut;
    BuildDeepLut(Lut, IdentitySet());
    for (std::uint32_t V = 0; V < 65536; ++V)
        for (int I = 0; I < 3; ++I)
            ASSERT_EQ(TableOf(Lut, I)[V], V) << "table " << I;
    TBitmap64 Source(613, 457);
    velk_testing::FillNoise(Source, 0xC0FFEE);
    TBitmap64 Target;
    ApplyDeepLut(Lut, Source, Target);
    ASSERT_EQ(Target.Width(), 613);
    ASSERT_EQ(Target.Height(), 457);
    for (std::size_t I = 0; I < Source.PixelCount(); ++I)
        ASSERT_EQ(Target.Bits()[I], Source.Bits()[I]) << "pixel " << I;
}

// Random tables, so that a component read through the wrong table shows.
TDeepLut RandomTables()
{
    TDeepLut Lut;
    BuildDeepLut(Lut, RandomFreeSet(7));
    return Lut;
}

TColor64 Mapped(const TDeepLut& Lut, TColor64 C) { return {Lut.Red[C.R], Lut.Green[C.G], Lut.Blue[C.B], C.A}; }

TEST(DeepLut, ApplyMapsEachComponentThroughItsOwnTableAlsoInPlace)
{
    const TDeepLut Lut = RandomTables();
    TBitmap64 Source(1200, 700);
    velk_testing::FillNoise(Source, 42);
    TBitmap64 Target(3, 3), InPlace;
    InPlace.Assign(Source);
    ApplyDeepLut(Lut, Source, Target);
    ApplyDeepLut(Lut, InPlace, InPlace);
    TBitmap64 OneThread;
    {
        const TWorkerLimit Limit(1);
        ApplyDeepLut(Lut, Source, OneThread);
    }
    ASSERT_EQ(Target.Width(), 1200);
    ASSERT_EQ(Target.Height(), 700);
    for (std::size_t I = 0; I < Source.PixelCount(); ++I) {
        const TColor64 Expected = Mapped(Lut, Source.Bits()[I]);
        ASSERT_EQ(Target.Bits()[I], Expected) << "pixel " << I;
        ASSERT_EQ(InPlace.Bits()[I], Expected) << "in place, pixel " << I;
        ASSERT_EQ(OneThread.Bits()[I], Expected) << "one thread, pixel " << I;
    }
}

TEST(DeepLut, TheRowPassWritesOnlyItsRows)
{
    const TDeepLut Lut = RandomTables();
    TBitmap64 Source(50, 20);
    velk_testing::FillNoise(Source, 5);
    TBitmap64 Target(50, 20);
    Target.Clear(Color64(1, 2, 3, 4));
    ApplyDeepLutRows(Lut, Source, Target, 5, 12);
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 50; ++X) {
            const TColor64 Expected = Y >= 5 && Y < 12 ? Mapped(Lut, Source.Pixel(X, Y)) : Color64(1, 2, 3, 4);
            ASSERT_EQ(Target.Pixel(X, Y), Expected) << "(" << X << ", " << Y << ")";
        }
}

// The kernel steps two pixels at a time from an aligned pixel: every start
// (aligned or not, for the pixels and for the reduction apart), every run
// length, in place and apart, with and without the reduction, gives each
// pixel its mapping and writes nothing outside the run.
TEST(DeepLut, TheKernelMapsEveryRunWhateverItsAlignment)
{
    const TDeepLut Lut = RandomTables();
    TBitmap64 Noise(16, 1);
    velk_testing::FillNoise(Noise, 9);
    const TColor64 Untouched64 = Color64(1, 2, 3, 4);
    const TColor32 Untouched32 = 0x01020304;
    for (const bool InPlace : {false, true})
        for (const bool Reduce : {false, true})
            for (std::size_t SourceStart = 0; SourceStart < 3; ++SourceStart)
                for (std::size_t ReducedStart = 0; ReducedStart < 3; ++ReducedStart)
                    for (std::size_t Count = 0; Count <= 9; ++Count) {
                        SCOPED_TRACE(testing::Message() << (InPlace ? "in place" : "apart") << (Reduce ? ", reduced" : "")
                                                        << ", from " << SourceStart << " and " << ReducedStart
                                                        << ", " << Count << " pixels");
                        std::vector<TColor64> Source(Noise.Bits(), Noise.Bits() + 16);
                        std::vector<TColor64> Apart(16, Untouched64);
                        std::vector<TColor32> Reduced(16, Untouched32);
                        TColor64* Destination = InPlace ? &Source[SourceStart] : &Apart[SourceStart + 1];
                        MapDeepPixels(Lut, &Source[SourceStart], Destination, Reduce ? &Reduced[ReducedStart] : nullptr,
                                      Count);
                        for (std::size_t I = 0; I < 16; ++I) {
                            const bool InRun = I >= SourceStart && I < SourceStart + Count;
                            if (InPlace)
                                ASSERT_EQ(Source[I], InRun ? Mapped(Lut, Noise.Bits()[I]) : Noise.Bits()[I]) << I;
                            else
                                ASSERT_EQ(Apart[I], I >= SourceStart + 1 && I < SourceStart + 1 + Count
                                                        ? Mapped(Lut, Noise.Bits()[I - 1])
                                                        : Untouched64)
                                    << I;
                            if (!Reduce || I < ReducedStart || I >= ReducedStart + Count) {
                                ASSERT_EQ(Reduced[I], Untouched32) << I;
                                continue;
                            }
                            const TColor64 M = Mapped(Lut, Noise.Bits()[SourceStart + I - ReducedStart]);
                            ASSERT_EQ(Reduced[I], Color32(Level8Of16(M.R), Level8Of16(M.G), Level8Of16(M.B),
                                                          Level8Of16(M.A)))
                                << I;
                        }
                    }
}

TEST(DeepLut, AnEmptyPictureGivesAnEmptyPicture)
{
    const TDeepLut Lut = RandomTables();
    TBitmap64 Source, Target(2, 2);
    ApplyDeepLut(Lut, Source, Target);
    EXPECT_TRUE(Target.Empty());
}

} // namespace
} // namespace velk
