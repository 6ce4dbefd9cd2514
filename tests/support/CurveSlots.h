// A channel's occupied point slots as (slot, x, y), for comparing the points
// an edit left with the ones a test expects; a failure prints them.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"

#include <initializer_list>
#include <ostream>
#include <vector>

namespace velk_testing {

struct TSlot {
    int Slot, X, Y;
    bool operator==(const TSlot& O) const { return Slot == O.Slot && X == O.X && Y == O.Y; }
};

inline std::ostream& operator<<(std::ostream& Out, const TSlot& S)
{
    return Out << "slot " << S.Slot << " (" << S.X << ", " << S.Y << ")";
}

using TSlots = std::vector<TSlot>;

// In slot order.
inline TSlots OccupiedSlots(const velk::TCurveSet& Curves, int Channel)
{
    TSlots Result;
    for (int I = 0; I < velk::CurvePointSlots; ++I) {
        const velk::TCurvePoint& P = Curves.Points[Channel][I];
        if (P.X != velk::EmptySlot)
            Result.push_back({I, P.X, P.Y});
    }
    return Result;
}

// Channel holding exactly Points (slot, x, y), its curve calculated.
inline void SetChannelPoints(velk::TCurveSet& Curves, int Channel, std::initializer_list<TSlot> Points)
{
    for (velk::TCurvePoint& P : Curves.Points[Channel])
        P = {velk::EmptySlot, velk::EmptySlot};
    for (const TSlot& S : Points)
        Curves.Points[Channel][S.Slot] = {S.X, S.Y};
    velk::CalculateCurve(Curves, Channel);
}

} // namespace velk_testing
