/*
 * Checks a curve-editing tool through its public state and the pixels it draws. A fixture builds
 * the tool from a generated picture, and the tests then edit its curve set, either through the
 * channel, kind and reset calls or by writing entries and points directly. Points written directly
 * reach the curve table only after a recalculation, so those tests call CalculateCurve before they
 * compare or draw. Results are read back from the curve set, from the corrected preview, or from
 * the graph and the two bars, whose expected pixels are worked out independently from the plot's
 * margin of 3 and its rounding to even.
 */
#include "tool/GR32_VelkCurvesToolLib.h"

#include "tests/support/BitmapAssertions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace velk;
using velk_testing::SameBitmap;

namespace {

constexpr TColor32 Grey = 0xFF7F7F7F;
constexpr TColor32 Black = 0xFF000000;

// A small picture with a spread of levels and alpha values.
void FillPicture(TBitmap32& B)
{
    // The casts keep the low eight bits, so levels wrap instead of saturating: green at Y = 16 is
    // 272, stored as 16. Alpha wraps several times across the picture, so a preview that lost or
    // forced alpha would not compare equal.
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X)
            B.SetPixel(X, Y, Color32(std::uint8_t(X * 9 + Y), std::uint8_t(Y * 17), std::uint8_t(255 - X * 5),
                                     std::uint8_t(X * 31 + Y * 7)));
}


bool IsIdentity(const TCurveSet& Curves, int Channel)
{
    for (int I = 0; I < 256; ++I)
        if (Curves.Curve[Channel][I] != I)
            return false;
    return true;
}

// A reset channel uses only the two end slots, (0, 0) in slot 0 and (255, 255) in slot 16. The
// fifteen slots between them are empty, which is marked by -1 in both coordinates.
bool HasResetPoints(const TCurveSet& Curves, int Channel)
{
    const auto& P = Curves.Points[Channel];
    for (int S = 1; S < 16; ++S)
        if (P[S].X != -1 || P[S].Y != -1)
            return false;
    return P[0].X == 0 && P[0].Y == 0 && P[16].X == 255 && P[16].Y == 255;
}

// The tool together with the three display bitmaps of the dialog and a count
// of the change notifications each of them raised.
struct ToolFixture : ::testing::Test {
    ToolFixture()
    {
        // The picture must be filled before the tool is built, because the tool takes its copy of
        // the pixels during construction.
        FillPicture(Picture);
        Tool = std::make_unique<TVelkCurvesTool32>(Picture);
        Graph.OnChange.Subscribe([this] { ++GraphChanges; });
        XBar.OnChange.Subscribe([this] { ++XBarChanges; });
        YBar.OnChange.Subscribe([this] { ++YBarChanges; });
    }
    void ResetCounts() { GraphChanges = XBarChanges = YBarChanges = 0; }
    void Render(int Flags) { Tool->Render(Flags, Graph, XBar, YBar); }

    TBitmap32 Picture{23, 17};
    std::unique_ptr<TVelkCurvesTool32> Tool;
    TBitmap32 Graph{256, 256};
    TBitmap32 XBar{256, 12};
    TBitmap32 YBar{12, 256};
    int GraphChanges = 0, XBarChanges = 0, YBarChanges = 0;
};

} // namespace

// ---------------------------------------------------------------- the tool object

TEST_F(ToolFixture, ANewToolEditsValueSmoothLinearWithEveryChannelReset)
{
    EXPECT_EQ(Tool->DragIndex, -1);
    EXPECT_EQ(Tool->Channel, ccValue);
    EXPECT_EQ(Tool->CurveKind, ckSmooth);
    EXPECT_EQ(Tool->HistogramScale, hsLinear);
    EXPECT_TRUE(Tool->IsColor);
    // No lookup table exists until a preview is asked for; the preview test below finds three
    // channels after its first call.
    EXPECT_EQ(Tool->Lut.ChannelCount, 0u);
    EXPECT_TRUE(Tool->Lut.Tables.empty());
    for (int C = 0; C < 5; ++C) {
        EXPECT_EQ(Tool->Curves.Kind[C], ckSmooth) << C;
        EXPECT_TRUE(IsIdentity(Tool->Curves, C)) << C;
        EXPECT_TRUE(HasResetPoints(Tool->Curves, C)) << C;
    }
    EXPECT_EQ(Tool->XBarBitmap->Width(), 256);
    EXPECT_EQ(Tool->XBarBitmap->Height(), 12);
    EXPECT_EQ(Tool->YBarBitmap->Width(), 12);
    EXPECT_EQ(Tool->YBarBitmap->Height(), 256);
    EXPECT_EQ(Tool->Histogram->ChannelCount, 4);
    EXPECT_EQ(Tool->Histogram->GetMaximum(ccValue) > 0, true);
}

