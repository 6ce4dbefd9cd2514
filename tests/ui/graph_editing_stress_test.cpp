// Long random sessions on the real dialog: pointer presses, moves (also far
// outside the graph) and releases mixed with channel, kind and scale
// switches and resets, checked against what the editing rules promise; and
// many showings, checked for memory that does not come back.
#include "ui_fixture.h"

#include <QComboBox>
#include <QToolButton>

#include <malloc.h>

#include <cstdio>
#include <random>
#include <unistd.h>

namespace velk::test {
namespace {

class GraphEditingStressTest : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Picture = SamplePicture(32, 24);
        SetDocument(*Picture);
    }
    std::unique_ptr<TBitmap32> Picture;
};

// Every occupied slot's own entry holds its Y, unless another occupied slot
// shares its X (then the later slot's stamp wins); no X outside -1..255.
::testing::AssertionResult PointsAreOnTheCurve(const TCurveSet& Curves, int Channel)
{
    for (int C = 0; C < CurveChannelCount; ++C)
        for (int I = 0; I < CurvePointSlots; ++I) {
            const TCurvePoint& P = Curves.Points[C][I];
            if (P.X < -1 || P.X > 255)
                return ::testing::AssertionFailure() << "channel " << C << " slot " << I << " holds x " << P.X;
        }
    const TCurvePoint* Points = Curves.Points[Channel];
    for (int I = 0; I < CurvePointSlots; ++I) {
        if (Points[I].X == EmptySlot)
            continue;
        if (Points[I].Y < 0 || Points[I].Y > 255)
            return ::testing::AssertionFailure() << "slot " << I << " holds y " << Points[I].Y;
        bool Shared = false;
        for (int J = 0; J < CurvePointSlots; ++J)
            Shared |= J != I && Points[J].X == Points[I].X;
        if (!Shared && Curves.Curve[Channel][Points[I].X] != Points[I].Y)
            return ::testing::AssertionFailure()
                   << "slot " << I << " at (" << Points[I].X << ", " << Points[I].Y << ") but the curve holds "
                   << int(Curves.Curve[Channel][Points[I].X]);
    }
    return ::testing::AssertionSuccess();
}

bool SameCurve(const TCurveSet& A, const TCurveSet& B, int Channel)
{
    return std::memcmp(A.Curve[Channel], B.Curve[Channel], CurveLevels) == 0;
}

