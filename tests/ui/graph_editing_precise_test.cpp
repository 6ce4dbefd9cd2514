// Precise editing on the real dialog: the selected point and its ring, the
// graph's keys and their limits, the Input and Output numbers, the history
// of completed edits, and what assistive technology reads of the graph.
#include "ui_fixture.h"

#include "tests/support/CurveSetInvariants.h"
#include "tests/support/CurveSlots.h"
#include "tests/support/GraphPixels.h"
#include "tool/GraphEditing.h"
#include "ui/Panel.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <vector>

namespace velk::test {
namespace {

using velk_testing::GraphPixelFor;
using velk_testing::OccupiedSlots;
using velk_testing::SameCurveSet;
using velk_testing::TSlot;
using velk_testing::TSlots;

// Edits curves through the real graph, number boxes and buttons, then checks the result in the
// places that have to agree: the curve set, the session's selected point and history count, the
// labels and boxes, and the corrected picture in the viewer. A point is written as {slot, x, y},
// and the expected slots fit (x + 8) / 16 rounded down: 100 gives 6, 140 gives 9, 160 gives 10.
// Many tables are chains in which a row starts from the state the row before it left, so rows
// can't be reordered or removed alone.
class PreciseEditingTest : public TGraphFixture {
protected:
    void Key(int K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Dialog->img32Graph, Qt::Key(K), Modifiers);
    }
    void FocusGraph()
    {
        Dialog->img32Graph->setFocus(Qt::OtherFocusReason);
        // A widget has the focus only in an active window, so this catches a window that was not
        // activated before the keys are blamed. A failed ASSERT leaves this helper, not the test
        // that called it.
        ASSERT_TRUE(Dialog->img32Graph->hasFocus());
    }
    TSlots Points() { return OccupiedSlots(Curves(), Channel()); }
    // The graph as the tool draws it for the present state, without any ring.
    std::unique_ptr<TBitmap32> ToolGraph()
    {
        auto Graph = std::make_unique<TBitmap32>(256, 256);
        TBitmap32 XBar(256, 12), YBar(12, 256);
        // Just the graph is asked for and compared; the two bars are there because the call takes
        // them. The bitmap has the 256 by 256 size of the graph on screen, so the pixels can be
        // compared one to one.
        Dialog->Session.CurvesTool->Render(rfGraph, *Graph, XBar, YBar);
        return Graph;
    }
    std::string PreviewDifference()
    {
        // The expected picture is computed afresh from the source picture and the present curves,
        // so a preview that lags behind an edit, or that corrects an already corrected picture,
        // shows up as a difference.
        return BitmapDifference(Main->img32Viewer->Bitmap(), *CorrectedPicture(*Picture, Curves()));
    }

};

// ------------------------------------------------------------ the selection

TEST_F(PreciseEditingTest, APressSelectsItsPointAndANewPointIsSelected)
{
    EXPECT_EQ(Dialog->Session.SelectedPoint, -1) << "none after a showing";
    EXPECT_FALSE(Dialog->spnbxInput->isEnabled()) << "no point to show";
    ClickPoint(100, 175);
    EXPECT_EQ(Dialog->Session.SelectedPoint, 6) << "the new point";
    EXPECT_EQ(Dialog->spnbxInput->value(), 100);
    EXPECT_EQ(Dialog->spnbxOutput->value(), 175);
    // The click at (4, 2) is close enough to the start point (0, 0) to pick it, so slot 0 is
    // selected and no new point is made.
    ClickPoint(4, 2);
    EXPECT_EQ(Dialog->Session.SelectedPoint, 0) << "the picked end point";
    // A drag into another slot keeps its point selected.
    Pointer->Press(GraphPixelFor(100), GraphPixelFor(80));
    // Pixels count from the top and levels from the bottom, so the press at 80 took hold of the
    // point at level 255 - 80 = 175. Moving it from x 100 to 140 takes it from slot 6 to slot 9,
    // and the selection has to follow before the release.
    Pointer->Move(GraphPixelFor(140), GraphPixelFor(80));
    EXPECT_EQ(Dialog->Session.SelectedPoint, 9);
    Pointer->Release(GraphPixelFor(140), GraphPixelFor(80));
    EXPECT_EQ(Dialog->Session.SelectedPoint, 9);
    Dialog->cmbbxCurvesChannel->setCurrentIndex(2);
    EXPECT_EQ(Dialog->Session.SelectedPoint, -1) << "another channel has its own points";
}

TEST_F(PreciseEditingTest, ARingOnlyAroundTheSelectedPointAndOnlyWhileTheGraphHasTheFocus)
{
    ClickPoint(100, 175);
    ClickPoint(160, 100);
    ASSERT_EQ(Dialog->Session.SelectedPoint, 10);
    // The focus is moved away first to show that a selected point alone draws no ring.
    Dialog->btbtnOK->setFocus();
    ASSERT_FALSE(Dialog->img32Graph->hasFocus());
    EXPECT_EQ(BitmapDifference(Dialog->img32Graph->Bitmap(), *ToolGraph()), "") << "no focus: the tool's pixels";

    FocusGraph();
    const auto Tool = ToolGraph();
    const TBitmap32& Shown = Dialog->img32Graph->Bitmap();
    // The selected disc's box starts at Round(250 x / 256), Round(250 (255 - y) / 256).
    const int CentreX = int(std::nearbyint(250.0 * 160 / 256)) + 3;
    // For the point (160, 100) the box starts at 156 (from 156.25) and 151 (from 151.37), so the
    // centre is (159, 154).
    const int CentreY = int(std::nearbyint(250.0 * (255 - 100) / 256)) + 3;
    int Ring = 0;
    for (int Y = 0; Y < 256; ++Y)
        for (int X = 0; X < 256; ++X) {
            if (Shown.Pixel(X, Y) == Tool->Pixel(X, Y))
                continue;
            ++Ring;
            // The larger of the two distances is 4 along the edge of a square of 9 by 9 pixels.
            // That edge has 32 pixels and the ring changes 20 of them, so this check fixes where
            // the ring lies and the count below fixes how much of it is drawn.
            EXPECT_EQ(std::max(std::abs(X - CentreX), std::abs(Y - CentreY)), 4)
                << "(" << X << ", " << Y << ") is no pixel of the ring";
        }
    EXPECT_EQ(Ring, 20) << "a ring one pixel outside the disc";

    QWidget* Frame = Dialog->Panel1->findChild<QWidget*>("GraphFocusFrame");
    ASSERT_TRUE(Frame);
    EXPECT_TRUE(Frame->isVisible());
    // Containing the graph's rectangle without being equal to it means that the frame is larger,
    // so it has room to be drawn without covering the graph's pixels.
    EXPECT_TRUE(Frame->geometry().contains(Dialog->img32Graph->geometry()));
    EXPECT_NE(Frame->geometry(), Dialog->img32Graph->geometry()) << "the frame lies outside the bitmap";

    Dialog->btbtnOK->setFocus();
    EXPECT_FALSE(Frame->isVisible());
    EXPECT_EQ(BitmapDifference(Dialog->img32Graph->Bitmap(), *ToolGraph()), "") << "the ring goes with the focus";
}

TEST_F(PreciseEditingTest, WithoutASelectionNoPixelOfTheGraphDiffersFromTheTools)
{
    // The graph gets the focus first because a ring needs it; without the focus the comparison
    // below would prove nothing about the missing selection.
    FocusGraph();
    const std::vector<std::function<void()>> Steps = {
        [&] { ClickPoint(100, 175); },
        [&] { Dialog->cmbbxCurvesChannel->setCurrentIndex(1); },
        [&] { Key(Qt::Key_Left); },
        [&] { Dialog->spdbtnLogHistogram->click(); },
        [&] { Dialog->btnCurvesResetAllChannels->click(); },
        [&] { Dialog->btnUndo->click(); },
    };
    for (std::size_t I = 0; I < Steps.size(); ++I) {
        Steps[I]();
        // A step that leaves a point selected may rightly show a ring, so it is passed over. The
        // first click is such a step; the channel change after it clears the selection and the
        // comparison begins.
        if (Dialog->Session.SelectedPoint < 0) {
            EXPECT_EQ(BitmapDifference(Dialog->img32Graph->Bitmap(), *ToolGraph()), "") << "step " << I;
        }
    }
}

// ------------------------------------------------------------ keys

TEST_F(PreciseEditingTest, TabAndThePageKeysSelectByXAndTabPassesTheFocusOnAtTheEnds)
{
    ClickPoint(100, 175);
    ClickPoint(160, 100);
    FocusGraph();
    // The clicks left slot 10 selected. The selection is cleared directly, after the focus is set,
    // so that the first Tab starts from none.
    Dialog->Session.SelectedPoint = -1;
    struct TRow {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Selected;
    } const Rows[] = {
        {"Tab from none: the first", Qt::Key_Tab, Qt::NoModifier, 0},
        {"Tab: the next by x", Qt::Key_Tab, Qt::NoModifier, 6},
        {"Page Down: the next", Qt::Key_PageDown, Qt::NoModifier, 10},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, 16},
        {"Page Down at the last stays", Qt::Key_PageDown, Qt::NoModifier, 16},
        {"Shift+Tab: the previous", Qt::Key_Backtab, Qt::ShiftModifier, 10},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, 6},
        {"Home: the first", Qt::Key_Home, Qt::NoModifier, 0},
        {"Page Up at the first stays", Qt::Key_PageUp, Qt::NoModifier, 0},
        {"End: the last", Qt::Key_End, Qt::NoModifier, 16},
    };
    // The points lie in slots 0, 6, 10 and 16, and a key moves along that list from where the row
    // before it stopped. The page keys stay at either end, while Tab and Shift+Tab leave the graph
    // there, as the checks after the table show.
    for (const TRow& Row : Rows) {
        Key(Row.Key, Row.Modifiers);
        EXPECT_EQ(Dialog->Session.SelectedPoint, Row.Selected) << Row.Name;
        EXPECT_TRUE(Dialog->img32Graph->hasFocus()) << Row.Name;
    }
    // Both steps are the two clicks that made the points.
    EXPECT_EQ(Dialog->Session.History.Count(), 2) << "selecting is no edit";
    Key(Qt::Key_Tab);
    EXPECT_EQ(Dialog->focusWidget(), Dialog->btnLoadCurves) << "Tab after the last point leaves the graph";
    FocusGraph();
    // Home puts the selection on the first point, from which Shift+Tab has nowhere to go inside
    // the graph.
    Key(Qt::Key_Home);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Dialog->focusWidget(), Dialog->btbtnOK) << "Shift+Tab before the first point leaves it backwards";
}

