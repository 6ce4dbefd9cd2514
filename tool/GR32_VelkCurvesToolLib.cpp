#include "tool/GR32_VelkCurvesToolLib.h"

#include "engine/GR32_VelkCommonLib.h"
#include "platform/Canvas.h"
#include "tool/ArcDrawing.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace velk {

namespace {

constexpr TColor32 GridColor = 0xFF7F7F7F;
constexpr TColor32 CurveColor = 0xFF000000;
constexpr int GraphMargin = 3;
constexpr int DiscSize = 6;
constexpr int FullTurn = 360 * 64;
constexpr TColor32 MarkedLevelColor = 0xFFFF8C00;
// The other channels' curves when all are shown, by channel.
constexpr TColor32 ChannelCurveColors[4] = {0xFF505050, 0xFFE00000, 0xFF00A000, 0xFF0000E0};

} // namespace

// The product is taken in 64 bits (in int it overflows for a plot wider than
// 2^31 / 255 pixels, some 8.4 million); it stays below 2^53, so the double
// holds it exactly, the quotient is a binary fraction of it and ties go to even.
int PlotOffset(int Extent, int Level)
{
    return int(std::nearbyint(double(std::int64_t(Extent) * Level) / 256.0));
}

TVelkCurvesTool32::TVelkCurvesTool32(const TBitmap32& Source) : TVelkCurvesTool32(Source, nullptr) {}

TVelkCurvesTool32::TVelkCurvesTool32(const TBitmap32& Source, std::unique_ptr<TVelkHistogram32> Counted)
{
    SourceBitmap = std::make_unique<TBitmap32>();
    SourceBitmap->Assign(Source);
    XBarBitmap = std::make_unique<TBitmap32>();
    XBarBitmap->SetWidth(256);
    XBarBitmap->SetHeight(12);
    YBarBitmap = std::make_unique<TBitmap32>();
    YBarBitmap->SetWidth(12);
    YBarBitmap->SetHeight(256);
    Init(std::move(Counted));
}

void TVelkCurvesTool32::Init(std::unique_ptr<TVelkHistogram32> Counted)
{
    IsColor = true;
    TVelkLut Empty;
    ClearLut(Empty);
    Lut = Empty;
    Channel = ccValue;
    HistogramScale = hsLinear;
    CurveKind = ckSmooth;
    DragIndex = -1;
    InitCurveSet(Curves);
    if (Counted) {
        Histogram = std::move(Counted);
        Histogram->Scale = hsLinear;
    } else {
        Histogram = std::make_unique<TVelkHistogram32>();
        Histogram->Calculate(*SourceBitmap);
    }
    Histogram->Render(Channel);
    ColorBar = std::make_unique<TVelkColorBar32>();
}

TVelkCurvesTool32::~TVelkCurvesTool32()
{
    Histogram.reset();
    ColorBar.reset();
    FreeLut();
    SourceBitmap.reset();
    XBarBitmap.reset();
    YBarBitmap.reset();
}

void TVelkCurvesTool32::SetChannel(int NewChannel)
{
    // The histogram has counts for Value, Red, Green and Blue only.
    if (NewChannel == Channel || NewChannel < ccValue || NewChannel > ccBlue)
        return;
    Channel = NewChannel;
    Curves.Kind[Channel] = CurveKind;
    Histogram->Render(Channel);
}

void TVelkCurvesTool32::SetHistogramScale(THistogramScale NewScale)
{
    if (NewScale == HistogramScale)
        return;
    HistogramScale = NewScale;
    Histogram->Scale = NewScale;
    Histogram->Render(Channel);
}

void TVelkCurvesTool32::SetCurveKind(TCurveKind NewKind)
{
    if (NewKind == CurveKind)
        return;
    CurveKind = NewKind;
    if (Curves.Kind[Channel] == NewKind)
        return;
    Curves.Kind[Channel] = NewKind;
    if (NewKind == ckSmooth) {
        // Nine points sampled from the curve as drawn, into the even slots;
        // the odd slots keep whatever they held before the channel went free.
        for (int I = 0; I <= 8; ++I) {
            const int X = Clamp255(32 * I);
            Curves.Points[Channel][2 * I] = {X, Curves.Curve[Channel][X]};
        }
    }
    CalculateCurve(Curves, Channel);
}

void TVelkCurvesTool32::ResetCurrentChannel()
{
    DragIndex = -1;
    ResetChannel(Curves, Channel);
}

void TVelkCurvesTool32::ResetAllChannels()
{
    DragIndex = -1;
    for (int C = ccValue; C <= ccAlpha; ++C)
        ResetChannel(Curves, C);
}

