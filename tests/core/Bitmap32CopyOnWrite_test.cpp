// Copies of a bitmap share their pixel memory until one of them is written:
// every writing path must first give the written bitmap memory of its own,
// and every reading path must leave the sharing as it is.
#include "imaging/GR32_VelkHistogramLib.h"
#include "imaging/GR32_VelkLutLib.h"
#include "platform/Bitmap32.h"
#include "platform/BmpReader.h"
#include "platform/Canvas.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/BitmapWriters.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velk {
namespace {

using velk_testing::SameBitmap;

// Distinct pixels everywhere, so that any stray write shows.
void FillPattern(TBitmap32& B)
{
    for (int Y = 0; Y < B.Height(); ++Y) {
        TColor32* Row = B.ScanLine(Y);
        for (int X = 0; X < B.Width(); ++X)
            Row[X] = Color32(std::uint8_t(X * 7 + Y), std::uint8_t(Y * 5 + 3), std::uint8_t(X ^ Y),
                             std::uint8_t(X + 2 * Y));
    }
}

using velk_testing::InvertingLut;
using velk_testing::TWriter;
using velk_testing::Writers;

// Which of the two sharers is written: the bitmap copied from, or the copy.
enum class TWritten { Original, Copy };

struct TCase {
    TWriter Writer;
    TWritten Written;
    int Width, Height;
};

std::vector<TCase> Cases()
{
    std::vector<TCase> Result;
    for (const TWriter& W : Writers())
        for (TWritten Side : {TWritten::Original, TWritten::Copy}) {
            Result.push_back({W, Side, 7, 4});
            // Over the size that comes from mmap and is copied by the pool.
            Result.push_back({W, Side, 1200, 300});
        }
    return Result;
}

class CopyOnWrite : public ::testing::TestWithParam<TCase> {};

// The written bitmap ends as the same writer leaves an unshared bitmap of the
// same pixels; the other keeps every pixel; they no longer share.
TEST_P(CopyOnWrite, AWriteToOneSharerNeverShowsInTheOther)
{
    const TCase& C = GetParam();
    TBitmap32 Original(C.Width, C.Height);
    FillPattern(Original);
    TBitmap32 Copy;
    Copy.Assign(Original);
    ASSERT_TRUE(Copy.SharesPixelsWith(Original));

    TBitmap32 Snapshot(C.Width, C.Height); // unshared: drawn, not assigned
    Snapshot.Draw(0, 0, Original);
    TBitmap32 Expected(C.Width, C.Height);
    Expected.Draw(0, 0, Original);
    C.Writer.Write(Expected);

    TBitmap32& Written = C.Written == TWritten::Original ? Original : Copy;
    TBitmap32& Kept = C.Written == TWritten::Original ? Copy : Original;
    C.Writer.Write(Written);
    EXPECT_TRUE(SameBitmap(Expected, Written));
    EXPECT_TRUE(SameBitmap(Snapshot, Kept));
    EXPECT_FALSE(Written.SharesPixelsWith(Kept));
}

INSTANTIATE_TEST_SUITE_P(Writers, CopyOnWrite, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TCase>& Info) {
                             return Info.param.Writer.Name +
                                    (Info.param.Written == TWritten::Original ? "ToTheOriginal"
                                                                              : "ToTheCopy") +
                                    (Info.param.Width > 100 ? "Large" : "Small");
                         });

TEST(CopyOnWrite, AssignSharesAndEveryReadKeepsTheSharing)
{
    TBitmap32 Original(1200, 300);
    FillPattern(Original);
    TBitmap32 Copy;
    Copy.Assign(Original);
    TBitmap32 CopyOfCopy;
    CopyOfCopy.Assign(Copy);
    const TBitmap32& Reader = Copy;
    EXPECT_EQ(Reader.Bits(), static_cast<const TBitmap32&>(Original).Bits());

    // Reads: const accessors, a histogram, passes that read it as a source.
    std::uint64_t Sum = 0;
    for (int Y = 0; Y < Reader.Height(); ++Y)
        Sum += Reader.ScanLine(Y)[0] + Reader.Pixel(5, Y);
    EXPECT_NE(Sum, 0u);
    TVelkHistogram32 Histogram;
    Histogram.Calculate(Copy);
    TBitmap32 Mapped;
    ApplyLut(InvertingLut(), Copy, Mapped);
    TBitmap32 Drawn(10, 10);
    Drawn.Draw(-3, -3, Copy);
    TBitmap32 Third;
    Third.Assign(Copy);
    Copy.SetSize(Copy.Width(), Copy.Height()); // unchanged size: keeps the pixels

    EXPECT_TRUE(Copy.SharesPixelsWith(Original));
    EXPECT_TRUE(CopyOfCopy.SharesPixelsWith(Original));
    EXPECT_TRUE(Third.SharesPixelsWith(Original));
    EXPECT_FALSE(Mapped.SharesPixelsWith(Original));
}

