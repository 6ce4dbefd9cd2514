// The Curves dialog's small ui units on their own: the undo history's curve
// set steps, the focus frame around a widget, and a chart's accessible face.
#include "ui/ChartAccessible.h"
#include "ui/CurveSetHistory.h"
#include "ui/FocusFrame.h"

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "tests/support/CurveSetInvariants.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velk::test {
namespace {

using velk_testing::SameCurveSet;

// Tries each unit on bare Qt objects, without the dialog or its fixture. The history test measures
// edits against Committed and collects in Restored what undo and redo hand back through the
// callback. The frame test moves the focus between two children of a shown window, and the chart
// test reads names and values through Qt's accessibility interface, as a screen reader would.
// Widgets made with new belong to Window, which deletes them.
TEST(CurveSetHistoryTest, OnlyAChangeIsAStepAndUndoAndRedoHandBackWholeCurveSets)
{
    QUndoStack History;
    std::vector<TCurveSet> Restored;
    const TRestoreCurveSet Restore = [&](const TCurveSet& Curves) { Restored.push_back(Curves); };
    TCurveSet Start;
    InitCurveSet(Start);
    TCurveSet Committed = Start;

    RecordCurveSetStep(History, Committed, Start, QStringLiteral("Nothing"), Restore);
    EXPECT_EQ(History.count(), 0) << "an edit that changed nothing is no step";

    TCurveSet Edited = Start;
    // Two channels change, one in its table and one in its kind, so a step that restored just the
    // edited channel or just the tables would fail below.
    Edited.Curve[ccRed][10] = 99;
    Edited.Kind[ccBlue] = ckFree;
    RecordCurveSetStep(History, Committed, Edited, QStringLiteral("Edit"), Restore);
    EXPECT_EQ(History.count(), 1);
    EXPECT_EQ(History.undoText().toStdString(), "Edit");
    EXPECT_TRUE(SameCurveSet(Committed, Edited)) << "the recorded set is the committed one now";
    // QUndoStack::push calls redo() at once, so a step has to let that first call pass without
    // restoring anything.
    EXPECT_TRUE(Restored.empty()) << "recording puts nothing back";

    History.undo();
    ASSERT_EQ(Restored.size(), 1u);
    EXPECT_TRUE(SameCurveSet(Restored[0], Start));
    History.redo();
    ASSERT_EQ(Restored.size(), 2u);
    EXPECT_TRUE(SameCurveSet(Restored[1], Edited));
}

TEST(FocusFrameTest, FramesTheTargetTwoPixelsOutsideUnderItOnlyWhileItHasTheFocus)
{
    QWidget Window;
    Window.setFixedSize(300, 200);
    auto* Target = new QWidget(&Window);
    Target->setGeometry(50, 60, 100, 80);
    Target->setFocusPolicy(Qt::StrongFocus);
    auto* Other = new QLineEdit(&Window);
    Other->setGeometry(200, 10, 80, 20);
    // The frame is given the target but becomes its sibling: as a child it would be clipped to the
    // target and could not reach outside it.
    auto* Frame = new TFocusFrame(Target);
    EXPECT_EQ(Frame->parentWidget(), &Window);
    EXPECT_TRUE(Frame->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(Frame->focusPolicy(), Qt::NoFocus);
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Other->setFocus();
    EXPECT_FALSE(Frame->isVisible());

    Target->move(40, 30); // the frame takes the target's place at each focus change
    Target->setFocus();
    ASSERT_TRUE(Target->hasFocus());
    EXPECT_TRUE(Frame->isVisible());
    // Two pixels on each side of the moved target: 40 - 2 = 38, 30 - 2 = 28, 100 + 4 = 104 and 80
    // + 4 = 84.
    EXPECT_EQ(Frame->geometry(), QRect(38, 28, 104, 84));
    const QObjectList& Stack = Window.children();
    // Qt keeps child widgets in stacking order, lowest first. The frame was made last, so it must
    // have been moved down to come before the target.
    EXPECT_LT(Stack.indexOf(Frame), Stack.indexOf(Target)) << "stacked under the target";

    Other->setFocus();
    EXPECT_FALSE(Frame->isVisible());
}

TEST(ChartAccessibleTest, AChartTellsItsOwnersNameAndValueWhenReadAndOtherWidgetsAreLeftAlone)
{
    QWidget Window;
    auto* Chart = new QWidget(&Window);
    auto* Plain = new QWidget(&Window);
    // Raised inside the value callback, so a stored text would read "Reading 1" twice.
    int Readings = 0;
    SetChartAccessible(
        Chart, [] { return QStringLiteral("Levels"); },
        [&] { return QStringLiteral("Reading %1").arg(++Readings); }, QStringLiteral("Keys: none"));

    QAccessibleInterface* Face = QAccessible::queryAccessibleInterface(Chart);
    ASSERT_TRUE(Face);
    EXPECT_EQ(Face->role(), QAccessible::Chart);
    EXPECT_EQ(Face->text(QAccessible::Name).toStdString(), "Levels");
    EXPECT_EQ(Face->text(QAccessible::Description).toStdString(), "Keys: none");
    EXPECT_EQ(Face->text(QAccessible::Value).toStdString(), "Reading 1");
    EXPECT_EQ(Face->text(QAccessible::Value).toStdString(), "Reading 2") << "asked anew at every reading";

    QAccessibleInterface* PlainFace = QAccessible::queryAccessibleInterface(Plain);
    ASSERT_TRUE(PlainFace);
    EXPECT_NE(PlainFace->role(), QAccessible::Chart);
}

} // namespace
} // namespace velk::test
