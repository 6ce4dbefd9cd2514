/*
 * Turns what the user does with the curves (controls, keys, pointer, pixels picked from the
 * picture) into changes of the tool's curve set, and answers with a step that tells the caller
 * what to redraw or refresh. An edit changes the tool's curves first and then goes through
 * CompleteEdit, which compares them with CommittedCurves and records the difference for undo.
 * Start must come before anything else can take effect. Between PointerDown and PointerUp a drag
 * is open, and undo, redo and typed numbers wait for its end.
 */
#include "tool/CurvesEditingSession.h"

#include "tool/AutoLevels.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velk {

// ------------------------------------------------------------ history

void TCurveSetHistory::Clear()
{
    Steps.clear();
    Done = 0;
}

std::string TCurveSetHistory::UndoText() const { return CanUndo() ? Steps[Done - 1].What : std::string(); }

// Adds a step only when the sets differ in some byte, so an edit without effect leaves no empty
// undo step. Committed is copied into the step before it is overwritten and then serves as the
// base for the next edit.
bool TCurveSetHistory::Record(TCurveSet& Committed, const TCurveSet& Now, const std::string& What)
{
    if (std::memcmp(&Now, &Committed, sizeof(TCurveSet)) == 0)
        return false;
    // Steps undone before this edit can no longer be redone: with three steps and two of them
    // undone, Done is 1 and the new edit becomes the second and last step.
    Steps.resize(Done);
    Steps.push_back(TStep{What, Committed, Now});
    Done = Steps.size();
    Committed = Now;
    return true;
}

// Done counts the steps in force. From Done = 2, Undo lowers it to 1 and gives the second step's
// Before; Redo raises it again and gives the same step's After. The pointer leads into Steps, so
// it must be used before the history is next changed.
const TCurveSet* TCurveSetHistory::Undo()
{
    if (!CanUndo())
        return nullptr;
    --Done;
    return &Steps[Done].Before;
}

const TCurveSet* TCurveSetHistory::Redo()
{
    if (!CanRedo())
        return nullptr;
    ++Done;
    return &Steps[Done - 1].After;
}

// ------------------------------------------------------------ a showing

void TCurvesEditingSession::End()
{
    CurvesTool.reset();
    SelectedPoint = -1;
    FreeEntry = 0;
    HasPickedPixel = false;
    History.Clear();
}

void TCurvesEditingSession::Start(std::unique_ptr<TVelkCurvesTool32> Tool)
{
    // Nothing of an earlier showing may leak into this one: its selection and history belong to
    // other curves. A null tool leaves the session ended.
    End();
    CurvesTool = std::move(Tool);
    // The curves the tool arrives with are the base, so undoing everything comes back to them.
    if (CurvesTool)
        CommittedCurves = CurvesTool->Curves;
}

// The slot number alone is not enough, as a replaced curve set may have emptied that slot.
bool TCurvesEditingSession::HasSelectedPoint() const { return CurvesTool && IsCurvePoint(*CurvesTool, SelectedPoint); }

// On a free-hand channel the numbers are an entry and its value, on a smooth one the selected
// point's coordinates. With neither, the default result stands.
TShownNumbers TCurvesEditingSession::Numbers() const
{
    TShownNumbers Shown;
    if (!CurvesTool)
        return Shown;
    const TVelkCurvesTool32& Tool = *CurvesTool;
    const int C = Tool.Channel;
    if (Tool.Curves.Kind[C] == ckFree) {
        // FreeEntry is also set from pointer positions and typed input without a check there, so
        // it is limited before it indexes the table.
        const int Entry = std::clamp(FreeEntry, 0, 255);
        Shown = {true, Entry, Tool.Curves.Curve[C][Entry]};
    } else if (HasSelectedPoint()) {
        const TCurvePoint& P = Tool.Curves.Points[C][SelectedPoint];
        Shown = {true, P.X, P.Y};
    }
    return Shown;
}

// ------------------------------------------------------------ completed edits

TSessionStep TCurvesEditingSession::CompleteEdit(const std::string& What, int RenderFlags, bool Preview)
{
    TSessionStep Step;
    if (!CurvesTool)
        return Step;
    TVelkCurvesTool32& Tool = *CurvesTool;
    // A loaded curve set may bring another kind for the edited channel, and
    // a replaced one may have emptied the selected slot.
    Tool.CurveKind = Tool.Curves.Kind[Tool.Channel];
    if (!HasSelectedPoint())
        SelectedPoint = -1;
    // An edit that changed nothing is not recorded, yet the step still counts as completed and
    // carries its render flags.
    History.Record(CommittedCurves, Tool.Curves, What);
    Step.Completed = true;
    Step.RenderFlags = RenderFlags;
    Step.Preview = Preview;
    return Step;
}