TEST(CopyOnWrite, WritingOneOfThreeSharersLeavesTheOtherTwoSharing)
{
    TBitmap32 A(6, 3);
    FillPattern(A);
    TBitmap32 B, C;
    B.Assign(A);
    C.Assign(B);
    B.SetPixel(0, 0, 0);
    EXPECT_TRUE(A.SharesPixelsWith(C));
    EXPECT_FALSE(B.SharesPixelsWith(A));
    EXPECT_EQ(A.Pixel(0, 0), C.Pixel(0, 0));
    EXPECT_NE(A.Pixel(0, 0), 0u);
    EXPECT_EQ(B.Pixel(0, 0), 0u);
}

// The last sharer frees the memory, whichever it is (the sanitizer build
// checks that nothing leaks and nothing is freed twice).
TEST(CopyOnWrite, PixelsLiveAsLongAsTheirLastSharer)
{
    auto A = std::make_unique<TBitmap32>(5, 5);
    FillPattern(*A);
    TBitmap32 Expected(5, 5);
    Expected.Draw(0, 0, *A);
    TBitmap32 B;
    B.Assign(*A);
    A.reset();
    EXPECT_TRUE(SameBitmap(Expected, B));
    TBitmap32 C;
    C.TakePixels(B);
    EXPECT_TRUE(B.Empty());
    EXPECT_TRUE(SameBitmap(Expected, C));
    B.Assign(C);
    C.SetSize(0, 0);
    EXPECT_TRUE(SameBitmap(Expected, B));
}

// A bitmap taken over by TakePixels keeps sharing with the copies of the one
// it came from, and a write to it still leaves them alone.
TEST(CopyOnWrite, TakenPixelsStaySharedUntilWritten)
{
    TBitmap32 A(4, 4);
    FillPattern(A);
    TBitmap32 B, Taker;
    B.Assign(A);
    Taker.TakePixels(B);
    EXPECT_TRUE(Taker.SharesPixelsWith(A));
    Taker.Clear(0);
    EXPECT_NE(A.Pixel(1, 1), 0u);
    EXPECT_FALSE(Taker.SharesPixelsWith(A));
}

// What the reader decodes is a bitmap of its own; copies of it share it
// until written, like any other.
TEST(CopyOnWrite, ADecodedPictureSharesWithItsCopiesUntilWritten)
{
    // A 2 x 2 24-bit file, bottom row first, rows padded to 8 bytes.
    std::vector<std::uint8_t> File = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                                      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
                                      0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0,
                                      1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    auto Decoded = ReadBmp(File.data(), File.size());
    const TColor32 TopLeft = Decoded->Pixel(0, 0);
    TBitmap32 Copy;
    Copy.Assign(*Decoded);
    EXPECT_TRUE(Copy.SharesPixelsWith(*Decoded));
    Copy.SetPixel(0, 0, 0);
    EXPECT_EQ(Decoded->Pixel(0, 0), TopLeft);
    auto Again = ReadBmp(File.data(), File.size());
    EXPECT_FALSE(Again->SharesPixelsWith(*Decoded));
    EXPECT_TRUE(SameBitmap(*Decoded, *Again));
}

// While a picture of its size is in use, the memory of a freed large picture
// serves the next one of that size that is overwritten whole, and only such
// a one: a picture sized with SetSize still starts all zero.
TEST(SparePixelMemory, ServesOnlyPicturesThatAreOverwrittenWhole)
{
    constexpr int W = 1200, H = 300; // over the size that comes from mmap
    const TBitmap32 Document(W, H);
    const TColor32* Freed = nullptr;
    {
        TBitmap32 Old(W, H);
        Old.Clear(0xFFFFFFFF);
        Freed = static_cast<const TBitmap32&>(Old).Bits();
    }
    TBitmap32 Zeroed(W, H);
    for (int Y = 0; Y < H; Y += 37)
        for (int X = 0; X < W; X += 41)
            ASSERT_EQ(Zeroed.Pixel(X, Y), 0u);
    TBitmap32 Overwritten;
    Overwritten.SetSizeForOverwrite(W, H);
    EXPECT_EQ(static_cast<const TBitmap32&>(Overwritten).Bits(), Freed);
    ReleaseSparePixelMemory();
}

// A picture still held by a copy is never handed out again.
TEST(SparePixelMemory, NeverHoldsPixelsThatACopyStillShares)
{
    constexpr int W = 1200, H = 300;
    TBitmap32 Copy;
    {
        TBitmap32 Original(W, H);
        FillPattern(Original);
        Copy.Assign(Original);
    }
    TBitmap32 Expected(W, H);
    Expected.Draw(0, 0, Copy);
    TBitmap32 Other;
    Other.SetSizeForOverwrite(W, H);
    std::fill_n(Other.Bits(), Other.PixelCount(), 0u);
    EXPECT_TRUE(SameBitmap(Expected, Copy));
    ReleaseSparePixelMemory();
}

