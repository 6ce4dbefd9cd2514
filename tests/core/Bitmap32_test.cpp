/*
 * Checks a bitmap's pixel layout, sizing, copying and drawing, together with the notifications
 * these raise. Most drawing tests start from a Paper background, draw with Ink, and compare the
 * result with one worked out by a second route: a per-pixel rule, a reference line or a larger
 * bitmap. A log subscribed to the bitmap gathers its events as a string, so one comparison covers
 * their kind, number and order. Clipping is tried with coordinates up to the limits of int, so the
 * expected values are computed in wider integers where a sum could overflow.
 */
#include "platform/Bitmap32.h"

#include "tests/support/BitmapAssertions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace velk;
using velk_testing::SameBitmap;

namespace {

// Blending Ink over Paper would give a colour equal to neither, so the exact comparisons below
// catch it.
constexpr TColor32 Paper = 0xFF102030;
constexpr TColor32 Ink = 0x80FF0000; // half-transparent: drawing must not blend it

// Counts the notifications a bitmap raises, and their order.
struct NotificationLog {
    // The handlers capture this and are not unsubscribed, so the bitmap must raise nothing once
    // its log is gone. For the same reason a log must stay where it was constructed.
    explicit NotificationLog(TBitmap32& B)
    {
        B.OnChange.Subscribe([this] { Events += 'C'; });
        B.OnResize.Subscribe([this] { Events += 'R'; });
    }
    std::string Events;
};

// The first pixel where two bitmaps differ, or "" when they are equal.

void FillPattern(TBitmap32& B)
{
    // The casts wrap, so the pattern repeats every 256 pixels along each axis, and pixel (0, 0) is
    // 0. A copy displaced by a few pixels still shows.
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X)
            B.SetPixel(X, Y, Color32(std::uint8_t(X * 7), std::uint8_t(Y * 13), std::uint8_t(X + Y),
                                     std::uint8_t(X ^ Y)));
}

} // namespace

TEST(Bitmap32, ColourLayoutIsAARRGGBBStoredBlueGreenRedAlpha)
{
    const TColor32 C = Color32(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(C, 0x44112233u);
    EXPECT_EQ(RedComponent(C), 0x11);
    EXPECT_EQ(GreenComponent(C), 0x22);
    EXPECT_EQ(BlueComponent(C), 0x33);
    EXPECT_EQ(AlphaComponent(C), 0x44);
    TBitmap32 B(1, 1);
    B.SetPixel(0, 0, C);
    // The byte order seen in memory follows from a little-endian machine: the lowest byte of
    // 0x44112233, blue, comes first.
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(B.Bits());
    EXPECT_EQ(Bytes[0], 0x33);
    EXPECT_EQ(Bytes[1], 0x22);
    EXPECT_EQ(Bytes[2], 0x11);
    EXPECT_EQ(Bytes[3], 0x44);
}

TEST(Bitmap32, RowsAreTopFirstWithoutPadding)
{
    TBitmap32 B(3, 2);
    EXPECT_EQ(B.ScanLine(0), B.Bits());
    EXPECT_EQ(B.ScanLine(1), B.Bits() + 3);
}

TEST(Bitmap32, UnchangedSizeKeepsPixelsAndMemoryAndRaisesNothing)
{
    TBitmap32 B(4, 3);
    FillPattern(B);
    // Comparing the address as well as a pixel tells memory that was kept from new memory holding
    // the same picture.
    const TColor32* Memory = B.Bits();
    const TColor32 Corner = B.Pixel(3, 2);
    NotificationLog Log(B);
    B.SetSize(4, 3);
    B.SetWidth(4);
    B.SetHeight(3);
    EXPECT_EQ(B.Bits(), Memory);
    EXPECT_EQ(B.Pixel(3, 2), Corner);
    EXPECT_EQ(Log.Events, "");
}

TEST(Bitmap32, ChangedSizeGivesFreshZeroPixelsAndRaisesResizeThenChange)
{
    TBitmap32 B(4, 3);
    B.Clear(Paper);
    // Subscribed after the background is drawn, so that only the call under test is logged.
    NotificationLog Log(B);
    B.SetSize(5, 2);
    EXPECT_EQ(B.Width(), 5);
    EXPECT_EQ(B.Height(), 2);
    EXPECT_EQ(Log.Events, "RC");
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 5; ++X)
            EXPECT_EQ(B.Pixel(X, Y), 0u);
}

