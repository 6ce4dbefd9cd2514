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

void TurnUpright(TBitmap32& Picture, int Orientation)
{
    Orientation = ValidOrientation(Orientation);
    if (Orientation == 1 || Picture.Empty())
        return;
    const TBitmap32& Stored = Picture; // const: reading keeps shared pixels shared
    const int W = Stored.Width();
    const int H = Stored.Height();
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

    TBitmap32 Upright;
    Upright.SetSizeForOverwrite(OutW, OutH);
    TColor32* const Out = Upright.BitsForOverwrite();
    const TColor32* const In = Stored.Bits();
    // The turned orders read the stored picture down its columns, which
    // costs about as much as the work itself: weigh the pass accordingly.
    const TPassWeight Weight = Swapped ? TPassWeight::ComputeBound : TPassWeight::MemoryBound;
    RunRows(PlanRows(OutH, std::size_t(OutW) * 8, Weight), [&](int, int FirstRow, int EndRow) {
        for (int Y = FirstRow; Y < EndRow; ++Y) {
            const TColor32* From = In + Origin + Y * StepY;
            TColor32* To = Out + std::size_t(Y) * std::size_t(OutW);
            for (int X = 0; X < OutW; ++X, From += StepX)
                To[X] = *From;
        }
    });
    Picture.TakePixels(Upright);
}

} // namespace velk