// Traced through the table: 160 goes right to 161, then Shift+Left takes it to 145 and from slot
// 10 to slot 9. Likewise 100 goes to 84 and slot 5, and the start point to 16 and slot 1. The end
// point at (255, 255) and the start point at 0 don't move past the range.
TEST_F(PreciseEditingTest, ArrowsMoveTheSelectedPointWithinTheDragRules)
{
    ClickPoint(100, 175);
    ClickPoint(160, 100);
    FocusGraph();
    struct TRow {
        const char* Name;
        int Select; // a slot to select first, or -1
        int Key;
        Qt::KeyboardModifiers Modifiers;
        TSlots After;
    } const Rows[] = {
        {"Right by 1", 10, Qt::Key_Right, Qt::NoModifier, {{0, 0, 0}, {6, 100, 175}, {10, 161, 100}, {16, 255, 255}}},
        {"Up by 1", -1, Qt::Key_Up, Qt::NoModifier, {{0, 0, 0}, {6, 100, 175}, {10, 161, 101}, {16, 255, 255}}},
        {"Shift+Down by 16", -1, Qt::Key_Down, Qt::ShiftModifier,
         {{0, 0, 0}, {6, 100, 175}, {10, 161, 85}, {16, 255, 255}}},
        {"Shift+Left by 16 takes the free slot of its x", -1, Qt::Key_Left, Qt::ShiftModifier,
         {{0, 0, 0}, {6, 100, 175}, {9, 145, 85}, {16, 255, 255}}},
        {"Shift+Left stops before the neighbour", 6, Qt::Key_Left, Qt::ShiftModifier,
         {{0, 0, 0}, {5, 84, 175}, {9, 145, 85}, {16, 255, 255}}},
        {"the end point stays at 255", 16, Qt::Key_Right, Qt::ShiftModifier,
         {{0, 0, 0}, {5, 84, 175}, {9, 145, 85}, {16, 255, 255}}},
        {"its output stays at 255", 16, Qt::Key_Up, Qt::NoModifier,
         {{0, 0, 0}, {5, 84, 175}, {9, 145, 85}, {16, 255, 255}}},
        {"the start point stays at 0", 0, Qt::Key_Left, Qt::NoModifier,
         {{0, 0, 0}, {5, 84, 175}, {9, 145, 85}, {16, 255, 255}}},
        {"the start point moves right", 0, Qt::Key_Right, Qt::ShiftModifier,
         {{1, 16, 0}, {5, 84, 175}, {9, 145, 85}, {16, 255, 255}}},
    };
    for (const TRow& Row : Rows) {
        // With -1 the row goes on with the point selected before it, which also tests that the
        // selection followed the point into its new slot.
        if (Row.Select >= 0)
            Dialog->Session.SelectedPoint = Row.Select;
        const TCurveSet Before = Curves();
        const int Steps = Dialog->Session.History.Count();
        Key(Row.Key, Row.Modifiers);
        EXPECT_EQ(Points(), Row.After) << Row.Name;
        const bool Changed = !SameCurveSet(Before, Curves());
        // The three rows that push an outer point against its limit leave the curves as they were
        // and must not add a step, or an undo would appear to do nothing.
        EXPECT_EQ(Dialog->Session.History.Count(), Steps + (Changed ? 1 : 0)) << Row.Name << ": a changing key is a step";
        for (const TSlot& S : Row.After)
            EXPECT_EQ(Curves().Curve[ccValue][S.X], S.Y) << Row.Name << ": the curve goes through " << S;
        EXPECT_EQ(PreviewDifference(), "") << Row.Name << ": the preview follows at once";
        const TCurvePoint& Selected = Curves().Points[ccValue][Dialog->Session.SelectedPoint];
        EXPECT_EQ(Dialog->lblXCoord->text(), QString("X: %1").arg(Selected.X)) << Row.Name;
        // The label counts down from the top and the Output box up from the bottom: a point at
        // level 100 reads \"Y: 155\" in the label and 100 in the box.
        EXPECT_EQ(Dialog->lblYCoord->text(), QString("Y: %1").arg(255 - Selected.Y)) << Row.Name;
        EXPECT_EQ(Dialog->spnbxInput->value(), Selected.X) << Row.Name;
        EXPECT_EQ(Dialog->spnbxOutput->value(), Selected.Y) << Row.Name;
    }
}

