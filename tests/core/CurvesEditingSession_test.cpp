// The editing session without any toolkit: the history of curve sets, and
// each event of the dialog in, the step the dialog then takes out.
#include "tool/CurvesEditingSession.h"

#include "tests/support/CurveSetInvariants.h"
#include "tests/support/CurveSlots.h"
#include "tests/support/GraphPixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace velk {
namespace {

using velk_testing::GraphPixelFor;
using velk_testing::OccupiedSlots;
using velk_testing::TSlots;
using velk_testing::SameCurveSet;

// ------------------------------------------------------------ history

TEST(CurveSetHistoryTest, OnlyAChangeIsAStepAndUndoAndRedoHandBackWholeCurveSets)
{
    TCurveSetHistory History;
    TCurveSet Start;
    InitCurveSet(Start);
    TCurveSet Committed = Start;

    // Record compares the two sets itself and returns whether it made a step, so callers may offer
    // any finished edit without checking it first.
    EXPECT_FALSE(History.Record(Committed, Start, "Nothing"));
    EXPECT_EQ(History.Count(), 0) << "an edit that changed nothing is no step";
    EXPECT_FALSE(History.CanUndo());

    TCurveSet Edited = Start;
    // One curve entry and the kind of another channel change together, which shows that a single
    // step covers the whole set.
    Edited.Curve[ccRed][10] = 99;
    Edited.Kind[ccBlue] = ckFree;
    EXPECT_TRUE(History.Record(Committed, Edited, "Edit"));
    EXPECT_EQ(History.Count(), 1);
    EXPECT_EQ(History.UndoText(), "Edit");
    EXPECT_TRUE(SameCurveSet(Committed, Edited)) << "the recorded set is the committed one now";

    // Undo hands back the set to restore and does not put it in place. That is left to the caller,
    // who also has to bring the committed set along.
    const TCurveSet* Undone = History.Undo();
    ASSERT_NE(Undone, nullptr);
    EXPECT_TRUE(SameCurveSet(*Undone, Start));
    // Index counts the steps in force and Count those kept: after the undo they are 0 and 1, which
    // is what leaves a redo possible.
    EXPECT_EQ(History.Index(), 0);
    EXPECT_EQ(History.Undo(), nullptr) << "nothing before the first step";
    const TCurveSet* Redone = History.Redo();
    ASSERT_NE(Redone, nullptr);
    EXPECT_TRUE(SameCurveSet(*Redone, Edited));
    EXPECT_EQ(History.Redo(), nullptr) << "nothing after the last step";
}

TEST(CurveSetHistoryTest, ARecordAfterAnUndoDropsTheStepsThatCouldBeRedone)
{
    TCurveSetHistory History;
    TCurveSet Committed;
    InitCurveSet(Committed);
    TCurveSet Edit = Committed;
    for (int I = 1; I <= 3; ++I) {
        // A different entry is raised on each pass, so each record finds a change and makes a step
        // of its own.
        Edit.Curve[ccValue][I] = 200;
        History.Record(Committed, Edit, "Edit");
    }
    // The index goes from 3 to 2 to 1 here, and the redo below brings it back to 2, leaving the
    // third step to be redone.
    History.Undo();
    History.Undo();
    // The committed set has to match the history's position before the next record, because Record
    // compares the edit with it.
    Committed = *History.Redo();
    ASSERT_EQ(History.Index(), 2);
    Edit = Committed;
    Edit.Curve[ccGreen][0] = 50;
    History.Record(Committed, Edit, "Other");
    // Two steps remain and the new one makes three. The count was also three before, so it is the
    // missing redo and the text "Other" that show the old third step was replaced.
    EXPECT_EQ(History.Count(), 3);
    EXPECT_EQ(History.Index(), 3);
    EXPECT_FALSE(History.CanRedo());
    EXPECT_EQ(History.UndoText(), "Other");
}

// ------------------------------------------------------------ events and steps

class CurvesEditingSessionTest : public ::testing::Test {
public:
    void SetUp() override { StartShowing(); }

