// The Curves dialog: its form, the start state of every showing, and what
// each control's handler redraws and previews.
#include "ui_fixture.h"

#include "ui/Panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <functional>
#include <vector>

namespace velk::test {
namespace {

// Each test starts with a document set and the dialog still hidden, and calls ShowDialog when it
// needs a running tool. Actions go through the real widgets, and the results are read from the
// tool, the display bitmaps and the main window. The tool exists only during a showing, so
// Session.CurvesTool may be used only between ShowDialog and done. The members are public because
// the handler cases below are lambdas outside the class and call PickChannel through a reference.
class CurvesDialogTest : public TFormsFixture {
public:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Picture = SamplePicture();
        SetDocument(*Picture);
    }

    // The user picks a channel from the list.
    void PickChannel(int Index) { Dialog->cmbbxCurvesChannel->setCurrentIndex(Index); }

    // Drags the point nearest to graph pixel (100, 100) to (160, 40), so
    // that the Value curve is no longer the identity.
    void EditValueCurve()
    {
        // The press picks the point up, the move carries it and the release completes the edit, so
        // the three calls must stay in this order.
        TPointer Pointer(Dialog->img32Graph);
        Pointer.Press(100, 100);
        Pointer.Move(160, 40);
        Pointer.Release(160, 40);
    }

