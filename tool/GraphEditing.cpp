/*
 * Converts graph pixels to curve units and applies them as edits to a channel's control points or
 * free-hand entries. A press stores the drag state in the tool, held moves read and advance it,
 * and the release clears DragIndex, so the three work in that order. The precise-editing routines
 * take a curve set, a channel and a slot instead and keep nothing between calls. A move can put a
 * point into another slot, so callers must go on with the slot returned. Edits to points finish
 * with CalculateCurve.
 */
#include "tool/GraphEditing.h"

#include "engine/GR32_VelkCommonLib.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace velk {

// ------------------------------------------------------------ mapping

long long RoundedQuotient(long long Numerator, long long Denominator)
{
    long long Quotient = Numerator / Denominator;
    long long Remainder = Numerator % Denominator;
    if (Remainder < 0) { // division truncates: step down to the floor
        Remainder += Denominator;
        --Quotient;
    }
    // Doubling the remainder finds an exact half without fractions. -5 / 2 arrives here as
    // quotient -3, remainder 1: a half on an odd quotient, so the result is -2, while 5 / 2 stays
    // at the even 2.
    const long long Twice = 2 * Remainder;
    if (Twice > Denominator || (Twice == Denominator && (Quotient & 1) != 0))
        ++Quotient;
    return Quotient;
}

int CurveUnit(int Pixel, int Size)
{
    const long long Span = (long long)Size - 6;
    // RoundedQuotient needs a positive denominator. At Size 256 the span is 250, so pixel 128
    // gives 125 * 255 / 250 = 127.5, which rounds to the even 128.
    if (Span < 1)
        return 0;
    // Widened first: Pixel - 3 alone overflows near the smallest int.
    const long long Unit = RoundedQuotient(((long long)Pixel - 3) * 255, Span);
    // Far-off positions would not fit in 32 bits; beyond the range all clamp alike.
    return Clamp255(std::int32_t(std::clamp<long long>(Unit, -1, 256)));
}

std::uint8_t SegmentLevel(int X1, int Y1, int X2, int Y2, int I)
{
    const long long Run = (long long)X2 - X1;
    // The whole level is put over Run so that it is rounded only once. From (10, 0) to (14, 2), I
    // = 11 gives (255 * 4 - 2 * 1) / 4 = 254.5, which becomes 254.
    const long long Numerator = (255LL - Y1) * Run - ((long long)Y2 - Y1) * ((long long)I - X1);
    return std::uint8_t(RoundedQuotient(Numerator, Run));
}

