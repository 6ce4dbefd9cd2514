// The built-in curve sets a user can start from.
//
// Rules:
// - Each preset is a whole TCurveSet, every channel smooth with its curve
//   calculated, ready to be taken as an edit. Only the Value curve is shaped;
//   Red, Green, Blue and alpha are the reset identity.
// - The list, its order and its names are fixed: Lighter, Darker, Increase
//   contrast, Strong contrast, Negative, Linear contrast. Names are English;
//   the dialog translates them for the screen.
// - Points sit in the slot of their x, (x + 8) div 16, as the editor puts
//   them, so that edits made afterwards behave as on a curve drawn by hand.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"

#include <string>
#include <vector>

namespace velk {

struct TCurvePreset {
    std::string Name;
    TCurveSet Curves;
};

// Built once, on the first call.
const std::vector<TCurvePreset>& BuiltInCurvePresets();

// The preset of that name, or nullptr.
const TCurvePreset* FindBuiltInCurvePreset(const std::string& Name);

} // namespace velk