// Undo and Redo have checked the tool before they come here. A null set means that the history had
// nothing to give, and the step stays empty.
TSessionStep TCurvesEditingSession::Restore(const TCurveSet* Curves)
{
    if (!Curves)
        return TSessionStep();
    TVelkCurvesTool32& Tool = *CurvesTool;
    // The drag index names a slot of the set being replaced.
    Tool.DragIndex = -1;
    Tool.Curves = *Curves;
    // Committed already: the step restored is the history's own, and the
    // completed edit records nothing for it.
    CommittedCurves = *Curves;
    return CompleteEdit(std::string(), rfXBar + rfGraph, true);
}

TSessionStep TCurvesEditingSession::Undo()
{
    // A drag in progress is no completed edit: it keeps the history as it is.
    if (!CurvesTool || ButtonHeld)
        return TSessionStep();
    return Restore(History.Undo());
}

TSessionStep TCurvesEditingSession::Redo()
{
    if (!CurvesTool || ButtonHeld)
        return TSessionStep();
    return Restore(History.Redo());
}

// ------------------------------------------------------------ controls

TSessionStep TCurvesEditingSession::ChooseChannel(int Channel)
{
    TSessionStep Step;
    // Alpha is not among the channels that can be chosen.
    if (!CurvesTool || Channel < ccValue || Channel > ccBlue)
        return Step;
    TVelkCurvesTool32& Tool = *CurvesTool;
    // A drag belongs to the channel it started on; the keyboard can switch
    // channels while a button is held on the graph.
    if (Channel != Tool.Channel) {
        Tool.DragIndex = -1;
        SelectedPoint = -1;
    }
    Tool.SetChannel(Channel);
    // After SetChannel, because the same pixel has a different level on each channel.
    MarkPickedLevel();
    // The channel takes the present kind: that is no edit of its own.
    CommittedCurves.Kind[Channel] = Tool.Curves.Kind[Channel];
    Step.RenderFlags = rfXBar + rfYBar + rfGraph;
    Step.RefreshNumbers = true;
    Step.ChannelChanged = true;
    return Step;
}

TSessionStep TCurvesEditingSession::ChooseKind(TCurveKind Kind)
{
    if (!CurvesTool)
        return TSessionStep();
    // Choosing the present kind again keeps the selection. A real switch drops it, since a slot
    // number has no meaning on a free-hand curve.
    if (Kind != CurvesTool->CurveKind) {
        CurvesTool->DragIndex = -1;
        SelectedPoint = -1;
    }
    CurvesTool->SetCurveKind(Kind);
    // The picture follows a kind switch only at the next preview step.
    return CompleteEdit("Curve Kind", rfXBar + rfGraph, false);
}

// The scale is not part of the curve set, so this neither completes an edit nor reaches the
// history.
TSessionStep TCurvesEditingSession::ChooseScale(THistogramScale Scale)
{
    TSessionStep Step;
    if (!CurvesTool)
        return Step;
    CurvesTool->SetHistogramScale(Scale);
    Step.RenderFlags = rfGraph;
    return Step;
}

TSessionStep TCurvesEditingSession::ResetAllChannels()
{
    if (!CurvesTool)
        return TSessionStep();
    CurvesTool->ResetAllChannels();
    // Cleared by hand: CompleteEdit drops only a selection whose slot is empty, and the slot may
    // hold a point after the reset as well.
    SelectedPoint = -1;
    return CompleteEdit("Reset");
}

TSessionStep TCurvesEditingSession::ResetChannel()
{
    if (!CurvesTool)
        return TSessionStep();
    CurvesTool->ResetCurrentChannel();
    SelectedPoint = -1;
    return CompleteEdit("Channel Reset");
}

TSessionStep TCurvesEditingSession::LoadCurves(const TCurveSet& Loaded)
{
    return TakeCurveSet(Loaded, "Load Curves");
}

// The selection is not cleared here. It survives if the new set has a point in the same slot, and
// CompleteEdit drops it otherwise.
TSessionStep TCurvesEditingSession::TakeCurveSet(const TCurveSet& Curves, const std::string& What)
{
    if (!CurvesTool)
        return TSessionStep();
    CurvesTool->DragIndex = -1;
    // The completed edit brings the tool to the new set's kind.
    CurvesTool->Curves = Curves;
    return CompleteEdit(What);
}