void DrawFreeSegment(std::uint8_t* Curve, int FromX, int FromY, int ToX, int ToY)
{
    int X1 = FromX, Y1 = FromY, X2 = ToX, Y2 = ToY;
    if (ToX < FromX) {
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    // Equal x would make Run zero in SegmentLevel, so a purely vertical move just writes the
    // newest level.
    if (X1 == X2) {
        Curve[ToX] = std::uint8_t(255 - ToY);
        return;
    }
    for (int I = X1; I <= X2; ++I)
        Curve[I] = SegmentLevel(X1, Y1, X2, Y2, I);
}

// ------------------------------------------------------------ slots

int TargetSlot(const TCurvePoint* Points, int X)
{
    int Best = std::numeric_limits<int>::max();
    int Slot = 0;
    for (int I = 0; I < CurvePointSlots; ++I) {
        if (Points[I].X == EmptySlot)
            continue;
        const int Distance = std::abs(X - Points[I].X);
        // The strict comparison keeps the lower slot on a tie. Best starts at the largest int, so
        // a channel without points falls through to the slot computed from X.
        if (Distance < Best) {
            Best = Distance;
            Slot = I;
        }
    }
    // With points only at 0 and 255, X = 100 is too far from both and gets slot 108 / 16 = 6. That
    // slot may itself be used by a point lying farther off, so callers that care must test whether
    // it is empty.
    if (Best > 8)
        Slot = (X + 8) / 16;
    return Slot;
}

// Asks the same TargetSlot as the press, so the cursor hint and the press agree.
bool PressWouldAdd(const TCurvePoint* Points, int X) { return Points[TargetSlot(Points, X)].X == EmptySlot; }

namespace {

// The used slots nearest Slot below and above it: -1 and CurvePointSlots
// when there are none.
struct TNeighbourSlots {
    int Left = -1, Right = CurvePointSlots;
};
// Searches by slot number, not by x, and does not read Slot itself, so it works whether or not
// that slot is used.
TNeighbourSlots NeighbourSlots(const TCurvePoint* Points, int Slot)
{
    TNeighbourSlots Found;
    for (int I = Slot - 1; I >= 0; --I)
        if (Points[I].X != EmptySlot) {
            Found.Left = I;
            break;
        }
    for (int I = Slot + 1; I < CurvePointSlots; ++I)
        if (Points[I].X != EmptySlot) {
            Found.Right = I;
            break;
        }
    return Found;
}

TDragBounds BoundsBetween(const TCurvePoint* Points, TNeighbourSlots Slots)
{
    return {Slots.Left >= 0 ? Points[Slots.Left].X : -1, Slots.Right < CurvePointSlots ? Points[Slots.Right].X : 256};
}

} // namespace

TDragBounds DragBounds(const TCurvePoint* Points, int Slot)
{
    return BoundsBetween(Points, NeighbourSlots(Points, Slot));
}

// ------------------------------------------------------------ pointer

TPointerStep GraphPointerDown(TVelkCurvesTool32& Tool, int X, int Y, int Width, int Height)
{
    TPointerStep Step;
    Step.X = CurveUnit(X, Width);
    Step.Y = CurveUnit(Y, Height);
    const int C = Tool.Channel;
    const int Slot = TargetSlot(Tool.Curves.Points[C], Step.X);
    if (Tool.Curves.Kind[C] == ckSmooth) {
        // Held moves do not search again; they compare with the bounds stored here.
        const TDragBounds Bounds = DragBounds(Tool.Curves.Points[C], Slot);
        Tool.LeftBound = Bounds.Left;
        Tool.RightBound = Bounds.Right;
        Tool.DragIndex = Slot;
        Tool.Curves.Points[C][Slot] = {Step.X, 255 - Step.Y};
    } else if (Tool.Curves.Kind[C] == ckFree) {
        Tool.Curves.Curve[C][Step.X] = std::uint8_t(255 - Step.Y);
        Tool.DragIndex = Step.X;
        Tool.LastY = Step.Y;
    }
    CalculateCurve(Tool.Curves, C);
    Step.RenderFlags = rfXBar + rfGraph;
    return Step;
}

TPointerStep GraphPointerMove(TVelkCurvesTool32& Tool, bool ButtonHeld, int X, int Y, int Width, int Height)
{
    TPointerStep Step;
    Step.X = CurveUnit(X, Width);
    Step.Y = CurveUnit(Y, Height);
    Step.ShowPosition = true;
    const int C = Tool.Channel;
    const TCurveKind Kind = Tool.Curves.Kind[C];
    TCurvePoint* Points = Tool.Curves.Points[C];
    const auto Hover = [&] { return PressWouldAdd(Points, Step.X) ? chSizeAll : chDefault; };
    if (!ButtonHeld) {
        if (Kind == ckSmooth && Tool.DragIndex == -1)
            Step.Cursor = Hover();
        return Step;
    }
    if (Kind == ckSmooth) {
        // The button can still be held after a reset has ended the drag. The upper limit matters
        // too: a free-hand drag keeps an x up to 255 in DragIndex, which must not index the point
        // slots.
        if (Tool.DragIndex < 0 || Tool.DragIndex >= CurvePointSlots) {
            Step.Cursor = Hover();
        } else {
            Step.Cursor = chDefault;
            // The point leaves the curve, and comes back only between its bounds.
            Points[Tool.DragIndex].X = EmptySlot;
            if (Tool.LeftBound < Step.X && Step.X < Tool.RightBound) {
                // The dragged slot was emptied above, so it reads as free when Home is that same
                // slot. A point dragged from x 32 in slot 2 to x 40 has Home 48 / 16 = 3 and moves
                // there if slot 3 is free, else stays in slot 2.
                const int Home = (Step.X + 8) / 16;
                if (Points[Home].X == EmptySlot)
                    Tool.DragIndex = Home;
                Points[Tool.DragIndex] = {Step.X, 255 - Step.Y};
            }
            CalculateCurve(Tool.Curves, C);
        }
    } else if (Kind == ckFree && Tool.DragIndex != -1) {
        // DragIndex and LastY hold the previous position, so successive segments share an end and
        // a fast move leaves no gaps.
        DrawFreeSegment(Tool.Curves.Curve[C], Tool.DragIndex, Tool.LastY, Step.X, Step.Y);
        Tool.DragIndex = Step.X;
        Tool.LastY = Step.Y;
    }
    Step.RenderFlags = rfXBar + rfGraph;
    return Step;
}

TPointerStep GraphPointerUp(TVelkCurvesTool32& Tool)
{
    TPointerStep Step;
    Step.Cursor = chDefault;
    // A point that is off the curve at this moment stays removed, because its slot is empty and
    // the drag no longer remembers it.
    Tool.DragIndex = -1;
    return Step;
}

namespace {

bool ValidUsedSlot(const TCurvePoint* Points, int Slot)
{
    return Slot >= 0 && Slot < CurvePointSlots && Points[Slot].X != EmptySlot;
}

} // namespace

bool IsCurvePoint(const TVelkCurvesTool32& Tool, int Slot)
{
    return Tool.Curves.Kind[Tool.Channel] == ckSmooth && ValidUsedSlot(Tool.Curves.Points[Tool.Channel], Slot);
}

// On a free-hand channel DragIndex is an x, not a slot; IsCurvePoint rejects it by kind.
int DraggedPoint(const TVelkCurvesTool32& Tool) { return IsCurvePoint(Tool, Tool.DragIndex) ? Tool.DragIndex : -1; }

// ------------------------------------------------------------ precise editing

namespace {

// Slot A comes before slot B by x, equal x by slot.
bool Before(const TCurvePoint* Points, int A, int B)
{
    // Breaking ties by slot lets NeighbourPoint step through points that share an x without
    // skipping one.
    return Points[A].X < Points[B].X || (Points[A].X == Points[B].X && A < B);
}

// The neighbours by slot, as a drag finds them: their slots (-1 /
// CurvePointSlots when none) and the drag bounds.
struct TNeighbours {
    int LeftSlot, RightSlot;
    TDragBounds Bounds;
};
TNeighbours NeighboursOf(const TCurvePoint* Points, int Slot)
{
    const TNeighbourSlots Slots = NeighbourSlots(Points, Slot);
    return {Slots.Left, Slots.Right, BoundsBetween(Points, Slots)};
}

// Moves the point of Slot to (X, Y), both already allowed; the point takes
// the slot of its new x when that slot is free and between its neighbours' slots.
int MovePoint(TCurveSet& Curves, int Channel, int Slot, int X, int Y, const TNeighbours& Around)
{
    TCurvePoint* Points = Curves.Points[Channel];
    const int Home = (X + 8) / 16;
    int NewSlot = Slot;
    // Staying between the neighbours' slots keeps slot order equal to x order. If the right
    // neighbour is at x 80 in slot 5, a point moved from slot 4 to x 75 has Home 5 but keeps slot
    // 4.
    if (Home != Slot && Home > Around.LeftSlot && Home < Around.RightSlot && Points[Home].X == EmptySlot)
        NewSlot = Home;
    // Must come before the write: when the slot does not change, clearing afterwards would delete
    // the point.
    Points[Slot].X = EmptySlot;
    Points[NewSlot] = {X, Y};
    CalculateCurve(Curves, Channel);
    return NewSlot;
}

} // namespace

int FirstPoint(const TCurvePoint* Points)
{
    int Best = -1;
    for (int I = 0; I < CurvePointSlots; ++I)
        if (Points[I].X != EmptySlot && (Best < 0 || Before(Points, I, Best)))
            Best = I;
    return Best;
}

int LastPoint(const TCurvePoint* Points)
{
    int Best = -1;
    for (int I = 0; I < CurvePointSlots; ++I)
        if (Points[I].X != EmptySlot && (Best < 0 || Before(Points, Best, I)))
            Best = I;
    return Best;
}

int NeighbourPoint(const TCurvePoint* Points, int Selected, int Step)
{
    if (!ValidUsedSlot(Points, Selected))
        return Step > 0 ? FirstPoint(Points) : LastPoint(Points);
    int Best = -1;
    for (int I = 0; I < CurvePointSlots; ++I) {
        if (Points[I].X == EmptySlot || I == Selected)
            continue;
        // Only the sign of Step counts; the candidate closest to Selected on that side wins.
        if (Step > 0 && Before(Points, Selected, I) && (Best < 0 || Before(Points, I, Best)))
            Best = I;
        if (Step < 0 && Before(Points, I, Selected) && (Best < 0 || Before(Points, Best, I)))
            Best = I;
    }
    return Best;
}

int PlacePoint(TCurveSet& Curves, int Channel, int Slot, int X, int Y)
{
    const TCurvePoint* Points = Curves.Points[Channel];
    if (!ValidUsedSlot(Points, Slot) || X < 0 || X > 255 || Y < 0 || Y > 255)
        return -1;
    const TNeighbours Around = NeighboursOf(Points, Slot);
    // With neighbours at x 50 and 90, 51 to 89 are accepted. Unlike a drag, a refused move leaves
    // the point where it was.
    if (X <= Around.Bounds.Left || X >= Around.Bounds.Right)
        return -1;
    return MovePoint(Curves, Channel, Slot, X, Y, Around);
}

int NudgePoint(TCurveSet& Curves, int Channel, int Slot, int DX, int DY)
{
    const TCurvePoint* Points = Curves.Points[Channel];
    if (!ValidUsedSlot(Points, Slot))
        return -1;
    const TNeighbours Around = NeighboursOf(Points, Slot);
    // Neighbours at x 50 and 90 give the room 51..89, so a nudge of +10 from 85 stops at 89.
    const int Low = std::max(0, Around.Bounds.Left + 1);
    const int High = std::min(255, Around.Bounds.Right - 1);
    const TCurvePoint Old = Points[Slot];
    // A point already outside its room (only a pointer drag leaves one so)
    // does not jump: it only moves towards it.
    int X = Old.X;
    if (DX < 0 && Old.X > Low)
        X = std::max(Low, Old.X + DX);
    else if (DX > 0 && Old.X < High)
        X = std::min(High, Old.X + DX);
    const int Y = std::clamp(Old.Y + DY, 0, 255);
    // A blocked nudge still returns the slot, so the caller can tell it from -1, an unused slot,
    // and skips the recalculation.
    if (X == Old.X && Y == Old.Y)
        return Slot;
    return MovePoint(Curves, Channel, Slot, X, Y, Around);
}

bool RemovePoint(TCurveSet& Curves, int Channel, int Slot)
{
    TCurvePoint* Points = Curves.Points[Channel];
    // The ends are found by x, and a lone point is both first and last, so it stays.
    if (!ValidUsedSlot(Points, Slot) || Slot == FirstPoint(Points) || Slot == LastPoint(Points))
        return false;
    Points[Slot].X = EmptySlot;
    CalculateCurve(Curves, Channel);
    return true;
}

int FreeSlotBetween(const TCurvePoint* Points, int A, int B, int X)
{
    // Slot order need not be x order: the two may lie either way round.
    const int Low = std::min(A, B), High = std::max(A, B);
    const int Home = (X + 8) / 16;
    if (Home > Low && Home < High && Points[Home].X == EmptySlot)
        return Home;
    // Between slots 2 and 5, X = 72 has Home 5, which is not inside, so slots 3 and 4 are tried in
    // turn.
    for (int I = Low + 1; I < High; ++I)
        if (Points[I].X == EmptySlot)
            return I;
    return -1;
}

int InsertPointAfter(TCurveSet& Curves, int Channel, int From)
{
    TCurvePoint* Points = Curves.Points[Channel];
    if (!ValidUsedSlot(Points, From))
        From = FirstPoint(Points);
    const int To = From >= 0 ? NeighbourPoint(Points, From, +1) : -1;
    if (To < 0)
        return -1;
    const int X = (Points[From].X + Points[To].X) / 2;
    // Points at 32 and 35 give 33; points at 32 and 33 give 32 again and are refused, as are two
    // points sharing an x.
    if (X <= Points[From].X || X >= Points[To].X)
        return -1;
    const int Slot = FreeSlotBetween(Points, From, To, X);
    if (Slot < 0)
        return -1;
    // The level is read before the recalculation, so the new point lies on the curve as it stands.
    Points[Slot] = {X, Curves.Curve[Channel][X]};
    CalculateCurve(Curves, Channel);
    return Slot;
}

void SetFreeEntry(TCurveSet& Curves, int Channel, int X, int Level)
{
    Curves.Curve[Channel][std::clamp(X, 0, 255)] = std::uint8_t(std::clamp(Level, 0, 255));
}

void NudgeFreeEntry(TCurveSet& Curves, int Channel, int X, int DY)
{
    // The sum is an int and is clamped before narrowing: 250 + 10 becomes 255 instead of wrapping
    // to 4.
    SetFreeEntry(Curves, Channel, X, Curves.Curve[Channel][std::clamp(X, 0, 255)] + DY);
}

} // namespace velk
