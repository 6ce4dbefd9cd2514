// The Curves dialog's small ui units on their own: the focus frame around a
// widget, and a chart's accessible face.
#include "ui/ChartAccessible.h"
#include "ui/FocusFrame.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velk::test {
namespace {

// The frame is a sibling of its target, because a child would be clipped to the target and could
// not show outside it. It takes neither the mouse nor the focus, so it cannot disturb the widget
// it surrounds.
TEST(FocusFrameTest, FramesTheTargetTwoPixelsOutsideUnderItOnlyWhileItHasTheFocus)
{
    QWidget Window;
    Window.setFixedSize(300, 200);
    auto* Target = new QWidget(&Window);
    Target->setGeometry(50, 60, 100, 80);
    Target->setFocusPolicy(Qt::StrongFocus);
    auto* Other = new QLineEdit(&Window);
    Other->setGeometry(200, 10, 80, 20);
    auto* Frame = new TFocusFrame(Target);
    EXPECT_EQ(Frame->parentWidget(), &Window);
    EXPECT_TRUE(Frame->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(Frame->focusPolicy(), Qt::NoFocus);
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Other->setFocus();
    EXPECT_FALSE(Frame->isVisible());

    // The move happens while the target has no focus. Two pixels on each side then turn (40, 30,
    // 100, 80) into (38, 28, 104, 84).
    Target->move(40, 30); // the frame takes the target's place at each focus change
    Target->setFocus();
    ASSERT_TRUE(Target->hasFocus());
    EXPECT_TRUE(Frame->isVisible());
    EXPECT_EQ(Frame->geometry(), QRect(38, 28, 104, 84));
    // Qt keeps sibling widgets in stacking order in the parent's child list, so a lower index lies
    // further down.
    const QObjectList& Stack = Window.children();
    EXPECT_LT(Stack.indexOf(Frame), Stack.indexOf(Target)) << "stacked under the target";

    Other->setFocus();
    EXPECT_FALSE(Frame->isVisible());
}

TEST(ChartAccessibleTest, AChartTellsItsOwnersNameAndValueWhenReadAndOtherWidgetsAreLeftAlone)
{
    QWidget Window;
    auto* Chart = new QWidget(&Window);
    auto* Plain = new QWidget(&Window);
    int Readings = 0;
    // The value callback counts its own calls, so a value stored at the first reading would show
    // up as a repeated "Reading 1".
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

    // Plain never went through SetChartAccessible and must keep the role Qt gives it.
    QAccessibleInterface* PlainFace = QAccessible::queryAccessibleInterface(Plain);
    ASSERT_TRUE(PlainFace);
    EXPECT_NE(PlainFace->role(), QAccessible::Chart);
}

} // namespace
} // namespace velk::test