// ------------------------------------------------------------ picked from the picture

void TCurvesEditingSession::MarkPickedLevel()
{
    // -1 stands for no mark.
    if (CurvesTool)
        CurvesTool->MarkedLevel = HasPickedPixel ? PixelLevel(PickedPixel, CurvesTool->Channel) : -1;
}

TSessionStep TCurvesEditingSession::HoverPixel(TColor32 Pixel)
{
    TSessionStep Step;
    if (!CurvesTool)
        return Step;
    // Only a changed level asks for a redraw, so moving over pixels of equal level costs nothing.
    const int Before = CurvesTool->MarkedLevel;
    HasPickedPixel = true;
    PickedPixel = Pixel;
    MarkPickedLevel();
    if (CurvesTool->MarkedLevel != Before)
        Step.RenderFlags = rfGraph;
    return Step;
}

TSessionStep TCurvesEditingSession::LeavePicture()
{
    TSessionStep Step;
    // Forgotten first, so that MarkPickedLevel below takes the mark away, and even without a tool,
    // so that no later marking uses the old pixel.
    HasPickedPixel = false;
    if (!CurvesTool || CurvesTool->MarkedLevel < 0)
        return Step;
    MarkPickedLevel();
    Step.RenderFlags = rfGraph;
    return Step;
}

TSessionStep TCurvesEditingSession::AddPointAtPixel(TColor32 Pixel)
{
    TSessionStep Step;
    if (!PickTaken())
        return Step;
    TVelkCurvesTool32& Tool = *CurvesTool;
    const int Slot = AddPointAtLevel(Tool.Curves, Tool.Channel, PixelLevel(Pixel, Tool.Channel));
    // A refusal returns before CompleteEdit, so it leaves neither a history step nor a new
    // selection.
    if (Slot < 0) {
        Step.Refused = true;
        return Step;
    }
    SelectedPoint = Slot;
    return CompleteEdit("Add Point");
}

TSessionStep TCurvesEditingSession::AddColourPointsAtPixel(TColor32 Pixel)
{
    TSessionStep Step;
    if (!PickTaken())
        return Step;
    TVelkCurvesTool32& Tool = *CurvesTool;
    const TColourPicks Picks = AddPointsAtPixel(Tool.Curves, Pixel);
    if (NonePicked(Picks)) {
        Step.Refused = true;
        return Step;
    }
    // Picks counts from red. The selection follows only if the channel being edited is a colour
    // that received a point; on the Value channel it stays where it was.
    if (Tool.Channel >= ccRed && Tool.Channel <= ccBlue && Picks[Tool.Channel - ccRed] >= 0)
        SelectedPoint = Picks[Tool.Channel - ccRed];
    return CompleteEdit("Add Points");
}

TSessionStep TCurvesEditingSession::ApplyEyedropper(TEyedropper Eyedropper, TColor32 Pixel)
{
    TSessionStep Step;
    if (!PickTaken())
        return Step;
    // The qualified name is needed, as the member function of the same name hides the free one.
    // Unlike the colour points above, which are refused only when no channel took one, an
    // eyedropper needs all of its picks.
    if (!AllPicked(velk::ApplyEyedropper(CurvesTool->Curves, Eyedropper, Pixel))) {
        Step.Refused = true;
        return Step;
    }
    const char* What = Eyedropper == TEyedropper::Black  ? "Black Point"
                       : Eyedropper == TEyedropper::Grey ? "Grey Point"
                                                         : "White Point";
    return CompleteEdit(What);
}

TSessionStep TCurvesEditingSession::AutoCurves()
{
    if (!PickTaken())
        return TSessionStep();
    // The returned channel bits are not needed: CompleteEdit finds out by comparison whether
    // anything changed.
    velk::AutoCurves(CurvesTool->Curves, *CurvesTool->Histogram);
    return CompleteEdit("Auto");
}

// ------------------------------------------------------------ the pointer

static TSessionStep FromPointerStep(const TPointerStep& Pointer)
{
    TSessionStep Step;
    Step.RenderFlags = Pointer.RenderFlags;
    Step.Cursor = Pointer.Cursor;
    Step.ShowPosition = Pointer.ShowPosition;
    Step.X = Pointer.X;
    Step.Y = Pointer.Y;
    return Step;
}

