/*
 * Records pictures and corrections in a history, walks it with undo and redo, and compares what it
 * restores with the pictures the tests kept. A load is expected back as the same shared pixels,
 * while a correction is expected to cost no pixels of its own as long as there is a load to
 * rebuild it from. The memory available is passed with each recording, which returns how many
 * states it dropped to stay within it. The same rules are checked for 8-bit pictures, for 16-bit
 * pictures with their 8-bit reductions, and for histories that mix the two. The random generators
 * have fixed seeds, so a failure can be repeated.
 */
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

// 1 TiB, far more than these small pictures need, so that no state is dropped for want of memory.
constexpr std::uint64_t Plenty = std::uint64_t(1) << 40;

// The entries are arbitrary, neither rising nor free of repeats. Such tables generally cannot be
// inverted, so an earlier state cannot be had by running a correction backwards.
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

// Gives the expected picture of a correction in a bitmap of its own, so the state before it stays
// available for comparison.
std::unique_ptr<TBitmap32> Corrected(const TVelkLut& Tables, const TBitmap32& Picture)
{
    auto Result = std::make_unique<TBitmap32>();
    ApplyLut(Tables, Picture, *Result);
    return Result;
}

// Restores into an empty bitmap, so that its size and pixels can only come from the history.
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
        // Each correction starts from the previous result, so state 6 is the load with six tables
        // applied in turn.
        Pictures.push_back(Corrected(Tables, *Pictures.back()));
        History.RecordCorrection(Tables, *Pictures.back(), "Curves", "a.bmp", Plenty);
    }
    for (int I = 6; I >= 0; --I) {
        EXPECT_EQ(BitmapDifference(*Restored(History), *Pictures[I]), "") << "state " << I;
        // Undo returns false at state 0 and leaves it current, which is why the redo loop can
        // start at state 1.
        EXPECT_EQ(History.Undo(), I > 0);
    }
    for (int I = 1; I <= 6; ++I) {
        ASSERT_TRUE(History.Redo());
        EXPECT_EQ(BitmapDifference(*Restored(History), *Pictures[I]), "") << "state " << I << " redone";
    }
    // State 6 is the newest, so there is nothing left to redo.
    EXPECT_FALSE(History.Redo());
}

TEST(PictureHistory, ALoadComesBackSharingItsPixelsAndCorrectionsHoldNone)
{
    std::mt19937 Random(7);
    TPictureHistory History;
    const auto Loaded = SamplePicture(30, 20);
    History.RecordPicture(*Loaded, "Open", "a.bmp", Plenty);
    const std::uint64_t OneLoad = History.BytesHeld();
    // 30 x 20 pixels at 4 bytes are 2400 bytes, counted three times as the current picture: 7200.
    // No separate copy of the load is added.
    EXPECT_EQ(OneLoad, PictureBytesNeeded(30, 20)) << "the current load is the document itself";
    const auto Later = Corrected(RandomTables(Random), *Loaded);
    // The tables recorded here are not those that made Later. That does no harm, since the test
    // looks only at the bytes held and at the load, not at the pixels of the corrected states.
    History.RecordCorrection(RandomTables(Random), *Later, "Curves", "a.bmp", Plenty);
    History.RecordCorrection(RandomTables(Random), *Later, "Curves", "a.bmp", Plenty);
    // The first correction makes the load a picture beside the document, 7200 + 2400 bytes. The
    // second adds nothing, because both are rebuilt from the same load.
    EXPECT_EQ(History.BytesHeld(), OneLoad + 30 * 20 * 4) << "the load, held beside the document";
    History.Undo();
    History.Undo();
    // Sharing is a stronger check than equal pixels: it shows that the load was not copied on its
    // way through the history.
    EXPECT_TRUE(Restored(History)->SharesPixelsWith(*Loaded));
    EXPECT_EQ(History.Tag(), "a.bmp");
}

TEST(PictureHistory, ANewStateAfterAnUndoDropsWhatWasUndone)
{
    TPictureHistory History;
    const auto A = SamplePicture(2, 2), B = SamplePicture(3, 2), C = SamplePicture(4, 2);
    History.RecordPicture(*A, "Open", "a", Plenty);
    History.RecordPicture(*B, "Open", "b", Plenty);
    // Kept so that C's id can be compared with it. C takes B's place in the history, and an id
    // derived from the position would be the same for both.
    const std::uint64_t IdOfB = History.CurrentId();
    History.Undo();
    EXPECT_EQ(History.RedoName(), "Open");
    History.RecordPicture(*C, "Open", "c", Plenty);
    EXPECT_FALSE(History.CanRedo());
    EXPECT_EQ(History.Size(), 2u);
    EXPECT_NE(History.CurrentId(), IdOfB) << "ids are never given twice";
    // One undo from C must land on A, which shows that B is gone and not merely hidden from redo.
    History.Undo();
    EXPECT_EQ(History.Tag(), "a");
}

