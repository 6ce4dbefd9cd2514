// Long random sessions against the editing unit alone, without any toolkit:
// presses, moves (also far outside the graph) and releases mixed with
// channel, kind and scale switches, resets and the precise-editing steps,
// each checked against what the editing rules promise.
#include "tool/GraphEditing.h"

#include "tests/support/CurveSetInvariants.h"
#include "tests/support/RandomSession.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

using velk_testing::PointsAreOnTheCurve;
using velk_testing::SameCurve;
using velk_testing::SameCurveSet;
using velk_testing::TSessionRandom;
using velk_testing::UsedSlots;

TEST(GraphEditingSessionTest, RandomSessionsOfTheUnitKeepEveryPromiseOfTheEditingRules)
{
    const unsigned Seed = 20261224;
    TSessionRandom Random(Seed);

    TBitmap32 Picture(8, 8);
    TVelkCurvesTool32 Tool(Picture);
    bool Held = false;
    int Selected = -1;
    int PressChannel = -1, UsedAtPress = 0; // the points on the pressed channel, with the pressed one
    bool Derived[CurveChannelCount] = {true, true, true, true, true};
    int Presses = 0, HeldMoves = 0, Precise = 0, Refused = 0;

    for (int Step = 0; Step < 60000; ++Step) {
        SCOPED_TRACE(::testing::Message() << "seed " << Seed << ", step " << Step);
        const int C = Tool.Channel;
        const TCurveSet Before = Tool.Curves;
        const int Action = int(Random() % 100);

        if (Action < 45 && Held) {
            const int LastX = Tool.DragIndex;
            const TPointerStep Moved = GraphPointerMove(Tool, true, Random.Anywhere(), Random.Anywhere(), 256, 256);
            ++HeldMoves;
            ASSERT_EQ(Moved.RenderFlags, rfXBar + rfGraph) << "a held move always redraws";
            ASSERT_TRUE(Moved.ShowPosition);
            if (Before.Kind[C] == ckSmooth) {
                if (LastX != -1)
                    Derived[C] = true;
                if (Derived[C]) {
                    ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
                } else {
                    ASSERT_TRUE(SameCurveSet(Tool.Curves, Before)) << "with no drag, a held move changes nothing";
                }
                if (C == PressChannel) {
                    ASSERT_LE(UsedSlots(Tool.Curves, C), UsedAtPress) << "a drag never adds a point";
                }
            } else if (LastX != -1) {
                for (int I = 0; I < CurveLevels; ++I)
                    if (I < std::min(LastX, Tool.DragIndex) || I > std::max(LastX, Tool.DragIndex)) {
                        ASSERT_EQ(Tool.Curves.Curve[C][I], Before.Curve[C][I]) << "entry " << I;
                    }
            }
            Selected = DraggedPoint(Tool);
        } else if (Action < 58 && !Held) {
            GraphPointerDown(Tool, Random.Inside(), Random.Inside(), 256, 256);
            Held = true;
            PressChannel = C;
            UsedAtPress = UsedSlots(Tool.Curves, C);
            ++Presses;
            if (Tool.Curves.Kind[C] == ckSmooth) {
                Derived[C] = true;
                ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
                ASSERT_GE(DraggedPoint(Tool), 0) << "a press holds a point";
            }
            Selected = DraggedPoint(Tool);
        } else if (Action < 66 && Held) {
            const TPointerStep Up = GraphPointerUp(Tool);
            Held = false;
            ASSERT_EQ(Tool.DragIndex, -1);
            ASSERT_EQ(Up.RenderFlags, 0);
            ASSERT_TRUE(SameCurveSet(Tool.Curves, Before)) << "a release changes no curve";
        } else if (Action < 72 && !Held) {
            const TPointerStep Hover = GraphPointerMove(Tool, false, Random.Inside(), Random.Inside(), 256, 256);
            ASSERT_TRUE(SameCurveSet(Tool.Curves, Before)) << "hovering changes no data";
            ASSERT_EQ(Hover.RenderFlags, 0);
            if (Tool.Curves.Kind[C] == ckSmooth) {
                ASSERT_EQ(Hover.Cursor, PressWouldAdd(Tool.Curves.Points[C], Hover.X) ? chSizeAll : chDefault);
            } else {
                ASSERT_EQ(Hover.Cursor, chKeep);
            }
        } else if (Action < 90 && !Held && Tool.Curves.Kind[C] == ckSmooth) {
            // Precise editing of a selected point, also of a stale selection.
            const TCurvePoint* Points = Tool.Curves.Points[C];
            if (Selected < 0 || Points[Selected].X == EmptySlot || Random.Chance(20))
                Selected = NeighbourPoint(Points, Random.Chance(50) ? -1 : Selected, Random.Chance(50) ? 1 : -1);
            if (Selected < 0)
                Selected = FirstPoint(Points);
            ++Precise;
            const int Used = UsedSlots(Before, C);
            const int Choice = int(Random() % 10);
            if (Choice < 6) {
                const int Stride = Random.Chance(30) ? 16 : 1;
                const int DX = Random.Chance(50) ? (Random.Chance(50) ? Stride : -Stride) : 0;
                const int DY = DX == 0 ? (Random.Chance(50) ? Stride : -Stride) : 0;
                const TDragBounds Bounds = DragBounds(Points, Selected);
                const TCurvePoint Old = Points[Selected];
                Selected = NudgePoint(Tool.Curves, C, Selected, DX, DY);
                ASSERT_GE(Selected, 0);
                const TCurvePoint& New = Tool.Curves.Points[C][Selected];
                ASSERT_EQ(UsedSlots(Tool.Curves, C), Used) << "a nudge never removes a point";
                if (Old.X > Bounds.Left && Old.X < Bounds.Right) {
                    ASSERT_GT(New.X, Bounds.Left) << "never onto or past a neighbour";
                    ASSERT_LT(New.X, Bounds.Right);
                }
                ASSERT_TRUE(New.Y >= 0 && New.Y <= 255);
            } else if (Choice < 9) {
                const int X = Random.Inside(), Y = Random.Inside();
                const TDragBounds Bounds = DragBounds(Points, Selected);
                const int Slot = PlacePoint(Tool.Curves, C, Selected, X, Y);
                if (X <= Bounds.Left || X >= Bounds.Right) {
                    ASSERT_EQ(Slot, -1) << "x " << X << " outside " << Bounds.Left << ".." << Bounds.Right;
                    ASSERT_TRUE(SameCurveSet(Tool.Curves, Before)) << "a refused number changes nothing";
                    ++Refused;
                } else {
                    ASSERT_GE(Slot, 0);
                    ASSERT_EQ(Tool.Curves.Points[C][Slot].X, X);
                    ASSERT_EQ(Tool.Curves.Points[C][Slot].Y, Y);
                    Selected = Slot;
                }
            } else {
                const bool Outer = Selected == FirstPoint(Points) || Selected == LastPoint(Points);
                ASSERT_EQ(RemovePoint(Tool.Curves, C, Selected), !Outer);
                ASSERT_EQ(UsedSlots(Tool.Curves, C), Used - (Outer ? 0 : 1));
                ASSERT_GE(UsedSlots(Tool.Curves, C), std::min(Used, 2)) << "the outer points stay";
                Selected = -1;
            }
            if (!SameCurveSet(Tool.Curves, Before))
                Derived[C] = true;
            if (Derived[C]) {
                ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
            }
        } else if (Action < 94) {
            // A channel switch, also while held: the dialog ends the drag first.
            const int NewChannel = int(Random() % 4);
            if (NewChannel != C) {
                Tool.DragIndex = -1;
                Selected = -1;
                if (Before.Kind[NewChannel] != Tool.CurveKind)
                    Derived[NewChannel] = false;
            }
            Tool.SetChannel(NewChannel);
            for (int Other = 0; Other < CurveChannelCount; ++Other)
                ASSERT_TRUE(SameCurve(Tool.Curves, Before, Other));
        } else if (Action < 97 && !Held) {
            const TCurveKind Kind = Random.Chance(50) ? ckSmooth : ckFree;
            if (Kind != Tool.CurveKind) {
                Tool.DragIndex = -1;
                Selected = -1;
            }
            const bool Changes = Before.Kind[C] != Kind;
            Tool.SetCurveKind(Kind);
            if (Kind == ckSmooth && Changes) {
                Derived[C] = true;
                ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
            } else {
                ASSERT_TRUE(SameCurve(Tool.Curves, Before, C));
            }
        } else if (Action < 100) {
            const bool All = Random.Chance(30);
            All ? Tool.ResetAllChannels() : Tool.ResetCurrentChannel();
            Selected = -1;
            ASSERT_EQ(Tool.DragIndex, -1);
            for (int Reset = 0; Reset < CurveChannelCount; ++Reset) {
                if (!All && Reset != C)
                    continue;
                Derived[Reset] = true;
                for (int I = 0; I < CurveLevels; ++I)
                    ASSERT_EQ(Tool.Curves.Curve[Reset][I], I);
            }
        }
        for (int Other = 0; Other < CurveChannelCount; ++Other) {
            if (Other != C && Action < 90) {
                ASSERT_TRUE(SameCurve(Tool.Curves, Before, Other)) << "channel " << Other << " changed";
            }
        }
    }
    EXPECT_GT(Presses, 3000);
    EXPECT_GT(HeldMoves, 9000);
    EXPECT_GT(Precise, 1000);
    EXPECT_GT(Refused, 60);
}

} // namespace
} // namespace velk
