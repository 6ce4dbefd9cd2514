/*
 * Fills a table of 256 colours and stretches it over a bitmap with integer arithmetic. The setters
 * replace the table and draw nothing, so a change shows at the next Render; SetChannel only
 * chooses an end colour and leaves the ramp to SetColor.
 */
#include "tool/GR32_VelkColorBarLib.h"

#include "engine/GR32_VelkBaseCurvesLib.h"

#include <cmath>

namespace velk {

namespace {

// nearest(Level * Component) in extended precision, ties to even. NaN and
// products outside the byte range (components outside 0..1) are clamped
// rather than converted, which would be undefined.
std::uint8_t RampLevel(int Level, double Component)
{
    const long double Product = std::nearbyint((long double)Level * (long double)Component);
    // Written as a negated comparison because every comparison with NaN is false: NaN lands here
    // and becomes 0.
    if (!(Product > 0.0L))
        return 0;
    if (Product >= 255.0L)
        return 255;
    return std::uint8_t(Product);
}

inline TColor32 Paint(TColor32 Old, const TColorBarEntry& E)
{
    return (Old & 0xFF000000u) | (TColor32(E.R) << 16) | (TColor32(E.G) << 8) | TColor32(E.B);
}

} // namespace

void TVelkColorBar32::SetChannel(int Channel)
{
    TDoubleRGB Ramp;
    // White is set beforehand, so the default case has nothing to do.
    SetRGB(Ramp, 1.0, 1.0, 1.0);
    switch (Channel) {
    case ccRed:
        SetRGB(Ramp, 1.0, 0.0, 0.0);
        break;
    case ccGreen:
        SetRGB(Ramp, 0.0, 1.0, 0.0);
        break;
    case ccBlue:
        SetRGB(Ramp, 0.0, 0.0, 1.0);
        break;
    default:
        break;
    }
    SetColor(Ramp);
}

void TVelkColorBar32::SetColor(const TDoubleRGB& Value)
{
    for (int I = 0; I < ColorBarLevels; ++I) {
        Colors[I].B = RampLevel(I, Value.B);
        Colors[I].G = RampLevel(I, Value.G);
        Colors[I].R = RampLevel(I, Value.R);
    }
}

void TVelkColorBar32::SetFromArrays(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B)
{
    // All three are checked before the first write, so the table is never half replaced.
    if (!R || !G || !B)
        return;
    for (int I = 0; I < ColorBarLevels; ++I) {
        Colors[I].B = B[I];
        Colors[I].G = G[I];
        Colors[I].R = R[I];
    }
}

void TVelkColorBar32::Render(TBitmap32& Target)
{
    const int W = Target.Width();
    const int H = Target.Height();
    if (W < 1 || H < 1)
        return;
    if (Orientation == boVertical) {
        for (int Y = 0; Y < H; ++Y) {
            // With a height of 100, row 0 shows entry 255 and row 99 shows 255 - 253 = 2: a low
            // bar skips entries.
            const TColorBarEntry& E = Colors[255 - int(std::int64_t(Y) * ColorBarLevels / H)];
            TColor32* Row = Target.ScanLine(Y);
            for (int X = 0; X < W; ++X)
                Row[X] = Paint(Row[X], E);
        }
        return;
    }
    // The division rounds down, so a later render of a bar one row high paints nothing.
    const int Rows = FirstDrawDone ? H / 2 : H;
    for (int Y = 0; Y < Rows; ++Y) {
        TColor32* Row = Target.ScanLine(Y);
        for (int X = 0; X < W; ++X)
            Row[X] = Paint(Row[X], Colors[std::int64_t(X) * ColorBarLevels / W]);
    }
    FirstDrawDone = true;
}

} // namespace velk