TEST(PictureHistory, TheOldestLoadsGoWhenTheMemoryWouldNotHoldThem)
{
    // The current picture costs what any picture costs, each other load its pixels.
    const std::uint64_t Current = PictureBytesNeeded(10, 10), Other = 10 * 10 * 4;
    // Current is 3 * 400 = 1200 bytes and Other is 400. All four loads need 2400; with 2399 one
    // has to go, with 1600 two, and with 1200 three. The last case offers less than the current
    // picture costs, and it is kept all the same.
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
            // Drops are summed over the recordings, as they can come at different ones. With 1600
            // bytes the first two loads fit, and the third and the fourth each push out the
            // oldest.
            Dropped += History.RecordPicture(*Pictures[I], "Open", std::to_string(I), Case.Available);
        }
        EXPECT_EQ(History.Size(), Case.KeptOfFour) << Case.Name;
        EXPECT_EQ(std::size_t(Dropped), 4 - Case.KeptOfFour) << Case.Name;
        // The bound is the larger of the two, because the current picture stays even when only 1
        // byte is available.
        EXPECT_LE(History.BytesHeld(), std::max(Case.Available, Current)) << Case.Name;
        EXPECT_EQ(History.Tag(), "3") << Case.Name;
        // Goes back to the oldest state kept. The tags are the recording numbers, so with two of
        // four kept it must be "2".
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
    // Keeping the load beside the document would take 1200 + 400 bytes where 1200 are available.
    // The load is dropped, counted by the 1 returned, and the correction, having nothing left to
    // be rebuilt from, is held as the picture Later itself.
    EXPECT_EQ(History.RecordCorrection(Tables, *Later, "Curves", "a", Current), 1);
    EXPECT_FALSE(History.CanUndo());
    EXPECT_EQ(History.BytesHeld(), Current);
    EXPECT_TRUE(Restored(History)->SharesPixelsWith(*Later));
}

std::shared_ptr<TBitmap64> RandomDeepPicture(std::mt19937& Random, int Width, int Height)
{
    auto Picture = std::make_shared<TBitmap64>(Width, Height);
    // The order in which the four arguments are evaluated is not fixed by the language, so the
    // channel that gets a given number may differ between compilers. Tests must compare with the
    // picture made, not with constants.
    for (std::size_t I = 0; I < Picture->PixelCount(); ++I)
        Picture->Bits()[I] = Color64(std::uint16_t(Random()), std::uint16_t(Random()), std::uint16_t(Random()),
                                     std::uint16_t(Random()));
    return Picture;
}

TDeepLut RandomDeepTables(std::mt19937& Random)
{
    TDeepLut Tables;
    // The loop goes over pointers, so it fills the members of Tables and not copies of them.
    for (auto* Table : {&Tables.Red, &Tables.Green, &Tables.Blue}) {
        Table->resize(DeepLevels);
        for (auto& Entry : *Table)
            Entry = std::uint16_t(Random());
    }
    return Tables;
}

bool SameDeep(const TBitmap64& A, const TBitmap64& B)
{
    // The sizes must be compared first: std::equal reads as many pixels from B as A has, and would
    // run past the end of a smaller B.
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           std::equal(A.Bits(), A.Bits() + A.PixelCount(), B.Bits());
}