TEST_F(PreciseEditingTest, DeleteRemovesAnInnerPointAndKeepsTheOuterOnes)
{
    ClickPoint(100, 175);
    ClickPoint(160, 100);
    FocusGraph();
    const int Steps = Dialog->Session.History.Count();
    // The outer points bound the curve, so Delete leaves both. All four points, in slots 0, 6, 10
    // and 16, are still there after each try.
    for (int Outer : {0, 16}) {
        Dialog->Session.SelectedPoint = Outer;
        Key(Qt::Key_Delete);
        EXPECT_EQ(Points().size(), 4u) << "slot " << Outer << " stays";
    }
    EXPECT_EQ(Dialog->Session.History.Count(), Steps) << "a refused delete is no step";
    Dialog->Session.SelectedPoint = 6;
    Key(Qt::Key_Delete);
    EXPECT_EQ(Points(), (TSlots{{0, 0, 0}, {10, 160, 100}, {16, 255, 255}}));
    // The selection moves on to the next point by x, so it does not stay on the emptied slot 6 and
    // a further key has a point to act on.
    EXPECT_EQ(Dialog->Session.SelectedPoint, 10) << "the next point is selected";
    EXPECT_EQ(Dialog->Session.History.Count(), Steps + 1);
    EXPECT_EQ(PreviewDifference(), "");
}

