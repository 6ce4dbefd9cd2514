// What the curve-file fuzzers demand of every set a reader returns: the
// dialog could edit it (occupied slots in 0..255, a point in every smooth
// channel, kinds known). The dialog takes occupied slots in any order of
// their X, so only a reader that promises rising X from slot to slot (.acv)
// asks for that as well.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"

#include <cstdlib>

namespace velk::fuzz {

enum class TSlotOrder { Any, RisingX };

inline void CheckEditable(const TCurveSet& Curves, TSlotOrder Order)
{
    for (int C = 0; C < CurveChannelCount; ++C) {
        if (Curves.Kind[C] != ckSmooth && Curves.Kind[C] != ckFree)
            std::abort();
        int LastX = -1;
        bool AnyPoint = false;
        for (const TCurvePoint& P : Curves.Points[C]) {
            if (P.X == EmptySlot) {
                if (P.Y < -1 || P.Y > 255)
                    std::abort();
                continue;
            }
            if (P.X < 0 || P.X > 255 || P.Y < 0 || P.Y > 255)
                std::abort();
            if (Order == TSlotOrder::RisingX && P.X <= LastX)
                std::abort();
            LastX = P.X;
            AnyPoint = true;
        }
        if (Curves.Kind[C] == ckSmooth && !AnyPoint)
            std::abort();
    }
}

} // namespace velk::fuzz