TEST(PictureHistory, SixteenBitStatesComeBackByteForByteWithTheirReductions)
{
    std::mt19937 Random(5);
    TPictureHistory History;
    std::vector<std::shared_ptr<TBitmap64>> Pictures{RandomDeepPicture(Random, 17, 9)};
    History.RecordDeepPicture(Pictures[0], "Open", "a", Plenty);
    // The current 16-bit load is counted like an 8-bit picture, 153 * 12 = 1836 bytes. Its 8 bytes
    // a pixel are added only once a correction makes it a picture beside the document, giving
    // 3060.
    EXPECT_EQ(History.BytesHeld(), PictureBytesNeeded(17, 9)) << "the current load is the document itself";
    for (int Step = 0; Step < 3; ++Step) {
        const TDeepLut Tables = RandomDeepTables(Random);
        Pictures.push_back(std::make_shared<TBitmap64>());
        // The empty target has already been pushed, so the picture to correct is the last but one.
        ApplyDeepLut(Tables, *Pictures[Pictures.size() - 2], *Pictures.back());
        EXPECT_EQ(History.RecordDeepCorrection(Tables, Pictures.back(), "Curves", "a", Plenty), 0);
    }
    EXPECT_EQ(History.BytesHeld(), PictureBytesNeeded(17, 9) + 17 * 9 * 8) << "the load beside the document";
    for (int State = 3; State >= 0; --State) {
        std::shared_ptr<TBitmap64> Deep;
        TBitmap32 Document, Reduced;
        // Hands back both forms of the state: the 16-bit pixels and the 8-bit document, which must
        // equal a reduction made directly from the expected picture.
        History.RestoreDeepPicture(Deep, Document);
        ASSERT_TRUE(Deep);
        EXPECT_TRUE(SameDeep(*Deep, *Pictures[std::size_t(State)])) << State;
        ReduceToBitmap32(*Pictures[std::size_t(State)], Reduced);
        EXPECT_EQ(BitmapDifference(Document, Reduced), "") << State;
        History.Undo();
    }
    std::shared_ptr<TBitmap64> Deep;
    // The loop's last undo, at state 0, had nowhere to go, so the load is still current. The
    // temporary bitmap lives until the end of this statement, long enough for the call to write to
    // it.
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
    // As with 8 bits, but the load would cost 8 bytes a pixel: 1200 + 800 bytes against 1200
    // available. It is dropped, and Later takes its place.
    EXPECT_EQ(History.RecordDeepCorrection(Tables, Later, "Curves", "a", Current), 1);
    EXPECT_FALSE(History.CanUndo());
    EXPECT_EQ(History.BytesHeld(), Current);
    std::shared_ptr<TBitmap64> Deep;
    TBitmap32 Document;
    History.RestoreDeepPicture(Deep, Document);
    // Compares the pointers: the very picture recorded comes back, not an equal one.
    EXPECT_EQ(Deep, Later);
}

// One state of a history of both depths, as the caller made it.
struct TMadeState {
    std::shared_ptr<TBitmap64> Deep; // null for an 8-bit state
    std::shared_ptr<TBitmap32> Document;
};

// Returns an empty text when the state matches. The depth is checked first, so that Made.Deep is
// known to be set wherever its pixels are compared.
std::string StateDifference(const TPictureHistory& History, const TMadeState& Made)
{
    std::shared_ptr<TBitmap64> Deep;
    TBitmap32 Document;
    History.RestoreDeepPicture(Deep, Document);
    if (bool(Deep) != bool(Made.Deep))
        return Made.Deep ? "restored at 8 bits" : "restored at 16 bits";
    if (Deep && !SameDeep(*Deep, *Made.Deep))
        return "other 16-bit pixels";
    return BitmapDifference(Document, *Made.Document);
}

TEST(PictureHistory, EightAndSixteenBitStatesComeBackEachAtItsOwnDepth)
{
    std::mt19937 Random(11);
    TPictureHistory History;
    std::vector<TMadeState> Made;
    // A correction is applied to the last state made, so Record8(true) may only follow an 8-bit
    // state that is meant to be its source.
    const auto Record8 = [&](bool Correction) {
        TMadeState State;
        if (Correction) {
            const TVelkLut Tables = RandomTables(Random);
            State.Document = Corrected(Tables, *Made.back().Document);
            History.RecordCorrection(Tables, *State.Document, "Curves", "eight", Plenty);
        } else {
            State.Document = SamplePicture(13, 7);
            History.RecordPicture(*State.Document, "Open", "eight", Plenty);
        }
        Made.push_back(State);
    };
    // Record16(true) reads the last state's 16-bit picture, which is null after an 8-bit state, so
    // a 16-bit state has to come before it.
    const auto Record16 = [&](bool Correction) {
        TMadeState State;
        if (Correction) {
            const TDeepLut Tables = RandomDeepTables(Random);
            State.Deep = std::make_shared<TBitmap64>();
            ApplyDeepLut(Tables, *Made.back().Deep, *State.Deep);
            History.RecordDeepCorrection(Tables, State.Deep, "Curves", "sixteen", Plenty);
        } else {
            State.Deep = RandomDeepPicture(Random, 11, 5);
            History.RecordDeepPicture(State.Deep, "Open", "sixteen", Plenty);
        }
        // The expected document of a 16-bit state is the reduction of its pixels, so
        // StateDifference can check it in the same way as an 8-bit one.
        State.Document = std::make_shared<TBitmap32>();
        ReduceToBitmap32(*State.Deep, *State.Document);
        Made.push_back(State);
    };
    // The order puts a load and its corrections at each depth and changes depth twice: between
    // states 1 and 2, and between 4 and 5. Undo and redo cross both changes.
    Record8(false);
    Record8(true);
    Record16(false);
    Record16(true);
    Record16(true);
    Record8(false);
    Record8(true);
    ASSERT_EQ(History.Size(), Made.size());
    // State is unsigned, so it is tested and then lowered in the condition; the body sees 6 down
    // to 0 without wrapping.
    for (std::size_t State = Made.size(); State-- > 0;) {
        EXPECT_EQ(StateDifference(History, Made[State]), "") << "state " << State;
        EXPECT_EQ(History.Undo(), State > 0);
    }
    for (std::size_t State = 1; State < Made.size(); ++State) {
        ASSERT_TRUE(History.Redo());
        EXPECT_EQ(StateDifference(History, Made[State]), "") << "state " << State << " redone";
    }
}