TEST(Bitmap32, LargeBitmapsAreZeroedToo)
{
    // Large pixel memory comes from a different allocator.
    TBitmap32 B(4096, 2048); // 32 MiB
    EXPECT_EQ(B.Pixel(0, 0), 0u);
    EXPECT_EQ(B.Pixel(4095, 2047), 0u);
    B.SetPixel(4095, 2047, Paper);
    // One more row forces a new size. The Paper pixel just written at (4095, 2047) lies inside the
    // new bounds too, so it would show if old contents were carried over.
    B.SetSize(4096, 2049);
    EXPECT_EQ(B.Pixel(4095, 2047), 0u);
    EXPECT_EQ(B.Pixel(4095, 2048), 0u);
}

TEST(Bitmap32, NegativeOrZeroSidesGiveAnEmptyBitmap)
{
    // A negative side is taken as 0 rather than refused, so Width() reports 0 and not -3.
    TBitmap32 B(-3, 5);
    EXPECT_EQ(B.Width(), 0);
    EXPECT_TRUE(B.Empty());
    B.SetSize(3, 0);
    EXPECT_TRUE(B.Empty());
    EXPECT_EQ(B.PixelCount(), 0u);
}

TEST(Bitmap32, AssignCopiesSizeAndPixelsWithOneChangeNotification)
{
    TBitmap32 Source(6, 4);
    FillPattern(Source);
    TBitmap32 Target(2, 2);
    NotificationLog Log(Target);
    Target.Assign(Source);
    EXPECT_TRUE(SameBitmap(Source, Target));
    EXPECT_EQ(Log.Events, "RC");

    Log.Events.clear();
    Target.Assign(Source); // same size: pixels copied, no resize
    EXPECT_EQ(Log.Events, "C");

    Target.Assign(Target); // self-assignment keeps everything
    EXPECT_TRUE(SameBitmap(Source, Target));
}

TEST(Bitmap32, AssignOfAnEmptyBitmapEmptiesTheTarget)
{
    TBitmap32 Empty;
    TBitmap32 Target(3, 3);
    Target.Assign(Empty);
    EXPECT_TRUE(Target.Empty());
}

TEST(Bitmap32, TakePixelsMovesMemoryAndKeepsSubscribers)
{
    TBitmap32 Source(3, 2);
    FillPattern(Source);
    const TColor32* Memory = Source.Bits();
    TBitmap32 Target;
    NotificationLog Log(Target);
    // The address must be the source's own, which rules out a pixel copy. The log was subscribed
    // to Target beforehand, so its "RC" shows that only pixels and size move, not the
    // subscriptions.
    Target.TakePixels(Source);
    EXPECT_EQ(Target.Bits(), Memory);
    EXPECT_EQ(Target.Width(), 3);
    EXPECT_EQ(Target.Height(), 2);
    EXPECT_TRUE(Source.Empty());
    EXPECT_EQ(Source.Bits(), nullptr);
    EXPECT_EQ(Log.Events, "RC");
}

TEST(Bitmap32, UnsubscribedHandlersAreNotCalled)
{
    TBitmap32 B(1, 1);
    int Calls = 0;
    const auto Handle = B.OnChange.Subscribe([&] { ++Calls; });
    // Raised once while subscribed and once after, so a count of 1 proves both halves.
    B.Changed();
    B.OnChange.Unsubscribe(Handle);
    B.Changed();
    EXPECT_EQ(Calls, 1);
}