void TVelkCurvesTool32::ApplyToPreview(TBitmap32& Target)
{
    BuildLut(3);
    ApplyLut(Lut, *SourceBitmap, Target);
}

void TVelkCurvesTool32::BuildLut(int N) { velk::BuildLut(Lut, Curves, N); }

void TVelkCurvesTool32::FreeLut() { velk::FreeLut(Lut); }

void TVelkCurvesTool32::Render(int Flags, TBitmap32& Graph, TBitmap32& XBar, TBitmap32& YBar)
{
    if (Flags & rfGraph) {
        // Some 280 strokes make the graph; its control repaints once for them.
        Graph.BeginUpdate();
        Graph.Draw(0, 0, *Histogram->Bitmap);
        DrawGraph(Graph);
        Graph.EndUpdate();
    }
    if (Flags & rfXBar) {
        // Value: a grey ramp through the Value curve. A colour channel: the
        // three colour curves together, the same bar for each of them.
        if (Channel == ccValue)
            ColorBar->SetFromArrays(Curves.Curve[ccValue], Curves.Curve[ccValue], Curves.Curve[ccValue]);
        else
            ColorBar->SetFromArrays(Curves.Curve[ccRed], Curves.Curve[ccGreen], Curves.Curve[ccBlue]);
        ColorBar->Orientation = boHorizontal;
        ColorBar->Render(*XBarBitmap);
        XBar.Draw(0, 0, *XBarBitmap);
    }
    if (Flags & rfYBar) {
        ColorBar->SetChannel(Channel);
        ColorBar->Orientation = boVertical;
        ColorBar->Render(*YBarBitmap);
        YBar.Draw(0, 0, *YBarBitmap);
    }
}

// Layers, bottom to top: the histogram already copied in, grid, frame, the
// other channels' curves (when shown), the marked level, the curve, and a
// disc on each control point of a smooth channel.
void TVelkCurvesTool32::DrawGraph(TBitmap32& Graph)
{
    const int Gw = Graph.Width() - 2 * GraphMargin;
    const int Gh = Graph.Height() - 2 * GraphMargin;
    if (Gw < 1 || Gh < 1)
        return;

    for (int I = 1; I <= 3; ++I) {
        const int Y = GraphMargin + I * (Gh / 4);
        Graph.Line(GraphMargin, Y, Gw + 2, Y, GridColor);
        const int X = GraphMargin + I * (Gw / 4);
        Graph.Line(X, GraphMargin, X, Gh + 2, GridColor);
    }
    Graph.FrameRect(GraphMargin, GraphMargin, Gw + GraphMargin, Gh + GraphMargin, GridColor);

    if (ShowAllChannels)
        for (int C = ccValue; C <= ccBlue; ++C)
            if (C != Channel)
                DrawCurve(Graph, C, ChannelCurveColors[C]);
    if (MarkedLevel >= 0 && MarkedLevel <= 255) {
        const int X = PlotOffset(Gw, MarkedLevel) + GraphMargin;
        Graph.Line(X, GraphMargin, X, Gh + 2, MarkedLevelColor);
    }
    DrawCurve(Graph, Channel, CurveColor);

    if (Curves.Kind[Channel] != ckSmooth)
        return;
    TCanvas& Canvas = Graph.Canvas();
    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = clBlack32;
    for (const TCurvePoint& Point : Curves.Points[Channel]) {
        if (Point.X < 0)
            continue;
        DrawArc(Canvas, true, PlotOffset(Gw, Point.X), PlotOffset(Gh, 255 - Point.Y), DiscSize,
                DiscSize, 0, FullTurn);
    }
}

// The curve of CurveChannel as 255 segments between the plotted levels.
void TVelkCurvesTool32::DrawCurve(TBitmap32& Graph, int CurveChannel, TColor32 Color)
{
    const int Gw = Graph.Width() - 2 * GraphMargin;
    const int Gh = Graph.Height() - 2 * GraphMargin;
    const std::uint8_t* Curve = Curves.Curve[CurveChannel];
    int LastX = PlotOffset(Gw, 0) + GraphMargin;
    int LastY = PlotOffset(Gh, 255 - Curve[0]) + GraphMargin;
    for (int I = 1; I < CurveLevels; ++I) {
        const int X = PlotOffset(Gw, I) + GraphMargin;
        const int Y = PlotOffset(Gh, 255 - Curve[I]) + GraphMargin;
        Graph.Line(LastX, LastY, X, Y, Color);
        LastX = X;
        LastY = Y;
    }
}

} // namespace velk
