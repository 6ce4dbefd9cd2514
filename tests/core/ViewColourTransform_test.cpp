// The viewer in the screen's colours: untagged and sRGB pictures untouched,
// a wide-gamut picture converted exactly as Little CMS converts it pixel by
// pixel, on the pool as on one thread, alpha kept, a bad profile refused
// with a warning, and one transform kept for a pair of profiles.
#include "imaging/ViewColourTransform.h"
#include "platform/ParallelRows.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/NoisePicture.h"

#include <gtest/gtest.h>

using namespace velk;
using velk_testing::SameBitmap;

namespace {

TEST(ViewColourTransform, UntaggedAndSrgbPicturesAreShownAsTheyAre)
{
    const auto Srgb = velk_testing::SrgbProfile();
    const auto Wide = velk_testing::WideGamutProfile();
    std::string Warning = "unset";
    EXPECT_EQ(ViewColourTransform({}, {}, &Warning), nullptr);
    EXPECT_EQ(ViewColourTransform(Srgb, {}, &Warning), nullptr) << "sRGB on the default sRGB screen";
    EXPECT_EQ(Warning, "");
    EXPECT_EQ(ViewColourTransform(Srgb, Srgb), nullptr);
    EXPECT_EQ(ViewColourTransform(Wide, Wide), nullptr) << "the picture's profile is the screen's";
}

TEST(ViewColourTransform, AWideGamutPictureIsConvertedAsLittleCmsConvertsEachPixel)
{
    const auto Wide = velk_testing::WideGamutProfile();
    const auto Transform = ViewColourTransform(Wide);
    ASSERT_NE(Transform, nullptr);

    TBitmap32 Picture(1500, 700);
    velk_testing::FillNoise(Picture, 0x2545F4914F6CDD1Du);
    // The same conversion made apart, one pixel at a time.
    cmsHPROFILE From = cmsOpenProfileFromMem(Wide.data(), cmsUInt32Number(Wide.size()));
    cmsHPROFILE To = cmsCreate_sRGBProfile();
    cmsHTRANSFORM Apart = cmsCreateTransform(From, TYPE_BGRA_8, To, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    TBitmap32 Expected(Picture.Width(), Picture.Height());
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X) {
            TColor32 C = Picture.Pixel(X, Y);
            cmsDoTransform(Apart, &C, &C, 1);
            Expected.SetPixel(X, Y, C);
        }
    cmsDeleteTransform(Apart);
    cmsCloseProfile(From);
    cmsCloseProfile(To);

    for (int Threads : {1, 8}) {
        TWorkerLimit Limit(Threads);
        TBitmap32 Shown;
        Transform->Convert(Picture, Shown);
        EXPECT_TRUE(SameBitmap(Expected, Shown)) << Threads << " threads";
        TBitmap32 InPlace;
        InPlace.Assign(Picture);
        Transform->Convert(InPlace, InPlace);
        EXPECT_TRUE(SameBitmap(Expected, InPlace)) << Threads << " threads, in place";
    }
    // Alpha is copied, and a muted green inside both gamuts changes.
    for (int X = 0; X < 50; ++X)
        EXPECT_EQ(AlphaComponent(Expected.Pixel(X, 0)), AlphaComponent(Picture.Pixel(X, 0)));
    TColor32 Green = Color32(100, 150, 100, 77);
    Transform->ConvertPixels(&Green, &Green, 1);
    EXPECT_NE(Green, Color32(100, 150, 100, 77));
    EXPECT_EQ(AlphaComponent(Green), 77);
}

TEST(ViewColourTransform, AProfileLittleCmsRefusesShowsThePictureUnconvertedWithAWarning)
{
    std::vector<std::uint8_t> Bad(600, 0x41);
    std::string Warning;
    EXPECT_EQ(ViewColourTransform(Bad, {}, &Warning), nullptr);
    EXPECT_FALSE(Warning.empty());
    EXPECT_EQ(ViewColourTransform(velk_testing::WideGamutProfile(), Bad, &Warning), nullptr);
    EXPECT_FALSE(Warning.empty());
}

// A paint buffer wider than the part painted: only Width pixels of each row
// change, as Convert changes them, on one thread and on many.
TEST(ViewColourTransform, RowsOfAWiderBufferAreConvertedInPlaceUpToTheirWidth)
{
    const auto Transform = ViewColourTransform(velk_testing::WideGamutProfile());
    ASSERT_NE(Transform, nullptr);
    TBitmap32 Buffer(700, 400);
    velk_testing::FillNoise(Buffer, 99);
    TBitmap32 Part(650, 380);
    Part.Draw(0, 0, Buffer);
    TBitmap32 Expected;
    Transform->Convert(Part, Expected);
    for (const int Threads : {1, 8}) {
        TWorkerLimit Limit(Threads);
        TBitmap32 Converted;
        Converted.Assign(Buffer);
        Transform->ConvertRows(Converted.Bits(), 700, 650, 380);
        TBitmap32 ConvertedPart(650, 380);
        ConvertedPart.Draw(0, 0, Converted);
        EXPECT_TRUE(SameBitmap(Expected, ConvertedPart)) << Threads << " threads";
        for (int Y = 0; Y < 400; ++Y)
            for (int X = Y < 380 ? 650 : 0; X < 700; ++X)
                ASSERT_EQ(Converted.Pixel(X, Y), Buffer.Pixel(X, Y)) << X << ", " << Y;
    }
    TBitmap32 Whole;
    Whole.Assign(Part);
    Transform->ConvertRows(Whole.Bits(), 650, 650, 380);
    EXPECT_TRUE(SameBitmap(Expected, Whole)) << "rows without a gap";
}

TEST(ViewColourTransform, OneTransformServesThePairUntilAnotherIsAskedFor)
{
    const auto Wide = velk_testing::WideGamutProfile();
    const auto First = ViewColourTransform(Wide);
    EXPECT_EQ(ViewColourTransform(Wide), First);
    EXPECT_NE(ViewColourTransform(Wide, velk_testing::SrgbProfile()), nullptr);
}

} // namespace
