// Keys of the Curves dialog and the main window that work from every
// control: the history's keys, the kind and scale buttons by Tab and by
// their keys, the underlined mnemonics, and Ctrl+M for "Curves...".
#include "ui_fixture.h"

#include "tests/support/CurveSetInvariants.h"
#include "tests/support/GraphPixels.h"
#include "ui/MnemonicLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include <vector>

namespace velk::test {
namespace {

using velk_testing::SameCurveSet;

// Sends key presses to whichever control has the focus, or to a window, and checks that the
// dialog's curves, buttons and history react as they should. The tests make an edit with
// ClickPoint, move the focus to a chosen control, press a key and compare Curves() with a copy
// taken earlier. The order matters: a copy has to be taken before the key that is to restore it,
// and the focus set before KeyOnFocus, which sends to the application's current focus widget.
class DialogKeysTest : public TGraphFixture {
protected:
    void KeyOnFocus(Qt::Key Key, Qt::KeyboardModifiers Modifiers)
    {
        QTest::keyClick(QApplication::focusWidget(), Key, Modifiers);
    }
    // Types Digits into Box without Enter.
    static void Type(QSpinBox* Box, const QString& Digits)
    {
        // The old text is selected first so that the digits replace it: 90 typed over a selected
        // 175 gives 90. With no Enter and the focus still in the box, the number is left for the
        // next key to commit.
        Box->setFocus();
        Box->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(Box->findChild<QLineEdit*>(), Digits);
    }
};

TEST_F(DialogKeysTest, TheHistoryKeysWorkWhileTheChannelBoxHasTheFocus)
{
    TCurveSet Start = Curves();
    ClickPoint(100, 175);
    const TCurveSet Edited = Curves();
    // As after choosing a channel with the pointer: the box's text field has the focus.
    Dialog->cmbbxCurvesChannel->lineEdit()->setFocus();
    ASSERT_TRUE(Dialog->cmbbxCurvesChannel->lineEdit()->hasFocus());
    // A line edit has a text undo of its own on the same keys, so this shows that the dialog's
    // history gets them even when the focus is in a text field.
    KeyOnFocus(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameCurveSet(Curves(), Start)) << "Ctrl+Z";
    KeyOnFocus(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(SameCurveSet(Curves(), Edited)) << "Ctrl+Shift+Z";
    // Undone once more so that Ctrl+Y has a step to bring back. Without this the curves would
    // already equal Edited and the next check would pass whatever the key did.
    KeyOnFocus(Qt::Key_Z, Qt::ControlModifier);
    KeyOnFocus(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(SameCurveSet(Curves(), Edited)) << "Ctrl+Y";
    EXPECT_EQ(Dialog->cmbbxCurvesChannel->currentText(), "Value") << "the box's text is untouched";
}

TEST_F(DialogKeysTest, CtrlZInANumberBoxCommitsTheTypedNumberAndUndoesIt)
{
    ClickPoint(100, 175);
    const TCurveSet Clicked = Curves();
    const int Steps = Dialog->Session.History.Count();
    Type(Dialog->spnbxOutput, "90");
    KeyOnFocus(Qt::Key_Z, Qt::ControlModifier);
    // Undo goes back to the click at 175, not to the state before it: the pending 90 first becomes
    // a step, and that step is the one taken back.
    EXPECT_TRUE(SameCurveSet(Curves(), Clicked)) << "the typed number was the step undone";
    EXPECT_EQ(Dialog->spnbxOutput->value(), 175);
    EXPECT_EQ(Dialog->spnbxOutput->text(), "175");
    // Leaving the box now makes no edit of what it shows.
    Dialog->btbtnOK->setFocus();
    EXPECT_TRUE(SameCurveSet(Curves(), Clicked));
    // Count() includes steps that are undone but can still be redone, so it stays one above Steps
    // although the curves are back at Clicked. A second commit on leaving the box would have
    // changed it or cleared the redo.
    EXPECT_EQ(Dialog->Session.History.Count(), Steps + 1) << "the typed number is a step of its own, undone";
    ASSERT_TRUE(Dialog->btnRedo->isEnabled());
    Dialog->spnbxOutput->setFocus();
    KeyOnFocus(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Dialog->spnbxOutput->value(), 90) << "the redo brings the typed number back";
    EXPECT_EQ(Curves().Curve[0][100], 90);
}

TEST_F(DialogKeysTest, CtrlZInANumberBoxWithoutATypedNumberUndoesTheLastEdit)
{
    const TCurveSet Start = Curves();
    ClickPoint(100, 175);
    Dialog->spnbxInput->setFocus();
    // With nothing typed there is no number to commit first, so the same key takes back the click
    // itself and the curves return to Start.
    KeyOnFocus(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameCurveSet(Curves(), Start));
}

TEST_F(DialogKeysTest, TabReachesTheKindAndScaleButtonsAfterTheStripAndTheirKeysChoose)
{
    // Each pair is one stop, as a pair of radio buttons is: Tab reaches its
    // chosen button, an arrow moves to the other one and chooses it.
    Dialog->chkbxLivePreview->setFocus();
    std::vector<QWidget*> Order;
    for (int I = 0; I < 3; ++I) {
        KeyOnFocus(Qt::Key_Tab, Qt::NoModifier);
        Order.push_back(QApplication::focusWidget());
    }
    const std::vector<QWidget*> Expected = {Dialog->spdbtnSmoothCurve, Dialog->spdbtnLinearHistogram,
                                            Dialog->chkbxLargeGraph};
    EXPECT_EQ(Order, Expected);
    Dialog->spdbtnLinearHistogram->setFocus();
    KeyOnFocus(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), Dialog->spdbtnLogHistogram);
    EXPECT_TRUE(Dialog->spdbtnLogHistogram->isChecked());
    EXPECT_EQ(Dialog->Session.CurvesTool->HistogramScale, hsLogarithmic);
    Dialog->chkbxLivePreview->setFocus();
    // The first Tab stops at the kind pair and the second at the scale pair, which is now entered
    // at the logarithmic button because the arrow chose it.
    KeyOnFocus(Qt::Key_Tab, Qt::NoModifier);
    KeyOnFocus(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), Dialog->spdbtnLogHistogram) << "the pair's stop is its chosen button";

    // The rows run in order from smooth and logarithmic. F comes before S so that S has a change
    // to make, and T before L for the focus: the logarithmic scale is already chosen, so T shows
    // that its key moves the focus there.
    struct TRow {
        Qt::Key Key;
        QToolButton* Chosen;
    } const Rows[] = {{Qt::Key_F, Dialog->spdbtnFreeCurve},
                      {Qt::Key_T, Dialog->spdbtnLogHistogram},
                      {Qt::Key_S, Dialog->spdbtnSmoothCurve},
                      {Qt::Key_L, Dialog->spdbtnLinearHistogram}};
    for (const TRow& Row : Rows) {
        QTest::keyClick(Dialog, Row.Key, Qt::AltModifier);
        EXPECT_TRUE(Row.Chosen->isChecked()) << Row.Chosen->objectName().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), Row.Chosen);
    }
    // The kind is held twice, as the tool's present kind and as the kind stored for the channel in
    // the curve set, and the buttons' keys have to change both.
    EXPECT_EQ(Dialog->Session.CurvesTool->CurveKind, ckSmooth);
    EXPECT_EQ(Dialog->Session.CurvesTool->Curves.Kind[0], ckSmooth);
    // Space on a focused button chooses it too.
    Dialog->spdbtnFreeCurve->setFocus();
    KeyOnFocus(Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(Dialog->Session.CurvesTool->CurveKind, ckFree);
}

TEST_F(DialogKeysTest, TheInputAndOutputLabelsUnderlineTheirKeysAndKeepTheirCaptions)
{
    for (QLabel* Label : {Dialog->lblInput, Dialog->lblOutput}) {
        auto* Marked = qobject_cast<TMnemonicLabel*>(Label);
        ASSERT_TRUE(Marked);
        EXPECT_EQ(Marked->MarkedText(), "&" + Label->text());
        // The same caption without the mark, painted as QLabel paints it.
        QLabel Plain(Label->text());
        // Font and size are copied so that the letters land on the same pixels in both pictures,
        // which leaves the underline as the one expected difference.
        Plain.setFont(Label->font());
        Plain.resize(Label->size());
        const QImage Shown = Label->grab().toImage(), Unmarked = Plain.grab().toImage();
        ASSERT_EQ(Shown.size(), Unmarked.size());
        // Highest starts at the height, meaning no row found yet, and ends as the topmost
        // differing row. With no difference it would still pass the check against half the height,
        // so Differing is checked as well.
        int Differing = 0, Highest = Shown.height();
        for (int Y = 0; Y < Shown.height(); ++Y)
            for (int X = 0; X < Shown.width(); ++X)
                if (Shown.pixel(X, Y) != Unmarked.pixel(X, Y)) {
                    ++Differing;
                    Highest = std::min(Highest, Y);
                }
        EXPECT_GT(Differing, 0) << Label->text().toStdString() << ": an underline";
        EXPECT_GT(Highest, Shown.height() / 2) << "only below the letters";
    }
}

TEST_F(DialogKeysTest, CtrlMOpensCurves)
{
    Dialog->done(2);
    Main->show();
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    bool Shown = false;
    // The timer is set before the key because Shown is read as soon as keyClick returns: the
    // callback has to run while the dialog opened by the key is still up, and it also closes that
    // dialog so that keyClick can return.
    QTimer::singleShot(0, Dialog, [&] {
        Shown = Dialog->isVisible();
        Dialog->done(2);
    });
    QTest::keyClick(Main, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(Shown);
    EXPECT_TRUE(Main->btnVelkCurves->toolTip().contains("Ctrl+M"));
}

} // namespace
} // namespace velk::test
