/*
 * Turns the levels of a picked pixel into control points, either on the present curve or at a
 * chosen output level. Slots and refusals share one int: a negative result from the slot search is
 * passed up unchanged, so callers test the sign. Several channels are handled by repeating the
 * single-channel routine for red, green and blue.
 */
#include "tool/LevelPicking.h"
#include "tool/GraphEditing.h"

#include <algorithm>
#include <cassert>

namespace velk {

namespace {

// Used only inside assert, which disappears when NDEBUG is defined; the attribute prevents an
// unused-function warning then.
[[maybe_unused]] bool ValidLevel(int Level) { return Level >= 0 && Level < CurveLevels; }

// The slot a new point at X takes (see the header), or a refusal.
int SlotForNewPoint(const TCurvePoint* Points, int X)
{
    int Below = -1, Above = -1; // nearest used slots by x, equal x by slot
    int Used = 0;
    for (int I = 0; I < CurvePointSlots; ++I) {
        const int PX = Points[I].X;
        if (PX == EmptySlot)
            continue;
        ++Used;
        // Among points with equal x this takes the highest slot below and, further down, the
        // lowest above. Callers have already ruled out a point at X itself.
        if (PX < X && (Below < 0 || PX >= Points[Below].X))
            Below = I;
        if (PX > X && (Above < 0 || PX < Points[Above].X))
            Above = I;
    }
    // Tested first so that a full channel gets its own refusal rather than pkNoSlotBetween.
    if (Used == CurvePointSlots)
        return pkAllPointsUsed;
    const int Slot = FreeSlotBetween(Points, Below, Above < 0 ? CurvePointSlots : Above, X);
    return Slot >= 0 ? Slot : pkNoSlotBetween;
}

int FirstPointAt(const TCurvePoint* Points, int X)
{
    for (int I = 0; I < CurvePointSlots; ++I)
        if (Points[I].X == X)
            return I;
    return -1;
}

int AddPoint(TCurveSet& Curves, int Channel, int X, int Y)
{
    const int Slot = SlotForNewPoint(Curves.Points[Channel], X);
    if (Slot < 0)
        return Slot;
    Curves.Points[Channel][Slot] = {X, Y};
    CalculateCurve(Curves, Channel);
    return Slot;
}

constexpr int ColourChannels[3] = {ccRed, ccGreen, ccBlue};

} // namespace

int PixelLevel(TColor32 Pixel, int Channel)
{
    switch (Channel) {
    case ccValue:
        return std::max({RedComponent(Pixel), GreenComponent(Pixel), BlueComponent(Pixel)});
    case ccRed:
        return RedComponent(Pixel);
    case ccGreen:
        return GreenComponent(Pixel);
    case ccBlue:
        return BlueComponent(Pixel);
    default:
        assert(Channel == ccAlpha);
        return AlphaComponent(Pixel);
    }
}

int AddPointAtLevel(TCurveSet& Curves, int Channel, int Level)
{
    assert(ValidLevel(Level));
    if (Curves.Kind[Channel] != ckSmooth)
        return pkFreeHand;
    if (FirstPointAt(Curves.Points[Channel], Level) >= 0)
        return pkLevelHasPoint;
    return AddPoint(Curves, Channel, Level, Curves.Curve[Channel][Level]);
}

bool AllPicked(const TColourPicks& Picks)
{
    // Slots start at 0 and refusals are negative. Picks of 3, -1 and 5 are neither all nor none,
    // so the two tests are not opposites.
    return std::all_of(Picks.begin(), Picks.end(), [](int Slot) { return Slot >= 0; });
}

bool NonePicked(const TColourPicks& Picks)
{
    return std::none_of(Picks.begin(), Picks.end(), [](int Slot) { return Slot >= 0; });
}

TColourPicks AddPointsAtPixel(TCurveSet& Curves, TColor32 Pixel)
{
    TColourPicks Picks;
    for (int I = 0; I < 3; ++I)
        Picks[std::size_t(I)] = AddPointAtLevel(Curves, ColourChannels[I], PixelLevel(Pixel, ColourChannels[I]));
    return Picks;
}

int SetPointAtLevel(TCurveSet& Curves, int Channel, int X, int Y)
{
    assert(ValidLevel(X) && ValidLevel(Y));
    if (Curves.Kind[Channel] != ckSmooth)
        return pkFreeHand;
    TCurvePoint* Points = Curves.Points[Channel];
    const int Slot = FirstPointAt(Points, X);
    if (Slot < 0)
        return AddPoint(Curves, Channel, X, Y);
    // Points sharing X are changed together, starting from the lowest match, with a single
    // recalculation afterwards.
    for (int I = Slot; I < CurvePointSlots; ++I)
        if (Points[I].X == X)
            Points[I].Y = Y;
    CalculateCurve(Curves, Channel);
    return Slot;
}

int EyedropperTarget(TEyedropper Eyedropper, TColor32 Pixel)
{
    switch (Eyedropper) {
    case TEyedropper::Black:
        return 0;
    case TEyedropper::White:
        return 255;
    default:
        // A pixel of red 200, green 120 and blue 90 gives 200, so red's point maps to its own
        // level while green and blue are raised to it.
        return PixelLevel(Pixel, ccValue);
    }
}

TColourPicks ApplyEyedropper(TCurveSet& Curves, TEyedropper Eyedropper, TColor32 Pixel)
{
    // A later channel can refuse after an earlier one has changed, so the edits go to a copy.
    // Curves takes it over, calculated curves included, only when all three succeed.
    TCurveSet Trial = Curves;
    TColourPicks Picks;
    const int Target = EyedropperTarget(Eyedropper, Pixel);
    for (int I = 0; I < 3; ++I)
        Picks[std::size_t(I)] = SetPointAtLevel(Trial, ColourChannels[I], PixelLevel(Pixel, ColourChannels[I]), Target);
    if (AllPicked(Picks))
        Curves = Trial;
    return Picks;
}

} // namespace velk
