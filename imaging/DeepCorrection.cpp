#include "imaging/DeepCorrection.h"

#include "platform/ParallelRows.h"

#include <cassert>

namespace velk {

void CorrectDeepPicture(const TDeepLut& Lut, TBitmap64& Picture, TBitmap32& Reduced)
{
    assert(Lut.Built());
    Reduced.SetSizeForOverwrite(Picture.Width(), Picture.Height());
    if (Picture.Empty())
        return;
    TColor32* To = Reduced.BitsForOverwrite();
    TColor64* Pixels = Picture.Bits();
    const std::size_t Width = std::size_t(Picture.Width());
    // Three table lookups a pixel make the pass bound by its instructions
    // rather than by memory: cut finely, so that the workers that wake last
    // take fewer rows instead of holding up the end.
    const TRowPlan Plan =
        PlanRows(Picture.Height(), Width * (2 * sizeof(TColor64) + sizeof(TColor32)), TPassWeight::ComputeBound);
    RunRows(Plan, [&](int, int FirstRow, int EndRow) {
        const std::size_t First = std::size_t(FirstRow) * Width;
        MapDeepPixels(Lut, Pixels + First, Pixels + First, To + First, std::size_t(EndRow - FirstRow) * Width);
    });
}

} // namespace velk