// ---------------------------------------------------------------- Draw

struct DrawCase {
    // Becomes part of the test's name, so GoogleTest needs it unique within the suite and made of
    // letters and digits.
    const char* Name;
    int X, Y;
};

class Bitmap32Draw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(Bitmap32Draw, IsAnOpaqueBlockCopyClippedToTheTarget)
{
    const DrawCase& C = GetParam();
    TBitmap32 Source(4, 3);
    FillPattern(Source);
    TBitmap32 Target(6, 5);
    Target.Clear(Paper);
    TBitmap32 Expected(6, 5);
    Expected.Clear(Paper);
    // The clipping rule in its plainest form: each source pixel is moved and kept only if it lands
    // inside. The sums are long long because FarOutside adds up to 3 to INT_MAX.
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 4; ++X)
            if (const long long TX = (long long)C.X + X, TY = (long long)C.Y + Y;
                TX >= 0 && TX < 6 && TY >= 0 && TY < 5)
                Expected.SetPixel(int(TX), int(TY), Source.Pixel(X, Y));
    NotificationLog Log(Target);
    Target.Draw(C.X, C.Y, Source);
    EXPECT_TRUE(SameBitmap(Expected, Target));
    // One change is expected in every case, even where clipping leaves nothing to copy, as with
    // EntirelyLeft.
    EXPECT_EQ(Log.Events, "C");
}