// A correction has nothing to compose with a state of the other depth: the
// fault was an 8-bit correction after a 16-bit state kept the 16-bit state's
// missing 8-bit load, and its restore read through a null picture.
TEST(PictureHistory, ACorrectionAfterAStateOfTheOtherDepthIsKeptAsALoadOfItsPicture)
{
    std::mt19937 Random(13);
    TPictureHistory History;
    const auto Deep = RandomDeepPicture(Random, 6, 4);
    History.RecordDeepPicture(Deep, "Open", "sixteen", Plenty);
    const auto Eight = SamplePicture(6, 4);
    // The tables have nothing to do with Eight. If the history applied them to anything, the
    // result would not share Eight's pixels.
    History.RecordCorrection(RandomTables(Random), *Eight, "Curves", "sixteen", Plenty);
    std::shared_ptr<TBitmap64> Restored16;
    TBitmap32 Document;
    History.RestoreDeepPicture(Restored16, Document);
    // A null 16-bit picture is how a restore reports an 8-bit state.
    EXPECT_FALSE(Restored16);
    EXPECT_TRUE(Document.SharesPixelsWith(*Eight));

    // The same the other way round: a 16-bit correction after an 8-bit state must come back as
    // Later itself.
    const auto Later = RandomDeepPicture(Random, 6, 4);
    History.RecordDeepCorrection(RandomDeepTables(Random), Later, "Curves", "eight", Plenty);
    History.RestoreDeepPicture(Restored16, Document);
    EXPECT_EQ(Restored16, Later);
    // Both undos succeed, so the two corrections were kept as states of their own, and the first
    // 16-bit load is still intact beneath them.
    ASSERT_TRUE(History.Undo());
    ASSERT_TRUE(History.Undo());
    History.RestoreDeepPicture(Restored16, Document);
    EXPECT_EQ(Restored16, Deep);
}

TEST(PictureHistory, LoadsOfBothDepthsAreCountedEachAtItsBytesAPixel)
{
    // Four loads of 10 x 10: 8-bit, 16-bit, 8-bit, and the current one.
    const std::uint64_t Current = PictureBytesNeeded(10, 10), Eight = 10 * 10 * 4, Sixteen = 10 * 10 * 8;
    // Current is 1200 bytes, Eight 400 and Sixteen 800, so everything takes 2800. With 2799 the
    // oldest load goes and 2400 remain, which is also the third case's exact limit. With 2399 the
    // 16-bit load goes too, leaving 1600.
    struct TCase {
        const char* Name;
        std::uint64_t Available;
        int Dropped;
    } const Cases[] = {
        {"everything fits", Current + 2 * Eight + Sixteen, 0},
        {"one byte short: the oldest 8-bit load goes", Current + 2 * Eight + Sixteen - 1, 1},
        {"room for the 16-bit one and one 8-bit", Current + Eight + Sixteen, 1},
        {"one byte short of that: the 16-bit one goes too", Current + Eight + Sixteen - 1, 2},
        {"room for the current one only", Current, 3},
    };
    for (const TCase& Case : Cases) {
        std::mt19937 Random(17);
        TPictureHistory History;
        const auto A = SamplePicture(10, 10), C = SamplePicture(10, 10), D = SamplePicture(10, 10);
        int Dropped = History.RecordPicture(*A, "Open", "a", Case.Available);
        // The history gets this picture from a temporary pointer, as the test needs only its size
        // in bytes and not its pixels.
        Dropped += History.RecordDeepPicture(RandomDeepPicture(Random, 10, 10), "Open", "b", Case.Available);
        Dropped += History.RecordPicture(*C, "Open", "c", Case.Available);
        Dropped += History.RecordPicture(*D, "Open", "d", Case.Available);
        EXPECT_EQ(Dropped, Case.Dropped) << Case.Name;
        // No case offers less than Current, so here the bytes held must stay within the budget
        // without exception.
        EXPECT_LE(History.BytesHeld(), Case.Available) << Case.Name;
        EXPECT_EQ(History.Size(), std::size_t(4 - Case.Dropped)) << Case.Name;
    }
}

} // namespace
} // namespace velk
