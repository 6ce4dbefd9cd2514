#include "tool/CurvePresets.h"

#include <initializer_list>

namespace velk {

namespace {

// A set whose Value curve runs through Points (x ascending), the rest reset.
TCurvePreset ValuePreset(const char* Name, std::initializer_list<TCurvePoint> Points)
{
    TCurvePreset Preset{Name, {}};
    TCurveSet& Curves = Preset.Curves;
    InitCurveSet(Curves);
    for (TCurvePoint& Slot : Curves.Points[ccValue])
        Slot = {EmptySlot, EmptySlot};
    for (const TCurvePoint& P : Points)
        Curves.Points[ccValue][(P.X + 8) / 16] = P;
    CalculateCurve(Curves, ccValue);
    return Preset;
}

std::vector<TCurvePreset> MakePresets()
{
    return {
        // Mid-tones up or down by a quarter of their level, the ends held.
        ValuePreset("Lighter", {{0, 0}, {128, 160}, {255, 255}}),
        ValuePreset("Darker", {{0, 0}, {128, 96}, {255, 255}}),
        // S-curves through mid-grey: shadows down and highlights up by 12
        // levels, and by 28 for the strong one.
        ValuePreset("Increase contrast", {{0, 0}, {64, 52}, {192, 204}, {255, 255}}),
        ValuePreset("Strong contrast", {{0, 0}, {64, 36}, {192, 220}, {255, 255}}),
        ValuePreset("Negative", {{0, 255}, {255, 0}}),
        // A straight line through mid-grey, the outer 32 levels at each end clipped.
        ValuePreset("Linear contrast", {{32, 0}, {223, 255}}),
    };
}

} // namespace

const std::vector<TCurvePreset>& BuiltInCurvePresets()
{
    static const std::vector<TCurvePreset> Presets = MakePresets();
    return Presets;
}

const TCurvePreset* FindBuiltInCurvePreset(const std::string& Name)
{
    for (const TCurvePreset& Preset : BuiltInCurvePresets())
        if (Preset.Name == Name)
            return &Preset;
    return nullptr;
}

} // namespace velk
