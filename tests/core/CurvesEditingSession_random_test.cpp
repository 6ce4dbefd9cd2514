// Long random sessions against the editing session alone, without any
// toolkit: presses, moves (also far outside the graph) and releases mixed
// with channel, kind and scale switches, resets, the precise-editing keys and
// numbers, undo and redo, each checked against what the editing rules promise.
#include "tool/CurvesEditingSession.h"

#include "tests/support/CurveSetInvariants.h"
#include "tests/support/RandomSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace velk {
namespace {

using velk_testing::PointsAreOnTheCurve;
using velk_testing::SameCurve;
using velk_testing::SameCurveSet;
using velk_testing::TSessionRandom;
using velk_testing::UsedSlots;

// Feeds 60000 pseudo-random events into one editing session and checks the result of each against
// a copy of the curve set and the history count taken just before it. A number from 0 to 99,
// together with the held state, picks the event. Between events the test keeps its own record of
// the last committed set, of the press under way and of the channels whose curve is known to
// follow from their points. Those records decide which checks apply next, so they have to be
// updated in step with the session. The totals at the end show that the random mix reached the
// main branches often enough.
TEST(CurvesEditingSessionRandomTest, RandomSessionsKeepEveryPromiseOfTheEditingRules)
{
    // The seed is fixed and goes into each trace together with the step, so a failure names the
    // place in the sequence where it happened.
    const unsigned Seed = 20261224;
    TSessionRandom Random(Seed);

    TBitmap32 Picture(8, 8);
    TCurvesEditingSession Session;
    Session.Start(std::make_unique<TVelkCurvesTool32>(Picture));
    // The tool, the held flag and the selection are references into the session, so they show the
    // new state as soon as an event returns. This holds because Start is not called again in the
    // loop. Selected is not const, since the precise-editing branch writes to it.
    TVelkCurvesTool32& Tool = *Session.CurvesTool;
    const bool& Held = Session.ButtonHeld;
    int& Selected = Session.SelectedPoint;
    // The curve set of the last completed edit, as the history sees it.
    TCurveSet Committed = Tool.Curves;
    int Completed = 0, RoundTrips = 0;
    // Each completed edit is one step of the history exactly when it changed the set.
    const auto ExpectCompleted = [&](const TSessionStep& Done, int StepsBefore) {
        // StepsBefore has to be read before the event runs, because by now the event may have
        // recorded its step.
        ++Completed;
        EXPECT_TRUE(Done.Completed);
        const bool Changed = !SameCurveSet(Tool.Curves, Committed);
        EXPECT_EQ(Session.History.Count(), StepsBefore + (Changed ? 1 : 0));
        // Index equal to Count means that nothing is left to redo. It holds even for an edit
        // without a change, as the loop follows its undo with a redo at once.
        EXPECT_EQ(Session.History.Index(), Session.History.Count());
        // Moved on only after the comparison above. Done earlier, Changed would be false for each
        // edit and a recorded step would look like one too many.
        Committed = Tool.Curves;
        EXPECT_EQ(Tool.CurveKind, Tool.Curves.Kind[Tool.Channel]) << "the tool follows the channel's kind";
    };
    int PressChannel = -1, UsedAtPress = 0; // the points on the pressed channel, with the pressed one
    // True while a channel's curve is known to run through its points. A channel switch can hand
    // the smooth kind to a freely drawn curve without recalculating it, and until the next
    // calculation its points may lie off the curve.
    bool Derived[CurveChannelCount] = {true, true, true, true, true};
    int Presses = 0, HeldMoves = 0, Precise = 0, Refused = 0;

    for (int Step = 0; Step < 60000; ++Step) {
        SCOPED_TRACE(::testing::Message() << "seed " << Seed << ", step " << Step);
        const int C = Tool.Channel;
        const TCurveSet Before = Tool.Curves;
        // An action whose held state does not fit falls through to a later branch. With no button
        // held, 0 to 57 press, 58 to 71 hover and 72 to 89 edit precisely, or switch the channel
        // if the curve is free. While held, 0 to 44 move, 45 to 65 release, 66 to 93 switch the
        // channel and 94 to 98 reset.
        const int Action = int(Random() % 100);
        const int StepsBefore = Session.History.Count();

        if (Action < 45 && Held) {
            // Read before the move, which changes DragIndex. It is -1 when the button is still
            // held but a channel switch or a reset has ended the drag.
            const int LastX = Tool.DragIndex;
            const TSessionStep Moved = Session.PointerMove(Random.Anywhere(), Random.Anywhere(), 256, 256);
            ++HeldMoves;
            ASSERT_EQ(Moved.RenderFlags, rfXBar + rfGraph) << "a held move always redraws";
            ASSERT_TRUE(Moved.ShowPosition);
            ASSERT_TRUE(Moved.HeldMove);
            ASSERT_FALSE(Moved.Completed) << "a drag is no completed edit";
            if (Before.Kind[C] == ckSmooth) {
                if (LastX != -1)
                    Derived[C] = true;
                if (Derived[C]) {
                    ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
                } else {
                    ASSERT_TRUE(SameCurveSet(Tool.Curves, Before)) << "with no drag, a held move changes nothing";
                }
                // The count at the press means something for the pressed channel alone, and a
                // switch while held may have led to another one. The bound is one-sided: a drag
                // may leave fewer points than it began with.
                if (C == PressChannel) {
                    ASSERT_LE(UsedSlots(Tool.Curves, C), UsedAtPress) << "a drag never adds a point";
                }
            } else if (LastX != -1) {
                // A free drag may write the entries from the last position to the present one,
                // both included. Going from 40 to 50, entries 0 to 39 and 51 to 255 must be as
                // they were.
                for (int I = 0; I < CurveLevels; ++I)
                    if (I < std::min(LastX, Tool.DragIndex) || I > std::max(LastX, Tool.DragIndex)) {
                        ASSERT_EQ(Tool.Curves.Curve[C][I], Before.Curve[C][I]) << "entry " << I;
                    }
            }
            // DragIndex is the one after the move. At -1 there is no dragged point to compare the
            // selection with.
            if (Before.Kind[C] == ckSmooth && Tool.DragIndex != -1) {
                ASSERT_EQ(Selected, DraggedPoint(Tool)) << "the dragged point stays selected";
            }
        } else if (Action < 58 && !Held) {
            Session.PointerDown(Random.Inside(), Random.Inside(), 256, 256);
            ASSERT_TRUE(Held);
            PressChannel = C;
            UsedAtPress = UsedSlots(Tool.Curves, C);
            ++Presses;
            if (Tool.Curves.Kind[C] == ckSmooth) {
                Derived[C] = true;
                ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
                ASSERT_GE(DraggedPoint(Tool), 0) << "a press holds a point";
            }
            ASSERT_EQ(Selected, DraggedPoint(Tool)) << "a press selects its point";
        } else if (Action < 66 && Held) {
            const TSessionStep Up = Session.PointerUp();
            ASSERT_FALSE(Held);
            ASSERT_EQ(Tool.DragIndex, -1);
            ASSERT_EQ(Up.RenderFlags, 0);
            ASSERT_TRUE(Up.Preview);
            ASSERT_TRUE(SameCurveSet(Tool.Curves, Before)) << "a release changes no curve";
            // The release leaves the curves alone and can still add a step: the committed set
            // dates from before the press, so the whole drag is recorded here as one edit. After a
            // reset while held there may be nothing left to record.
            ExpectCompleted(Up, StepsBefore);
        } else if (Action < 72 && !Held) {
            const TSessionStep Hover = Session.PointerMove(Random.Inside(), Random.Inside(), 256, 256);
            ASSERT_TRUE(SameCurveSet(Tool.Curves, Before)) << "hovering changes no data";
            ASSERT_EQ(Hover.RenderFlags, 0);
            if (Tool.Curves.Kind[C] == ckSmooth) {
                // The expected cursor is worked out from the position the step reports, so the
                // test does not repeat the conversion from pixels.
                ASSERT_EQ(Hover.Cursor, PressWouldAdd(Tool.Curves.Points[C], Hover.X) ? chSizeAll : chDefault);
            } else {
                ASSERT_EQ(Hover.Cursor, chKeep);
            }
        } else if (Action < 90 && !Held && Tool.Curves.Kind[C] == ckSmooth) {
            // Precise editing of a selected point, also of a stale selection.
            const TCurvePoint* Points = Tool.Curves.Points[C];
            // The test for a negative selection comes first, so that Points is not read at -1. A
            // selection whose slot has been emptied is replaced as well.
            if (Selected < 0 || Points[Selected].X == EmptySlot || Random.Chance(20))
                Selected = NeighbourPoint(Points, Random.Chance(50) ? -1 : Selected, Random.Chance(50) ? 1 : -1);
            // The neighbour search can end without a point, and the checks below index with
            // Selected.
            if (Selected < 0)
                Selected = FirstPoint(Points);
            ++Precise;
            const int Used = UsedSlots(Before, C);
            const int Choice = int(Random() % 10);
            if (Choice < 6) {
                const bool Shift = Random.Chance(30);
                const TGraphKey Arrows[] = {gkLeft, gkRight, gkUp, gkDown};
                const TGraphKey Arrow = Random.Chance(50) ? Arrows[Random() % 2] : Arrows[2 + Random() % 2];
                // Points refers to the live set, so the bounds and the old point are taken before
                // the key changes them. Old is a copy for the same reason.
                const TDragBounds Bounds = DragBounds(Points, Selected);
                const TCurvePoint Old = Points[Selected];
                ExpectCompleted(Session.Key(Arrow, Shift, Random.Chance(20)), StepsBefore);
                ASSERT_GE(Selected, 0);
                const TCurvePoint& New = Tool.Curves.Points[C][Selected];
                ASSERT_EQ(UsedSlots(Tool.Curves, C), Used) << "a nudge never removes a point";
                // The bounds themselves are not allowed positions. With 40 and 42 as bounds, a
                // point at 41 has to stay there. A point that did not start strictly between its
                // bounds is left out of the check.
                if (Old.X > Bounds.Left && Old.X < Bounds.Right) {
                    ASSERT_GT(New.X, Bounds.Left) << "never onto or past a neighbour";
                    ASSERT_LT(New.X, Bounds.Right);
                }
                ASSERT_TRUE(New.Y >= 0 && New.Y <= 255);
            } else if (Choice < 9) {
                const int X = Random.Inside(), Y = Random.Inside();
                const TDragBounds Bounds = DragBounds(Points, Selected);
                const int Was = Selected;
                const TSessionStep Entered =
                    Session.EnterNumber(Random.Chance(50) ? nbInput : nbOutput, X, Y);
                // The same exclusive bounds apply whichever of the two numbers is entered, as both
                // calls pass X and Y. With bounds 40 and 90, 41 to 89 are accepted, while 40 and
                // 90 are refused.
                if (X <= Bounds.Left || X >= Bounds.Right) {
                    ASSERT_TRUE(Entered.Refused) << "x " << X << " outside " << Bounds.Left << ".." << Bounds.Right;
                    ASSERT_FALSE(Entered.Completed);
                    ASSERT_EQ(Selected, Was);
                    ASSERT_TRUE(SameCurveSet(Tool.Curves, Before)) << "a refused number changes nothing";
                    ASSERT_EQ(Session.History.Count(), StepsBefore);
                    ++Refused;
                } else {
                    ASSERT_GE(Selected, 0);
                    ASSERT_EQ(Tool.Curves.Points[C][Selected].X, X);
                    ASSERT_EQ(Tool.Curves.Points[C][Selected].Y, Y);
                    ExpectCompleted(Entered, StepsBefore);
                }
            } else {
                const bool Outer = Selected == FirstPoint(Points) || Selected == LastPoint(Points);
                // Looked up before the key, since the deletion empties the slot from which the
                // search starts.
                const int After = NeighbourPoint(Points, Selected, +1);
                const TSessionStep Deleted = Session.Key(Random.Chance(50) ? gkDelete : gkBackspace, false, false);
                ASSERT_EQ(Deleted.Completed, !Outer);
                ASSERT_EQ(UsedSlots(Tool.Curves, C), Used - (Outer ? 0 : 1));
                // With three points, deleting the inner one leaves two. With two, both are outer
                // and the count stays. The minimum covers a channel that had fewer to begin with.
                ASSERT_GE(UsedSlots(Tool.Curves, C), std::min(Used, 2)) << "the outer points stay";
                if (!Outer) {
                    ASSERT_EQ(Selected, After) << "the next point is selected";
                    ExpectCompleted(Deleted, StepsBefore);
                }
            }
            // An edit that changed something has recalculated the curve. One that changed nothing,
            // such as deleting an outer point, leaves the flag as it was.
            if (!SameCurveSet(Tool.Curves, Before))
                Derived[C] = true;
            if (Derived[C]) {
                ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
            }
        } else if (Action < 94) {
            // A channel switch, also while held: the dialog ends the drag first.
            const int NewChannel = int(Random() % 4);
            // Compares the channel's kind from before the switch with the tool's. If they differ,
            // the channel takes the new kind but keeps its old curve values.
            if (NewChannel != C && Before.Kind[NewChannel] != Tool.CurveKind)
                Derived[NewChannel] = false;
            const TSessionStep Chosen = Session.ChooseChannel(NewChannel);
            ASSERT_FALSE(Chosen.Completed) << "a channel is no edit";
            ASSERT_EQ(Session.History.Count(), StepsBefore);
            if (NewChannel != C) {
                ASSERT_EQ(Tool.DragIndex, -1) << "a drag belongs to its channel";
                ASSERT_EQ(Selected, -1);
            }
            // It takes the present kind, and that is no change of its own.
            Committed.Kind[NewChannel] = Tool.Curves.Kind[NewChannel];
            for (int Other = 0; Other < CurveChannelCount; ++Other)
                ASSERT_TRUE(SameCurve(Tool.Curves, Before, Other));
        } else if (Action < 97 && !Held) {
            const TCurveKind Kind = Random.Chance(50) ? ckSmooth : ckFree;
            const bool Changes = Before.Kind[C] != Kind;
            const TSessionStep Switched = Session.ChooseKind(Kind);
            ASSERT_FALSE(Switched.Preview) << "the picture follows a kind switch only at the next preview step";
            ExpectCompleted(Switched, StepsBefore);
            // Only a real change to smooth recalculates from the points. Going to free, or
            // choosing the present kind again, keeps the curve; the latter also adds no step.
            if (Kind == ckSmooth && Changes) {
                Derived[C] = true;
                ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
            } else {
                ASSERT_TRUE(SameCurve(Tool.Curves, Before, C));
            }
        } else if (Action < 99) {
            const bool All = Random.Chance(30);
            // Resets are not barred while a button is held. They end the drag but not the held
            // state, so later moves can arrive with no drag.
            ExpectCompleted(All ? Session.ResetAllChannels() : Session.ResetChannel(), StepsBefore);
            ASSERT_EQ(Selected, -1);
            ASSERT_EQ(Tool.DragIndex, -1);
            for (int Reset = 0; Reset < CurveChannelCount; ++Reset) {
                if (!All && Reset != C)
                    continue;
                Derived[Reset] = true;
                for (int I = 0; I < CurveLevels; ++I)
                    ASSERT_EQ(Tool.Curves.Curve[Reset][I], I);
            }
        } else if (Action < 100) {
            // An undo and a redo at once: the history is as it was, and so
            // are every channel's points and curve (the kinds are the
            // completed edit's: a channel chosen since took the present kind).
            const TSessionStep Undone = Session.Undo();
            const TSessionStep Redone = Session.Redo();
            ASSERT_EQ(Session.History.Count(), StepsBefore);
            ASSERT_EQ(Session.History.Index(), StepsBefore);
            if (Held || StepsBefore == 0) {
                ASSERT_FALSE(Undone.Completed) << "nothing is undone while held";
                ASSERT_FALSE(Redone.Completed);
            } else {
                ++RoundTrips;
                ASSERT_TRUE(Undone.Completed && Undone.Preview);
                ASSERT_EQ(Tool.DragIndex, -1);
                for (int Other = 0; Other < CurveChannelCount; ++Other) {
                    // Points and curve are compared by their bytes instead of the whole sets,
                    // because the kinds may rightly differ here.
                    ASSERT_EQ(std::memcmp(Tool.Curves.Curve[Other], Before.Curve[Other], CurveLevels), 0);
                    ASSERT_EQ(std::memcmp(Tool.Curves.Points[Other], Before.Points[Other],
                                          sizeof(Before.Points[Other])),
                              0);
                    // Say a channel was free at the last edit and took the smooth kind when chosen
                    // later: the redo makes it free again. Whether its points lie on the curve is
                    // then measured, not inferred.
                    if (Tool.Curves.Kind[Other] != Before.Kind[Other])
                        Derived[Other] = bool(PointsAreOnTheCurve(Tool.Curves, Other));
                }
                // The set may now differ from the old record in its kinds. Without this, the next
                // edit that changes nothing would be expected to add a step.
                Committed = Tool.Curves;
            }
        }
        for (int Other = 0; Other < CurveChannelCount; ++Other) {
            // C is the channel from before the event. Resets of all channels and the undo round
            // trip lie at 90 and above, so below that the other channels must keep their curves.
            if (Other != C && Action < 90) {
                ASSERT_TRUE(SameCurve(Tool.Curves, Before, Other)) << "channel " << Other << " changed";
            }
        }
    }
    // These floors keep the test from passing with little checked. A change to the action ranges
    // that starves a branch shows up here.
    EXPECT_GT(Presses, 3000);
    EXPECT_GT(HeldMoves, 9000);
    EXPECT_GT(Precise, 1000);
    EXPECT_GT(Refused, 60);
    EXPECT_GT(Completed, 3000);
    EXPECT_GT(RoundTrips, 50);
}

} // namespace
} // namespace velk