TEST_F(PreciseEditingTest, InsertAddsAPointHalfwayToTheNextOnTheCurve)
{
    FocusGraph();
    Key(Qt::Key_Home);
    // The level is read before the insertion. The new point takes the curve's own level at its x,
    // halfway between 0 and 255 rounded down to 127, so adding it does not pull the curve away
    // there.
    const std::uint8_t Level = Curves().Curve[ccValue][127];
    Key(Qt::Key_Insert);
    EXPECT_EQ(Points(), (TSlots{{0, 0, 0}, {8, 127, Level}, {16, 255, 255}}));
    EXPECT_EQ(Dialog->Session.SelectedPoint, 8);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Curves().Curve[ccValue][127], Level + 16);
}

TEST_F(PreciseEditingTest, OnAFreeChannelTheKeysPickAndSetAnEntry)
{
    Dialog->spdbtnFreeCurve->click();
    // A free channel has an entry where a smooth one has a selected point. A move without a button
    // chooses the entry, and the untouched curve gives 40 for 40.
    Pointer->Move(GraphPixelFor(40), GraphPixelFor(100));
    EXPECT_EQ(Dialog->spnbxInput->value(), 40) << "the entry under the pointer's last x";
    EXPECT_EQ(Dialog->spnbxOutput->value(), 40);
    FocusGraph();
    Key(Qt::Key_Right);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    // From 40, one step and then sixteen lead to 57. Left and right choose another entry here and
    // change no curve, so the copy taken next is the state before the first real edit.
    EXPECT_EQ(Dialog->spnbxInput->value(), 57);
    const TCurveSet Before = Curves();
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Curves().Curve[ccValue][57], 73);
    Key(Qt::Key_Down);
    EXPECT_EQ(Curves().Curve[ccValue][57], 72);
    // Up by 16 and down by 1 took entry 57 from 57 to 73 and then 72. The loop shows that the keys
    // set that entry alone, without smoothing its neighbours.
    for (int I = 0; I < CurveLevels; ++I) {
        if (I != 57) {
            ASSERT_EQ(Curves().Curve[ccValue][I], Before.Curve[ccValue][I]) << "entry " << I;
        }
    }
    EXPECT_EQ(Dialog->spnbxOutput->value(), 72);
    Key(Qt::Key_End);
    EXPECT_EQ(Dialog->spnbxInput->value(), 255);
    Key(Qt::Key_Up);
    EXPECT_EQ(Curves().Curve[ccValue][255], 255) << "an entry stays inside 0..255";
    EXPECT_EQ(PreviewDifference(), "");
}

