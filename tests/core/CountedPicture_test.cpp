#include "imaging/CountedPicture.h"

#include "tests/support/NoisePicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace velk {
namespace {

using velk_testing::FillNoise;

TEST(CountedPicture, TheCountsAreThoseOfACountAndAreHandedOutOnce)
{
    TBitmap32 Picture(300, 200);
    FillNoise(Picture, 7);
    TVelkHistogram32 Fresh;
    Fresh.Calculate(Picture);

    TCountedPicture Counted;
    Counted.Count(Picture);
    EXPECT_TRUE(Counted.Describes(Picture));
    const std::unique_ptr<TVelkHistogram32> Taken = Counted.TakeCountsOf(Picture);
    ASSERT_NE(Taken, nullptr);
    EXPECT_EQ(Taken->Counts, Fresh.Counts);
    EXPECT_EQ(Taken->Scale, hsLinear);
    EXPECT_FALSE(Counted.Describes(Picture));
    EXPECT_EQ(Counted.TakeCountsOf(Picture), nullptr);
}

TEST(CountedPicture, AnyWriteSinceTheCountLeavesNoCountsToTake)
{
    TBitmap32 Other(300, 200);
    FillNoise(Other, 11);
    const std::pair<const char*, std::function<void(TBitmap32&)>> Writes[] = {
        {"SetPixel", [](TBitmap32& P) { P.SetPixel(5, 5, 0xFF123456); }},
        {"ScanLine", [](TBitmap32& P) { P.ScanLine(199)[299] ^= 1; }},
        {"Bits", [](TBitmap32& P) { P.Bits()[0] ^= 1; }},
        {"Clear", [](TBitmap32& P) { P.Clear(0xFF000000); }},
        {"FillRect", [](TBitmap32& P) { P.FillRect(0, 0, 2, 2, 0xFF000000); }},
        {"Line", [](TBitmap32& P) { P.Line(0, 0, 9, 9, 0xFF000000); }},
        {"Draw", [&](TBitmap32& P) { P.Draw(0, 0, Other); }},
        {"SetSize", [](TBitmap32& P) { P.SetSize(301, 200); }},
        {"Assign", [&](TBitmap32& P) { P.Assign(Other); }},
        {"BitsForOverwrite", [](TBitmap32& P) { P.BitsForOverwrite()[0] = 0; }},
    };
    for (const auto& [Name, Write] : Writes) {
        TBitmap32 Picture(300, 200);
        FillNoise(Picture, 7);
        TCountedPicture Counted;
        Counted.Count(Picture);
        Write(Picture);
        EXPECT_FALSE(Counted.Describes(Picture)) << Name;
        EXPECT_EQ(Counted.TakeCountsOf(Picture), nullptr) << Name;
    }
}

TEST(CountedPicture, ACopyOfTheCountedPixelsIsDescribedAnEqualPictureIsNot)
{
    TBitmap32 Picture(300, 200);
    FillNoise(Picture, 7);
    TBitmap32 Equal(300, 200);
    FillNoise(Equal, 7);
    TCountedPicture Counted;
    Counted.Count(Picture);
    TBitmap32 Copy;
    Copy.Assign(Picture);
    EXPECT_TRUE(Counted.Describes(Copy));
    // Equal pixels elsewhere may be written without the counts knowing it.
    EXPECT_FALSE(Counted.Describes(Equal));
    EXPECT_EQ(Counted.TakeCountsOf(Equal), nullptr);
    EXPECT_FALSE(Counted.Describes(Picture)) << "a failed take drops the counts too";
}

TEST(CountedPicture, OnceTheCountsAreGoneThePictureIsWrittenInPlace)
{
    for (bool Take : {false, true}) {
        TBitmap32 Picture(300, 200);
        FillNoise(Picture, 7);
        TCountedPicture Counted;
        Counted.Count(Picture);
        if (Take)
            ASSERT_NE(Counted.TakeCountsOf(Picture), nullptr);
        else
            Counted.Clear();
        const TColor32* Before = std::as_const(Picture).Bits();
        Picture.SetPixel(0, 0, 0xFF000000);
        EXPECT_EQ(std::as_const(Picture).Bits(), Before) << (Take ? "taken" : "cleared");
    }
}

TEST(CountedPicture, AnEmptyPictureCountsAsNothing)
{
    TBitmap32 Empty;
    TCountedPicture Counted;
    Counted.Count(Empty);
    EXPECT_FALSE(Counted.Describes(Empty));
    EXPECT_EQ(Counted.TakeCountsOf(Empty), nullptr);
}

} // namespace
} // namespace velk
