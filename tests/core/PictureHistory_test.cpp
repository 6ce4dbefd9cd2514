#include "imaging/PictureHistory.h"

#include "platform/PictureBudget.h"
#include "tests/support/SamplePictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace velk {
namespace {

using velk_testing::BitmapDifference;
using velk_testing::SamplePicture;

constexpr std::uint64_t Plenty = std::uint64_t(1) << 40;

TVelkLut RandomTables(std::mt19937& Random)
{
    TVelkLut Tables;
    Tables.Tables.assign(3, std::vector<std::uint8_t>(256));
    Tables.ChannelCount = 3;
    for (auto& Table : Tables.Tables)
        for (auto& Entry : Table)
            Entry = std::uint8_t(Random() & 0xFF);
    return Tables;
}

std::unique_ptr<TBitmap32> Corrected(const TVelkLut& Tables, const TBitmap32& Picture)
{
    auto Result = std::make_unique<TBitmap32>();
    ApplyLut(Tables, Picture, *Result);
    return Result;
}

std::unique_ptr<TBitmap32> Restored(const TPictureHistory& History)
{
    auto Result = std::make_unique<TBitmap32>();
    History.RestorePicture(*Result);
    return Result;
}

TEST(PictureHistory, EveryStateOfARunOfCorrectionsComesBackByteForByte)
{
    std::mt19937 Random(20);
    TPictureHistory History;
    std::vector<std::unique_ptr<TBitmap32>> Pictures;
    Pictures.push_back(SamplePicture(37, 23));
    History.RecordPicture(*Pictures.back(), "Open", "a.bmp", Plenty);
    for (int I = 0; I < 6; ++I) {
        const TVelkLut Tables = RandomTables(Random);
        Pictures.push_back(Corrected(Tables, *Pictures.back()));
        History.RecordCorrection(Tables, *Pictures.back(), "Curves", "a.bmp", Plenty);
    }
    for (int I = 6; I >= 0; --I) {
        EXPECT_EQ(BitmapDifference(*Restored(History), *Pictures[I]), "") << "state " << I;
        EXPECT_EQ(History.Undo(), I > 0);
    }
    for (int I = 1; I <= 6; ++I) {
        ASSERT_TRUE(History.Redo());
        EXPECT_EQ(BitmapDifference(*Restored(History), *Pictures[I]), "") << "state " << I << " redone";
    }
    EXPECT_FALSE(History.Redo());
}

TEST(PictureHistory, ALoadComesBackSharingItsPixelsAndCorrectionsHoldNone)
{
    std::mt19937 Random(7);
    TPictureHistory History;
    const auto Loaded = SamplePicture(30, 20);
    History.RecordPicture(*Loaded, "Open", "a.bmp", Plenty);
    const std::uint64_t OneLoad = History.BytesHeld();
    EXPECT_EQ(OneLoad, PictureBytesNeeded(30, 20)) << "the current load is the document itself";
    const auto Later = Corrected(RandomTables(Random), *Loaded);
    History.RecordCorrection(RandomTables(Random), *Later, "Curves", "a.bmp", Plenty);
    History.RecordCorrection(RandomTables(Random), *Later, "Curves", "a.bmp", Plenty);
    EXPECT_EQ(History.BytesHeld(), OneLoad + 30 * 20 * 4) << "the load, held beside the document";
    History.Undo();
    History.Undo();
    EXPECT_TRUE(Restored(History)->SharesPixelsWith(*Loaded));
    EXPECT_EQ(History.Tag(), "a.bmp");
}

TEST(PictureHistory, ANewStateAfterAnUndoDropsWhatWasUndone)
{
    TPictureHistory History;
    const auto A = SamplePicture(2, 2), B = SamplePicture(3, 2), C = SamplePicture(4, 2);
    History.RecordPicture(*A, "Open", "a", Plenty);
    History.RecordPicture(*B, "Open", "b", Plenty);
    const std::uint64_t IdOfB = History.CurrentId();
    History.Undo();
    EXPECT_EQ(History.RedoName(), "Open");
    History.RecordPicture(*C, "Open", "c", Plenty);
    EXPECT_FALSE(History.CanRedo());
    EXPECT_EQ(History.Size(), 2u);
    EXPECT_NE(History.CurrentId(), IdOfB) << "ids are never given twice";
    History.Undo();
    EXPECT_EQ(History.Tag(), "a");
}

TEST(PictureHistory, TheOldestLoadsGoWhenTheMemoryWouldNotHoldThem)
{
    // The current picture costs what any picture costs, each other load its pixels.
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
            Pictures[I] = SamplePicture(10, 10);
            Dropped += History.RecordPicture(*Pictures[I], "Open", std::to_string(I), Case.Available);
        }
        EXPECT_EQ(History.Size(), Case.KeptOfFour) << Case.Name;
        EXPECT_EQ(std::size_t(Dropped), 4 - Case.KeptOfFour) << Case.Name;
        EXPECT_LE(History.BytesHeld(), std::max(Case.Available, Current)) << Case.Name;
        EXPECT_EQ(History.Tag(), "3") << Case.Name;
        while (History.Undo()) {
        }
        EXPECT_EQ(History.Tag(), std::to_string(4 - Case.KeptOfFour)) << Case.Name << ": the oldest kept";
    }
}