TEST_F(PreciseEditingTest, AHeldKeyStepsAtOnceAndItsLastStepAlwaysReachesThePreview)
{
    ClickPoint(100, 175);
    FocusGraph();
    const auto Send = [&](QEvent::Type Type, bool AutoRepeat) {
        // The events are built by hand because keyClick sends a press and its release together,
        // while a held key sends repeats marked as such before the real release.
        QKeyEvent Event(Type, Qt::Key_Up, Qt::NoModifier, QString(), AutoRepeat);
        QApplication::sendEvent(Dialog->img32Graph, &Event);
    };
    TChangeCounter Viewer(Main->img32Viewer->Bitmap());
    Send(QEvent::KeyPress, false);
    EXPECT_TRUE(Viewer.Changed()) << "the first step previews at once";
    Viewer.Reset();
    for (int I = 0; I < 5; ++I) {
        // A repeat's release carries the repeat mark too and must not be taken for the end of the
        // key, or each repeat would bring the preview up to date.
        Send(QEvent::KeyPress, true);
        Send(QEvent::KeyRelease, true);
    }
    // One press and five repeats are six steps up from 175, which gives 181. With the click that
    // made the point the history holds seven.
    EXPECT_EQ(Curves().Points[ccValue][6].Y, 181) << "every repeat is a step on the curve";
    EXPECT_EQ(Dialog->Session.History.Count(), 7);
    EXPECT_FALSE(Viewer.Changed()) << "the repeats wait for the preview";
    Send(QEvent::KeyRelease, false);
    EXPECT_TRUE(Viewer.Changed());
    EXPECT_EQ(PreviewDifference(), "") << "the key's release shows the last step";

    // A repeat that no release ends still reaches the preview, and so does OK.
    Send(QEvent::KeyPress, true);
    // No release follows, so the preview has to catch up by itself in time. The wait has to be
    // longer than the delay the dialog uses for that.
    QTest::qWait(400);
    EXPECT_EQ(PreviewDifference(), "");
    Send(QEvent::KeyPress, true);
    // The curves are copied before OK, which comes straight after a repeat and so has to bring the
    // waiting preview up to date itself before the dialog ends.
    const TCurveSet Last = Curves();
    Dialog->btbtnOK->click();
    EXPECT_EQ(BitmapDifference(*Main->PreviewBitmap, *CorrectedPicture(*Picture, Last)), "");
}

TEST_F(PreciseEditingTest, KeysDoNothingWhileAButtonIsHeldOnTheGraph)
{
    ClickPoint(100, 175);
    FocusGraph();
    Pointer->Press(GraphPixelFor(100), GraphPixelFor(80));
    // Copied after the press, which may itself move the point, so that the comparison covers just
    // the two keys. Otherwise Right would shift the point being dragged and Delete would remove it
    // from under the pointer.
    const TCurveSet Held = Curves();
    Key(Qt::Key_Right);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(SameCurveSet(Held, Curves()));
    Pointer->Release(GraphPixelFor(100), GraphPixelFor(80));
}

// ------------------------------------------------------------ numbers