TEST_F(ToolFixture, KeepsItsOwnCopyOfThePicture)
{
    EXPECT_TRUE(SameBitmap(Picture, *Tool->SourceBitmap));
    // Clearing the original after construction tells a real copy from a shared one, which would
    // still compare equal.
    Picture.Clear(0);
    EXPECT_FALSE(SameBitmap(Picture, *Tool->SourceBitmap));
}

TEST_F(ToolFixture, SetChannelToThePresentChannelOrOneOutOfRangeChangesNothing)
{
    int HistogramDraws = 0;
    Tool->Histogram->Bitmap->OnChange.Subscribe([&] { ++HistogramDraws; });
    // 0 is the channel already being edited. 4 is refused although the curve set has five
    // channels, so the last one has a curve but cannot be selected for editing.
    for (int Channel : {0, -1, 4, 5, 1000}) {
        Tool->SetChannel(Channel);
        EXPECT_EQ(Tool->Channel, ccValue) << Channel;
    }
    EXPECT_EQ(HistogramDraws, 0);
    Tool->SetChannel(ccGreen);
    EXPECT_EQ(Tool->Channel, ccGreen);
    EXPECT_GT(HistogramDraws, 0);
}

TEST_F(ToolFixture, AChannelChosenWhileFreeBecomesFreeWithItsCurveAndPointsKept)
{
    Tool->Curves.Points[ccRed][5] = {70, 30};
    CalculateCurve(Tool->Curves, ccRed);
    const TCurveSet Before = Tool->Curves;
    // The kind is set while Value is being edited and Red is chosen afterwards. Red therefore
    // takes over the tool's current kind on selection, and neither its table nor its points may be
    // rebuilt on the way.
    Tool->SetCurveKind(ckFree);
    Tool->SetChannel(ccRed);
    EXPECT_EQ(Tool->Curves.Kind[ccRed], ckFree);
    EXPECT_EQ(0, std::memcmp(Tool->Curves.Curve[ccRed], Before.Curve[ccRed], 256));
    EXPECT_EQ(0, std::memcmp(Tool->Curves.Points[ccRed], Before.Points[ccRed], sizeof Before.Points[ccRed]));
}

TEST_F(ToolFixture, AChannelLeftFreeIsMadeSmoothAgainWithoutRecalculation)
{
    Tool->SetChannel(ccBlue);
    Tool->SetCurveKind(ckFree);
    const TCurvePoint PointsBefore = Tool->Curves.Points[ccBlue][3];
    for (int I = 0; I < 256; ++I)
        Tool->Curves.Curve[ccBlue][I] = std::uint8_t(255 - I); // drawn free-hand
    Tool->SetChannel(ccValue);  // Blue stays free while it is not edited
    EXPECT_EQ(Tool->Curves.Kind[ccBlue], ckFree);
    // This changes the kind of Value, the channel being edited. Blue is only relabelled when it is
    // selected again, so its inverted table must survive until something recalculates it.
    Tool->SetCurveKind(ckSmooth);
    Tool->SetChannel(ccBlue);
    EXPECT_EQ(Tool->Curves.Kind[ccBlue], ckSmooth);
    EXPECT_EQ(Tool->Curves.Curve[ccBlue][0], 255);
    EXPECT_EQ(Tool->Curves.Curve[ccBlue][255], 0);
    EXPECT_EQ(Tool->Curves.Points[ccBlue][3].X, PointsBefore.X);
    EXPECT_TRUE(HasResetPoints(Tool->Curves, ccBlue)); // the points from before it went free
    // With only the end points in use, the calculation gives the straight line from (0, 0) to
    // (255, 255), which removes the inverted drawing.
    CalculateCurve(Tool->Curves, ccBlue); // the first edit replaces the drawing
    EXPECT_TRUE(IsIdentity(Tool->Curves, ccBlue));
}

