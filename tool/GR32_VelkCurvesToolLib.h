// The curves tool: everything one showing of the Curves dialog edits and
// displays, and the drawing of its graph and colour bars.
//
// Rules:
// - A tool is made from the picture to edit and copies it (SourceBitmap);
//   the copy, and so the histogram counted from it, never changes. Every
//   preview maps that copy afresh, so corrections never accumulate.
// - The tool owns the histogram, the colour bar, its three bitmaps and the
//   lookup table. It does not own the bitmaps given to Render and
//   ApplyToPreview.
// - Operations change data only; the caller then asks Render for exactly the
//   pictures that changed (rfXBar, rfYBar, rfGraph).
// - The editing session (through GraphEditing) reads Channel and Curves and writes the
//   edited channel's points and curve entries and the four drag fields
//   (DragIndex, LastY, LeftBound, RightBound) directly.
// - Channel is 0..3 (Value, Red, Green, Blue); alpha (4) is reset with the
//   others but never edited.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/GR32_VelkHistogramLib.h"
#include "imaging/GR32_VelkLutLib.h"
#include "platform/Bitmap32.h"
#include "tool/GR32_VelkColorBarLib.h"

#include <cstdint>
#include <memory>

namespace velk {

// Render flags: which pictures to redraw.
constexpr int rfXBar = 1;  // horizontal colour bar, under the graph (256 x 12)
constexpr int rfYBar = 2;  // vertical colour bar, left of the graph (12 x 256)
constexpr int rfGraph = 4; // histogram, grid, frame, curve and point discs (256 x 256)

// Where level Level (0..255) lies on a plot Extent pixels across, the graph
// less its margin of 3 pixels on each side: Round(Extent * Level / 256), ties
// to even, exact for any int Extent. The disc of a point (x, y) is drawn in
// the 6 x 6 box at (PlotOffset(Width - 6, x), PlotOffset(Height - 6, 255 - y)).
int PlotOffset(int Extent, int Level);

class TVelkCurvesTool32 {
public:
    // Copies Source, makes the bar bitmaps, resets every channel, counts the
    // histogram and draws it for the Value channel.
    explicit TVelkCurvesTool32(const TBitmap32& Source);
    // The same with Source's histogram counted ahead (TCountedPicture): the
    // tool takes those counts instead of counting. Null counts as above.
    TVelkCurvesTool32(const TBitmap32& Source, std::unique_ptr<TVelkHistogram32> Counted);
    ~TVelkCurvesTool32();
    TVelkCurvesTool32(const TVelkCurvesTool32&) = delete;
    TVelkCurvesTool32& operator=(const TVelkCurvesTool32&) = delete;

    // Makes NewChannel the edited channel and gives it the present CurveKind
    // without recalculating its curve. The present channel, or one outside
    // 0..3, changes nothing.
    void SetChannel(int NewChannel);
    void SetHistogramScale(THistogramScale NewScale);
    // Switching to ckSmooth samples nine points (x = 0, 32, ..., 224, 255)
    // from the present curve into the even slots, then recalculates.
    void SetCurveKind(TCurveKind NewKind);
    // Identity curve, end points only; kinds stay. Both end a drag.
    void ResetCurrentChannel();
    void ResetAllChannels();

    // Target := SourceBitmap mapped through the curves (three tables, each a
    // component's curve followed by the Value curve); alpha passes unchanged.
    void ApplyToPreview(TBitmap32& Target);

    // Redraws the pictures Flags names and copies each into its bitmap at (0, 0).
    void Render(int Flags, TBitmap32& Graph, TBitmap32& XBar, TBitmap32& YBar);

    void BuildLut(int N);
    void FreeLut();

    TVelkLut Lut;
    bool IsColor = true;
    int Channel = ccValue;
    std::unique_ptr<TVelkHistogram32> Histogram;
    std::unique_ptr<TVelkColorBar32> ColorBar;
    std::unique_ptr<TBitmap32> XBarBitmap;
    std::unique_ptr<TBitmap32> YBarBitmap;
    std::unique_ptr<TBitmap32> SourceBitmap;
    THistogramScale HistogramScale = hsLinear;
    TCurveKind CurveKind = ckSmooth;
    TCurveSet Curves;
    int DragIndex = -1; // smooth: dragged slot; free: last x drawn; -1: no drag
    int LastY = 0;      // free: last pointer y (0 at the top)
    int LeftBound = 0;  // smooth drag: X of the nearest used slot below, -1 if none
    int RightBound = 0; // smooth drag: X of the nearest used slot above, 256 if none
    // What the graph shows beside the edited curve; at their defaults no
    // pixel differs. MarkedLevel 0..255 draws a vertical line at that level
    // under the curve (a level picked from the picture), -1 none.
    // ShowAllChannels draws the other channels' curves (Value, Red, Green,
    // Blue but the edited one), one pixel wide in their colours, under the
    // marked level and the edited curve.
    int MarkedLevel = -1;
    bool ShowAllChannels = false;

private:
    void Init(std::unique_ptr<TVelkHistogram32> Counted);
    void DrawGraph(TBitmap32& Graph);
    void DrawCurve(TBitmap32& Graph, int CurveChannel, TColor32 Color);
};

} // namespace velk