// The target is 6 x 5 and the source 4 x 3, so the outside cases just miss: at X = -4 the source
// covers columns -4 to -1, and at Y = 5 it starts one row below the last. At (5, 4) a single pixel
// lands.
INSTANTIATE_TEST_SUITE_P(
    AtEveryEdge, Bitmap32Draw,
    ::testing::Values(DrawCase{"Inside", 1, 1}, DrawCase{"AtOrigin", 0, 0},
                      DrawCase{"OverLeft", -2, 1}, DrawCase{"OverTop", 1, -2},
                      DrawCase{"OverRight", 4, 1}, DrawCase{"OverBottom", 1, 4},
                      DrawCase{"OverTopLeftCorner", -3, -2}, DrawCase{"OverBottomRightCorner", 5, 4},
                      DrawCase{"EntirelyLeft", -4, 0}, DrawCase{"EntirelyBelow", 0, 5},
                      DrawCase{"FarOutside", INT_MAX, INT_MIN}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Bitmap32, DrawDoesNothingWhenEitherBitmapIsEmpty)
{
    TBitmap32 Empty;
    TBitmap32 Target(3, 3);
    Target.Clear(Paper);
    NotificationLog Log(Target);
    // An empty side raises no event, unlike a draw between two non-empty bitmaps that is clipped
    // away entirely.
    Target.Draw(0, 0, Empty);
    EXPECT_EQ(Log.Events, "");
    TBitmap32 Source(2, 2);
    NotificationLog EmptyLog(Empty);
    Empty.Draw(0, 0, Source);
    EXPECT_EQ(EmptyLog.Events, "");
    EXPECT_TRUE(Empty.Empty());
}

// ---------------------------------------------------------------- Line

// Reference line: step i of n = max(|dx|, |dy|) lies at start + i * d / n
// along each axis, the minor one rounded half up; steps 0 .. n-1 are set.
std::vector<std::pair<long long, long long>> ReferenceLine(long long X1, long long Y1, long long X2,
                                                           long long Y2)
{
    std::vector<std::pair<long long, long long>> Pixels;
    const long long Dx = X2 - X1, Dy = Y2 - Y1;
    const long long N = std::max(std::llabs(Dx), std::llabs(Dy));
    auto Along = [N](long long Start, long long D, long long I) {
        // Adding N before dividing by 2 * N rounds to the nearest, halves up. For D = 3, N = 10
        // and I = 5 the offset is (30 + 10) / 20 = 2, from an exact 1.5. The sign is applied
        // afterwards, so D = -3 gives -2 and opposite directions mirror each other.
        const long long Num = 2 * I * std::llabs(D) + N;
        const long long Offset = Num / (2 * N);
        return Start + (D < 0 ? -Offset : Offset);
    };
    // With coinciding ends N is 0 and the loop does not run, so Along never divides by zero.
    for (long long I = 0; I < N; ++I)
        Pixels.emplace_back(Along(X1, Dx, I), Along(Y1, Dy, I));
    return Pixels;
}

TEST(Bitmap32Line, SetsTheStartPixelAndNotTheEndPixelInEveryDirection)
{
    // Every end point around a centre: the line has exactly max(|dx|, |dy|)
    // pixels, starts at the start pixel, never reaches the end pixel and
    // steps to an 8-neighbour each time.
    for (int Ex = 0; Ex < 21; ++Ex)
        for (int Ey = 0; Ey < 21; ++Ey) {
            TBitmap32 B(21, 21);
            B.Clear(Paper);
            B.Line(10, 10, Ex, Ey, Ink);
            int Set = 0;
            for (int Y = 0; Y < 21; ++Y)
                for (int X = 0; X < 21; ++X)
                    Set += B.Pixel(X, Y) == Ink;
            // The longer axis advances one pixel a step, so the reference holds this many distinct
            // pixels. An equal count plus every reference pixel being set, checked below, means
            // that no other pixel was touched.
            const int Expected = std::max(std::abs(Ex - 10), std::abs(Ey - 10));
            ASSERT_EQ(Set, Expected) << "to (" << Ex << ", " << Ey << ")";
            if (Expected > 0) {
                EXPECT_EQ(B.Pixel(10, 10), Ink);
                EXPECT_EQ(B.Pixel(Ex, Ey), Paper) << "end pixel (" << Ex << ", " << Ey << ")";
            }
            for (const auto& P : ReferenceLine(10, 10, Ex, Ey))
                ASSERT_EQ(B.Pixel(int(P.first), int(P.second)), Ink)
                    << "(" << P.first << ", " << P.second << ") on the line to (" << Ex << ", " << Ey << ")";
        }
}

TEST(Bitmap32Line, WithCoincidingEndsSetsNothingButCountsAsADrawing)
{
    TBitmap32 B(4, 4);
    B.Clear(Paper);
    NotificationLog Log(B);
    // There are no steps between equal ends, so even the start pixel stays Paper, yet the change
    // is raised.
    B.Line(2, 2, 2, 2, Ink);
    EXPECT_EQ(B.Pixel(2, 2), Paper);
    EXPECT_EQ(Log.Events, "C");
}

TEST(Bitmap32Line, ClippedLineIsTheInBoundsPartOfTheWholeLine)
{
    // Two routes to the same picture: a line on a small bitmap equals the
    // window of the same line drawn on a bitmap large enough to hold it.
    std::mt19937 Random(7);
    // Shifted by the margin of 40, coordinates run from 10 to 85. The large bitmap is 136 x 132,
    // so its line is never clipped.
    std::uniform_int_distribution<int> Coordinate(-30, 45);
    const int Margin = 40;
    for (int Case = 0; Case < 2000; ++Case) {
        const int X1 = Coordinate(Random), Y1 = Coordinate(Random);
        const int X2 = Coordinate(Random), Y2 = Coordinate(Random);
        TBitmap32 Small(16, 12);
        Small.Clear(Paper);
        Small.Line(X1, Y1, X2, Y2, Ink);
        TBitmap32 Large(16 + 2 * Margin + 40, 12 + 2 * Margin + 40);
        Large.Clear(Paper);
        Large.Line(X1 + Margin, Y1 + Margin, X2 + Margin, Y2 + Margin, Ink);
        TBitmap32 Window(16, 12);
        // Drawing at (-40, -40) brings the large bitmap's pixel (40, 40) to (0, 0), which undoes
        // the shift.
        Window.Draw(-Margin, -Margin, Large);
        ASSERT_TRUE(SameBitmap(Window, Small))
            << "line (" << X1 << ", " << Y1 << ") to (" << X2 << ", " << Y2 << ")";
    }
}

TEST(Bitmap32Line, ExtremeCoordinatesAreClippedWithoutOverflow)
{
    TBitmap32 B(8, 8);
    B.Clear(Paper);
    // The distance between these ends is 4294967295, more than an int holds, so stepping or
    // clipping in int would overflow.
    B.Line(INT_MIN, 3, INT_MAX, 3, Ink); // crosses the whole bitmap on row 3
    for (int X = 0; X < 8; ++X)
        EXPECT_EQ(B.Pixel(X, 3), Ink) << X;
    B.Line(INT_MIN, INT_MIN, INT_MIN, INT_MAX, Ink); // entirely left
    B.Line(100, 100, 200, 300, Ink);                 // entirely outside
    int Set = 0;
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 8; ++X)
            Set += B.Pixel(X, Y) == Ink;
    // Still the eight pixels of row 3: the two later lines must add none.
    EXPECT_EQ(Set, 8);
}