TEST(PictureHistory, ALoneCorrectionThatWouldNotFitKeepsTheDocumentInsteadOfItsLoad)
{
    std::mt19937 Random(3);
    TPictureHistory History;
    const auto Loaded = SamplePicture(10, 10);
    const std::uint64_t Current = PictureBytesNeeded(10, 10);
    History.RecordPicture(*Loaded, "Open", "a", Current);
    const TVelkLut Tables = RandomTables(Random);
    const auto Later = Corrected(Tables, *Loaded);
    EXPECT_EQ(History.RecordCorrection(Tables, *Later, "Curves", "a", Current), 1);
    EXPECT_FALSE(History.CanUndo());
    EXPECT_EQ(History.BytesHeld(), Current);
    EXPECT_TRUE(Restored(History)->SharesPixelsWith(*Later));
}

std::shared_ptr<TBitmap64> RandomDeepPicture(std::mt19937& Random, int Width, int Height)
{
    auto Picture = std::make_shared<TBitmap64>(Width, Height);
    for (std::size_t I = 0; I < Picture->PixelCount(); ++I)
        Picture->Bits()[I] = Color64(std::uint16_t(Random()), std::uint16_t(Random()), std::uint16_t(Random()),
                                     std::uint16_t(Random()));
    return Picture;
}

TDeepLut RandomDeepTables(std::mt19937& Random)
{
    TDeepLut Tables;
    for (auto* Table : {&Tables.Red, &Tables.Green, &Tables.Blue}) {
        Table->resize(DeepLevels);
        for (auto& Entry : *Table)
            Entry = std::uint16_t(Random());
    }
    return Tables;
}

bool SameDeep(const TBitmap64& A, const TBitmap64& B)
{
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           std::equal(A.Bits(), A.Bits() + A.PixelCount(), B.Bits());
}

TEST(PictureHistory, SixteenBitStatesComeBackByteForByteWithTheirReductions)
{
    std::mt19937 Random(5);
    TPictureHistory History;
    std::vector<std::shared_ptr<TBitmap64>> Pictures{RandomDeepPicture(Random, 17, 9)};
    History.RecordDeepPicture(Pictures[0], "Open", "a", Plenty);
    EXPECT_EQ(History.BytesHeld(), PictureBytesNeeded(17, 9)) << "the current load is the document itself";
    for (int Step = 0; Step < 3; ++Step) {
        const TDeepLut Tables = RandomDeepTables(Random);
        Pictures.push_back(std::make_shared<TBitmap64>());
        ApplyDeepLut(Tables, *Pictures[Pictures.size() - 2], *Pictures.back());
        EXPECT_EQ(History.RecordDeepCorrection(Tables, Pictures.back(), "Curves", "a", Plenty), 0);
    }
    EXPECT_EQ(History.BytesHeld(), PictureBytesNeeded(17, 9) + 17 * 9 * 8) << "the load beside the document";
    for (int State = 3; State >= 0; --State) {
        std::shared_ptr<TBitmap64> Deep;
        TBitmap32 Document, Reduced;
        History.RestoreDeepPicture(Deep, Document);
        ASSERT_TRUE(Deep);
        EXPECT_TRUE(SameDeep(*Deep, *Pictures[std::size_t(State)])) << State;
        ReduceToBitmap32(*Pictures[std::size_t(State)], Reduced);
        EXPECT_EQ(BitmapDifference(Document, Reduced), "") << State;
        History.Undo();
    }
    std::shared_ptr<TBitmap64> Deep;
    History.RestoreDeepPicture(Deep, *std::make_unique<TBitmap32>());
    EXPECT_EQ(Deep, Pictures[0]) << "a load comes back sharing its pixels";
}

TEST(PictureHistory, ALoneSixteenBitCorrectionThatWouldNotFitKeepsTheDocumentInsteadOfItsLoad)
{
    std::mt19937 Random(7);
    TPictureHistory History;
    const auto Loaded = RandomDeepPicture(Random, 10, 10);
    const std::uint64_t Current = PictureBytesNeeded(10, 10);
    History.RecordDeepPicture(Loaded, "Open", "a", Current);
    const TDeepLut Tables = RandomDeepTables(Random);
    auto Later = std::make_shared<TBitmap64>();
    ApplyDeepLut(Tables, *Loaded, *Later);
    EXPECT_EQ(History.RecordDeepCorrection(Tables, Later, "Curves", "a", Current), 1);
    EXPECT_FALSE(History.CanUndo());
    EXPECT_EQ(History.BytesHeld(), Current);
    std::shared_ptr<TBitmap64> Deep;
    TBitmap32 Document;
    History.RestoreDeepPicture(Deep, Document);
    EXPECT_EQ(Deep, Later);
}

} // namespace
} // namespace velk