TEST_F(GraphEditingStressTest, RandomSessionsKeepEveryPromiseOfTheEditingRules)
{
    const unsigned Seed = 20261222;
    std::mt19937 Random(Seed);
    const auto Chance = [&](int Percent) { return int(Random() % 100) < Percent; };
    const auto Inside = [&] { return int(Random() % 256); };
    const auto Anywhere = [&] { return Chance(70) ? Inside() : int(Random() % 2601) - 1300; };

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
        TVelkCurvesTool32& Tool = *Dialog->CurvesTool;
        const int C = Tool.Channel;
        const TCurveSet Before = Tool.Curves;
        const bool Held = Dialog->ButtonHeld;
        const int Action = int(Random() % 100);

        if (Action < 55 && Held) {
            // A held move, often far outside the graph.
            const int X = Anywhere(), Y = Anywhere();
            const int LastX = Tool.DragIndex;
            Pointer.Move(X, Y);
            ++HeldMoves;
            ASSERT_FALSE(Viewer.Changed()) << "the preview changed during a drag";
            if (Before.Kind[C] == ckSmooth) {
                if (LastX != -1)
                    Derived[C] = true; // a drag recalculates
                if (Derived[C]) {
                    ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
                } else {
                    ASSERT_EQ(std::memcmp(&Tool.Curves, &Before, sizeof(TCurveSet)), 0)
                        << "with no drag, a held move changes nothing";
                }
            } else if (LastX != -1) {
                // Free-hand: only the entries between the last and the new x change.
                const int NewX = Tool.DragIndex;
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
            Pointer.Press(Inside(), Inside(), Chance(85) ? Qt::LeftButton : Qt::RightButton);
            ++Presses;
            ASSERT_TRUE(Dialog->ButtonHeld);
            if (Tool.Curves.Kind[C] == ckSmooth) {
                Derived[C] = true; // a press recalculates
                ASSERT_TRUE(PointsAreOnTheCurve(Tool.Curves, C));
            }
        } else if (Action < 80 && Held) {
            Viewer.Reset();
            const Qt::MouseButton Button =
                Pointer.Buttons() & Qt::LeftButton ? Qt::LeftButton : Qt::RightButton;
            Pointer.Release(Anywhere(), Anywhere(), Button);
            ++Releases;
            ASSERT_FALSE(Dialog->ButtonHeld);
            ASSERT_EQ(Tool.DragIndex, -1);
            ASSERT_TRUE(Viewer.Changed()) << "every release previews";
            ASSERT_EQ(BitmapDifference(*Main->PreviewBitmap, *CorrectedPicture(*Picture, Tool.Curves)), "");
            Viewer.Reset();
        } else if (Action < 88 && !Held) {
            // Hovering changes no data.
            Pointer.Move(Inside(), Inside());
            ASSERT_EQ(std::memcmp(&Tool.Curves, &Before, sizeof(TCurveSet)), 0);
        } else if (Action < 93) {
            // The channel list, also while a button is held (the keyboard reaches it).
            const int NewChannel = int(Random() % 4);
            if (NewChannel != C && Before.Kind[NewChannel] != Tool.CurveKind)
                Derived[NewChannel] = false;
            Dialog->cmbbxCurvesChannel->setCurrentIndex(NewChannel);
            ++Switches;
            ASSERT_EQ(Tool.Channel, NewChannel);
            for (int Other = 0; Other < CurveChannelCount; ++Other)
                ASSERT_TRUE(SameCurve(Tool.Curves, Before, Other)) << "a channel switch keeps every curve as it is";
            ASSERT_EQ(Tool.Curves.Kind[NewChannel], Tool.CurveKind);
        } else if (Action < 96 && !Held) {
            QToolButton* Kind = Chance(50) ? Dialog->spdbtnSmoothCurve : Dialog->spdbtnFreeCurve;
            const bool ToFree = Kind == Dialog->spdbtnFreeCurve;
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
            (Chance(50) ? Dialog->spdbtnLinearHistogram : Dialog->spdbtnLogHistogram)->click();
            ++Switches;
            ASSERT_EQ(std::memcmp(&Tool.Curves, &Before, sizeof(TCurveSet)), 0);
        } else if (Action < 100) {
            // A reset, also while a button is held (the keyboard reaches the buttons).
            const bool All = Chance(30);
            (All ? Dialog->btnCurvesResetAllChannels : Dialog->btnCurveChannelRest)->click();
            ++Switches;
            ASSERT_EQ(Tool.DragIndex, -1);
            for (int Reset = 0; Reset < CurveChannelCount; ++Reset) {
                if (!All && Reset != C)
                    continue;
                Derived[Reset] = true; // the identity through the two end points
                for (int I = 0; I < CurveLevels; ++I)
                    ASSERT_EQ(Tool.Curves.Curve[Reset][I], I);
            }
            ASSERT_EQ(BitmapDifference(*Main->PreviewBitmap, *CorrectedPicture(*Picture, Tool.Curves)), "");
            Viewer.Reset();
        }
        ASSERT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
    }
    if (Dialog->ButtonHeld)
        Pointer.Release(10, 10, Pointer.Buttons() & Qt::LeftButton ? Qt::LeftButton : Qt::RightButton);
    // The session really mixed everything.
    EXPECT_GT(Presses, 300);
    EXPECT_GT(HeldMoves, 1000);
    EXPECT_GT(Releases, 300);
    EXPECT_GT(Switches, 300);
}

// ------------------------------------------------------------ memory

struct TMemory {
    long long Heap; // bytes in use by malloc
    long long Resident; // bytes of the process in memory
};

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
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine; its leak checker covers this build";
#endif
    auto Large = SamplePicture(800, 600); // over the size where pixels come from mmap
    SetDocument(*Large);
    Main->show();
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
    EXPECT_LT(Last.Resident - First.Resident, 8 << 20)
        << "resident memory grew from " << First.Resident << " to " << Last.Resident;
}

} // namespace
} // namespace velk::test
