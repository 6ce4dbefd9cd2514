// The curves and tables the benchmarks map pictures through.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/GR32_VelkLutLib.h"

#include <cstdint>

namespace velk::bench {

// A Value curve and three colour curves that are all different, as after an
// edit of every channel.
inline TCurveSet EditedCurves()
{
    TCurveSet Curves;
    InitCurveSet(Curves);
    for (int X = 0; X < 256; ++X) {
        Curves.Curve[ccValue][X] = std::uint8_t(255 - X);
        Curves.Curve[ccRed][X] = std::uint8_t(X / 2 + 64);
        Curves.Curve[ccGreen][X] = std::uint8_t(X * X / 255);
        Curves.Curve[ccBlue][X] = std::uint8_t(X ^ 0x55);
    }
    return Curves;
}

// EditedCurves as free-hand curves, so that every curve evaluation reads the
// edited entries (a smooth channel is evaluated from its points).
inline TCurveSet EditedFreeHandCurves()
{
    TCurveSet Curves = EditedCurves();
    for (int Channel = 0; Channel < CurveChannelCount; ++Channel)
        Curves.Kind[Channel] = ckFree;
    return Curves;
}

// The three tables of EditedCurves, as the preview step builds them.
inline TVelkLut EditedLut()
{
    TVelkLut Lut;
    BuildLut(Lut, EditedCurves(), 3);
    return Lut;
}

} // namespace velk::bench
