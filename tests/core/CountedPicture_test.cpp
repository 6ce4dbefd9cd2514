/*
 * Checks the life of a histogram tied to the picture it was counted from: Count stores it,
 * Describes tells whether it still fits a bitmap, and TakeCountsOf hands it to the caller and
 * leaves nothing behind. A write to the bitmap, a take for the wrong bitmap or Clear ends that
 * tie. Each test builds its own bitmap and counter, since a take, even a failed one, uses up the
 * counts.
 */
#include "imaging/CountedPicture.h"

#include "tests/support/BitmapWriters.h"
#include "tests/support/NoisePicture.h"

#include <gtest/gtest.h>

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
    for (const velk_testing::TWriter& Writer : velk_testing::Writers()) {
        TBitmap32 Picture(300, 200);
        FillNoise(Picture, 7);
        TCountedPicture Counted;
        Counted.Count(Picture);
        Writer.Write(Picture);
        EXPECT_FALSE(Counted.Describes(Picture)) << Writer.Name;
        EXPECT_EQ(Counted.TakeCountsOf(Picture), nullptr) << Writer.Name;
    }
}

TEST(CountedPicture, ACopyOfTheCountedPixelsIsDescribedAnEqualPictureIsNot)
{
    TBitmap32 Picture(300, 200);
    FillNoise(Picture, 7);
    // Filled with the same arguments, so the pixels match while the storage is separate; a match
    // by content alone would wrongly accept it.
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
        // The address is read through the const Bits(), and finding it unchanged after SetPixel
        // shows that the write did not move the pixels to a new buffer.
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