TEST_F(ToolFixture, SwitchingToSmoothSamplesNinePointsIntoTheEvenSlots)
{
    // Slot 3 lies between the sampled slots 2 (X = 32) and 4 (X = 64), so X = 50 keeps the used
    // points in ascending order.
    Tool->Curves.Points[ccValue][3] = {50, 60}; // an odd slot: kept through the switches
    Tool->SetCurveKind(ckFree);
    for (int I = 0; I < 256; ++I)
        Tool->Curves.Curve[ccValue][I] = std::uint8_t(I); // identity drawn by hand
    Tool->SetCurveKind(ckSmooth);
    // Samples are 32 apart, but the ninth would fall on 256, one past the table, and so is taken
    // at 255.
    const int Xs[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    for (int I = 0; I < 9; ++I) {
        EXPECT_EQ(Tool->Curves.Points[ccValue][2 * I].X, Xs[I]);
        EXPECT_EQ(Tool->Curves.Points[ccValue][2 * I].Y, Xs[I]);
    }
    EXPECT_EQ(Tool->Curves.Points[ccValue][3].X, 50);
    EXPECT_EQ(Tool->Curves.Points[ccValue][1].X, -1);
    // The identity would give 50 here; 60 shows that the kept point in slot 3 takes part in the
    // recalculation.
    EXPECT_EQ(Tool->Curves.Curve[ccValue][50], 60); // recalculated through all used points
}

TEST_F(ToolFixture, SwitchingToFreeKeepsTheCurveEntries)
{
    Tool->Curves.Points[ccValue][8] = {128, 200};
    CalculateCurve(Tool->Curves, ccValue);
    const TCurveSet Before = Tool->Curves;
    Tool->SetCurveKind(ckFree);
    EXPECT_EQ(Tool->CurveKind, ckFree);
    EXPECT_EQ(Tool->Curves.Kind[ccValue], ckFree);
    EXPECT_EQ(0, std::memcmp(Tool->Curves.Curve, Before.Curve, sizeof Before.Curve));
}

TEST_F(ToolFixture, SwitchingToThePresentKindChangesNothing)
{
    // This entry disagrees with the points on purpose: any recalculation would bring it back to 10
    // and reveal that the call was not ignored.
    Tool->Curves.Curve[ccValue][10] = 99; // would be recalculated away
    Tool->SetCurveKind(ckSmooth);
    EXPECT_EQ(Tool->Curves.Curve[ccValue][10], 99);
}

TEST_F(ToolFixture, ResettingAFreeChannelKeepsItFreeWithTheIdentity)
{
    Tool->SetCurveKind(ckFree);
    Tool->Curves.Curve[ccValue][40] = 0;
    Tool->Curves.Points[ccValue][7] = {100, 100};
    Tool->DragIndex = 40;
    Tool->ResetCurrentChannel();
    EXPECT_EQ(Tool->DragIndex, -1);
    EXPECT_EQ(Tool->Curves.Kind[ccValue], ckFree);
    EXPECT_EQ(Tool->CurveKind, ckFree);
    EXPECT_TRUE(IsIdentity(Tool->Curves, ccValue));
    EXPECT_TRUE(HasResetPoints(Tool->Curves, ccValue));
}

TEST_F(ToolFixture, ResetAllChannelsAlsoResetsAlphaAndKeepsKinds)
{
    for (int C = 0; C < 5; ++C) {
        Tool->Curves.Curve[C][7] = 0;
        Tool->Curves.Points[C][4] = {64, 3};
    }
    // The kind is written straight into the curve set, so Green is free while the tool itself
    // stays smooth. The reset must leave that mix as it is.
    Tool->Curves.Kind[ccGreen] = ckFree;
    Tool->DragIndex = 4;
    Tool->ResetAllChannels();
    EXPECT_EQ(Tool->DragIndex, -1);
    for (int C = 0; C < 5; ++C) {
        EXPECT_TRUE(IsIdentity(Tool->Curves, C)) << C;
        EXPECT_TRUE(HasResetPoints(Tool->Curves, C)) << C;
    }
    EXPECT_EQ(Tool->Curves.Kind[ccGreen], ckFree);
}

TEST_F(ToolFixture, PreviewWithResetCurvesIsThePictureAlphaIncluded)
{
    // The target starts at 3 by 3 and must come back as 23 by 17, so the preview also sets the
    // size.
    TBitmap32 Target(3, 3);
    Tool->ApplyToPreview(Target);
    EXPECT_TRUE(SameBitmap(Picture, Target));
    EXPECT_EQ(Tool->Lut.ChannelCount, 3u);
}

TEST_F(ToolFixture, PreviewAppliesTheColourCurveThenTheValueCurveToTheUnchangedCopy)
{
    for (int I = 0; I < 256; ++I) {
        // The two curves do not commute, which fixes their order. A red level of 100 is halved to
        // 50 and then inverted to 205; inverting first would give 155 and then 77.
        Tool->Curves.Curve[ccValue][I] = std::uint8_t(255 - I);
        Tool->Curves.Curve[ccRed][I] = std::uint8_t(I / 2);
    }
    TBitmap32 First, Second;
    Tool->ApplyToPreview(First);
    Tool->ApplyToPreview(Second); // corrections never accumulate
    EXPECT_TRUE(SameBitmap(Second, First));
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X) {
            const TColor32 P = Picture.Pixel(X, Y);
            const TColor32 Expected = Color32(std::uint8_t(255 - RedComponent(P) / 2), std::uint8_t(255 - GreenComponent(P)),
                                              std::uint8_t(255 - BlueComponent(P)), AlphaComponent(P));
            ASSERT_EQ(First.Pixel(X, Y), Expected) << X << ", " << Y;
        }
}

