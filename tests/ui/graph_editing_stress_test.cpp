// Long random sessions on the real dialog: pointer presses, moves (also far
// outside the graph) and releases mixed with channel, kind and scale
// switches and resets, checked against what the editing rules promise; the
// same mixed with keys, numbers, undo and redo, checked step by step against
// the editing unit and the history; and many showings, checked for memory
// that does not come back. (The unit alone has its session in tests/core.)
#include "ui_fixture.h"

#include "io/CurveFile.h"
#include "tests/support/CurveSetInvariants.h"
#include "tests/support/RandomSession.h"
#include "tests/support/Sanitizers.h"
#include "tool/GraphEditing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include <malloc.h>

#include <cstdio>
#include <limits>
#include <unistd.h>

namespace velk::test {
namespace {

// Two random sessions and a memory run share this fixture. Each random step copies the curve set,
// draws one action, performs it on the dialog, and compares the result with what that action may
// change. The first session judges each step by direct rules. The second also replays pointer
// events on a model tool and keeps its own list of history steps, which must match after every
// step. The memory run replaces the small picture with a large one and compares readings taken
// before and after many showings.
class GraphEditingStressTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Picture = SamplePicture(32, 24);
        SetDocument(*Picture);
    }
    // Stays unedited for the whole test, because each expected preview is computed from it and the
    // tool's current curves.
    std::unique_ptr<TBitmap32> Picture;
};

using velk_testing::PointsAreOnTheCurve;
using velk_testing::SameCurve;
using velk_testing::SameCurveSet;
using velk_testing::TSessionRandom;
using velk_testing::UsedSlots;