TEST_F(PreciseEditingTest, NumbersSetTheSelectedPointAndRefuseWhatTheDragRulesForbid)
{
    ClickPoint(100, 175);
    ClickPoint(160, 100);
    Dialog->Session.SelectedPoint = 6;
    FocusGraph();
    // Setting SelectedPoint directly does not go through the dialog, so Home and Page Down select
    // slot 6 again by keys, which brings the boxes to the point's numbers.
    Key(Qt::Key_Home);
    Key(Qt::Key_PageDown);
    ASSERT_EQ(Dialog->Session.SelectedPoint, 6);
    ASSERT_EQ(Dialog->spnbxInput->value(), 100);
    // The neighbours at 0 and 160 are limits that the point may not touch, so an input from 1 to
    // 159 is taken and 0, 160 and 200 are refused, with the box going back to 120. At 120 the
    // point moves to slot 8. At 1 it stays in slot 8, since the slot nearest to that x is held by
    // the start point.
    struct TRow {
        const char* Name;
        QSpinBox* Box;
        int Value;
        TSlots After;
        int Shown; // what the box shows afterwards
    } const Rows[] = {
        {"an input between the neighbours", Dialog->spnbxInput, 120,
         {{0, 0, 0}, {8, 120, 175}, {10, 160, 100}, {16, 255, 255}}, 120},
        {"an output", Dialog->spnbxOutput, 30, {{0, 0, 0}, {8, 120, 30}, {10, 160, 100}, {16, 255, 255}}, 30},
        {"an input on the right neighbour is refused", Dialog->spnbxInput, 160,
         {{0, 0, 0}, {8, 120, 30}, {10, 160, 100}, {16, 255, 255}}, 120},
        {"an input past it is refused", Dialog->spnbxInput, 200,
         {{0, 0, 0}, {8, 120, 30}, {10, 160, 100}, {16, 255, 255}}, 120},
        {"an input on the left neighbour is refused", Dialog->spnbxInput, 0,
         {{0, 0, 0}, {8, 120, 30}, {10, 160, 100}, {16, 255, 255}}, 120},
        {"just after the left neighbour", Dialog->spnbxInput, 1,
         {{0, 0, 0}, {8, 1, 30}, {10, 160, 100}, {16, 255, 255}}, 1},
    };
    for (const TRow& Row : Rows) {
        const int Steps = Dialog->Session.History.Count();
        const TCurveSet Before = Curves();
        Enter(Row.Box, Row.Value);
        EXPECT_TRUE(Dialog->isVisible()) << Row.Name << ": Enter in a box does not end the dialog";
        EXPECT_EQ(Points(), Row.After) << Row.Name;
        EXPECT_EQ(Row.Box->value(), Row.Shown) << Row.Name;
        // A refused number changes no curve and so may add no step.
        EXPECT_EQ(Dialog->Session.History.Count(), Steps + (SameCurveSet(Before, Curves()) ? 0 : 1)) << Row.Name;
        EXPECT_EQ(PreviewDifference(), "") << Row.Name;
    }
}

TEST_F(PreciseEditingTest, OnAFreeChannelInputPicksTheEntryAndOutputSetsIt)
{
    Dialog->spdbtnFreeCurve->click();
    const int Steps = Dialog->Session.History.Count();
    // On a free channel Input chooses which entry Output shows and sets, so the first number
    // leaves the history alone and the second adds a step. Entry 76 keeps its value beside the
    // changed 77.
    Enter(Dialog->spnbxInput, 77);
    EXPECT_EQ(Dialog->spnbxOutput->value(), 77);
    EXPECT_EQ(Dialog->Session.History.Count(), Steps) << "choosing an entry is no edit";
    Enter(Dialog->spnbxOutput, 12);
    EXPECT_EQ(Curves().Curve[ccValue][77], 12);
    EXPECT_EQ(Curves().Curve[ccValue][76], 76);
    EXPECT_EQ(Dialog->Session.History.Count(), Steps + 1);
    EXPECT_EQ(PreviewDifference(), "");
}

// ------------------------------------------------------------ the history