TSessionStep TCurvesEditingSession::PointerDown(int X, int Y, int Width, int Height)
{
    if (!CurvesTool)
        return TSessionStep();
    TSessionStep Step = FromPointerStep(GraphPointerDown(*CurvesTool, X, Y, Width, Height));
    // Nothing is recorded until the button is released, so a whole drag becomes a single undo
    // step.
    ButtonHeld = true;
    SelectedPoint = DraggedPoint(*CurvesTool);
    FreeEntry = Step.X;
    Step.RefreshNumbers = true;
    return Step;
}

TSessionStep TCurvesEditingSession::PointerMove(int X, int Y, int Width, int Height)
{
    if (!CurvesTool)
        return TSessionStep();
    // A read-only view of the same tool, so the lines after the move see the drag index it has
    // just set.
    const TVelkCurvesTool32& Tool = *CurvesTool;
    TSessionStep Step = FromPointerStep(GraphPointerMove(*CurvesTool, ButtonHeld, X, Y, Width, Height));
    // The dragged point stays selected, also into another slot; off the
    // curve it is no point.
    if (ButtonHeld && Tool.Curves.Kind[Tool.Channel] == ckSmooth && Tool.DragIndex != -1)
        SelectedPoint = DraggedPoint(Tool);
    FreeEntry = Step.X;
    Step.HeldMove = ButtonHeld;
    // Hovering changes FreeEntry too, and on a free-hand channel that is what the number boxes
    // show.
    Step.RefreshNumbers = ButtonHeld || Tool.Curves.Kind[Tool.Channel] == ckFree;
    return Step;
}

TSessionStep TCurvesEditingSession::PointerUp()
{
    // Lowered before the tool is checked, so that a release is never lost when the tool has gone
    // in the meantime.
    ButtonHeld = false;
    if (!CurvesTool)
        return TSessionStep();
    const TCursorHint Cursor = GraphPointerUp(*CurvesTool).Cursor;
    // The drawing of the last move stays: nothing is redrawn.
    TSessionStep Step = CompleteEdit("Graph Edit", 0, true);
    Step.Cursor = Cursor;
    return Step;
}

// ------------------------------------------------------------ precise editing

TSessionStep TCurvesEditingSession::SelectionStep()
{
    TSessionStep Step;
    Step.SelectionMoved = true;
    const TShownNumbers Shown = Numbers();
    if (Shown.Usable) {
        Step.ShowPosition = true;
        Step.X = Shown.Input;
        // Graph rows count downwards while outputs count upwards: an output of 200 lies at row 55.
        Step.Y = 255 - Shown.Output;
    }
    return Step;
}

TSessionStep TCurvesEditingSession::SelectPoint(int Slot)
{
    // A negative slot is a search that found no point. The selection then stays as it is, with
    // nothing to show anew.
    if (Slot < 0 || Slot == SelectedPoint)
        return TSessionStep();
    SelectedPoint = Slot;
    return SelectionStep();
}

TSessionStep TCurvesEditingSession::CompletedSelectionEdit(const std::string& What)
{
    // Completed first, because that may drop the selection whose position is read next. Only the
    // position is carried over; the step stays that of an edit.
    TSessionStep Step = CompleteEdit(What);
    const TSessionStep Shown = SelectionStep();
    Step.ShowPosition = Shown.ShowPosition;
    Step.X = Shown.X;
    Step.Y = Shown.Y;
    return Step;
}

TSessionStep TCurvesEditingSession::EnterNumber(TNumberBox Box, int Input, int Output)
{
    TSessionStep Step;
    // A number typed during a drag is not taken, and the boxes go back to the actual values.
    if (!CurvesTool || ButtonHeld) {
        Step.RefreshNumbers = true;
        return Step;
    }
    TVelkCurvesTool32& Tool = *CurvesTool;
    const int C = Tool.Channel;
    if (Tool.Curves.Kind[C] == ckFree) {
        if (Box == nbInput) {
            FreeEntry = Input; // choosing an entry is no edit
            return SelectionStep();
        }
        SetFreeEntry(Tool.Curves, C, FreeEntry, Output);
        return CompletedSelectionEdit("Set Entry");
    }
    // The slot follows from x, (x + 8) div 16, so a typed input can move the point to another one:
    // from x = 20 to x = 30 it goes from slot 1 to slot 2. The selection must take the returned
    // slot.
    const int Slot = PlacePoint(Tool.Curves, C, SelectedPoint, Input, Output);
    if (Slot < 0) {
        // Refused (past a neighbour): the boxes show the point as it is.
        Step.RefreshNumbers = true;
        Step.Refused = true;
        return Step;
    }
    SelectedPoint = Slot;
    return CompletedSelectionEdit("Set Point");
}

