// Curve sets that several tests start from.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"

namespace velk_testing {

// Every channel smooth with the identity curve and its two end points.
inline velk::TCurveSet IdentitySet()
{
    velk::TCurveSet Set;
    velk::InitCurveSet(Set);
    return Set;
}

} // namespace velk_testing