TEST_F(PreciseEditingTest, EveryKindOfStepUndoesBackToTheShowingAndRedoesForward)
{
    // States[0] is the showing and States[I] the curves after step I, so the list is one longer
    // than the history. The undo and redo checks below use these numbers.
    std::vector<TCurveSet> States = {Curves()};
    struct TStep {
        const char* Name;
        std::function<void()> Act;
    };
    const std::vector<TStep> Steps = {
        {"a drag", [&] {
             // Pixels 100 and 60 from the top are levels 155 and 195: the press makes a point at
             // (100, 155) and the drag takes it to (130, 195). The key and the number that follow
             // act on this same point.
             Pointer->Press(GraphPixelFor(100), GraphPixelFor(100));
             Pointer->Move(GraphPixelFor(130), GraphPixelFor(60));
             Pointer->Release(GraphPixelFor(130), GraphPixelFor(60));
         }},
        {"a key", [&] { FocusGraph(); Key(Qt::Key_Up, Qt::ShiftModifier); }},
        {"a number", [&] { Enter(Dialog->spnbxInput, 140); }},
        {"a kind switch", [&] { Dialog->spdbtnFreeCurve->click(); }},
        {"free-hand", [&] {
             Pointer->Press(GraphPixelFor(10), GraphPixelFor(10));
             Pointer->Move(GraphPixelFor(60), GraphPixelFor(30));
             Pointer->Release(GraphPixelFor(60), GraphPixelFor(30));
         }},
        {"a channel reset", [&] { Dialog->btnCurveChannelRest->click(); }},
        {"back to smooth", [&] { Dialog->spdbtnSmoothCurve->click(); }},
        {"on another channel", [&] {
             Dialog->cmbbxCurvesChannel->setCurrentIndex(3);
             ClickPoint(50, 200);
         }},
        {"a loaded curve set", [&] {
             TCurveSet Loaded = Curves();
             Loaded.Kind[ccRed] = ckFree;
             for (int I = 0; I < CurveLevels; ++I)
                 Loaded.Curve[ccRed][I] = std::uint8_t(255 - I);
             // Blue's point is written into its slot, 8 for x 128, and its curve has to be
             // calculated from the points again. Red is free, so its falling entries are written
             // directly.
             Loaded.Points[ccBlue][8] = {128, 20};
             CalculateCurve(Loaded, ccBlue);
             Dialog->Session.CurvesTool->Curves = Loaded;
             // Writing to the tool's curves goes past the history, so the edit has to be reported
             // for it to become a step and for the dialog to follow.
             Dialog->CompletedEdit(QStringLiteral("Load Curves"));
         }},
        {"a reset", [&] { Dialog->btnCurvesResetAllChannels->click(); }},
    };
    for (const TStep& Step : Steps) {
        Step.Act();
        // A step that changed nothing would make two neighbouring states equal, and an undo that
        // failed between them would pass unseen.
        ASSERT_FALSE(SameCurveSet(Curves(), States.back())) << Step.Name << " changed nothing";
        States.push_back(Curves());
        EXPECT_EQ(Dialog->Session.History.Count(), int(States.size()) - 1) << Step.Name << " is one step";
    }
    // Choosing a channel or a scale is no step.
    Dialog->cmbbxCurvesChannel->setCurrentIndex(0);
    Dialog->spdbtnLogHistogram->click();
    EXPECT_EQ(Dialog->Session.History.Count(), int(Steps.size()));

    const auto Check = [&](std::size_t I, const char* Way) {
        EXPECT_TRUE(SameCurveSet(Curves(), States[I])) << Way << " to the state after step " << I;
        // An undo can cross a change of kind, so the tool's kind and the button have to follow the
        // restored set, not just the curves.
        EXPECT_EQ(Dialog->Session.CurvesTool->CurveKind, Curves().Kind[Channel()]) << Way << " " << I;
        EXPECT_EQ(Dialog->spdbtnFreeCurve->isChecked(), Curves().Kind[Channel()] == ckFree) << Way << " " << I;
        EXPECT_EQ(PreviewDifference(), "") << Way << " " << I << ": the preview follows";
    };
    QTest::keyClick(Dialog, Qt::Key_Z, Qt::ControlModifier);
    Check(States.size() - 2, "Ctrl+Z");
    for (std::size_t I = States.size() - 2; I-- > 0;) {
        EXPECT_TRUE(Dialog->btnUndo->isEnabled());
        Dialog->btnUndo->click();
        Check(I, "undo");
    }
    EXPECT_FALSE(Dialog->btnUndo->isEnabled()) << "back at the showing";
    EXPECT_TRUE(Dialog->btnRedo->isEnabled());
    QTest::keyClick(Dialog, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    Check(1, "Ctrl+Shift+Z");
    QTest::keyClick(Dialog, Qt::Key_Y, Qt::ControlModifier);
    Check(2, "Ctrl+Y");
    // The two keys brought back states 1 and 2, so the button goes on from 3 to the last state.
    for (std::size_t I = 3; I < States.size(); ++I) {
        Dialog->btnRedo->click();
        Check(I, "redo");
    }
    EXPECT_FALSE(Dialog->btnRedo->isEnabled());
}

TEST_F(PreciseEditingTest, ANewEditClearsRedoAndTheNextShowingStartsANewHistory)
{
    ClickPoint(100, 175);
    ClickPoint(160, 100);
    Dialog->btnUndo->click();
    ASSERT_TRUE(Dialog->btnRedo->isEnabled());
    ClickPoint(40, 10);
    EXPECT_FALSE(Dialog->btnRedo->isEnabled()) << "a new edit ends the redo";
    // The undone second click is dropped when the third is made, so the count stays at two: the
    // first click and the new one.
    EXPECT_EQ(Dialog->Session.History.Count(), 2);
    Dialog->btnUndo->click();
    Dialog->btnUndo->click();
    EXPECT_EQ(Points(), (TSlots{{0, 0, 0}, {16, 255, 255}}));

    // An edit is made before closing so that the next showing has a history and a selection to
    // forget.
    ClickPoint(100, 175);
    Dialog->done(2);
    ShowDialog();
    EXPECT_EQ(Dialog->Session.History.Count(), 0);
    EXPECT_FALSE(Dialog->btnUndo->isEnabled());
    EXPECT_FALSE(Dialog->btnRedo->isEnabled());
    EXPECT_EQ(Dialog->Session.SelectedPoint, -1);
}

TEST_F(PreciseEditingTest, NothingIsUndoneWhileAButtonIsHeld)
{
    ClickPoint(100, 175);
    Pointer->Press(GraphPixelFor(100), GraphPixelFor(60));
    const TCurveSet Held = Curves();
    QTest::keyClick(Dialog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameCurveSet(Held, Curves()));
    Pointer->Release(GraphPixelFor(100), GraphPixelFor(60));
    // The ignored undo does not spoil the drag either: the release still completes it as a second
    // step beside the click.
    EXPECT_EQ(Dialog->Session.History.Count(), 2);
}

// ------------------------------------------------------------ accessibility

TEST_F(PreciseEditingTest, TheGraphTellsItsNameItsValueAndEveryEdit)
{
    QAccessibleInterface* Graph = QAccessible::queryAccessibleInterface(Dialog->img32Graph);
    ASSERT_TRUE(Graph);
    EXPECT_EQ(Graph->role(), QAccessible::Chart);
    EXPECT_EQ(Graph->text(QAccessible::Name).toStdString(), "Curve graph, Value channel");
    EXPECT_EQ(Graph->text(QAccessible::Value).toStdString(), "No point selected");
    EXPECT_FALSE(Graph->text(QAccessible::Description).isEmpty());

    // Every edit is announced (the offscreen platform has no bridge to
    // assistive technology, so the announcement is seen through the signal
    // sent with it), with the value it announces.
    std::vector<std::string> Seen;
    QObject::connect(Dialog, &TfrmVelkCurves::CurvesChanged, Dialog,
                     [&] { Seen.push_back(Graph->text(QAccessible::Value).toStdString()); });
    ClickPoint(100, 175);
    FocusGraph();
    Key(Qt::Key_Up);
    Key(Qt::Key_Home); // a selection is no edit
    Dialog->btnUndo->click();
    // Home adds no entry, as it edits nothing, but it decides what the undo announces: the
    // selection stays on the start point, so the value read then is 0 and 0, not the point whose
    // step was undone.
    EXPECT_EQ(Seen, (std::vector<std::string>{"Input 100, Output 175", "Input 100, Output 176",
                                              "Input 0, Output 0"}));
    Dialog->cmbbxCurvesChannel->setCurrentIndex(1);
    EXPECT_EQ(Graph->text(QAccessible::Name).toStdString(), "Curve graph, Red channel");
    Dialog->spdbtnFreeCurve->click();
    // Red was not edited, so its entry at 100, the x of the last click, still holds 100.
    EXPECT_EQ(Seen.back(), "Input 100, Output 100") << "a free channel tells the entry under the last x";
}

TEST_F(PreciseEditingTest, TheNewControlsHaveNamesAndShowTheirShortcuts)
{
    struct TRow {
        QWidget* Control;
        const char* Name;
        const char* Shortcut;
    } const Rows[] = {
        {Dialog->btnUndo, "Undo", "Ctrl+Z"},
        {Dialog->btnRedo, "Redo", "Ctrl+Y"},
        {Dialog->spnbxInput, "Input", "Alt+I"},
        {Dialog->spnbxOutput, "Output", "Alt+O"},
    };
    for (const TRow& Row : Rows) {
        EXPECT_EQ(Row.Control->accessibleName(), Row.Name);
        EXPECT_TRUE(Row.Control->toolTip().contains(Row.Shortcut)) << Row.Name;
    }
    // Without a selected point the Input box is disabled, and a disabled box cannot take the focus
    // from Alt+I.
    ClickPoint(100, 175); // a point for the numbers to show
    QTest::keyClick(Dialog, Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(Dialog->focusWidget(), Dialog->spnbxInput);
    QTest::keyClick(Dialog, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(Dialog->focusWidget(), Dialog->img32Graph);
}

} // namespace
} // namespace velk::test