TSessionStep TCurvesEditingSession::Key(TGraphKey Key, bool Shift, bool AutoRepeat)
{
    // An unhandled key is left for the caller to use elsewhere.
    if (!TakesKeys()) {
        TSessionStep Step;
        Step.Handled = false;
        return Step;
    }
    TSessionStep Step = CurvesTool->Curves.Kind[CurvesTool->Channel] == ckFree ? FreeChannelKey(Key, Shift)
                                                                                : SmoothChannelKey(Key, Shift);
    // A held key steps at the keyboard's rate; the picture follows its last step.
    Step.PreviewMayWait = Step.Preview && AutoRepeat;
    return Step;
}

TSessionStep TCurvesEditingSession::FreeChannelKey(TGraphKey Key, bool Shift)
{
    const int Stride = Shift ? 16 : 1;
    TVelkCurvesTool32& Tool = *CurvesTool;
    switch (Key) {
    // Entries stop at the ends instead of wrapping: from 250, a Shift step of 16 to the right
    // gives 255.
    case gkLeft: FreeEntry = std::max(0, FreeEntry - Stride); break;
    case gkRight: FreeEntry = std::min(255, FreeEntry + Stride); break;
    case gkHome: FreeEntry = 0; break;
    case gkEnd: FreeEntry = 255; break;
    case gkUp:
    case gkDown:
        NudgeFreeEntry(Tool.Curves, Tool.Channel, FreeEntry, Key == gkUp ? Stride : -Stride);
        return CompletedSelectionEdit("Set Entry");
    default: {
        TSessionStep Step;
        Step.Handled = false;
        return Step;
    }
    }
    return SelectionStep(); // choosing an entry is no edit
}

TSessionStep TCurvesEditingSession::SmoothChannelKey(TGraphKey Key, bool Shift)
{
    const int Stride = Shift ? 16 : 1;
    TVelkCurvesTool32& Tool = *CurvesTool;
    const int C = Tool.Channel;
    const TCurvePoint* Points = Tool.Curves.Points[C];
    // Returned as it is, it means that the key belongs to the graph but had nothing to do; with
    // Handled false the key is given back.
    TSessionStep Nothing;
    switch (Key) {
    // Shift with gkTab goes backwards just as gkBacktab does.
    case gkTab:
    case gkBacktab: {
        // Past the last (or before the first) point the focus moves on.
        const int Next = NeighbourPoint(Points, SelectedPoint, Key == gkTab && !Shift ? +1 : -1);
        if (Next < 0) {
            Nothing.Handled = false;
            return Nothing;
        }
        return SelectPoint(Next);
    }
    // Same walk as with Tab, but at the last or first point the key is kept and the selection
    // stays, so the focus does not leave the graph.
    case gkPageDown:
    case gkPageUp: return SelectPoint(NeighbourPoint(Points, SelectedPoint, Key == gkPageDown ? +1 : -1));
    case gkHome: return SelectPoint(FirstPoint(Points));
    case gkEnd: return SelectPoint(LastPoint(Points));
    case gkLeft:
    case gkRight:
    case gkUp:
    case gkDown: {
        if (!HasSelectedPoint())
            return Nothing;
        const int DX = Key == gkLeft ? -Stride : Key == gkRight ? Stride : 0;
        const int DY = Key == gkDown ? -Stride : Key == gkUp ? Stride : 0;
        // A nudge may carry the point into another slot, which becomes the selected one.
        SelectedPoint = NudgePoint(Tool.Curves, C, SelectedPoint, DX, DY);
        return CompletedSelectionEdit("Move Point");
    }
    case gkDelete:
    case gkBackspace: {
        if (SelectedPoint < 0)
            return Nothing;
        // Looked up before the removal, while the slot still holds the point to search from. If no
        // point follows, the deletion leaves nothing selected; if the removal is refused, the
        // selection is untouched.
        const int After = NeighbourPoint(Points, SelectedPoint, +1);
        if (!RemovePoint(Tool.Curves, C, SelectedPoint))
            return Nothing;
        SelectedPoint = After;
        return CompletedSelectionEdit("Delete Point");
    }
    case gkInsert: {
        const int Added = InsertPointAfter(Tool.Curves, C, SelectedPoint);
        // Without a new point the selection stays and no edit is completed.
        if (Added < 0)
            return Nothing;
        SelectedPoint = Added;
        return CompletedSelectionEdit("Add Point");
    }
    default: Nothing.Handled = false; return Nothing;
    }
}

} // namespace velk
