// The editing session of one showing of the Curves dialog: everything a
// showing edits, and what each of the dialog's events does to it. No toolkit
// here: the dialog forwards its events, then redraws, maps the preview, sets
// the cursor and refreshes its controls as the returned step says.
//
// Rules:
// - The session owns the tool (CurvesTool, only while a showing runs), the
//   selected point, the free channel's entry, whether a button is held on
//   the graph, the curve set of the last completed edit and the history.
// - Every event does nothing without a tool and returns an empty step, except
//   that a release always ends the held state.
// - A completed edit (a release, a key step, a number, a reset, a kind
//   switch, a loaded curve set, an undo, a redo) brings the tool's CurveKind
//   to the edited channel's kind, drops a selection whose slot emptied, and
//   records one step on the history when the curve set differs from the last
//   completed one. Choosing a channel or a scale is no edit, and a channel
//   takes the present kind without that counting as a change.
// - Nothing is undone or redone, and no key or number is taken, while a
//   button is held.
// - Graph editing itself follows the editing unit (GraphEditing).
// - Picking from the picture: the pixel is the document's (the picture
//   before this correction), under the pointer on the main window's viewer.
//   Hovering marks its level in the edited channel on the graph (the
//   tool's MarkedLevel, following the channel); adding points and the
//   eyedroppers follow LevelPicking, each a completed edit; a pick
//   no channel takes is refused (Refused) and changes nothing. No pick is
//   taken while a button is held on the graph.
#pragma once

#include "tool/LevelPicking.h"
#include "tool/GR32_VelkCurvesToolLib.h"
#include "tool/GraphEditing.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velk {

// The completed edits of one showing, each the whole curve set before and
// after it, so an undo or a redo puts back a whole curve set whatever the
// edit was. Recording after an undo drops the steps that could be redone.
class TCurveSetHistory {
public:
    void Clear();
    int Count() const { return int(Steps.size()); }
    // The steps done: Count() after a record, one less after each undo.
    int Index() const { return int(Done); }
    bool CanUndo() const { return Done > 0; }
    bool CanRedo() const { return Done < Steps.size(); }
    // The name of the step an undo would take back (empty when none).
    std::string UndoText() const;

    // Records a step named What from Committed to Now when the two differ;
    // Committed becomes Now. Returns whether a step was recorded.
    bool Record(TCurveSet& Committed, const TCurveSet& Now, const std::string& What);
    // The curve set before the last done step (null when none); the step is undone.
    const TCurveSet* Undo();
    // The curve set after the first undone step (null when none); it is done again.
    const TCurveSet* Redo();

private:
    struct TStep {
        std::string What;
        TCurveSet Before;
        TCurveSet After;
    };
    std::vector<TStep> Steps;
    std::size_t Done = 0;
};

// The keys of the graph; anything else is gkOther.
enum TGraphKey : int {
    gkOther = 0,
    gkTab,
    gkBacktab,
    gkPageDown,
    gkPageUp,
    gkHome,
    gkEnd,
    gkLeft,
    gkRight,
    gkUp,
    gkDown,
    gkDelete,
    gkBackspace,
    gkInsert,
};

// The Input and Output numbers below the graph.
enum TNumberBox : int { nbInput = 0, nbOutput = 1 };

// What the dialog does after an event, in this order: brings its kind buttons
// to the tool's kind (Completed), redraws RenderFlags, redraws the graph when
// SelectionMoved and it shows the selection, sets Cursor, runs the preview
// step (Preview; it may wait for the last of a held key's steps when
// PreviewMayWait), shows Position in its labels, refreshes the numbers and
// what assistive technology reads, then runs the live preview (HeldMove).
struct TSessionStep {
    int RenderFlags = 0;
    TCursorHint Cursor = chKeep;
    bool Completed = false;       // a completed edit: the curve set may have changed
    bool Preview = false;         // the preview step runs
    bool PreviewMayWait = false;  // a held key's step: the picture may follow its last step
    bool ShowPosition = false;    // the labels show (X, Y), y from the top
    int X = 0;
    int Y = 0;
    bool SelectionMoved = false;  // the selection or the free entry changed: labels, numbers follow
    bool RefreshNumbers = false;  // the numbers follow the tool
    bool ChannelChanged = false;  // the graph now shows another channel's name
    bool HeldMove = false;        // a move with the button held: the seam of a live preview
    bool Refused = false;         // a number the drag rules refuse: the box shows the point as it is
    bool Handled = true;          // a key: it was the graph's
};

// What the Input and Output numbers show: the selected point, or on a free
// channel the entry FreeEntry; not Usable when there is neither.
struct TShownNumbers {
    bool Usable = false;
    int Input = 0;
    int Output = 0;
};

