// 16-bit pictures: size and fresh memory, copies, and the reduction to the
// 8-bit bitmap the viewer and the dialog work on.
#include "platform/Bitmap64.h"

#include "platform/ParallelRows.h"
#include "tests/support/NoisePicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace velk {
namespace {

TEST(Bitmap64, ANewSizeGivesZeroedPixelsAndAnEqualSizeKeepsThem)
{
    TBitmap64 B(3, 2);
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.Height(), 2);
    // Four components of 16 bits make 8 bytes a pixel, 48 bytes in all.
    EXPECT_EQ(B.ByteCount(), 3u * 2u * 8u);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X)
            EXPECT_EQ(B.Pixel(X, Y), TColor64{});
    B.SetPixel(2, 1, Color64(1, 2, 3, 4));
    B.SetSize(3, 2);
    EXPECT_EQ(B.Pixel(2, 1), Color64(1, 2, 3, 4)) << "same size keeps the pixels";
    EXPECT_EQ(&B.ScanLine(1)[0], B.Bits() + 3) << "rows lie end to end";
    // Both sizes hold six pixels, and (1, 2) is the sixth here just as (2, 1) was before. Memory
    // kept because the pixel count is equal would therefore show the old colour.
    B.SetSize(2, 3);
    EXPECT_EQ(B.Pixel(1, 2), TColor64{}) << "a new size gives fresh, zeroed pixels";
}

TEST(Bitmap64, NegativeAndZeroSizesAreEmpty)
{
    // A negative width counts as 0, so no pixel count is ever formed from -4 * 5.
    TBitmap64 B(-4, 5);
    EXPECT_TRUE(B.Empty());
    EXPECT_EQ(B.Width(), 0);
    EXPECT_EQ(B.PixelCount(), 0u);
    B.SetSize(7, 0);
    EXPECT_TRUE(B.Empty());
    B.Clear(Color64(1, 1, 1)); // nothing to clear, nothing touched
}

TEST(Bitmap64, AssignCopiesAndMovingHandsThePixelsOver)
{
    TBitmap64 Source(5, 4);
    velk_testing::FillNoise(Source, 0x1234);
    TBitmap64 Copy;
    Copy.Assign(Source);
    ASSERT_EQ(Copy.Width(), 5);
    ASSERT_EQ(Copy.Height(), 4);
    EXPECT_NE(Copy.Bits(), Source.Bits());
    for (std::size_t I = 0; I < Source.PixelCount(); ++I)
        ASSERT_EQ(Copy.Bits()[I], Source.Bits()[I]) << "pixel " << I;

    // The address is noted before the move: finding it again in the target proves that the memory
    // was handed over rather than copied.
    const TColor64* Pixels = Copy.Bits();
    TBitmap64 Moved(std::move(Copy));
    EXPECT_EQ(Moved.Bits(), Pixels);
    EXPECT_TRUE(Copy.Empty());
    TBitmap64 Other(1, 1);
    Other = std::move(Moved);
    EXPECT_EQ(Other.Bits(), Pixels);
    EXPECT_EQ(Other.Width(), 5);
    EXPECT_TRUE(Moved.Empty());
}

TEST(Bitmap64, ClearSetsEveryPixel)
{
    TBitmap64 B(4, 3);
    B.Clear(Color64(65535, 0, 257, 32768));
    for (std::size_t I = 0; I < B.PixelCount(); ++I)
        ASSERT_EQ(B.Bits()[I], Color64(65535, 0, 257, 32768));
}

// Every 16-bit level against the rounding written with the exact rational
// v * 255 / 65535, to nearest.
TEST(Bitmap64, ReductionRoundsEveryLevelToTheNearest8BitLevel)
{
    for (std::uint32_t V = 0; V < 65536; ++V) {
        // Adding 32767, half the divisor rounded down, rounds to the nearest. Level 128 gives
        // 65407 / 65535 = 0 and level 129 gives 65662 / 65535 = 1. The largest product, 65535 *
        // 255, fits easily in 32 bits.
        const std::uint32_t Expected = (V * 255 + 32767) / 65535;
        ASSERT_EQ(Level8Of16(std::uint16_t(V)), Expected) << "v = " << V;
    }
    for (int L = 0; L < 256; ++L)
        ASSERT_EQ(Level8Of16(Level16Of8(std::uint8_t(L))), L) << "8-bit level " << L << " survives";
}

TEST(Bitmap64, ReductionMapsEveryComponentAlphaIncluded)
{
    // All 65536 levels in each component, a different order in each.
    TBitmap64 Source(256, 256);
    // Multiplying by the odd number 7 modulo 65536 and the exclusive or both only reorder the
    // levels, so no component misses one. A mix-up of components shows because the orders differ.
    for (std::uint32_t V = 0; V < 65536; ++V)
        Source.Bits()[V] = Color64(std::uint16_t(V), std::uint16_t(65535 - V), std::uint16_t(V * 7),
                                   std::uint16_t(V ^ 0xA5A5));
    TBitmap32 Target;
    int Resizes = 0;
    // Listeners must hear of the new size once, not once for each step of the reduction.
    Target.OnResize.Subscribe([&] { ++Resizes; });
    ReduceToBitmap32(Source, Target);
    ASSERT_EQ(Target.Width(), 256);
    ASSERT_EQ(Target.Height(), 256);
    EXPECT_EQ(Resizes, 1);
    for (std::uint32_t V = 0; V < 65536; ++V) {
        const TColor64 C = Source.Bits()[V];
        ASSERT_EQ(Target.Bits()[V],
                  Color32(Level8Of16(C.R), Level8Of16(C.G), Level8Of16(C.B), Level8Of16(C.A)))
            << "pixel " << V;
    }
}

TEST(Bitmap64, ReductionGivesTheSamePixelsOnOneThreadAndOnMany)
{
    TBitmap64 Source(1500, 900);
    velk_testing::FillNoise(Source, 99);
    TBitmap32 Many, One;
    ReduceToBitmap32(Source, Many);
    {
        // The picture in Many is finished before this limit exists, so the two reductions differ
        // in their number of workers alone.
        const TWorkerLimit Limit(1);
        ReduceToBitmap32(Source, One);
    }
    ASSERT_EQ(Many.PixelCount(), One.PixelCount());
    for (std::size_t I = 0; I < One.PixelCount(); ++I)
        ASSERT_EQ(Many.Bits()[I], One.Bits()[I]) << "pixel " << I;
}

TEST(Bitmap64, ReductionOfAnEmptyPictureIsEmpty)
{
    TBitmap64 Source;
    // The target starts with pixels of its own, so a reduction that returned early without
    // resizing would be caught.
    TBitmap32 Target(4, 4);
    ReduceToBitmap32(Source, Target);
    EXPECT_TRUE(Target.Empty());
}

} // namespace
} // namespace velk