// ---------------------------------------------------------------- rendering

struct FlagCase {
    // Becomes part of the generated test's name, so it has to be unique and made of characters
    // that are valid in an identifier.
    const char* Name;
    int Flags;
    bool Graph, XBar, YBar;
};

class RenderFlags : public ToolFixture, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(RenderFlags, TouchOnlyThePicturesTheyName)
{
    const FlagCase& C = GetParam();
    const TColor32 Untouched = 0x12345678;
    Graph.Clear(Untouched);
    XBar.Clear(Untouched);
    YBar.Clear(Untouched);
    // Counts are cleared after the bitmaps are painted, so notifications from the painting itself
    // are not taken for those of the render.
    ResetCounts();
    Render(C.Flags);
    EXPECT_EQ(GraphChanges > 0, C.Graph);
    EXPECT_EQ(XBarChanges > 0, C.XBar);
    EXPECT_EQ(YBarChanges > 0, C.YBar);
    EXPECT_EQ(Graph.Pixel(0, 0) != Untouched, C.Graph);
    EXPECT_EQ(XBar.Pixel(100, 0) != Untouched, C.XBar);
    EXPECT_EQ(YBar.Pixel(0, 100) != Untouched, C.YBar);
}

INSTANTIATE_TEST_SUITE_P(Flags, RenderFlags,
                         ::testing::Values(FlagCase{"None", 0, false, false, false},
                                           FlagCase{"XBar", rfXBar, false, true, false},
                                           FlagCase{"YBar", rfYBar, false, false, true},
                                           FlagCase{"Graph", rfGraph, true, false, false},
                                           FlagCase{"GraphAndXBar", rfGraph | rfXBar, true, true, false},
                                           FlagCase{"All", rfGraph | rfXBar | rfYBar, true, true, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ToolFixture, AGraphRenderRaisesOneChangeForAllItsStrokes)
{
    ResetCounts();
    Render(rfGraph);
    EXPECT_EQ(GraphChanges, 1);
}

TEST_F(ToolFixture, GraphLayersAreHistogramGridFrameAndCurve)
{
    // A free curve (no discs) held flat at 200, which lies at row 57.
    Tool->SetCurveKind(ckFree);
    for (int I = 0; I < 256; ++I)
        Tool->Curves.Curve[ccValue][I] = 200;
    Render(rfGraph);

    TBitmap32 Expected;
    Expected.Assign(*Tool->Histogram->Bitmap);
    // Grid lines are 62 apart, the whole part of 250 / 4, counted from the plot's edge at 3.
    for (int Line : {65, 127, 189})
        for (int I = 3; I <= 252; ++I) {
            Expected.SetPixel(I, Line, Grey);
            Expected.SetPixel(Line, I, Grey);
        }
    for (int I = 3; I <= 252; ++I) {
        Expected.SetPixel(I, 3, Grey);
        Expected.SetPixel(I, 252, Grey);
        Expected.SetPixel(3, I, Grey);
        Expected.SetPixel(252, I, Grey);
    }
    // P0 .. P254 and what joins them; P255 at x = 252 is the last line's end.
    for (int X = 3; X < 252; ++X)
        Expected.SetPixel(X, 57, Black);
    EXPECT_TRUE(SameBitmap(Expected, Graph));
}

TEST_F(ToolFixture, EveryCurvePointButTheLastIsBlack)
{
    Tool->SetCurveKind(ckFree);
    // Since 37 is odd, the 256 entries visit every level once, and neighbours differ by 37 upwards
    // or 219 downwards, which gives steep strokes in both directions. Entry 0 has level 11 and
    // lies at row 238 + 3 = 241.
    for (int I = 0; I < 256; ++I)
        Tool->Curves.Curve[ccValue][I] = std::uint8_t((I * 37 + 11) % 256);
    Render(rfGraph);
    for (int I = 0; I < 255; ++I) {
        const int X = int(std::nearbyint(250.0 * I / 256)) + 3;
        const int Y = int(std::nearbyint(250.0 * (255 - Tool->Curves.Curve[ccValue][I]) / 256)) + 3;
        ASSERT_EQ(Graph.Pixel(X, Y), Black) << "P" << I;
    }
}

TEST_F(ToolFixture, CurvePositionsFollowTheRoundedPlotScale)
{
    // Entry 64 lies at x = 65 (62.5 ties to 62) and 192 at x = 191 (187.5 to 188).
    Tool->SetCurveKind(ckFree);
    for (int I = 0; I < 256; ++I)
        Tool->Curves.Curve[ccValue][I] = 0; // value 0 lies on row 252
    Tool->Curves.Curve[ccValue][64] = 128;  // value 128 lies on row 127
    Tool->Curves.Curve[ccValue][192] = 255; // value 255 lies on row 3
    Render(rfGraph);
    // Rounding halves upwards would put entry 64 at x = 66, and cutting off the fraction would put
    // entry 192 at x = 190, so the pair pins down ties to even.
    EXPECT_EQ(Graph.Pixel(65, 127), Black);
    EXPECT_EQ(Graph.Pixel(191, 3), Black);
}

// The plot scale multiplied extent by level in int, which overflows once
// 255 x the plot width passes 2^31: entry 255 of a plot 8 421 512 pixels wide
// was placed some 8.4 million pixels left of the graph. The bitmap's pixel
// memory is mapped lazily: only the few rows drawn on are ever touched.
TEST_F(ToolFixture, PlotOffsetOverflowedForAGraphWiderThan8MillionPixels)
{
    // 8421504 is the widest plot whose product with 255 still fits in an int, so this width is
    // just past the limit.
    constexpr int PlotWidth = 8421512; // 255 * 8421512 > 2^31 - 1
    static_assert(255LL * PlotWidth > 2147483647LL, "the old product overflows");
    TBitmap32 Wide(PlotWidth + 6, 8); // plot 2 rows high: value 0 lies on row 5
    Tool->SetCurveKind(ckFree);
    for (int I = 0; I < 256; ++I)
        Tool->Curves.Curve[ccValue][I] = 0;
    Tool->Render(rfGraph, Wide, XBar, YBar);
    // The expectation is computed in double, which holds these products exactly. Entry 254 falls
    // on column 8355722 and entry 255 on column 8388618.
    const auto Column = [](int I) { return int(std::nearbyint(PlotWidth * double(I) / 256)) + 3; };
    // The last line runs from entry 254 to entry 255, whose own pixel is not set.
    for (int X : {Column(254), (Column(254) + Column(255)) / 2, Column(255) - 1})
        EXPECT_EQ(Wide.Pixel(X, 5), Black) << X;
    EXPECT_NE(Wide.Pixel(Column(255), 5), Black);
}

TEST_F(ToolFixture, SmoothCurvesShowADiscOnEachUsedSlot)
{
    Tool->Curves.Points[ccValue][8] = {128, 128};
    CalculateCurve(Tool->Curves, ccValue);
    Render(rfGraph);
    // Disc boxes: (0, 0) at (0, 249)-(6, 255); (128, 128) at (125, 124)-(131, 130);
    // (255, 255) at (249, 0)-(255, 6). Each disc is black at its centre and
    // reaches the middle of every side of its box, and nothing black lies
    // just outside its box.
    struct Box { int X, Y; } Boxes[] = {{0, 249}, {125, 124}, {249, 0}};
    // A disc's box starts at the point's plot offset without the margin of 3, which centres it on
    // the curve: X = 128 gives 125 for the box and 128 for the line.
    for (const Box& B : Boxes) {
        EXPECT_EQ(Graph.Pixel(B.X + 3, B.Y + 3), Black) << B.X;
        EXPECT_EQ(Graph.Pixel(B.X + 2, B.Y), Black) << B.X;
        EXPECT_EQ(Graph.Pixel(B.X, B.Y + 2), Black) << B.X;
        EXPECT_EQ(Graph.Pixel(B.X + 5, B.Y + 3), Black) << B.X;
        EXPECT_EQ(Graph.Pixel(B.X + 3, B.Y + 5), Black) << B.X;
    }
    // The right and bottom sides of a box are exclusive: row 255 is 249 + 6 and column 131 is 125
    // + 6, so both are already outside.
    EXPECT_NE(Graph.Pixel(0, 248), Black);
    EXPECT_NE(Graph.Pixel(0, 255), Black);
    EXPECT_NE(Graph.Pixel(131, 127), Black);

    // A free curve shows the same line without discs.
    TBitmap32 Smooth;
    Smooth.Assign(Graph);
    Tool->SetCurveKind(ckFree);
    Render(rfGraph);
    EXPECT_FALSE(SameBitmap(Smooth, Graph));
    // This pixel is inside the middle disc but two rows above the line, which passes column 128 at
    // row 127.
    EXPECT_NE(Graph.Pixel(128, 127 - 2), Black);
}

TEST_F(ToolFixture, SkipsSlotsWithNegativeX)
{
    Tool->Curves.Points[ccValue][8] = {-1, 128}; // empty: Y is ignored
    Render(rfGraph);
    EXPECT_NE(Graph.Pixel(125 + 2, 124), Black);
    // Drawn, its disc would fill the box (-1, 124)-(5, 130): X = -1 lies at
    // column -1, Y = 128 at row 124. Nothing else is black in that box.
    for (int Y = 124; Y <= 130; ++Y)
        for (int X = 0; X <= 5; ++X)
            EXPECT_NE(Graph.Pixel(X, Y), Black) << "(" << X << ", " << Y << ")";
}

TEST_F(ToolFixture, AGraphTooSmallForAPlotGetsOnlyTheHistogram)
{
    // The margins take 3 pixels on each side, so these widths leave a plot of -5 and 0 columns.
    // Neither grid, frame nor curve may be drawn then.
    for (int Side : {1, 6}) {
        TBitmap32 Small(Side, 40);
        Small.Clear(0x11111111);
        Tool->Render(rfGraph, Small, XBar, YBar);
        TBitmap32 Expected(Side, 40);
        Expected.Draw(0, 0, *Tool->Histogram->Bitmap);
        EXPECT_TRUE(SameBitmap(Expected, Small)) << Side;
    }
}

TEST_F(ToolFixture, HorizontalBarShowsTheCurvesAboveAndTheInputRampBelow)
{
    // Rendering once with identity curves means that the later renders must repaint the bar, not
    // keep its first contents.
    Render(rfGraph | rfXBar | rfYBar); // the dialog's first showing
    for (int I = 0; I < 256; ++I) {
        Tool->Curves.Curve[ccRed][I] = std::uint8_t(255 - I);
        Tool->Curves.Curve[ccBlue][I] = 7;
    }
    for (int Channel : {ccRed, ccGreen, ccBlue}) {
        Tool->SetChannel(Channel);
        Render(rfGraph | rfXBar | rfYBar);
        for (int X = 0; X < 256; ++X) {
            // All three colour curves show whichever channel is being edited. At x = 10 the upper
            // half is (245, 10, 7) and the lower half (10, 10, 10). The mask leaves alpha out of
            // the comparison.
            ASSERT_EQ(XBar.Pixel(X, 0) & 0xFFFFFF, Color32(std::uint8_t(255 - X), std::uint8_t(X), 7) & 0xFFFFFF)
                << "channel " << Channel << ", x " << X;
            ASSERT_EQ(XBar.Pixel(X, 5), XBar.Pixel(X, 0));
            ASSERT_EQ(XBar.Pixel(X, 6) & 0xFFFFFF, Color32(std::uint8_t(X), std::uint8_t(X), std::uint8_t(X)) & 0xFFFFFF);
            ASSERT_EQ(XBar.Pixel(X, 11), XBar.Pixel(X, 6));
        }
    }
}

TEST_F(ToolFixture, VerticalBarShowsTheChannelColourRamp)
{
    Tool->SetChannel(ccGreen);
    Render(rfYBar);
    for (int Y = 0; Y < 256; ++Y) {
        // The ramp runs downwards from 255 at the top to 0 at the bottom, the same direction as
        // output levels in the graph.
        ASSERT_EQ(YBar.Pixel(0, Y) & 0xFFFFFF, Color32(0, std::uint8_t(255 - Y), 0) & 0xFFFFFF) << Y;
        ASSERT_EQ(YBar.Pixel(11, Y), YBar.Pixel(0, Y));
    }
}