    // Starts the same session again with a new tool, as a table row or a changed picture needs. A
    // reference taken from Tool() earlier must not be used afterwards, since the session owns the
    // tool and replaces it.
    void StartShowing()
    {
        Session.Start(std::make_unique<TVelkCurvesTool32>(Picture));
    }
    // Usable only between Start and End, as the session has no tool after End.
    TVelkCurvesTool32& Tool() { return *Session.CurvesTool; }
    // Graph pixels of curve point (X, Y), y counted up.
    TSessionStep Press(int X, int Y) { return Session.PointerDown(GraphPixelFor(X), GraphPixelFor(255 - Y), 256, 256); }
    // The graph counts y from the top and the curve from the bottom. A curve value of 100
    // therefore lies at the pixel for 255 - 100 = 155.
    TSessionStep Move(int X, int Y) { return Session.PointerMove(GraphPixelFor(X), GraphPixelFor(255 - Y), 256, 256); }
    // A point added at (X, Y) by a press and a release; returns its slot.
    int AddPoint(int X, int Y)
    {
        // The press adds and selects the point, and the release records it, so each call leaves
        // one step in the history.
        Press(X, Y);
        const int Slot = Session.SelectedPoint;
        Session.PointerUp();
        return Slot;
    }

    // Declared before the session and so destroyed after it: the picture outlives the tool that
    // was made from it.
    TBitmap32 Picture{8, 8};
    TCurvesEditingSession Session;
};

// What a step asks of the dialog, field by field.
struct TExpectedStep {
    // The defaults describe an event that is handled but asks for nothing, so a row with empty
    // braces expects just that. Rows fill the fields by position, and a field put in between would
    // shift the values of the longer rows.
    int RenderFlags = 0;
    // The default leaves the cursor as it is. In the table below, pointer moves and the release
    // are the events that choose one.
    TCursorHint Cursor = chKeep;
    bool Completed = false;
    bool Preview = false;
    // Set in the table only for the arrow key whose last argument is true, the one that marks a
    // repeated key.
    bool PreviewMayWait = false;
    bool SelectionMoved = false;
    bool ChannelChanged = false;
    bool HeldMove = false;
    // Apart from Handled: a refused number was meant for the session but broke a rule, and it
    // leaves the set unchanged.
    bool Refused = false;
    // False tells the dialog that the key was not used, so that it can serve another purpose.
    bool Handled = true;
    // Compared with the growth of the history during the event alone, without the steps its
    // preparation made.
    int NewSteps = 0; // steps the event adds to the history
};

TEST_F(CurvesEditingSessionTest, EachEventAsksForItsOwnStep)
{
    using TAct = std::function<TSessionStep(CurvesEditingSessionTest&)>;
    using TPrepare = std::function<void(CurvesEditingSessionTest&)>;
    const TPrepare Nothing = [](CurvesEditingSessionTest&) {};
    // Leaves the button down. The new point is in the curve but not yet in the history, which is
    // why the release row expects one new step.
    const TPrepare Held = [](CurvesEditingSessionTest& T) { T.Press(128, 120); };
    const TPrepare Selected = [](CurvesEditingSessionTest& T) { T.AddPoint(128, 100); };
    // Choosing the free kind is an edit and records a step, but it happens before the row's steps
    // are counted.
    const TPrepare Free = [](CurvesEditingSessionTest& T) { T.Session.ChooseKind(ckFree); };
    const TPrepare Edited = [](CurvesEditingSessionTest& T) { T.AddPoint(128, 100); };
    // The redraw flags that the rows changing a curve have in common. The channel row adds the Y
    // bar to them, and the scale row asks for the graph alone.
    constexpr int Five = rfXBar + rfGraph;
    struct TRow {
        const char* Name;
        TPrepare Prepare;
        TAct Act;
        TExpectedStep Expected;
    } const Rows[] = {
        {"a press adds a point", Nothing, [](auto& T) { return T.Press(128, 100); }, {Five}},
        {"a held move drags", Held, [](auto& T) { return T.Move(140, 90); },
         {Five, chDefault, false, false, false, false, false, true}},
        {"a hover over an empty slot", Nothing, [](auto& T) { return T.Move(128, 10); }, {0, chSizeAll}},
        {"a hover over a point", Nothing, [](auto& T) { return T.Move(0, 40); }, {0, chDefault}},
        {"a release completes the edit", Held, [](auto& T) { return T.Session.PointerUp(); },
         {0, chDefault, true, true, false, false, false, false, false, true, 1}},
        {"a channel is no edit", Edited, [](auto& T) { return T.Session.ChooseChannel(ccRed); },
         {rfXBar + rfYBar + rfGraph, chKeep, false, false, false, false, true}},
        {"no channel beyond blue", Nothing, [](auto& T) { return T.Session.ChooseChannel(4); }, {}},
        {"a scale redraws the graph", Nothing, [](auto& T) { return T.Session.ChooseScale(hsLogarithmic); },
         {rfGraph}},
        {"a kind is an edit without the picture", Nothing, [](auto& T) { return T.Session.ChooseKind(ckFree); },
         {Five, chKeep, true, false, false, false, false, false, false, true, 1}},
        {"a reset of an edited set", Edited, [](auto& T) { return T.Session.ResetAllChannels(); },
         {Five, chKeep, true, true, false, false, false, false, false, true, 1}},
        {"a reset of a fresh set is no step", Nothing, [](auto& T) { return T.Session.ResetChannel(); },
         {Five, chKeep, true, true}},
        {"Tab selects", Nothing, [](auto& T) { return T.Session.Key(gkTab, false, false); },
         {0, chKeep, false, false, false, true}},
        {"Tab past the last point passes on", Selected,
         [](auto& T) {
             // End selects the last point, so Tab finds no further one and is passed on as not
             // handled.
             T.Session.Key(gkEnd, false, false);
             return T.Session.Key(gkTab, false, false);
         },
         {0, chKeep, false, false, false, false, false, false, false, false}},
        {"Up moves the point", Selected, [](auto& T) { return T.Session.Key(gkUp, false, false); },
         {Five, chKeep, true, true, false, false, false, false, false, true, 1}},
        {"a held Up lets the picture wait", Selected, [](auto& T) { return T.Session.Key(gkUp, true, true); },
         {Five, chKeep, true, true, true, false, false, false, false, true, 1}},
        {"an arrow without a selection", Nothing, [](auto& T) { return T.Session.Key(gkUp, false, false); }, {}},
        {"a key not the graph's", Selected, [](auto& T) { return T.Session.Key(gkOther, false, false); },
         {0, chKeep, false, false, false, false, false, false, false, false}},
        {"no key while held", Held, [](auto& T) { return T.Session.Key(gkUp, false, false); },
         {0, chKeep, false, false, false, false, false, false, false, false}},
        {"Delete of an end point", Nothing,
         [](auto& T) {
             // Home selects the first point. Delete then leaves it in place, yet the key still
             // counts as handled.
             T.Session.Key(gkHome, false, false);
             return T.Session.Key(gkDelete, false, false);
         },
         {}},
        {"Delete of an inner point", Selected, [](auto& T) { return T.Session.Key(gkDelete, false, false); },
         {Five, chKeep, true, true, false, false, false, false, false, true, 1}},
        {"Insert adds a point", Nothing, [](auto& T) { return T.Session.Key(gkInsert, false, false); },
         {Five, chKeep, true, true, false, false, false, false, false, true, 1}},
        {"a number past a neighbour is refused", Selected,
         [](auto& T) { return T.Session.EnterNumber(nbInput, 255, 100); },
         {0, chKeep, false, false, false, false, false, false, true}},
        {"a number sets the point", Selected, [](auto& T) { return T.Session.EnterNumber(nbOutput, 128, 30); },
         {Five, chKeep, true, true, false, false, false, false, false, true, 1}},
        {"a free entry is chosen, no edit", Free, [](auto& T) { return T.Session.EnterNumber(nbInput, 40, 0); },
         {0, chKeep, false, false, false, true}},
        {"a free entry is set", Free, [](auto& T) { return T.Session.EnterNumber(nbOutput, 0, 90); },
         {Five, chKeep, true, true, false, false, false, false, false, true, 1}},
        {"Right picks the next free entry", Free, [](auto& T) { return T.Session.Key(gkRight, false, false); },
         {0, chKeep, false, false, false, true}},
        {"an undo puts the set back", Edited, [](auto& T) { return T.Session.Undo(); },
         {Five, chKeep, true, true}},
        {"no undo while held",
         [](auto& T) {
             // The finished point gives the history something to undo. With the second press held,
             // the empty step can only come from the held button.
             T.AddPoint(128, 100);
             T.Press(0, 0);
         },
         [](auto& T) { return T.Session.Undo(); }, {}},
        {"nothing to undo", Nothing, [](auto& T) { return T.Session.Undo(); }, {}},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        StartShowing();
        // Some rows end with the button down, and starting again does not clear that. Left set, it
        // would make the next row's keys and undo do nothing.
        Session.ButtonHeld = false;
        Row.Prepare(*this);
        // Counted after the preparation, so that only the event under test can add to the
        // difference.
        const int Steps = Session.History.Count();
        const TSessionStep Step = Row.Act(*this);
        const TExpectedStep& E = Row.Expected;
        EXPECT_EQ(Step.RenderFlags, E.RenderFlags);
        EXPECT_EQ(Step.Cursor, E.Cursor);
        EXPECT_EQ(Step.Completed, E.Completed);
        EXPECT_EQ(Step.Preview, E.Preview);
        EXPECT_EQ(Step.PreviewMayWait, E.PreviewMayWait);
        EXPECT_EQ(Step.SelectionMoved, E.SelectionMoved);
        EXPECT_EQ(Step.ChannelChanged, E.ChannelChanged);
        EXPECT_EQ(Step.HeldMove, E.HeldMove);
        EXPECT_EQ(Step.Refused, E.Refused);
        EXPECT_EQ(Step.Handled, E.Handled);
        // An undo moves the index and keeps the count, so its row expects no new step although it
        // changes the set.
        EXPECT_EQ(Session.History.Count() - Steps, E.NewSteps);
    }
}

TEST_F(CurvesEditingSessionTest, WithoutAToolEveryEventIsEmptyAndAReleaseStillEndsTheHeldState)
{
    // End drops the tool but not the session. A dialog may still deliver events after that, and
    // they must not reach for a tool.
    Session.End();
    Session.ButtonHeld = true;
    // The braced list runs all seven events in this order before the loop looks at the first step.
    for (const TSessionStep& Step :
         {Session.PointerDown(100, 100, 256, 256), Session.PointerMove(120, 100, 256, 256), Session.Undo(),
          Session.ChooseChannel(ccRed), Session.ChooseKind(ckFree), Session.ResetAllChannels(),
          Session.CompleteEdit("Edit")}) {
        EXPECT_EQ(Step.RenderFlags, 0);
        EXPECT_FALSE(Step.Completed);
        EXPECT_FALSE(Step.Preview);
    }
    // Without a tool no key is used, not even Tab, so it stays available to the dialog.
    EXPECT_FALSE(Session.Key(gkTab, false, false).Handled);
    // Clearing the held state must not depend on a tool, or a button let go after the end would
    // count as held at the next start.
    Session.PointerUp();
    EXPECT_FALSE(Session.ButtonHeld);
    EXPECT_EQ(Session.CurvesTool, nullptr);
}

TEST_F(CurvesEditingSessionTest, APressSelectsItsPointAndThePositionAndNumbersFollowTheSelection)
{
    EXPECT_FALSE(Press(128, 100).ShowPosition) << "the labels follow the moves";
    // A move to the pressed position is enough to show the labels. The point itself stays at 128,
    // 100.
    const TSessionStep Held = Move(128, 100);
    EXPECT_TRUE(Held.ShowPosition);
    EXPECT_EQ(Held.X, 128);
    EXPECT_EQ(Held.Y, 155) << "y from the top";
    const int Slot = Session.SelectedPoint;
    ASSERT_TRUE(Session.HasSelectedPoint());
    Session.PointerUp();
    // The numbers come from the selection, which outlasts the release. Output counts upward, so it
    // shows 100 where the position above gave 155.
    const TShownNumbers Shown = Session.Numbers();
    EXPECT_TRUE(Shown.Usable);
    EXPECT_EQ(Shown.Input, 128);
    EXPECT_EQ(Shown.Output, 100);

    // With Shift the arrow goes 16 levels at once, from 128 to 144. The output stays at 100, so y
    // is still 155.
    const TSessionStep Moved = Session.Key(gkRight, true, false);
    EXPECT_TRUE(Moved.ShowPosition);
    EXPECT_EQ(Moved.X, 144);
    EXPECT_EQ(Moved.Y, 155);
    // The point is found through the present selection and not through the slot taken before the
    // nudge, so the check holds whichever slot it lies in now.
    EXPECT_EQ(Tool().Curves.Points[ccValue][Session.SelectedPoint].X, 144);
    EXPECT_NE(Slot, -1);

    // A slot number means something only within its own channel. Kept across the switch, it could
    // name an unrelated point in green.
    Session.ChooseChannel(ccGreen);
    EXPECT_EQ(Session.SelectedPoint, -1) << "another channel has its own points";
    EXPECT_FALSE(Session.Numbers().Usable);
}

// A channel takes the present kind without recalculating: were that no part
// of the committed set, the next completed edit would record a step that
// changed nothing the user made.
TEST_F(CurvesEditingSessionTest, AChannelTakingThePresentKindIsNoStepOfItsOwn)
{
    // The first and only step expected here. The channel switch below then changes red's kind
    // without recording anything.
    Session.ChooseKind(ckFree);
    ASSERT_EQ(Session.History.Count(), 1);
    Session.ChooseChannel(ccRed);
    ASSERT_EQ(Tool().Curves.Kind[ccRed], ckFree);
    Session.CompleteEdit("Nothing");
    EXPECT_EQ(Session.History.Count(), 1);
}

TEST_F(CurvesEditingSessionTest, ALoadedSetBringsTheToolToItsKindAndDropsAnEmptiedSelection)
{
    // The first step of the history, which selects an inner point that the loaded set does not
    // have.
    AddPoint(128, 100);
    ASSERT_TRUE(Session.HasSelectedPoint());
    TCurveSet Loaded;
    InitCurveSet(Loaded);
    Loaded.Kind[ccValue] = ckFree;
    // Loading counts as a completed edit and becomes the second step. It also has to bring the
    // tool's kind in line with the loaded channel, or later presses would be treated as edits of a
    // smooth curve.
    const TSessionStep Step = Session.LoadCurves(Loaded);
    EXPECT_TRUE(Step.Completed);
    EXPECT_TRUE(Step.Preview);
    EXPECT_EQ(Tool().CurveKind, ckFree);
    // The loaded set holds just the two end points, so the slot that was selected is now empty.
    EXPECT_EQ(Session.SelectedPoint, -1);
    EXPECT_EQ(Session.History.Count(), 2);

    Session.Undo();
    EXPECT_EQ(Tool().CurveKind, ckSmooth) << "an undo brings the kind back too";
    // Undo and redo complete an edit as far as the dialog can see, but they move within the
    // history and leave its count at two.
    Session.Redo();
    EXPECT_TRUE(SameCurveSet(Tool().Curves, Loaded));
    EXPECT_EQ(Session.History.Count(), 2) << "undo and redo record nothing";
}

TEST_F(CurvesEditingSessionTest, ANewShowingStartsFreshButKeepsAHeldButtonUntilItsRelease)
{
    // These three lines move the selection, the history, the channel and the held state away from
    // their starting values, so the checks below can tell what a new start resets.
    AddPoint(128, 100);
    Session.ChooseChannel(ccBlue);
    Press(50, 50);
    StartShowing();
    EXPECT_EQ(Session.SelectedPoint, -1);
    EXPECT_EQ(Session.FreeEntry, 0);
    EXPECT_EQ(Session.History.Count(), 0);
    // The physical button is still down when the dialog shows again, and its release is yet to
    // come.
    EXPECT_TRUE(Session.ButtonHeld) << "only a release ends it";
    // Tool() gives the new tool here, which starts on Value although the old one was on blue.
    EXPECT_EQ(Tool().Channel, ccValue);
}

// ------------------------------------------------------------ picked from the picture

// Red 32, green 64, blue 128: its Value level is 128.
constexpr TColor32 PickedPixel = Color32(32, 64, 128);

TEST_F(CurvesEditingSessionTest, HoveringThePictureMarksThePixelsLevelInTheEditedChannel)
{
    // The level is the largest of 32, 64 and 128. The graph has to be redrawn because the mark has
    // moved there from nowhere.
    EXPECT_EQ(Session.HoverPixel(PickedPixel).RenderFlags, rfGraph);
    EXPECT_EQ(Tool().MarkedLevel, 128) << "Value: the largest of red, green and blue";
    EXPECT_EQ(Session.HoverPixel(PickedPixel).RenderFlags, 0) << "the same level is not drawn again";
    // No new hover comes in between: the session remembers the pixel and reads its green part, 64,
    // when the channel changes.
    Session.ChooseChannel(ccGreen);
    EXPECT_EQ(Tool().MarkedLevel, 64) << "the mark follows the channel";
    EXPECT_EQ(Session.LeavePicture().RenderFlags, rfGraph);
    EXPECT_EQ(Tool().MarkedLevel, -1);
    EXPECT_EQ(Session.LeavePicture().RenderFlags, 0);
    // Leaving the picture also forgets the pixel. Otherwise this switch would bring back a mark at
    // its red level, 32.
    Session.ChooseChannel(ccRed);
    EXPECT_EQ(Tool().MarkedLevel, -1) << "no mark once the pointer left the picture";
    EXPECT_EQ(Session.History.Count(), 0) << "hovering is no edit";
}

TEST_F(CurvesEditingSessionTest, EachPickIsOneCompletedEditOfTheChannelsItReaches)
{
    using TPrepare = std::function<void(CurvesEditingSessionTest&)>;
    const TPrepare Nothing = [](CurvesEditingSessionTest&) {};
    // The end points of an untouched channel, written as slot, input and output.
    const TSlots Identity = {{0, 0, 0}, {16, 255, 255}};
    struct TRow {
        const char* Name;
        TPrepare Prepare;
        std::function<TSessionStep(TCurvesEditingSession&)> Pick;
        // Stays false for the pick made while a button is held: that one is ignored without being
        // refused, and it completes nothing.
        bool Refused;
        // The points expected on each channel after the pick. The inner ones sit at the pixel's
        // own levels: 32 in slot 2, 64 in slot 4 and 128 in slot 8.
        TSlots Value, Red, Green, Blue;
        // The slot selected on the edited channel, or -1. Adding colour points with blue chosen
        // selects blue's new point in slot 8, while the eyedroppers select nothing.
        int Selected;
    } const Rows[] = {
        {"a point on Value at the pixel's Value level", Nothing,
         [](auto& S) { return S.AddPointAtPixel(PickedPixel); }, false,
         {{0, 0, 0}, {8, 128, 128}, {16, 255, 255}}, Identity, Identity, Identity, 8},
        {"a point on Green at its green level", [](auto& T) { T.Session.ChooseChannel(ccGreen); },
         [](auto& S) { return S.AddPointAtPixel(PickedPixel); }, false, Identity, Identity,
         {{0, 0, 0}, {4, 64, 64}, {16, 255, 255}}, Identity, 4},
        {"no point on a free channel", [](auto& T) { T.Session.ChooseKind(ckFree); },
         [](auto& S) { return S.AddPointAtPixel(PickedPixel); }, true, Identity, Identity, Identity, Identity, -1},
        {"one point on each colour channel", [](auto& T) { T.Session.ChooseChannel(ccBlue); },
         [](auto& S) { return S.AddColourPointsAtPixel(PickedPixel); }, false, Identity,
         {{0, 0, 0}, {2, 32, 32}, {16, 255, 255}}, {{0, 0, 0}, {4, 64, 64}, {16, 255, 255}},
         {{0, 0, 0}, {8, 128, 128}, {16, 255, 255}}, 8},
        {"the black point", Nothing, [](auto& S) { return S.ApplyEyedropper(TEyedropper::Black, PickedPixel); },
         false, Identity, {{0, 0, 0}, {2, 32, 0}, {16, 255, 255}}, {{0, 0, 0}, {4, 64, 0}, {16, 255, 255}},
         {{0, 0, 0}, {8, 128, 0}, {16, 255, 255}}, -1},
        {"the grey point", Nothing, [](auto& S) { return S.ApplyEyedropper(TEyedropper::Grey, PickedPixel); },
         false, Identity, {{0, 0, 0}, {2, 32, 128}, {16, 255, 255}}, {{0, 0, 0}, {4, 64, 128}, {16, 255, 255}},
         {{0, 0, 0}, {8, 128, 128}, {16, 255, 255}}, -1},
        {"the white point on a white pixel moves the end points' outputs only", Nothing,
         [](auto& S) { return S.ApplyEyedropper(TEyedropper::White, Color32(255, 255, 255)); }, false, Identity,
         Identity, Identity, Identity, -1},
        {"no pick while a button is held", [](auto& T) { T.Press(128, 120); },
         [](auto& S) { return S.AddPointAtPixel(PickedPixel); }, false, {{0, 0, 0}, {8, 128, 120}, {16, 255, 255}},
         Identity, Identity, Identity, -1},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        StartShowing();
        // The last row may leave a button held, and starting again keeps it, which would block the
        // picks that follow.
        Session.ButtonHeld = false;
        Row.Prepare(*this);
        // Noted before the pick, because it decides what the step should say and whether a release
        // is still owed below.
        const bool Held = Session.ButtonHeld;
        const int Steps = Session.History.Count();
        const TCurveSet Before = Tool().Curves;
        const TSessionStep Step = Row.Pick(Session);
        // A pick can complete without changing anything. The white eyedropper on a white pixel
        // leaves the identity as it is, so the step is complete while the history stays the same.
        const bool Changed = !SameCurveSet(Before, Tool().Curves);
        EXPECT_EQ(Step.Refused, Row.Refused);
        EXPECT_EQ(Step.Completed, !Row.Refused && !Held);
        EXPECT_EQ(Step.Preview, !Row.Refused && !Held);
        EXPECT_EQ(Session.History.Count() - Steps, Changed ? 1 : 0) << "one step, and only for a change";
        // Lets the held row finish its own press. Its point at 128, 120 stays, and no trace of the
        // pick may be found beside it.
        if (Held)
            Session.PointerUp();
        EXPECT_EQ(OccupiedSlots(Tool().Curves, ccValue), Row.Value);
        EXPECT_EQ(OccupiedSlots(Tool().Curves, ccRed), Row.Red);
        EXPECT_EQ(OccupiedSlots(Tool().Curves, ccGreen), Row.Green);
        EXPECT_EQ(OccupiedSlots(Tool().Curves, ccBlue), Row.Blue);
        // In the held row the selection belongs to the press and not to the pick, so there is
        // nothing to compare.
        if (!Held) {
            EXPECT_EQ(Session.SelectedPoint, Row.Selected);
        }
    }
}

TEST_F(CurvesEditingSessionTest, AutoStretchesEachColourChannelOverItsCountsAsOneEdit)
{
    // 64 pixels: red 10 .. 73, green all 100, blue 0 .. 63 on 4 levels only.
    for (int I = 0; I < 64; ++I)
        Picture.SetPixel(I % 8, I / 8, Color32(std::uint8_t(10 + I), 100, std::uint8_t(I / 16 * 21)));
    // The tool is made anew once the picture is filled, so that nothing taken from the blank
    // picture remains.
    StartShowing();
    const TSessionStep Step = Session.AutoCurves();
    EXPECT_TRUE(Step.Completed);
    EXPECT_TRUE(Step.Preview);
    EXPECT_EQ(Session.History.Count(), 1);
    // Red runs from 10 + 0 to 10 + 63. The end points keep slots 0 and 16 while their inputs move
    // in to 10 and 73, which stretches that span over the full output.
    EXPECT_EQ(OccupiedSlots(Tool().Curves, ccRed), (TSlots{{0, 10, 0}, {16, 73, 255}}));
    EXPECT_EQ(OccupiedSlots(Tool().Curves, ccGreen), (TSlots{{0, 0, 0}, {16, 255, 255}}))
        << "a single level spans nothing";
    // Blue takes the levels 0, 21, 42 and 63. The lowest is already 0, so only the upper end
    // moves. The gaps between the levels make no difference.
    EXPECT_EQ(OccupiedSlots(Tool().Curves, ccBlue), (TSlots{{0, 0, 0}, {16, 63, 255}}));
    // Auto works on the colour channels. Value keeps its identity even though it is the channel
    // being edited.
    EXPECT_EQ(OccupiedSlots(Tool().Curves, ccValue), (TSlots{{0, 0, 0}, {16, 255, 255}}));
    // Running it again arrives at the same set, so the stretch does not build up and no step is
    // added.
    Session.AutoCurves();
    EXPECT_EQ(Session.History.Count(), 1) << "a second Auto changes nothing";
}

TEST_F(CurvesEditingSessionTest, ATakenCurveSetIsOneStepUnderItsName)
{
    TCurveSet Negative;
    InitCurveSet(Negative);
    // Sets just the two ends of Value, turned upside down. The other channels keep the identity
    // from the initialisation.
    velk_testing::SetChannelPoints(Negative, ccValue, {{0, 0, 255}, {16, 255, 0}});
    EXPECT_TRUE(Session.TakeCurveSet(Negative, "Negative").Completed);
    // The name passed in becomes the text of the undo step, so it is what the user reads there.
    EXPECT_EQ(Session.History.UndoText(), "Negative");
    EXPECT_TRUE(SameCurveSet(Tool().Curves, Negative));
}

} // namespace
} // namespace velk
