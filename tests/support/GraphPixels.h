// Graph pixels by the editing unit's own mapping, for the tests that drive
// the unit or the dialog in curve units (a test of the mapping itself
// computes its pixels another way).
#pragma once

#include "tool/GraphEditing.h"

#include <gtest/gtest.h>

namespace velk_testing {

// The first pixel of a 256-pixel graph that CurveUnit maps to curve unit U.
inline int GraphPixelFor(int U)
{
    for (int P = 0; P < 256; ++P)
        if (velk::CurveUnit(P, 256) == U)
            return P;
    ADD_FAILURE() << "no pixel maps to " << U;
    return 0;
}

} // namespace velk_testing
