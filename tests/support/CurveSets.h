// Curve sets that several tests start from.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"

#include <cstdint>
#include <random>
#include <vector>

namespace velk_testing {

// Every channel smooth with the identity curve and its two end points.
inline velk::TCurveSet IdentitySet()
{
    velk::TCurveSet Set;
    velk::InitCurveSet(Set);
    return Set;
}

// Channel smooth through Points, in slots 0, 1, ... in the order given (the
// other slots empty), with its table calculated.
inline void SetSmoothChannel(velk::TCurveSet& Set, int Channel,
                             const std::vector<velk::TCurvePoint>& Points)
{
    Set.Kind[Channel] = velk::ckSmooth;
    for (velk::TCurvePoint& Slot : Set.Points[Channel])
        Slot = {velk::EmptySlot, velk::EmptySlot};
    int Slot = 0;
    for (const velk::TCurvePoint& P : Points)
        Set.Points[Channel][Slot++] = P;
    velk::CalculateCurve(Set, Channel);
}

// The identity but for the Value curve's black point lifted to 40: a
// correction every pixel shows.
inline velk::TCurveSet LiftedBlackSet()
{
    velk::TCurveSet Set = IdentitySet();
    Set.Points[velk::ccValue][0] = {0, 40};
    velk::CalculateCurve(Set, velk::ccValue);
    return Set;
}

// Every channel free-hand with entries drawn from a generator started at Seed.
inline velk::TCurveSet RandomFreeSet(std::uint32_t Seed)
{
    velk::TCurveSet Set = IdentitySet();
    std::mt19937 Random(Seed);
    std::uniform_int_distribution<int> Level(0, 255);
    for (int Channel = 0; Channel < velk::CurveChannelCount; ++Channel) {
        Set.Kind[Channel] = velk::ckFree;
        for (std::uint8_t& Entry : Set.Curve[Channel])
            Entry = std::uint8_t(Level(Random));
    }
    return Set;
}

} // namespace velk_testing
