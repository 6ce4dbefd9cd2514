#include "imaging/PictureHistory.h"

#include "platform/PictureBudget.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk {
namespace {

std::unique_ptr<TBitmap32> Filled(int Width, int Height, TColor32 Colour)
{
    auto Picture = std::make_unique<TBitmap32>(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Picture->SetPixel(X, Y, Colour);
    return Picture;
}

constexpr std::uint64_t Plenty = std::uint64_t(1) << 40;

TEST(PictureHistory, UndoAndRedoStepBetweenTheStatesWithoutCopyingPixels)
{
    TPictureHistory History;
    const auto First = Filled(4, 3, clBlack32), Second = Filled(4, 3, clWhite32);
    History.Record(*First, "Open", "a.bmp", Plenty);
    History.Record(*Second, "Curves", "a.bmp", Plenty);
    EXPECT_TRUE(History.Picture().SharesPixelsWith(*Second));
    EXPECT_EQ(History.UndoName(), "Curves");
    ASSERT_TRUE(History.Undo());
    EXPECT_TRUE(History.Picture().SharesPixelsWith(*First));
    EXPECT_FALSE(History.Undo()) << "the first state has nothing before it";
    EXPECT_EQ(History.RedoName(), "Curves");
    ASSERT_TRUE(History.Redo());
    EXPECT_TRUE(History.Picture().SharesPixelsWith(*Second));
    EXPECT_FALSE(History.Redo());
}

TEST(PictureHistory, ANewStateAfterAnUndoDropsWhatWasUndone)
{
    TPictureHistory History;
    const auto A = Filled(2, 2, 1), B = Filled(2, 2, 2), C = Filled(2, 2, 3);
    History.Record(*A, "Open", "", Plenty);
    History.Record(*B, "Curves", "", Plenty);
    const std::uint64_t IdOfB = History.CurrentId();
    History.Undo();
    History.Record(*C, "Curves", "", Plenty);
    EXPECT_FALSE(History.CanRedo());
    EXPECT_EQ(History.Size(), 2u);
    EXPECT_NE(History.CurrentId(), IdOfB) << "ids are never given twice";
    History.Undo();
    EXPECT_TRUE(History.Picture().SharesPixelsWith(*A));
}

TEST(PictureHistory, TheOldestStatesGoWhenTheMemoryWouldNotHoldThem)
{
    // The current picture costs what any picture costs, each other state its pixels.
    const std::uint64_t Current = PictureBytesNeeded(10, 10), Other = 10 * 10 * 4;
    struct TCase {
        const char* Name;
        std::uint64_t Available;
        std::size_t KeptOfFour;
    } const Cases[] = {
        {"everything fits", Current + 3 * Other, 4},
        {"one byte short of three others", Current + 3 * Other - 1, 3},
        {"room for one other", Current + Other, 2},
        {"room for the current one only", Current, 1},
        {"not even that: the current one stays", 1, 1},
    };
    for (const TCase& Case : Cases) {
        TPictureHistory History;
        std::unique_ptr<TBitmap32> Pictures[4];
        int Dropped = 0;
        for (int I = 0; I < 4; ++I) {
            Pictures[I] = Filled(10, 10, TColor32(I));
            Dropped += History.Record(*Pictures[I], "Curves", "", Case.Available);
        }
        EXPECT_EQ(History.Size(), Case.KeptOfFour) << Case.Name;
        EXPECT_EQ(std::size_t(Dropped), 4 - Case.KeptOfFour) << Case.Name;
        EXPECT_LE(History.BytesHeld(), std::max(Case.Available, Current)) << Case.Name;
        EXPECT_TRUE(History.Picture().SharesPixelsWith(*Pictures[3])) << Case.Name;
        while (History.Undo()) {
        }
        EXPECT_TRUE(History.Picture().SharesPixelsWith(*Pictures[4 - Case.KeptOfFour])) << Case.Name << ": the newest kept";
    }
}

} // namespace
} // namespace velk