// The share of the pages of [Bits, Bits + Bytes) that are in memory, 0..1.
double ResidentShare(const TColor32* Bits, std::size_t Bytes)
{
    const std::size_t Page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> InMemory((Bytes + Page - 1) / Page);
    if (::mincore(const_cast<TColor32*>(Bits), Bytes, InMemory.data()) != 0)
        return -1.0;
    std::size_t Resident = 0;
    for (unsigned char Flags : InMemory)
        Resident += Flags & 1;
    return double(Resident) / double(InMemory.size());
}

// The press before a release readies the memory the release's pass writes:
// its pages are in place before the pass touches them.
TEST(SparePixelMemory, PreparedForAnOverwriteTheMemoryIsInPlaceBeforeTheWrite)
{
    constexpr int W = 1200, H = 900;
    constexpr std::size_t Bytes = std::size_t(W) * H * sizeof(TColor32);
    TBitmap32 Document(W, H);
    FillPattern(Document);
    TBitmap32 Expected(W, H);
    Expected.Draw(0, 0, Document);
    ReleaseSparePixelMemory();

    TBitmap32 Unprepared;
    Unprepared.Assign(Document);
    EXPECT_EQ(ResidentShare(Unprepared.BitsForOverwrite(), Bytes), 0.0) << "fresh memory is faulted in by the write";

    TBitmap32 Preview;
    Preview.Assign(Document);
    Preview.PrepareOverwrite();
    EXPECT_TRUE(Preview.SharesPixelsWith(Document));
    EXPECT_TRUE(SameBitmap(Expected, Preview));
    EXPECT_EQ(ResidentShare(Preview.BitsForOverwrite(), Bytes), 1.0);
    EXPECT_TRUE(SameBitmap(Expected, Document));

    // A bitmap of its own writes in place: there is nothing to ready.
    Document.PrepareOverwrite();
    TBitmap32 Other;
    Other.Assign(Preview);
    EXPECT_EQ(ResidentShare(Other.BitsForOverwrite(), Bytes), 0.0);
    ReleaseSparePixelMemory();
}

TEST(CopyOnWrite, EmptyBitmapsShareNothing)
{
    TBitmap32 A, B;
    B.Assign(A);
    EXPECT_FALSE(B.SharesPixelsWith(A));
}

// Assign of a bitmap 0 wide and some rows high once copied its rows from a
// null pointer: the size alone is taken over now.
TEST(Bitmap32, AssignOfABitmapZeroWideAndSomeRowsHighTakesItsSize)
{
    TBitmap32 Source(0, 5);
    TBitmap32 Target(3, 3);
    Target.Assign(Source);
    EXPECT_EQ(Target.Width(), 0);
    EXPECT_EQ(Target.Height(), 5);
    EXPECT_TRUE(Target.Empty());
    TBitmap32 Wide(4, 0);
    Target.Assign(Wide);
    EXPECT_EQ(Target.Width(), 4);
    EXPECT_EQ(Target.Height(), 0);
}

// A background save takes a copy of the document to its worker and lets it
// go there, while the document is copied and written here: the count of
// sharers changes on both threads at once (the ThreadSanitizer build reports
// a plain count), and the last sharer, on either thread, frees the pixels.
TEST(CopyOnWrite, RegressionASharerLetGoOnAnotherThreadWhileTheOthersAreCopiedAndWritten)
{
    TBitmap32 Document(64, 32);
    FillPattern(Document);
    TBitmap32 Expected(64, 32);
    Expected.Draw(0, 0, Document);
    for (int Round = 0; Round < 50; ++Round) {
        auto Saved = std::make_unique<TBitmap32>();
        Saved->Assign(Document);
        std::thread Saver([&Saved, &Expected] {
            TBitmap32 Written;
            Written.Assign(*Saved);
            EXPECT_TRUE(SameBitmap(Expected, Written));
            Saved.reset();
        });
        TBitmap32 View;
        View.Assign(Document);
        View.SetPixel(0, 0, 0);
        TBitmap32 Another;
        Another.Assign(Document);
        Saver.join();
        EXPECT_TRUE(Another.SharesPixelsWith(Document));
        EXPECT_FALSE(View.SharesPixelsWith(Document));
        EXPECT_TRUE(SameBitmap(Expected, Document));
    }
    Document.SetPixel(1, 1, 0);
    EXPECT_EQ(Document.Pixel(1, 1), 0u);
}

} // namespace
} // namespace velk
