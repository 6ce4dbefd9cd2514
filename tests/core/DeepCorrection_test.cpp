// OK's one pass over a 16-bit document gives exactly ApplyDeepLut's pixels
// and their ReduceToBitmap32, at every width (the two-pixel steps and their
// ends) and on pictures large enough to run on the pool.
#include "imaging/DeepCorrection.h"

#include "tests/support/CurveSets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace velk;

TBitmap64 Noise(int Width, int Height, std::uint32_t Seed)
{
    TBitmap64 B(Width, Height);
    std::mt19937 Random(Seed);
    // Each draw keeps its low 16 bits, so alpha varies as freely as the colours.
    for (std::size_t I = 0; I < B.PixelCount(); ++I)
        B.Bits()[I] = Color64(std::uint16_t(Random()), std::uint16_t(Random()), std::uint16_t(Random()),
                              std::uint16_t(Random()));
    return B;
}

TEST(CorrectDeepPicture, GivesApplyDeepLutsPixelsAndTheirReduction)
{
    TDeepLut Lut;
    BuildDeepLut(Lut, velk_testing::RandomFreeSet(7));
    // The odd widths 1, 3 and 17 cannot be covered by pairs of pixels alone.
    for (const auto& [Width, Height] : {std::pair{1, 1}, {2, 1}, {3, 5}, {17, 3}, {1000, 700}}) {
        SCOPED_TRACE(std::to_string(Width) + " x " + std::to_string(Height));
        TBitmap64 Picture = Noise(Width, Height, std::uint32_t(Width * 31 + Height));
        TBitmap64 Expected;
        // The expected pixels must be worked out first, because CorrectDeepPicture overwrites
        // Picture with its result.
        ApplyDeepLut(Lut, Picture, Expected);
        TBitmap32 ExpectedReduced;
        ReduceToBitmap32(Expected, ExpectedReduced);

        // No case measures 5 x 5, so the size checks below prove that the call resizes its target.
        TBitmap32 Reduced(5, 5);
        CorrectDeepPicture(Lut, Picture, Reduced);
        ASSERT_EQ(std::memcmp(Picture.Bits(), Expected.Bits(), Expected.ByteCount()), 0);
        // The sizes are asserted before the reduced pixels are compared; with a wrong size, memcmp
        // could read past the end of Reduced.
        ASSERT_EQ(Reduced.Width(), Width);
        ASSERT_EQ(Reduced.Height(), Height);
        EXPECT_EQ(std::memcmp(Reduced.Bits(), ExpectedReduced.Bits(), ExpectedReduced.PixelCount() * sizeof(TColor32)), 0);
    }
}

TEST(CorrectDeepPicture, AnEmptyPictureGivesAnEmptyReduction)
{
    TDeepLut Lut;
    BuildDeepLut(Lut, velk_testing::IdentitySet());
    TBitmap64 Picture;
    // Starts with pixels in it, so an empty result can only come from the call.
    TBitmap32 Reduced(4, 4);
    CorrectDeepPicture(Lut, Picture, Reduced);
    EXPECT_TRUE(Reduced.Empty());
}

} // namespace