    // The untouched original, kept so that tests can compute corrected pictures from it and
    // compare the tool's source with it.
    std::unique_ptr<TBitmap32> Picture;
};

// ------------------------------------------------------------ the form

TEST_F(CurvesDialogTest, ControlsSitWhereTheFormPlacesThem)
{
    // Place is relative to the control's own parent, so the graph at (40, 17) is measured inside
    // Panel1. The parents are checked after the loop for that reason.
    struct TRow {
        const char* Name;
        QWidget* Control;
        QRect Place;
    } const Rows[] = {
        {"lblCurvesChannel", Dialog->lblCurvesChannel, {16, 16, 42, 13}},
        {"cmbbxCurvesChannel", Dialog->cmbbxCurvesChannel, {64, 12, 145, 21}},
        {"Panel1", Dialog->Panel1, {16, 48, 313, 313}},
        {"img32YRange", Dialog->img32YRange, {16, 17, 12, 256}},
        {"img32Graph", Dialog->img32Graph, {40, 17, 256, 256}},
        {"img32XRange", Dialog->img32XRange, {40, 285, 256, 12}},
        {"btbtnOK", Dialog->btbtnOK, {344, 16, 81, 25}},
        {"btbtnCancel", Dialog->btbtnCancel, {344, 48, 81, 25}},
        {"btnCurveChannelRest", Dialog->btnCurveChannelRest, {344, 90, 81, 25}},
        {"btnCurvesResetAllChannels", Dialog->btnCurvesResetAllChannels, {344, 120, 81, 25}},
        {"GroupBox1", Dialog->GroupBox1, {344, 160, 81, 65}},
        {"lblXCoord", Dialog->lblXCoord, {8, 16, 45, 13}},
        {"lblYCoord", Dialog->lblYCoord, {8, 40, 45, 13}},
        {"grpbxHistogramType", Dialog->grpbxHistogramType, {344, 240, 81, 50}},
        {"spdbtnLinearHistogram", Dialog->spdbtnLinearHistogram, {8, 16, 30, 22}},
        {"spdbtnLogHistogram", Dialog->spdbtnLogHistogram, {40, 16, 30, 22}},
        {"grpbxCurvesType", Dialog->grpbxCurvesType, {344, 304, 81, 60}},
        {"spdbtnSmoothCurve", Dialog->spdbtnSmoothCurve, {8, 27, 30, 22}},
        {"spdbtnFreeCurve", Dialog->spdbtnFreeCurve, {42, 27, 30, 22}},
    };
    for (const TRow& Row : Rows) {
        EXPECT_EQ(Row.Control->objectName(), QString::fromLatin1(Row.Name));
        // Labels are treated apart because their size depends on the font. Only their position is
        // exact, while other controls must match the whole rectangle.
        if (qobject_cast<QLabel*>(Row.Control)) {
            // A label sizes itself to its text, at least to its designed size.
            EXPECT_EQ(Row.Control->pos(), Row.Place.topLeft()) << Row.Name;
            EXPECT_TRUE(Row.Control->width() >= Row.Place.width() && Row.Control->height() >= Row.Place.height())
                << Row.Name;
            // The designed size may be too small for the caption in the current font, so the width
            // is also held against the size hint.
            EXPECT_TRUE(Row.Control->width() >= Row.Control->sizeHint().width()) << Row.Name << " cuts its caption";
        } else {
            EXPECT_EQ(Row.Control->geometry(), Row.Place) << Row.Name;
        }
    }
    EXPECT_EQ(Dialog->img32Graph->parentWidget(), Dialog->Panel1);
    EXPECT_EQ(Dialog->lblXCoord->parentWidget(), Dialog->GroupBox1);
    EXPECT_EQ(Dialog->spdbtnLogHistogram->parentWidget(), Dialog->grpbxHistogramType);
    EXPECT_EQ(Dialog->spdbtnFreeCurve->parentWidget(), Dialog->grpbxCurvesType);
    EXPECT_TRUE(Dialog->Panel1->BevelInnerLowered());
}

TEST_F(CurvesDialogTest, FormIsAFixedSizeDialogCalledCurves)
{
    EXPECT_EQ(Dialog->windowTitle(), "Curves");
    // The form area is 439 x 376; the dialog grows at its bottom by the strip alone.
    EXPECT_EQ(Dialog->width(), 439);
    EXPECT_EQ(Dialog->pnlBottomStrip->geometry(), QRect(0, 376, 439, Dialog->pnlBottomStrip->height()));
    // The height is computed from the strip's actual height, so a taller strip passes as long as
    // the form area keeps its 376 pixels.
    EXPECT_EQ(Dialog->height(), 376 + Dialog->pnlBottomStrip->height());
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(Dialog->minimumSize(), Dialog->maximumSize());
    EXPECT_FALSE(Dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Dialog->font().pointSize(), 8);
}

TEST_F(CurvesDialogTest, CaptionsHintsAndItems)
{
    EXPECT_EQ(Dialog->lblCurvesChannel->text(), "Channel:");
    EXPECT_EQ(Dialog->grpbxCurvesType->title(), "Curves Type:");
    EXPECT_EQ(Dialog->grpbxHistogramType->title(), "");
    EXPECT_EQ(Dialog->GroupBox1->title(), "");
    EXPECT_EQ(Dialog->btnCurvesResetAllChannels->text(), "Reset");
    EXPECT_EQ(Dialog->btnCurveChannelRest->text(), "Channel Rest");
    EXPECT_EQ(Dialog->btbtnOK->text(), "OK");
    EXPECT_EQ(Dialog->btbtnCancel->text(), "Cancel");
    EXPECT_TRUE(Dialog->btbtnOK->isDefault());
    EXPECT_FALSE(Dialog->btbtnOK->icon().isNull());
    EXPECT_FALSE(Dialog->btbtnCancel->icon().isNull());
    // Before the first showing the coordinate labels still hold their own names as text. A showing
    // clears them.
    EXPECT_EQ(Dialog->lblXCoord->text(), "lblXCoord");
    EXPECT_EQ(Dialog->lblYCoord->text(), "lblYCoord");

    EXPECT_EQ(Dialog->spdbtnLinearHistogram->toolTip(), "Linear");
    EXPECT_EQ(Dialog->spdbtnLogHistogram->toolTip(), "Logarithmic");
    EXPECT_EQ(Dialog->spdbtnSmoothCurve->toolTip(), "");
    EXPECT_EQ(Dialog->spdbtnFreeCurve->toolTip(), "");

    QComboBox* Combo = Dialog->cmbbxCurvesChannel;
    // Asserted, since the item texts below are read by index.
    ASSERT_EQ(Combo->count(), 4);
    EXPECT_EQ(Combo->itemText(0), "Value");
    EXPECT_EQ(Combo->itemText(1), "Red");
    EXPECT_EQ(Combo->itemText(2), "Green");
    EXPECT_EQ(Combo->itemText(3), "Blue");
    EXPECT_TRUE(Combo->isEditable());
    // Without NoInsert, Enter after a typed text would add it to the list, and an index would no
    // longer stand for one of the four channels.
    EXPECT_EQ(Combo->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(Combo->currentIndex(), -1) << "no item chosen before the first showing";
}

TEST_F(CurvesDialogTest, SpeedButtonsAreFlatExclusivePairsWithTheirGlyphs)
{
    // Partner is the other button of the same pair, and Down is the state before any showing.
    struct TRow {
        const char* Name;
        QToolButton* Button;
        QToolButton* Partner;
        QSize Glyph;
        bool Down;
    } const Rows[] = {
        {"linear", Dialog->spdbtnLinearHistogram, Dialog->spdbtnLogHistogram, {18, 18}, true},
        {"logarithmic", Dialog->spdbtnLogHistogram, Dialog->spdbtnLinearHistogram, {18, 18}, false},
        {"smooth", Dialog->spdbtnSmoothCurve, Dialog->spdbtnFreeCurve, {18, 16}, true},
        {"free", Dialog->spdbtnFreeCurve, Dialog->spdbtnSmoothCurve, {16, 16}, false},
    };
    for (const TRow& Row : Rows) {
        EXPECT_TRUE(Row.Button->isCheckable()) << Row.Name;
        EXPECT_TRUE(Row.Button->autoRaise()) << Row.Name;
        EXPECT_EQ(Row.Button->isChecked(), Row.Down) << Row.Name;
        EXPECT_EQ(Row.Button->iconSize(), Row.Glyph) << Row.Name;
        // value(0) returns an invalid QSize for an icon without images, so a missing glyph fails
        // the check instead of reading past the list.
        EXPECT_EQ(Row.Button->icon().availableSizes().value(0), Row.Glyph) << Row.Name;
        // The checks below go through this pointer, so a button without a group has to end the
        // test here.
        ASSERT_NE(Row.Button->group(), nullptr) << Row.Name;
        EXPECT_TRUE(Row.Button->group()->exclusive()) << Row.Name;
        EXPECT_EQ(Row.Button->group(), Row.Partner->group()) << Row.Name;
    }
    // With one common group, choosing a curve kind would release the histogram scale button.
    EXPECT_NE(Dialog->spdbtnSmoothCurve->group(), Dialog->spdbtnLinearHistogram->group());
}

TEST_F(CurvesDialogTest, CursorsAreTheHandOnControlsAndTheCrossOnTheGraph)
{
    const std::vector<QWidget*> HandControls = {
        Dialog->cmbbxCurvesChannel,    Dialog->btbtnOK,          Dialog->btbtnCancel,
        Dialog->btnCurveChannelRest,   Dialog->btnCurvesResetAllChannels, Dialog->spdbtnLinearHistogram,
        Dialog->spdbtnLogHistogram,    Dialog->spdbtnSmoothCurve, Dialog->spdbtnFreeCurve,
    };
    for (QWidget* Control : HandControls)
        EXPECT_EQ(Control->cursor().shape(), Qt::PointingHandCursor) << Control->objectName().toStdString();
    EXPECT_EQ(Dialog->img32Graph->cursor().shape(), Qt::CrossCursor);
    // The panel around the graph must keep the arrow. A cross set on the panel would also reach
    // the children that have no cursor of their own.
    EXPECT_EQ(Dialog->Panel1->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CurvesDialogTest, TabRunsFromTheChannelListThroughTheButtonsToOK)
{
    ShowDialog();
    std::vector<QWidget*> Order;
    // The combo is editable, so the keyboard focus belongs to its text field and not to the combo
    // itself.
    QWidget* Focus = Dialog->cmbbxCurvesChannel->lineEdit();
    ASSERT_TRUE(Focus);
    Focus->setFocus();
    for (int I = 0; I < 5; ++I) {
        // The owner is noted before Tab is pressed, so five rounds record the start and the four
        // controls after it.
        QWidget* Owner = Dialog->focusWidget();
        // The combo's text field stands for the combo.
        if (Owner == Dialog->cmbbxCurvesChannel->lineEdit())
            Owner = Dialog->cmbbxCurvesChannel;
        Order.push_back(Owner);
        // The key goes to the widget that has the focus at that moment, because keyClick delivers
        // to exactly the widget it is given.
        QTest::keyClick(Dialog->focusWidget(), Qt::Key_Tab);
    }
    const std::vector<QWidget*> Expected = {Dialog->cmbbxCurvesChannel, Dialog->btnCurvesResetAllChannels,
                                            Dialog->btnCurveChannelRest, Dialog->btbtnCancel, Dialog->btbtnOK};
    EXPECT_EQ(Order, Expected);
}

TEST_F(CurvesDialogTest, TheBottomStripHoldsItsControlsBelowTheFormArea)
{
    QWidget* Strip = Dialog->pnlBottomStrip;
    ASSERT_TRUE(Strip);
    EXPECT_EQ(Strip->parentWidget(), Dialog);
    EXPECT_EQ(Dialog->btnLoadCurves->text(), "Load Curves...");
    EXPECT_EQ(Dialog->btnSaveCurves->text(), "Save Curves...");
    EXPECT_EQ(Dialog->btnUndo->text(), "Undo");
    EXPECT_EQ(Dialog->btnRedo->text(), "Redo");
    EXPECT_EQ(Dialog->lblInput->text(), "Input");
    EXPECT_EQ(Dialog->lblOutput->text(), "Output");
    EXPECT_EQ(Dialog->chkbxPreview->text(), "Preview");
    EXPECT_EQ(Dialog->chkbxLivePreview->text(), "Live preview");
    EXPECT_TRUE(Dialog->chkbxPreview->isChecked());
    EXPECT_FALSE(Dialog->chkbxLivePreview->isChecked());
    // The range 0 to 255 covers the 256 levels of a curve on both axes.
    for (QSpinBox* Box : {Dialog->spnbxInput, Dialog->spnbxOutput}) {
        EXPECT_EQ(Box->minimum(), 0);
        EXPECT_EQ(Box->maximum(), 255);
    }
    // The positions are checked only after showing, when the strip's layout has been carried out.
    ShowDialog();
    const QRect Area = Strip->rect();
    // The element type is spelled out because pointers to different widget classes do not deduce
    // to one common type.
    for (QWidget* Control : std::initializer_list<QWidget*>{
             Dialog->btnLoadCurves, Dialog->btnSaveCurves, Dialog->btnUndo, Dialog->btnRedo, Dialog->spnbxInput,
             Dialog->spnbxOutput, Dialog->chkbxPreview, Dialog->chkbxLivePreview}) {
        // The parent is checked first, since the geometry on the next line is in the parent's
        // coordinates and means something only inside the strip.
        EXPECT_EQ(Control->parentWidget(), Strip) << Control->objectName().toStdString();
        EXPECT_TRUE(Area.contains(Control->geometry())) << Control->objectName().toStdString() << " is cut";
    }
    // Row by row: the files and the history above, the numbers and the preview below.
    EXPECT_LT(Dialog->btnLoadCurves->geometry().bottom(), Dialog->spnbxInput->geometry().top());
    EXPECT_LT(Dialog->btnRedo->geometry().bottom(), Dialog->chkbxLivePreview->geometry().top());
}

TEST_F(CurvesDialogTest, TabRunsOnFromOKThroughTheGraphAndTheStripRowByRow)
{
    ShowDialog();
    // Edits and an undo, so that both history buttons have something to do;
    // on a free channel the numbers always show an entry, and the graph's
    // Tab has no points to step through.
    EditValueCurve();
    // The free kind, the reset and the undo build up the history. Undoing the reset gives Redo its
    // step, and the earlier changes leave Undo one.
    Dialog->spdbtnFreeCurve->click();
    Dialog->btnCurvesResetAllChannels->click();
    Dialog->btnUndo->click();
    // Tab passes over disabled widgets, so a disabled button or box would shorten the order and
    // hide the real cause.
    ASSERT_TRUE(Dialog->btnUndo->isEnabled() && Dialog->btnRedo->isEnabled());
    ASSERT_TRUE(Dialog->spnbxInput->isEnabled() && Dialog->spnbxOutput->isEnabled());
    Dialog->btbtnOK->setFocus();
    std::vector<QWidget*> Order;
    // Ten rounds cover OK and the nine controls after it. Tab is also pressed after the last one
    // is noted, which does not affect the list.
    for (int I = 0; I < 10; ++I) {
        Order.push_back(Dialog->focusWidget());
        QTest::keyClick(Dialog->focusWidget(), Qt::Key_Tab);
    }
    // A spin box's text field stands for the box.
    for (QWidget*& Owner : Order)
        if (Owner && qobject_cast<QSpinBox*>(Owner->parentWidget()))
            Owner = Owner->parentWidget();
    const std::vector<QWidget*> Expected = {
        Dialog->btbtnOK,     Dialog->img32Graph,  Dialog->btnLoadCurves, Dialog->btnSaveCurves,
        Dialog->btnUndo,     Dialog->btnRedo,     Dialog->spnbxInput,    Dialog->spnbxOutput,
        Dialog->chkbxPreview, Dialog->chkbxLivePreview};
    EXPECT_EQ(Order, Expected);
}

TEST_F(CurvesDialogTest, DisplayBitmapsHaveTheirFixedSizes)
{
    EXPECT_EQ(Dialog->img32Graph->Bitmap().Width(), 256);
    EXPECT_EQ(Dialog->img32Graph->Bitmap().Height(), 256);
    EXPECT_EQ(Dialog->img32XRange->Bitmap().Width(), 256);
    EXPECT_EQ(Dialog->img32XRange->Bitmap().Height(), 12);
    EXPECT_EQ(Dialog->img32YRange->Bitmap().Width(), 12);
    EXPECT_EQ(Dialog->img32YRange->Bitmap().Height(), 256);
    // The tool is made at the start of a showing, so before the first one the pointer must be
    // null.
    EXPECT_EQ(Dialog->Session.CurvesTool, nullptr) << "no tool while hidden";
    EXPECT_FALSE(Dialog->Session.ButtonHeld);
}

// ------------------------------------------------------------ showings

TEST_F(CurvesDialogTest, ShowingMakesAToolFromTheDocumentAndDrawsEverything)
{
    // The counters are attached before the showing so that they catch its first drawing.
    TChangeCounter Graph(Dialog->img32Graph->Bitmap()), XBar(Dialog->img32XRange->Bitmap()),
        YBar(Dialog->img32YRange->Bitmap());
    ShowDialog();
    // Asserted, because the next line reads the tool's source through this pointer.
    ASSERT_NE(Dialog->Session.CurvesTool, nullptr);
    EXPECT_EQ(BitmapDifference(*Dialog->Session.CurvesTool->SourceBitmap, *Picture), "");
    EXPECT_TRUE(Graph.Changed());
    EXPECT_TRUE(XBar.Changed());
    EXPECT_TRUE(YBar.Changed());
    EXPECT_EQ(Dialog->cmbbxCurvesChannel->currentIndex(), 0);
    EXPECT_EQ(Dialog->cmbbxCurvesChannel->currentText(), "Value");
    EXPECT_EQ(Dialog->lblXCoord->text(), "");
    EXPECT_EQ(Dialog->lblYCoord->text(), "");

    // What is shown is what the tool renders for its start state.
    TVelkCurvesTool32 Reference(*Picture);
    // The reference is drawn at the sizes of the display bitmaps, and all three parts are
    // requested, as at the start of a showing.
    TBitmap32 ExpectedGraph(256, 256), ExpectedXBar(256, 12), ExpectedYBar(12, 256);
    Reference.Render(rfXBar + rfYBar + rfGraph, ExpectedGraph, ExpectedXBar, ExpectedYBar);
    EXPECT_EQ(BitmapDifference(Dialog->img32Graph->Bitmap(), ExpectedGraph), "");
    EXPECT_EQ(BitmapDifference(Dialog->img32XRange->Bitmap(), ExpectedXBar), "");
    EXPECT_EQ(BitmapDifference(Dialog->img32YRange->Bitmap(), ExpectedYBar), "");
}

TEST_F(CurvesDialogTest, EveryShowingStartsOnValueLinearSmoothWithResetCurvesAndNoHandlerFired)
{
    ShowDialog();
    // How many notifications one Render(7) of a fresh tool raises.
    TChangeCounter Graph(Dialog->img32Graph->Bitmap()), XBar(Dialog->img32XRange->Bitmap()),
        YBar(Dialog->img32YRange->Bitmap());
    {
        // The fresh tool draws into the dialog's own bitmaps because the counters listen there.
        // This measures the cost of one full drawing, so the test needs no fixed number of
        // notifications.
        TVelkCurvesTool32 Fresh(*Picture);
        Fresh.Render(rfXBar + rfYBar + rfGraph, Dialog->img32Graph->Bitmap(), Dialog->img32XRange->Bitmap(),
                     Dialog->img32YRange->Bitmap());
    }
    // The counts are saved now, because the same counters are reset and used again for the second
    // showing.
    const int GraphOnce = Graph.Count, XBarOnce = XBar.Count, YBarOnce = YBar.Count;

    // Leave the showing on another channel, scale and kind, with edits and labels.
    PickChannel(2);
    Dialog->spdbtnLogHistogram->click();
    Dialog->spdbtnFreeCurve->click();
    TPointer(Dialog->img32Graph).Press(50, 60);
    TPointer(Dialog->img32Graph).Release(50, 60);
    // The labels must hold text here, or finding them empty after the next showing would prove
    // nothing.
    ASSERT_NE(Dialog->lblXCoord->text(), "");
    // 2 is the result of a cancelled showing. Ending it also frees the tool, so the next showing
    // has to make a new one.
    Dialog->done(2);
    ASSERT_EQ(Dialog->Session.CurvesTool, nullptr);

    // The changes made above also notified the counters. They have to start at zero so that only
    // the second showing is counted.
    Graph.Reset();
    XBar.Reset();
    YBar.Reset();
    ShowDialog();
    // If setting the channel box or the buttons back fired their handlers, each would draw again
    // and the count would exceed that of one full drawing.
    EXPECT_EQ(Graph.Count, GraphOnce) << "FormShow renders once, and no handler renders again";
    EXPECT_EQ(XBar.Count, XBarOnce);
    EXPECT_EQ(YBar.Count, YBarOnce);
    EXPECT_EQ(Dialog->cmbbxCurvesChannel->currentIndex(), 0);
    EXPECT_TRUE(Dialog->spdbtnLinearHistogram->isChecked());
    EXPECT_FALSE(Dialog->spdbtnLogHistogram->isChecked());
    EXPECT_TRUE(Dialog->spdbtnSmoothCurve->isChecked());
    EXPECT_FALSE(Dialog->spdbtnFreeCurve->isChecked());
    EXPECT_EQ(Dialog->lblXCoord->text(), "");
    EXPECT_EQ(Dialog->lblYCoord->text(), "");
    // The reference is taken after the second ShowDialog, since the first showing's tool no longer
    // exists.
    const TVelkCurvesTool32& Tool = *Dialog->Session.CurvesTool;
    EXPECT_EQ(Tool.Channel, ccValue);
    EXPECT_EQ(Tool.CurveKind, ckSmooth);
    EXPECT_EQ(Tool.HistogramScale, hsLinear);
    // -1 means that no point is being dragged.
    EXPECT_EQ(Tool.DragIndex, -1);
    for (int C = 0; C < CurveChannelCount; ++C) {
        EXPECT_EQ(Tool.Curves.Kind[C], ckSmooth) << "channel " << C;
        // In a reset curve each entry equals its index, so level 100 maps to 100. The ASSERT stops
        // at the first wrong entry instead of reporting up to 256.
        for (int I = 0; I < CurveLevels; ++I)
            ASSERT_EQ(Tool.Curves.Curve[C][I], I) << "channel " << C << " entry " << I;
    }
}

TEST_F(CurvesDialogTest, EndingAShowingFreesTheTool)
{
    ShowDialog();
    ASSERT_NE(Dialog->Session.CurvesTool, nullptr);
    // 1 is passed as the result here, so the tool must also go when a showing does not end as
    // cancelled.
    Dialog->done(1);
    EXPECT_EQ(Dialog->Session.CurvesTool, nullptr);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), 1);
}

// ------------------------------------------------------------ control handlers

struct THandlerCase {
    const char* Name;
    // Act receives the fixture as well as the dialog, because choosing a channel goes through
    // PickChannel while the other actions click a button.
    std::function<void(CurvesDialogTest&, TfrmVelkCurves&)> Act;
    bool Graph, XBar, YBar, Preview;
};

class CurvesDialogHandlerTest : public CurvesDialogTest, public ::testing::WithParamInterface<THandlerCase> {};

TEST_P(CurvesDialogHandlerTest, RedrawsWhatTheChangeAffectsAndPreviewsOnlyOnResets)
{
    ShowDialog();
    EditValueCurve(); // so that the resets have something to undo
    // The counters are made after the edit, so its own redraws and preview are not mistaken for
    // effects of the action under test.
    TChangeCounter Graph(Dialog->img32Graph->Bitmap()), XBar(Dialog->img32XRange->Bitmap()),
        YBar(Dialog->img32YRange->Bitmap()), Viewer(Main->img32Viewer->Bitmap()),
        Preview(*Main->PreviewBitmap);
    GetParam().Act(*this, *Dialog);
    EXPECT_EQ(Graph.Changed(), GetParam().Graph) << "graph";
    EXPECT_EQ(XBar.Changed(), GetParam().XBar) << "horizontal bar";
    EXPECT_EQ(YBar.Changed(), GetParam().YBar) << "vertical bar";
    EXPECT_EQ(Viewer.Changed(), GetParam().Preview) << "main window's picture";
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
    if (GetParam().Preview) {
        // The expected picture is computed after the action from the current curves, so after
        // "ResetAllChannels" it must show the reset set and not the edit.
        EXPECT_EQ(BitmapDifference(Main->img32Viewer->Bitmap(), *CorrectedPicture(*Picture, Curves())), "");
    }
}

// Choosing a channel is the one action here that redraws the vertical bar. A scale change reaches
// the graph alone, while kinds and resets also redraw the horizontal bar. Clicking a button that
// is already down still redraws. Only the two resets update the main window's picture.
INSTANTIATE_TEST_SUITE_P(
    Handlers, CurvesDialogHandlerTest,
    ::testing::Values(
        THandlerCase{"ChannelChosen", [](CurvesDialogTest& T, TfrmVelkCurves&) { T.PickChannel(1); }, true, true,
                     true, false},
        THandlerCase{"FreeKind", [](CurvesDialogTest&, TfrmVelkCurves& D) { D.spdbtnFreeCurve->click(); }, true,
                     true, false, false},
        THandlerCase{"SmoothKindAlreadyDown",
                     [](CurvesDialogTest&, TfrmVelkCurves& D) { D.spdbtnSmoothCurve->click(); }, true, true, false,
                     false},
        THandlerCase{"LogarithmicScale",
                     [](CurvesDialogTest&, TfrmVelkCurves& D) { D.spdbtnLogHistogram->click(); }, true, false,
                     false, false},
        THandlerCase{"LinearScaleAlreadyDown",
                     [](CurvesDialogTest&, TfrmVelkCurves& D) { D.spdbtnLinearHistogram->click(); }, true, false,
                     false, false},
        THandlerCase{"ResetAllChannels",
                     [](CurvesDialogTest&, TfrmVelkCurves& D) { D.btnCurvesResetAllChannels->click(); }, true, true,
                     false, true},
        THandlerCase{"ChannelRest", [](CurvesDialogTest&, TfrmVelkCurves& D) { D.btnCurveChannelRest->click(); },
                     true, true, false, true}),
    [](const ::testing::TestParamInfo<THandlerCase>& Info) { return std::string(Info.param.Name); });

TEST_F(CurvesDialogTest, ChoosingAChannelSwitchesTheToolAndKeepsEveryCurve)
{
    ShowDialog();
    EditValueCurve();
    // A copy is needed, because Curves() reads the live set of the running tool.
    const TCurveSet Before = Curves();
    PickChannel(3);
    EXPECT_EQ(Channel(), ccBlue);
    // Comparing the whole set at once covers points, kinds and tables of all four channels, so a
    // change to a channel that is not shown is noticed too.
    EXPECT_EQ(std::memcmp(&Curves(), &Before, sizeof(TCurveSet)), 0);
    PickChannel(0);
    EXPECT_EQ(Channel(), ccValue);
}

TEST_F(CurvesDialogTest, TypedTextChoosesOnlyTheChannelItNames)
{
    ShowDialog();
    QLineEdit* Text = Dialog->cmbbxCurvesChannel->lineEdit();
    // Red is chosen first so that staying on the old channel can be told apart from falling back
    // to Value.
    PickChannel(1);
    Text->selectAll();
    // The text arrives one key at a time, so the parts from "P" to "Purple" pass through the
    // handler too, and none of them may change the channel.
    QTest::keyClicks(Text, "Purple");
    EXPECT_EQ(Channel(), ccRed) << "a text naming no channel leaves the channel";
    Text->selectAll();
    // Selecting first makes the typed text replace "Purple" instead of being added to it.
    QTest::keyClicks(Text, "green");
    EXPECT_EQ(Channel(), ccGreen) << "a channel's name chooses it, in any case";
}

TEST_F(CurvesDialogTest, ClickingTheButtonThatIsDownKeepsItDownAndChangesNoCurve)
{
    ShowDialog();
    // With an edited curve, a handler that rebuilt or reset the points on a repeated click would
    // change the set and be caught.
    EditValueCurve();
    const TCurveSet Before = Curves();
    Dialog->spdbtnSmoothCurve->click();
    Dialog->spdbtnLinearHistogram->click();
    EXPECT_TRUE(Dialog->spdbtnSmoothCurve->isChecked());
    EXPECT_TRUE(Dialog->spdbtnLinearHistogram->isChecked());
    EXPECT_EQ(std::memcmp(&Curves(), &Before, sizeof(TCurveSet)), 0);
}

TEST_F(CurvesDialogTest, KindAndScaleButtonsSwitchTheToolAndReleaseTheirPartner)
{
    ShowDialog();
    Dialog->spdbtnFreeCurve->click();
    EXPECT_EQ(Dialog->Session.CurvesTool->CurveKind, ckFree);
    // The kind is kept twice, as the tool's current kind and per channel in the curve set, and
    // both must follow the button.
    EXPECT_EQ(Curves().Kind[ccValue], ckFree);
    EXPECT_FALSE(Dialog->spdbtnSmoothCurve->isChecked());
    Dialog->spdbtnSmoothCurve->click();
    EXPECT_EQ(Dialog->Session.CurvesTool->CurveKind, ckSmooth);
    // Back to smooth samples nine points from the curve into the even slots.
    for (int I = 0; I <= 8; ++I)
        EXPECT_EQ(Curves().Points[ccValue][2 * I].X, std::min(32 * I, 255));

    Dialog->spdbtnLogHistogram->click();
    EXPECT_EQ(Dialog->Session.CurvesTool->HistogramScale, hsLogarithmic);
    EXPECT_FALSE(Dialog->spdbtnLinearHistogram->isChecked());
    Dialog->spdbtnLinearHistogram->click();
    EXPECT_EQ(Dialog->Session.CurvesTool->HistogramScale, hsLinear);
}

TEST_F(CurvesDialogTest, ResetsTouchNeitherKindsNorControls)
{
    ShowDialog();
    // Green is used instead of the start channel, so a reset that put the box back on Value would
    // show.
    PickChannel(2);
    Dialog->spdbtnFreeCurve->click();
    TPointer Pointer(Dialog->img32Graph);
    // On a free channel the press draws into the curve, which gives the reset something to undo.
    Pointer.Press(30, 200);
    Pointer.Release(30, 200);
    Dialog->btnCurveChannelRest->click();
    // The reset has to restore the curve's values and still leave the channel free-hand.
    EXPECT_EQ(Curves().Kind[ccGreen], ckFree);
    for (int I = 0; I < CurveLevels; ++I)
        ASSERT_EQ(Curves().Curve[ccGreen][I], I);
    Dialog->btnCurvesResetAllChannels->click();
    EXPECT_EQ(Curves().Kind[ccGreen], ckFree);
    EXPECT_EQ(Dialog->cmbbxCurvesChannel->currentIndex(), 2);
    EXPECT_TRUE(Dialog->spdbtnFreeCurve->isChecked());
}

TEST_F(CurvesDialogTest, AShowingWithoutAToolEndsAsCancelled)
{
    // Without the main window there is no picture to make a tool from.
    frmMain = nullptr;
    QTimer Watchdog;
    Watchdog.setSingleShot(true);
    // exec blocks until the dialog ends. If the showing does not end by itself, the timer closes
    // it after five seconds with 0, which differs from the expected 2, so the test fails instead
    // of hanging.
    QObject::connect(&Watchdog, &QTimer::timeout, Dialog, [this] { Dialog->done(0); });
    Watchdog.start(5000);
    const int Result = Dialog->exec();
    // Restored before the checks, so that nothing running afterwards, the fixture's clean-up
    // included, meets a null window.
    frmMain = Main;
    EXPECT_EQ(Result, 2);
    EXPECT_EQ(Dialog->Session.CurvesTool, nullptr);
}

TEST_F(CurvesDialogTest, HandlersDoNothingWithoutATool)
{
    // Hidden: no tool. Calling the handlers directly must change nothing.
    Dialog->ChangeCurvesChannel();
    // The handler is given the button that is not down, so with a tool present this call would be
    // a real change of kind.
    Dialog->ChangneCurvesType(Dialog->spdbtnFreeCurve);
    Dialog->ChangeHistogramType(Dialog->spdbtnLogHistogram);
    Dialog->btnCurvesResetAllChannelsClick();
    Dialog->btnCurveChannelRestClick();
    // A press without a tool must not mark the button as held, which is checked after the calls.
    Dialog->img32GraphMouseDown(100, 100);
    Dialog->img32GraphMouseMove(120, 100);
    EXPECT_FALSE(Dialog->Session.ButtonHeld);
    // The flag is set by hand, because the press above must leave it false and the release needs a
    // held state to clear. This is the case of a tool that goes away between press and release.
    Dialog->Session.ButtonHeld = true;
    Dialog->img32GraphMouseUp(120, 100);
    EXPECT_FALSE(Dialog->Session.ButtonHeld) << "a release without a tool still clears the held state";
    EXPECT_EQ(Dialog->Session.CurvesTool, nullptr);
    EXPECT_TRUE(Failures.isEmpty());
}

} // namespace
} // namespace velk::test
