#include "platform/Canvas.h"

namespace velk {

void TCanvas::FillRect(const TRect& R)
{
    if (Brush.Style == bsSolid)
        Bitmap.FillRect(R.Left, R.Top, R.Right, R.Bottom, Brush.Color);
}

// Pie and Arc: the rasteriser comes with the graph's control-point discs.
void TCanvas::Pie(int, int, int, int, int, int, int, int) {}
void TCanvas::Arc(int, int, int, int, int, int, int, int) {}

} // namespace velk