class TCurvesEditingSession {
public:
    std::unique_ptr<TVelkCurvesTool32> CurvesTool; // only while a showing runs
    bool ButtonHeld = false; // a button went down on the graph and is not released yet
    int SelectedPoint = -1;  // smooth channel: the selected used slot, -1 none
    int FreeEntry = 0;       // free channel: the entry the numbers show and set
    TCurveSetHistory History;

    // A showing starts on Tool (null: nothing to edit): no selection, entry 0,
    // an empty history, Tool's curve set committed. ButtonHeld stays as it is:
    // only a release ends it.
    void Start(std::unique_ptr<TVelkCurvesTool32> Tool);
    // The showing ends: no tool, no selection, an empty history.
    void End();

    // X, Y in graph pixels of a Width x Height graph, also beyond it while held.
    TSessionStep PointerDown(int X, int Y, int Width, int Height);
    TSessionStep PointerMove(int X, int Y, int Width, int Height);
    // Ends the held state even without a tool; with one, a completed edit
    // that redraws nothing (the drawing of the last move stays).
    TSessionStep PointerUp();

    // Whether the graph takes keys now (a tool, no button held).
    bool TakesKeys() const { return CurvesTool && !ButtonHeld; }
    // A key on the graph, Shift held or not; AutoRepeat lets the preview wait.
    // Handled is false for a key that is not the graph's (and Tab past the
    // last point, Shift+Tab before the first, which pass the focus on).
    TSessionStep Key(TGraphKey Key, bool Shift, bool AutoRepeat);
    // A number entered in Box while the boxes hold Input and Output.
    TSessionStep EnterNumber(TNumberBox Box, int Input, int Output);

    // Channel 0..3 (any other changes nothing).
    TSessionStep ChooseChannel(int Channel);
    TSessionStep ChooseKind(TCurveKind Kind);
    TSessionStep ChooseScale(THistogramScale Scale);
    TSessionStep ResetAllChannels();
    TSessionStep ResetChannel();
    // Loaded replaces the whole curve set, as one completed edit.
    TSessionStep LoadCurves(const TCurveSet& Loaded);
    TSessionStep Undo();
    TSessionStep Redo();

    // The pointer over the picture, on Pixel; off it. Redraw the graph when
    // the marked level changes.
    TSessionStep HoverPixel(TColor32 Pixel);
    TSessionStep LeavePicture();
    // A point on the edited channel at Pixel's level, on the curve as it is;
    // it becomes the selected point.
    TSessionStep AddPointAtPixel(TColor32 Pixel);
    // One point on each of Red, Green and Blue at Pixel's level of each; a
    // channel that refuses does not hold back the others. Refused only when
    // none took its point. On a colour channel its new point is selected.
    TSessionStep AddColourPointsAtPixel(TColor32 Pixel);
    TSessionStep ApplyEyedropper(TEyedropper Eyedropper, TColor32 Pixel);
    // Each colour channel stretched over its counts (AutoLevels);
    // a completed edit even when nothing changed (then no history step).
    TSessionStep AutoCurves();
    // A whole curve set replaces the present one, as LoadCurves, named What.
    TSessionStep TakeCurveSet(const TCurveSet& Curves, const std::string& What);

    // The completed edit every edit above ends in, named What on the history,
    // redrawing RenderFlags and running the preview step when Preview. A
    // caller that replaced CurvesTool->Curves itself calls it with the defaults.
    TSessionStep CompleteEdit(const std::string& What, int RenderFlags = rfXBar + rfGraph, bool Preview = true);

    // SelectedPoint is a used slot of the edited channel, and that is smooth.
    bool HasSelectedPoint() const;
    TShownNumbers Numbers() const;

private:
    TSessionStep FreeChannelKey(TGraphKey Key, bool Shift);
    TSessionStep SmoothChannelKey(TGraphKey Key, bool Shift);
    // A new selection (a slot >= 0 other than the present one) is no edit.
    TSessionStep SelectPoint(int Slot);
    TSessionStep SelectionStep();
    // A key step or a number: the completed edit, then the labels show the selection.
    TSessionStep CompletedSelectionEdit(const std::string& What);
    TSessionStep Restore(const TCurveSet* Curves);
    // The marked level follows the hovered pixel and the edited channel.
    void MarkPickedLevel();
    bool PickTaken() const { return CurvesTool && !ButtonHeld; }
    bool HasPickedPixel = false;
    TColor32 PickedPixel = 0;

    TCurveSet CommittedCurves{}; // the curve set after the last completed edit
};

} // namespace velk
