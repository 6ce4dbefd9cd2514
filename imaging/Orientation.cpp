#include "imaging/Orientation.h"

#include "platform/ParallelRows.h"

#include <cstddef>

namespace velk {

int ValidOrientation(long Orientation)
{
    return Orientation >= 1 && Orientation <= 8 ? int(Orientation) : 1;
}

bool OrientationSwapsSides(int Orientation)
{
    return Orientation >= 5 && Orientation <= 8;
}

namespace {

// Writes the upright form of the W x H pixels In, stored in Orientation
// (2..8), into Out, which holds the upright picture's pixels.
template <typename TPixel>
void WalkUpright(const TPixel* In, int W, int H, int Orientation, TPixel* Out)
{
    const bool Swapped = OrientationSwapsSides(Orientation);
    const int OutW = Swapped ? H : W;
    const int OutH = Swapped ? W : H;

    // Upright pixel (X, Y) comes from stored pixel Origin + X * StepX + Y * StepY,
    // in pixels of the stored picture: each orientation is one such walk.
    const std::ptrdiff_t Row = W;
    std::ptrdiff_t Origin = 0, StepX = 1, StepY = Row;
    switch (Orientation) {
    case 2: Origin = W - 1;                 StepX = -1;   StepY = Row;  break;
    case 3: Origin = (H - 1) * Row + W - 1; StepX = -1;   StepY = -Row; break;
    case 4: Origin = (H - 1) * Row;         StepX = 1;    StepY = -Row; break;
    case 5: Origin = 0;                     StepX = Row;  StepY = 1;    break;
    case 6: Origin = (H - 1) * Row;         StepX = -Row; StepY = 1;    break;
    case 7: Origin = (H - 1) * Row + W - 1; StepX = -Row; StepY = -1;   break;
    case 8: Origin = W - 1;                 StepX = Row;  StepY = -1;   break;
    }

    // The turned orders read the stored picture down its columns, which
    // costs about as much as the work itself: weigh the pass accordingly.
    const TPassWeight Weight = Swapped ? TPassWeight::ComputeBound : TPassWeight::MemoryBound;
    RunRows(PlanRows(OutH, std::size_t(OutW) * 2 * sizeof(TPixel), Weight), [&](int, int FirstRow, int EndRow) {
        for (int Y = FirstRow; Y < EndRow; ++Y) {
            const TPixel* From = In + Origin + Y * StepY;
            TPixel* To = Out + std::size_t(Y) * std::size_t(OutW);
            for (int X = 0; X < OutW; ++X, From += StepX)
                To[X] = *From;
        }
    });
}

} // namespace

void TurnUpright(TBitmap32& Picture, int Orientation)
{
    Orientation = ValidOrientation(Orientation);
    if (Orientation == 1 || Picture.Empty())
        return;
    const TBitmap32& Stored = Picture; // const: reading keeps shared pixels shared
    const bool Swapped = OrientationSwapsSides(Orientation);
    TBitmap32 Upright;
    Upright.SetSizeForOverwrite(Swapped ? Stored.Height() : Stored.Width(), Swapped ? Stored.Width() : Stored.Height());
    WalkUpright(Stored.Bits(), Stored.Width(), Stored.Height(), Orientation, Upright.BitsForOverwrite());
    Picture.TakePixels(Upright);
}

void TurnUpright(TBitmap64& Picture, int Orientation)
{
    Orientation = ValidOrientation(Orientation);
    if (Orientation == 1 || Picture.Empty())
        return;
    const bool Swapped = OrientationSwapsSides(Orientation);
    TBitmap64 Upright;
    Upright.SetSizeForOverwrite(Swapped ? Picture.Height() : Picture.Width(), Swapped ? Picture.Width() : Picture.Height());
    WalkUpright(static_cast<const TBitmap64&>(Picture).Bits(), Picture.Width(), Picture.Height(), Orientation,
                Upright.Bits());
    Picture = std::move(Upright);
}

} // namespace velk