TEST_F(GraphEditingStressTest, RandomSessionsKeepEveryPromiseOfTheEditingRules)
{
    // The seed is a constant and appears in the trace with the step, so a failure names the
    // session and the action to replay.
    const unsigned Seed = 20261222;
    TSessionRandom Random(Seed);

    ShowDialog();
    TPointer Pointer(Dialog->img32Graph);
    TChangeCounter Viewer(Main->img32Viewer->Bitmap());
    int Presses = 0, HeldMoves = 0, Releases = 0, Switches = 0;
    // Whether a smooth channel's curve was last computed from its points. A
    // channel left free and chosen again keeps its free-hand curve until the
    // next calculation, so the points need not lie on it.
    bool Derived[CurveChannelCount] = {true, true, true, true, true};

    for (int Step = 0; Step < 4000; ++Step) {
        SCOPED_TRACE(::testing::Message() << "seed " << Seed << ", step " << Step);
        TVelkCurvesTool32& Tool = *Dialog->Session.CurvesTool;
        // C and Before describe the state ahead of the action. After a channel switch C is still
        // the old channel, and Before is a copy, so the action cannot alter it.
        const int C = Tool.Channel;
        const TCurveSet Before = Tool.Curves;
        const bool Held = Dialog->Session.ButtonHeld;
        // The held state shifts the shares, since a branch that does not apply passes its range on
        // to a later one. With a button held: 0 to 54 move, 55 to 79 release, 80 to 92 switch
        // channel, 93 to 99 reset. With none held: 0 to 69 press, 70 to 87 hover, 88 to 92 switch
        // channel, 93 to 95 change kind, 96 and 97 change scale, 98 and 99 reset.
        const int Action = int(Random() % 100);

        if (Action < 55 && Held) {
            // A held move, often far outside the graph.
            const int X = Random.Anywhere(), Y = Random.Anywhere();
            // Must be read before the move, which updates it. On a smooth channel it is the
            // dragged slot, on a free channel the last x drawn, and -1 means that no drag is going
            // on although a button may be held.
            const int LastX = Tool.DragIndex;
            Pointer.Move(X, Y);
            ++HeldMoves;
            // The counter was last cleared around a release or a reset, so a viewer change caused
            // by the press or by a switch since then would fail here too.
            ASSERT_FALSE(Viewer.Changed()) << "the preview changed during a drag";
            if (Before.Kind[C] == ckSmooth) {
                if (LastX != -1)
                    Derived[C] = true; // a drag recalculates
                if (Derived[C]) {
                    ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
                } else {
                    // Reached when a channel switch ended the drag and the chosen channel still
                    // carries a free-hand curve. A recalculation here would overwrite that curve.
                    ASSERT_EQ(std::memcmp(&Tool.Curves, &Before, sizeof(TCurveSet)), 0)
                        << "with no drag, a held move changes nothing";
                }
            } else if (LastX != -1) {
                // Free-hand: only the entries between the last and the new x change.
                const int NewX = Tool.DragIndex;
                // NewX comes from the tool because the pixel is mapped and clamped to 0 to 255
                // first. Moving from 100 to 140 may rewrite entries 100 to 140, so 0 to 99 and
                // everything from 141 up must be untouched; min and max make the same test hold
                // for a leftward move.
                for (int I = 0; I < CurveLevels; ++I) {
                    if (I < std::min(LastX, NewX) || I > std::max(LastX, NewX)) {
                        ASSERT_EQ(Tool.Curves.Curve[C][I], Before.Curve[C][I]) << "entry " << I;
                    }
                }
            }
            for (int Other = 0; Other < CurveChannelCount; ++Other) {
                if (Other != C) {
                    ASSERT_TRUE(SameCurve(Tool.Curves, Before, Other)) << "channel " << Other << " changed";
                }
            }
        } else if (Action < 70 && !Held) {
            Pointer.Press(Random.Inside(), Random.Inside(), Random.Chance(85) ? Qt::LeftButton : Qt::RightButton);
            ++Presses;
            ASSERT_TRUE(Dialog->Session.ButtonHeld);
            if (Tool.Curves.Kind[C] == ckSmooth) {
                Derived[C] = true; // a press recalculates
                ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
            }
        } else if (Action < 80 && Held) {
            // Cleared just before the release, so that the change asserted below can only come
            // from this release.
            Viewer.Reset();
            // The release has to name the button that is down, and the press may have used either
            // one.
            const Qt::MouseButton Button =
                Pointer.Buttons() & Qt::LeftButton ? Qt::LeftButton : Qt::RightButton;
            Pointer.Release(Random.Anywhere(), Random.Anywhere(), Button);
            ++Releases;
            ASSERT_FALSE(Dialog->Session.ButtonHeld);
            ASSERT_EQ(Tool.DragIndex, -1);
            ASSERT_TRUE(Viewer.Changed()) << "every release previews";
            // The expected picture starts from the original each time, so corrections piling up
            // from one preview to the next would show as a difference.
            ASSERT_EQ(BitmapDifference(*Main->PreviewBitmap, *CorrectedPicture(*Picture, Tool.Curves)), "");
            Viewer.Reset();
        } else if (Action < 88 && !Held) {
            // Hovering changes no data.
            Pointer.Move(Random.Inside(), Random.Inside());
            ASSERT_EQ(std::memcmp(&Tool.Curves, &Before, sizeof(TCurveSet)), 0);
        } else if (Action < 93) {
            // The channel list, also while a button is held (the keyboard reaches it).
            const int NewChannel = int(Random() % 4);
            // The chosen channel takes over the tool's current kind without a recalculation. A
            // free channel chosen while the tool is set to smooth becomes smooth but keeps its
            // drawn curve, so its points may lie off it. This has to be decided from the kinds
            // before the switch.
            if (NewChannel != C && Before.Kind[NewChannel] != Tool.CurveKind)
                Derived[NewChannel] = false;
            Dialog->cmbbxCurvesChannel->setCurrentIndex(NewChannel);
            ++Switches;
            ASSERT_EQ(Tool.Channel, NewChannel);
            for (int Other = 0; Other < CurveChannelCount; ++Other)
                ASSERT_TRUE(SameCurve(Tool.Curves, Before, Other)) << "a channel switch keeps every curve as it is";
            ASSERT_EQ(Tool.Curves.Kind[NewChannel], Tool.CurveKind);
        } else if (Action < 96 && !Held) {
            QToolButton* Kind = Random.Chance(50) ? Dialog->spdbtnSmoothCurve : Dialog->spdbtnFreeCurve;
            const bool ToFree = Kind == Dialog->spdbtnFreeCurve;
            // Clicking the kind already in force must not recalculate. That matters for a smooth
            // channel that still shows a free-hand curve: the click has to leave it alone, and
            // Derived stays as it was.
            const bool Changes = Before.Kind[C] != (ToFree ? ckFree : ckSmooth);
            Kind->click();
            ++Switches;
            ASSERT_EQ(Tool.Curves.Kind[C], ToFree ? ckFree : ckSmooth);
            if (ToFree || !Changes) {
                ASSERT_TRUE(SameCurve(Tool.Curves, Before, C)) << "going free keeps the curve as drawn";
            } else {
                Derived[C] = true; // going smooth recalculates
                ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
            }
        } else if (Action < 98 && !Held) {
            (Random.Chance(50) ? Dialog->spdbtnLinearHistogram : Dialog->spdbtnLogHistogram)->click();
            ++Switches;
            // The scale buttons concern only how the histogram is drawn, so the whole set must
            // stay the same byte for byte.
            ASSERT_EQ(std::memcmp(&Tool.Curves, &Before, sizeof(TCurveSet)), 0);
        } else if (Action < 100) {
            // A reset, also while a button is held (the keyboard reaches the buttons).
            const bool All = Random.Chance(30);
            (All ? Dialog->btnCurvesResetAllChannels : Dialog->btnCurveChannelRest)->click();
            ++Switches;
            // A reset during a drag also ends it. The button stays held, and later moves take the
            // path where LastX is -1.
            ASSERT_EQ(Tool.DragIndex, -1);
            for (int Reset = 0; Reset < CurveChannelCount; ++Reset) {
                if (!All && Reset != C)
                    continue;
                Derived[Reset] = true; // the identity through the two end points
                for (int I = 0; I < CurveLevels; ++I)
                    ASSERT_EQ(Tool.Curves.Curve[Reset][I], I);
            }
            ASSERT_EQ(BitmapDifference(*Main->PreviewBitmap, *CorrectedPicture(*Picture, Tool.Curves)), "");
            // A reset previews at once, even with a button held. Without this clearing, the next
            // held move would be blamed for that change.
            Viewer.Reset();
        }
        ASSERT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
        // Whatever the session made, a curve file holds and gives back.
        if (!Dialog->Session.ButtonHeld) {
            ASSERT_TRUE(SameCurveSet(ParseCurveJson(CurveJson(Tool.Curves)), Tool.Curves)) << "saved and loaded";
        }
    }
    // The loop can end in the middle of a drag, so the button is let go before the dialog goes
    // away.
    if (Dialog->Session.ButtonHeld)
        Pointer.Release(10, 10, Pointer.Buttons() & Qt::LeftButton ? Qt::LeftButton : Qt::RightButton);
    // The session really mixed everything.
    EXPECT_GT(Presses, 300);
    // With evenly spread draws, about 1600 held moves and 740 presses are expected in 4000 steps.
    // The floors sit well below that and catch a branch that is hardly reached any more.
    EXPECT_GT(HeldMoves, 1000);
    EXPECT_GT(Releases, 300);
    EXPECT_GT(Switches, 300);
}