TEST(Bitmap32Line, OnAnEmptyBitmapDoesNothing)
{
    TBitmap32 B;
    B.Line(0, 0, 5, 5, Ink);
    EXPECT_TRUE(B.Empty());
}

// ---------------------------------------------------------------- rectangles

struct RectCase {
    const char* Name;
    int X1, Y1, X2, Y2;
};

// The second corner is exclusive, so OnePixel covers just (2, 2), and Empty has no column because
// both X are 2. Inverted corners are not swapped: no X is both at least 4 and below 1, so nothing
// is drawn.
const RectCase RectCases[] = {
    {"Inside", 1, 1, 4, 3},       {"WholeBitmap", 0, 0, 6, 5},  {"OverLeftAndTop", -2, -1, 3, 2},
    {"OverRightAndBottom", 3, 2, 9, 8}, {"OnePixel", 2, 2, 3, 3}, {"OneColumn", 2, 0, 3, 5},
    {"Empty", 2, 2, 2, 4},        {"Inverted", 4, 3, 1, 1},     {"EntirelyOutside", 7, 0, 9, 5},
    {"Huge", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
};

class Bitmap32Rect : public ::testing::TestWithParam<RectCase> {};

TEST_P(Bitmap32Rect, FillCoversTheHalfOpenRectangleClipped)
{
    const RectCase& C = GetParam();
    TBitmap32 B(6, 5);
    B.Clear(Paper);
    NotificationLog Log(B);
    B.FillRect(C.X1, C.Y1, C.X2, C.Y2, Ink);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 6; ++X) {
            const bool Inside = X >= C.X1 && X < C.X2 && Y >= C.Y1 && Y < C.Y2;
            ASSERT_EQ(B.Pixel(X, Y), Inside ? Ink : Paper) << "(" << X << ", " << Y << ")";
        }
    // Empty, inverted and outside rectangles raise the change too.
    EXPECT_EQ(Log.Events, "C");
}

TEST_P(Bitmap32Rect, FrameIsTheOutermostRingOfTheFill)
{
    const RectCase& C = GetParam();
    TBitmap32 B(6, 5);
    B.Clear(Paper);
    NotificationLog Log(B);
    B.FrameRect(C.X1, C.Y1, C.X2, C.Y2, Ink);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 6; ++X) {
            const bool Inside = X >= C.X1 && X < C.X2 && Y >= C.Y1 && Y < C.Y2;
            // The ring belongs to the unclipped rectangle, so a side outside the bitmap is not
            // redrawn along the border. OverLeftAndTop, (-2, -1) to (3, 2), shows only column 2
            // and row 1: pixels (2, 0), (0, 1), (1, 1) and (2, 1).
            const bool OnRing = (long long)X == C.X1 || (long long)X == (long long)C.X2 - 1 ||
                                (long long)Y == C.Y1 || (long long)Y == (long long)C.Y2 - 1;
            ASSERT_EQ(B.Pixel(X, Y), Inside && OnRing ? Ink : Paper) << "(" << X << ", " << Y << ")";
        }
    EXPECT_EQ(Log.Events, "C");
}

INSTANTIATE_TEST_SUITE_P(Cases, Bitmap32Rect, ::testing::ValuesIn(RectCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Bitmap32, ClearSetsEveryPixelWithoutBlending)
{
    TBitmap32 B(3, 2);
    FillPattern(B);
    NotificationLog Log(B);
    B.Clear(Ink);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X)
            EXPECT_EQ(B.Pixel(X, Y), Ink);
    EXPECT_EQ(Log.Events, "C");
}

TEST(Bitmap32, SetSizeForOverwriteFollowsTheSizeRulesOfSetSize)
{
    TBitmap32 B(3, 2);
    B.Clear(Paper);
    const TColor32* Memory = B.Bits();
    NotificationLog Log(B);
    B.SetSizeForOverwrite(3, 2); // unchanged: pixels and memory kept, nothing raised
    EXPECT_EQ(B.Bits(), Memory);
    EXPECT_EQ(B.Pixel(2, 1), Paper);
    EXPECT_EQ(Log.Events, "");
    // Only size and events are checked after a real change; the pixels are left out because the
    // caller is expected to overwrite them.
    B.SetSizeForOverwrite(4, 5);
    EXPECT_EQ(B.Width(), 4);
    EXPECT_EQ(B.Height(), 5);
    EXPECT_EQ(Log.Events, "RC");
}

TEST(Bitmap32, CopiesOfLargePicturesSplitOverThreadsAreExact)
{
    // Large enough for the copy to run in row chunks on the worker pool.
    TBitmap32 Source(2000, 1500);
    FillPattern(Source);
    TBitmap32 Copy;
    Copy.Assign(Source);
    EXPECT_TRUE(SameBitmap(Source, Copy));

    TBitmap32 Shifted(2000, 1500);
    Shifted.Clear(Paper);
    // Target pixel (X, Y) comes from source pixel (X + 3, Y - 7). That leaves rows 0 to 6 and
    // columns 1997 to 1999 as Paper, and the probes sit on both sides of each of these edges.
    Shifted.Draw(-3, 7, Source);
    for (int Y : {0, 6, 7, 750, 1499})
        for (int X : {0, 1000, 1996, 1997, 1999}) {
            const TColor32 Expected = Y >= 7 && X <= 1996 ? Source.Pixel(X + 3, Y - 7) : Paper;
            ASSERT_EQ(Shifted.Pixel(X, Y), Expected) << X << ", " << Y;
        }
}

TEST(Bitmap32, ABatchOfDrawingRaisesOneChangeAtItsOutermostEnd)
{
    TBitmap32 B(8, 8);
    NotificationLog Log(B);
    B.BeginUpdate();
    B.Line(0, 0, 7, 7, Ink);
    B.BeginUpdate();
    B.FillRect(1, 1, 3, 3, Ink);
    // Ends the inner batch only, so nothing is raised yet. The line, the rectangle and the
    // explicit Changed() all wait for the outer end.
    B.EndUpdate();
    B.Changed();
    EXPECT_EQ(Log.Events, "");
    // The resize is reported at once, but the change that normally follows it joins the pending
    // one, which is why the outer end adds a single C.
    B.SetSize(9, 9); // resizes are not deferred
    EXPECT_EQ(Log.Events, "R");
    B.EndUpdate();
    EXPECT_EQ(Log.Events, "RC");

    B.BeginUpdate(); // a batch that changed nothing raises nothing
    B.EndUpdate();
    B.EndUpdate(); // an unmatched end is ignored
    EXPECT_EQ(Log.Events, "RC");
    // Notifies at once, which shows that the unmatched end did not upset the nesting count.
    B.Clear(Paper);
    EXPECT_EQ(Log.Events, "RCC");
}