// The dialog beside a model: a tool of its own driven by the editing unit
// with the same pointer events, and the history as the rules define it.
TEST_F(GraphEditingStressTest, RandomSessionsWithKeysNumbersAndUndoAgreeWithTheUnitAndTheHistory)
{
    const unsigned Seed = 20261224;
    TSessionRandom Random(Seed);

    ShowDialog();
    TPointer Pointer(Dialog->img32Graph);
    // Bound once for the whole session, so undo, redo and resets must change this tool in place; a
    // replaced tool object would leave the reference dangling.
    TVelkCurvesTool32& Tool = *Dialog->Session.CurvesTool;
    // Follow does not run before the first step, so a newly made tool must start out equal to the
    // dialog's for an opening press or hover to agree.
    TVelkCurvesTool32 Model(*Picture);
    const TCurveSet AtTheShowing = Tool.Curves;
    // The history as the rules define it: each step's curve set before and after.
    struct TStep {
        TCurveSet Before, After;
    };
    std::vector<TStep> Steps;
    // Splits Steps in two: entries below Done can be undone, those from Done on can be redone.
    std::size_t Done = 0; // steps not undone
    TCurveSet Committed = Tool.Curves;
    // Records a step only if the set differs from the last committed one, so an action without
    // effect adds nothing. A new step drops whatever could be redone: with 5 steps of which 2 are
    // undone, Done is 3, the list is cut to 3, and the new step makes both 4.
    const auto Completed = [&] {
        if (!SameCurveSet(Tool.Curves, Committed)) {
            Steps.resize(Done);
            Steps.push_back({Committed, Tool.Curves});
            ++Done;
            Committed = Tool.Curves;
        }
    };
    // After anything but a pointer event, the model takes the dialog's state.
    const auto Follow = [&] {
        Model.Curves = Tool.Curves;
        Model.Channel = Tool.Channel;
        Model.CurveKind = Tool.CurveKind;
        // The drag fields are copied too, because a reset or channel switch under a held button
        // ends the dialog's drag and the model has to end its own before the next move.
        Model.DragIndex = Tool.DragIndex;
        Model.LastY = Tool.LastY;
        Model.LeftBound = Tool.LeftBound;
        Model.RightBound = Tool.RightBound;
    };
    // Returns a result with text instead of a plain bool, so a failure lists the kinds, slots and
    // curves that differ. The drag fields are compared once the curve sets match.
    const auto Agrees = [&]() -> ::testing::AssertionResult {
        if (!SameCurveSet(Model.Curves, Tool.Curves)) {
            auto Failure = ::testing::AssertionFailure() << "the curve sets differ:";
            for (int Ch = 0; Ch < CurveChannelCount; ++Ch) {
                if (Model.Curves.Kind[Ch] != Tool.Curves.Kind[Ch])
                    Failure << " kind of " << Ch;
                for (int I = 0; I < CurvePointSlots; ++I)
                    if (std::memcmp(&Model.Curves.Points[Ch][I], &Tool.Curves.Points[Ch][I], sizeof(TCurvePoint)))
                        Failure << " point " << Ch << "/" << I << " (" << Model.Curves.Points[Ch][I].X << ", "
                                << Model.Curves.Points[Ch][I].Y << ") vs (" << Tool.Curves.Points[Ch][I].X << ", "
                                << Tool.Curves.Points[Ch][I].Y << ")";
                if (!SameCurve(Model.Curves, Tool.Curves, Ch))
                    Failure << " curve of " << Ch;
            }
            return Failure;
        }
        if (Model.DragIndex != Tool.DragIndex || Model.LastY != Tool.LastY || Model.LeftBound != Tool.LeftBound ||
            Model.RightBound != Tool.RightBound)
            return ::testing::AssertionFailure() << "the drag fields differ";
        return ::testing::AssertionSuccess();
    };
    // The four arrows are listed twice, which gives them 8 of the 16 entries, so half of the key
    // steps are arrow keys.
    const int Keys[] = {Qt::Key_Tab,  Qt::Key_Backtab, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home,
                        Qt::Key_End,  Qt::Key_Left,    Qt::Key_Right,    Qt::Key_Up,     Qt::Key_Down,
                        Qt::Key_Left, Qt::Key_Right,   Qt::Key_Up,       Qt::Key_Down,   Qt::Key_Delete,
                        Qt::Key_Insert};
    int KeySteps = 0, Numbers = 0, Undos = 0, Redos = 0, Presses = 0;
    int LastX = std::numeric_limits<int>::min(), LastY = LastX; // where the pointer was last
    bool Derived[CurveChannelCount] = {true, true, true, true, true};

    for (int Step = 0; Step < 6000; ++Step) {
        SCOPED_TRACE(::testing::Message() << "seed " << Seed << ", step " << Step);
        const int C = Tool.Channel;
        const TCurveSet Before = Tool.Curves;
        const bool Held = Dialog->Session.ButtonHeld;
        // Ranges pass on as in the first session. With a button held: 0 to 29 move, 30 to 47
        // release, 48 to 74 key, 75 to 94 channel, 95 to 99 reset. With none held: 0 to 39 press,
        // 40 to 51 hover, 52 to 74 key, 75 to 82 number, 83 to 91 undo and redo, 92 to 94 channel,
        // 95 to 97 kind, 98 and 99 reset.
        const int Action = int(Random() % 100);

        if (Action < 30 && Held) {
            const int X = Random.Anywhere(), Y = Random.Anywhere();
            Pointer.Move(X, Y);
            LastX = X;
            LastY = Y;
            GraphPointerMove(Model, true, X, Y, 256, 256);
            ASSERT_TRUE(Agrees());
            if (Before.Kind[C] == ckSmooth && Tool.DragIndex != -1)
                Derived[C] = true;
        } else if (Action < 40 && !Held) {
            const int X = Random.Inside(), Y = Random.Inside();
            Pointer.Press(X, Y);
            LastX = X;
            LastY = Y;
            // A move ahead of the press would be a hover, which changes no curve data, so the
            // model needs only the press itself.
            GraphPointerDown(Model, X, Y, 256, 256);
            ++Presses;
            ASSERT_TRUE(Agrees());
            if (Tool.Curves.Kind[C] == ckSmooth) {
                Derived[C] = true;
                ASSERT_EQ(Dialog->Session.SelectedPoint, Tool.DragIndex) << "a press selects its point";
            }
        } else if (Action < 48 && Held) {
            const int X = Random.Anywhere(), Y = Random.Anywhere();
            Pointer.Release(X, Y);
            // A release somewhere else comes after a move there, as from the window system.
            if (X != LastX || Y != LastY)
                GraphPointerMove(Model, true, X, Y, 256, 256);
            LastX = X;
            LastY = Y;
            GraphPointerUp(Model);
            ASSERT_TRUE(Agrees());
            // The press, its moves and the release form one step, measured from the last committed
            // set; a drag that ends where it began forms none.
            Completed();
        } else if (Action < 52 && !Held) {
            const int X = Random.Inside(), Y = Random.Inside();
            // Taken before the move, because the unit may ask for neither cursor, and then this
            // one has to remain.
            const TCursor CursorBefore = ScreenCursor();
            Pointer.Move(X, Y);
            LastX = X;
            LastY = Y;
            const TPointerStep Hover = GraphPointerMove(Model, false, X, Y, 256, 256);
            ASSERT_TRUE(Agrees());
            const TCursor Expected = Hover.Cursor == chSizeAll   ? crSizeAll
                                     : Hover.Cursor == chDefault ? crDefault
                                                                 : CursorBefore;
            ASSERT_EQ(ScreenCursor(), Expected) << "the cursor the unit asks for";
        } else if (Action < 75) {
            // A key on the graph, also while a button is held (then the graph ignores it).
            if (!Dialog->img32Graph->hasFocus())
                Dialog->img32Graph->setFocus();
            const int Key = Keys[Random() % std::size(Keys)];
            // Qt reports Shift+Tab as Key_Backtab, so that key is sent with Shift.
            const Qt::KeyboardModifiers Modifiers =
                Key == Qt::Key_Backtab || Random.Chance(25) ? Qt::ShiftModifier : Qt::NoModifier;
            const int Used = UsedSlots(Before, C);
            QTest::keyClick(Dialog->img32Graph, Qt::Key(Key), Modifiers);
            ++KeySteps;
            if (Held) {
                ASSERT_TRUE(SameCurveSet(Tool.Curves, Before)) << "no key edits during a drag";
            } else if (Key == Qt::Key_Delete) {
                // With 5 points at least 2 must remain. Dragging one end onto the other can leave
                // a single point, and then min lowers the floor to 1.
                ASSERT_GE(UsedSlots(Tool.Curves, C), std::min(Used, 2)) << "the outer points stay";
            } else if (Key == Qt::Key_Insert) {
                ASSERT_LE(UsedSlots(Tool.Curves, C) - Used, 1);
            } else if (Before.Kind[C] == ckSmooth) {
                ASSERT_EQ(UsedSlots(Tool.Curves, C), Used) << "a key move never removes a point";
            }
            if (!SameCurveSet(Tool.Curves, Before)) {
                if (Before.Kind[C] == ckSmooth)
                    Derived[C] = true;
                ASSERT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *CorrectedPicture(*Picture, Tool.Curves)),
                          "")
                    << "a key step previews at once";
            }
            // During a drag the set may already differ from Committed, so completing here would
            // record half a drag as a step.
            if (!Held)
                Completed();
            if (!Dialog->img32Graph->hasFocus())
                Dialog->img32Graph->setFocus(); // Tab at an end passes the focus on
            Follow();
        } else if (Action < 83 && !Held) {
            QSpinBox* Box = Random.Chance(50) ? Dialog->spnbxInput : Dialog->spnbxOutput;
            if (Box->isEnabled()) {
                const int Value = Random.Inside();
                Enter(Box, Value);
                ++Numbers;
                ASSERT_TRUE(Dialog->isVisible());
                if (Before.Kind[C] == ckSmooth) {
                    // The selected slot is read after the entry, so the check follows the point
                    // even if its slot changed.
                    const TCurvePoint& P = Tool.Curves.Points[C][Dialog->Session.SelectedPoint];
                    ASSERT_EQ(Dialog->spnbxInput->value(), P.X) << "the boxes show the point, or are put back";
                    ASSERT_EQ(Dialog->spnbxOutput->value(), P.Y);
                    if (!SameCurveSet(Tool.Curves, Before))
                        Derived[C] = true;
                } else if (Box == Dialog->spnbxOutput) {
                    ASSERT_EQ(Tool.Curves.Curve[C][Dialog->Session.FreeEntry], Value);
                }
                Completed();
                Follow();
            }
        } else if (Action < 92 && !Held) {
            // A run of undos and redos.
            for (int Run = 1 + int(Random() % 6); Run > 0; --Run) {
                // Goes back when nothing can be redone, forward when nothing can be undone, and
                // otherwise by chance. An impossible request therefore arises only while Steps is
                // empty; it must find the button disabled and leave the curves as they are.
                const bool Back = Done == Steps.size() || (Done > 0 && Random.Chance(50));
                const bool Possible = Back ? Done > 0 : Done < Steps.size();
                ASSERT_EQ((Back ? Dialog->btnUndo : Dialog->btnRedo)->isEnabled(), Possible);
                if (Random.Chance(50))
                    QTest::keyClick(Dialog, Back ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
                else
                    (Back ? Dialog->btnUndo : Dialog->btnRedo)->click();
                if (Possible) {
                    Back ? --Done : ++Done;
                    // Done has already moved. An undo from 3 makes it 2 and restores the Before of
                    // step 2; the redo makes it 3 again and restores the After of that same step.
                    Committed = Back ? Steps[Done].Before : Steps[Done - 1].After;
                    Back ? ++Undos : ++Redos;
                    for (bool& D : Derived)
                        D = false; // whatever the restored curves were derived from
                }
                ASSERT_TRUE(SameCurveSet(Tool.Curves, Committed)) << (Back ? "undo" : "redo");
                // The restored set may hold another kind for the shown channel, and the tool's
                // current kind has to follow it.
                ASSERT_EQ(Tool.CurveKind, Tool.Curves.Kind[C]);
                ASSERT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *CorrectedPicture(*Picture, Tool.Curves)),
                          "");
            }
            Follow();
        } else if (Action < 95) {
            const int NewChannel = int(Random() % 4);
            Dialog->cmbbxCurvesChannel->setCurrentIndex(NewChannel);
            if (NewChannel != C && Before.Kind[NewChannel] != Tool.CurveKind)
                Derived[NewChannel] = false;
            // A channel switch can change the chosen channel's kind. Copying just that kind keeps
            // the next Completed from counting it as an edit, while unfinished drag edits still
            // differ and remain to be recorded.
            Committed.Kind[NewChannel] = Tool.Curves.Kind[NewChannel]; // no step of its own
            ASSERT_EQ(Dialog->Session.History.Count(), int(Steps.size()));
            Follow();
        } else if (Action < 98 && !Held) {
            (Random.Chance(50) ? Dialog->spdbtnSmoothCurve : Dialog->spdbtnFreeCurve)->click();
            if (!SameCurveSet(Tool.Curves, Before))
                Derived[C] = true;
            Completed();
            Follow();
        } else if (Action < 100) {
            const bool All = Random.Chance(30);
            (All ? Dialog->btnCurvesResetAllChannels : Dialog->btnCurveChannelRest)->click();
            for (int Reset = 0; Reset < CurveChannelCount; ++Reset)
                if (All || Reset == C)
                    Derived[Reset] = true;
            // If a button is held, Committed still dates from before the drag, so the drag's edits
            // and the reset become one step.
            Completed();
            Follow();
        }
        ASSERT_EQ(Dialog->Session.History.Count(), int(Steps.size()));
        ASSERT_EQ(Dialog->Session.History.Index(), int(Done));
        // Read again after the action, since C may name the channel that was just left.
        const int Now = Tool.Channel;
        if (Tool.Curves.Kind[Now] == ckSmooth && Derived[Now]) {
            ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, Now));
        }
        if (Dialog->Session.SelectedPoint >= 0) {
            ASSERT_EQ(Tool.Curves.Kind[Now], ckSmooth) << "a selection only on a smooth channel";
        }
        ASSERT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
        // Whatever the session made, a curve file holds and gives back.
        if (!Dialog->Session.ButtonHeld) {
            ASSERT_TRUE(SameCurveSet(ParseCurveJson(CurveJson(Tool.Curves)), Tool.Curves)) << "saved and loaded";
        }
    }
    // Finishing an open drag turns its edits into a step, which the undo loop below can then take
    // back.
    if (Dialog->Session.ButtonHeld) {
        Pointer.Release(10, 10);
        Completed();
    }
    EXPECT_GT(KeySteps, 1000);
    EXPECT_GT(Numbers, 100);
    EXPECT_GT(Undos, 150);
    EXPECT_GT(Redos, 60);
    EXPECT_GT(Presses, 200);

    // Undoing every step returns the curve set of the showing exactly.
    while (Dialog->btnUndo->isEnabled())
        Dialog->btnUndo->click();
    EXPECT_TRUE(SameCurveSet(Tool.Curves, AtTheShowing));
    EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *CorrectedPicture(*Picture, AtTheShowing)), "");
}

// ------------------------------------------------------------ memory

struct TMemory {
    long long Heap; // bytes in use by malloc
    long long Resident; // bytes of the process in memory
};

// The second number in statm counts resident pages, hence the multiplication by the page size;
// Pages is read only to get past the first. If the file cannot be opened or parsed, the resident
// figure is 0. The malloc figure leaves out blocks that glibc maps separately, such as large pixel
// buffers, so those show in the resident figure.
TMemory MemoryInUse()
{
    long long Pages = 0, Resident = 0;
    if (FILE* Statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(Statm, "%lld %lld", &Pages, &Resident) != 2)
            Resident = 0;
        std::fclose(Statm);
    }
    return {(long long)mallinfo2().uordblks, Resident * sysconf(_SC_PAGESIZE)};
}

TEST_F(GraphEditingStressTest, TwoHundredShowingsLeaveTheMemoryWhereTheFirstLeftIt)
{
#ifdef VELK_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine; its leak checker covers this build";
#endif
#ifdef VELK_THREAD_SANITIZER
    GTEST_SKIP() << "ThreadSanitizer's shadow memory grows with what is allocated; the other builds cover this";
#endif
    auto Large = SamplePicture(800, 600); // over the size where pixels come from mmap
    SetDocument(*Large);
    Main->show();
    // The index varies the drag, walks through channels 1 to 3, and closes with result 2 on even
    // showings and 1 on odd ones.
    const auto Showing = [&](int I) {
        RunCurvesDialog([&] {
            TPointer Pointer(Dialog->img32Graph);
            Pointer.Press(60 + I % 100, 100);
            Pointer.Move(90 + I % 120, 40);
            Pointer.Release(90 + I % 120, 40);
            Dialog->cmbbxCurvesChannel->setCurrentIndex(1 + I % 3);
            Dialog->spdbtnLogHistogram->click();
            Dialog->done(I % 2 == 0 ? 2 : 1);
        });
    };
    // Two showings come before the first reading, one for each way of closing, so that memory
    // allocated once and kept is not counted as growth.
    Showing(0);
    Showing(1);
    const TMemory First = MemoryInUse();
    for (int I = 2; I < 200; ++I)
        Showing(I);
    const TMemory Last = MemoryInUse();
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
    // One showing holds two copies of the picture (the tool's and a preview
    // of 1.9 MB each); a leak of either per showing would show as hundreds of MB.
    EXPECT_LT(Last.Heap - First.Heap, 1 << 20) << "heap grew from " << First.Heap << " to " << Last.Heap;
    // Resident memory moves in whole pages and varies more, so it gets 8 MiB, about 42 KB per
    // showing. One lost picture per showing would come to about 380 MB.
    EXPECT_LT(Last.Resident - First.Resident, 8 << 20)
        << "resident memory grew from " << First.Resident << " to " << Last.Resident;
}

} // namespace
} // namespace velk::test
