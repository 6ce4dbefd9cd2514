// The Curves dialog's form: its controls, their places, names, captions,
// tab order and the state each showing starts them in. The behaviour is in
// VelkCurvesDlg.cpp.
#include "ui/VelkCurvesDlg.h"

#include "ui/ChartAccessible.h"
#include "ui/CurvesDlgControls.h"
#include "ui/FocusFrame.h"
#include "ui/Image32.h"
#include "ui/MnemonicLabel.h"
#include "ui/Panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>

namespace velk {

namespace {

// The form area the controls are placed in, and the strip below it.
constexpr int FormWidth = 439;
constexpr int FormHeight = 376;
constexpr int StripHeight = 60;

} // namespace

void TfrmVelkCurves::CreateForm()
{
    setWindowTitle(QStringLiteral("Curves"));
    setFixedSize(FormWidth, FormHeight);
    QFont Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPointSize(8);
    setFont(Font);

    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(16, 48, 313, 313);
    Panel1->SetBevelInnerLowered(true);
    img32Graph = MakeImage(Panel1, QStringLiteral("img32Graph"), QPoint(40, 17));
    img32Graph->setCursor(Qt::CrossCursor);
    img32YRange = MakeImage(Panel1, QStringLiteral("img32YRange"), QPoint(16, 17));
    img32XRange = MakeImage(Panel1, QStringLiteral("img32XRange"), QPoint(40, 285));

    lblCurvesChannel = MakeLabel(this, QStringLiteral("lblCurvesChannel"), QStringLiteral("Channel:"),
                                 QRect(16, 16, 42, 13));
    cmbbxCurvesChannel = new QComboBox(this);
    cmbbxCurvesChannel->setObjectName(QStringLiteral("cmbbxCurvesChannel"));
    cmbbxCurvesChannel->setGeometry(64, 12, 145, 21);
    cmbbxCurvesChannel->setCursor(Qt::PointingHandCursor);
    cmbbxCurvesChannel->setEditable(true);
    // The text field has an I-beam of its own, which would show over the box.
    cmbbxCurvesChannel->lineEdit()->setCursor(Qt::PointingHandCursor);
    cmbbxCurvesChannel->setInsertPolicy(QComboBox::NoInsert);
    cmbbxCurvesChannel->addItems({QStringLiteral("Value"), QStringLiteral("Red"), QStringLiteral("Green"),
                                  QStringLiteral("Blue")});
    cmbbxCurvesChannel->setCurrentIndex(-1);

    grpbxCurvesType = new QGroupBox(QStringLiteral("Curves Type:"), this);
    grpbxCurvesType->setObjectName(QStringLiteral("grpbxCurvesType"));
    grpbxCurvesType->setGeometry(344, 304, 81, 60);
    spdbtnSmoothCurve = MakeSpeedButton(grpbxCurvesType, QStringLiteral("spdbtnSmoothCurve"), QRect(8, 27, 30, 22),
                                        SmoothCurveGlyph(), QString());
    spdbtnFreeCurve = MakeSpeedButton(grpbxCurvesType, QStringLiteral("spdbtnFreeCurve"), QRect(42, 27, 30, 22),
                                      FreeCurveGlyph(), QString());
    spdbtnSmoothCurve->setChecked(true);
    CurvesTypeGroup = new QButtonGroup(this);
    CurvesTypeGroup->addButton(spdbtnSmoothCurve);
    CurvesTypeGroup->addButton(spdbtnFreeCurve);

    grpbxHistogramType = new QGroupBox(this);
    grpbxHistogramType->setObjectName(QStringLiteral("grpbxHistogramType"));
    grpbxHistogramType->setGeometry(344, 240, 81, 50);
    spdbtnLinearHistogram = MakeSpeedButton(grpbxHistogramType, QStringLiteral("spdbtnLinearHistogram"),
                                            QRect(8, 16, 30, 22), HistogramGlyph(false), QStringLiteral("Linear"));
    spdbtnLogHistogram = MakeSpeedButton(grpbxHistogramType, QStringLiteral("spdbtnLogHistogram"),
                                         QRect(40, 16, 30, 22), HistogramGlyph(true), QStringLiteral("Logarithmic"));
    spdbtnLinearHistogram->setChecked(true);
    HistogramTypeGroup = new QButtonGroup(this);
    HistogramTypeGroup->addButton(spdbtnLinearHistogram);
    HistogramTypeGroup->addButton(spdbtnLogHistogram);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(344, 160, 81, 65);
    lblXCoord = MakeLabel(GroupBox1, QStringLiteral("lblXCoord"), QStringLiteral("lblXCoord"), QRect(8, 16, 45, 13));
    lblYCoord = MakeLabel(GroupBox1, QStringLiteral("lblYCoord"), QStringLiteral("lblYCoord"), QRect(8, 40, 45, 13));

    btnCurvesResetAllChannels = MakePushButton(this, QStringLiteral("btnCurvesResetAllChannels"),
                                               QStringLiteral("Reset"), QRect(344, 120, 81, 25));
    btnCurveChannelRest = MakePushButton(this, QStringLiteral("btnCurveChannelRest"), QStringLiteral("Channel Rest"),
                                         QRect(344, 90, 81, 25));
    btbtnCancel = MakePushButton(this, QStringLiteral("btbtnCancel"), QStringLiteral("Cancel"), QRect(344, 48, 81, 25));
    btbtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    btbtnOK = MakePushButton(this, QStringLiteral("btbtnOK"), QStringLiteral("OK"), QRect(344, 16, 81, 25));
    btbtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btbtnOK->setDefault(true);

    // Keyboard order; the panel, the group boxes and the speed buttons take
    // no focus, so the chain runs through the controls that do.
    setTabOrder(cmbbxCurvesChannel, btnCurvesResetAllChannels);
    setTabOrder(btnCurvesResetAllChannels, btnCurveChannelRest);
    setTabOrder(btnCurveChannelRest, btbtnCancel);
    setTabOrder(btbtnCancel, btbtnOK);
    CreateBottomStrip();

    // The graph's face for the keyboard and for assistive technology. The
    // frame's filter, installed after the dialog's, sees the graph's events
    // first (Qt asks the latest filter first).
    img32Graph->installEventFilter(this);
    GraphFocusFrame = new TFocusFrame(img32Graph);
    GraphFocusFrame->setObjectName(QStringLiteral("GraphFocusFrame"));
    SetChartAccessible(
        img32Graph, [this] { return GraphAccessibleName(); }, [this] { return GraphAccessibleValue(); },
        QStringLiteral("Tab or Page Down / Page Up select a point, Home and End the first and the last; "
                       "the arrow keys move it (Shift: by 16); Delete removes it, Insert adds one. "
                       "Alt+G reaches the graph."));
}

// The strip grows the dialog at its bottom; the form area above keeps every
// control where it is. Its controls follow the form's in the tab order,
// after the graph, row by row.
void TfrmVelkCurves::CreateBottomStrip()
{
    pnlBottomStrip = new QWidget(this);
    pnlBottomStrip->setObjectName(QStringLiteral("pnlBottomStrip"));
    auto* Grid = new QGridLayout(pnlBottomStrip);
    Grid->setContentsMargins(16, 2, 14, 8);
    Grid->setVerticalSpacing(4);

    auto* Files = new QHBoxLayout;
    btnLoadCurves = new QPushButton(QStringLiteral("Load Curves..."), pnlBottomStrip);
    btnLoadCurves->setObjectName(QStringLiteral("btnLoadCurves"));
    btnLoadCurves->setToolTip(QStringLiteral("Load curves from a .json or .acv file (Ctrl+O)"));
    btnLoadCurves->setAccessibleName(QStringLiteral("Load Curves"));
    btnSaveCurves = new QPushButton(QStringLiteral("Save Curves..."), pnlBottomStrip);
    btnSaveCurves->setObjectName(QStringLiteral("btnSaveCurves"));
    btnSaveCurves->setToolTip(QStringLiteral("Save the curves as a .json or .acv file (Ctrl+S)"));
    btnSaveCurves->setAccessibleName(QStringLiteral("Save Curves"));
    btnUndo = new QToolButton(pnlBottomStrip);
    btnUndo->setObjectName(QStringLiteral("btnUndo"));
    btnUndo->setText(QStringLiteral("Undo"));
    btnUndo->setToolTip(QStringLiteral("Undo the last edit (Ctrl+Z)"));
    btnUndo->setAccessibleName(QStringLiteral("Undo"));
    btnRedo = new QToolButton(pnlBottomStrip);
    btnRedo->setObjectName(QStringLiteral("btnRedo"));
    btnRedo->setText(QStringLiteral("Redo"));
    btnRedo->setToolTip(QStringLiteral("Redo the edit undone last (Ctrl+Shift+Z or Ctrl+Y)"));
    btnRedo->setAccessibleName(QStringLiteral("Redo"));
    // Enabled while the history has a step to undo or redo.
    btnUndo->setEnabled(false);
    btnRedo->setEnabled(false);
    Files->addWidget(btnLoadCurves);
    Files->addWidget(btnSaveCurves);
    chkbxLargeGraph = new QCheckBox(QStringLiteral("Large graph"), pnlBottomStrip);
    chkbxLargeGraph->setObjectName(QStringLiteral("chkbxLargeGraph"));
    chkbxLargeGraph->setAccessibleName(QStringLiteral("Large graph"));
    chkbxLargeGraph->setToolTip(QStringLiteral("Draw the graph at twice its size"));
    chkbxLargeGraph->setCursor(Qt::PointingHandCursor);
    Files->addSpacing(8);
    Files->addWidget(chkbxLargeGraph);
    Files->addStretch(1);
    Files->addWidget(btnUndo);
    Files->addWidget(btnRedo);
    Grid->addLayout(Files, 0, 0);

    auto* Numbers = new QHBoxLayout;
    // Enabled while they have a point or an entry to show.
    const auto NumberBox = [this](const QString& Name, const QString& Caption, const QString& Hint) {
        auto* Box = new QSpinBox(pnlBottomStrip);
        Box->setObjectName(Name);
        Box->setRange(0, 255);
        // A value counts when it is entered (Enter, the focus leaving, a
        // step), not at every digit typed.
        Box->setKeyboardTracking(false);
        Box->setEnabled(false);
        Box->setToolTip(Hint);
        Box->setAccessibleName(Caption);
        return Box;
    };
    lblInput = new TMnemonicLabel(QStringLiteral("Input"), 0, pnlBottomStrip);
    lblInput->setObjectName(QStringLiteral("lblInput"));
    spnbxInput = NumberBox(QStringLiteral("spnbxInput"), QStringLiteral("Input"),
                           QStringLiteral("Input of the selected point (Alt+I)"));
    lblInput->setBuddy(spnbxInput);
    lblOutput = new TMnemonicLabel(QStringLiteral("Output"), 0, pnlBottomStrip);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));
    spnbxOutput = NumberBox(QStringLiteral("spnbxOutput"), QStringLiteral("Output"),
                            QStringLiteral("Output of the selected point (Alt+O)"));
    lblOutput->setBuddy(spnbxOutput);
    chkbxPreview = new QCheckBox(QStringLiteral("Preview"), pnlBottomStrip);
    chkbxPreview->setObjectName(QStringLiteral("chkbxPreview"));
    chkbxPreview->setAccessibleName(QStringLiteral("Preview"));
    chkbxPreview->setChecked(true);
    chkbxLivePreview = new QCheckBox(QStringLiteral("Live preview"), pnlBottomStrip);
    chkbxLivePreview->setObjectName(QStringLiteral("chkbxLivePreview"));
    chkbxLivePreview->setAccessibleName(QStringLiteral("Live preview"));
    chkbxLivePreview->setChecked(false);
    for (QWidget* Control : std::initializer_list<QWidget*>{btnLoadCurves, btnSaveCurves, btnUndo, btnRedo,
                                                            chkbxPreview, chkbxLivePreview})
        Control->setCursor(Qt::PointingHandCursor);
    Numbers->addWidget(lblInput);
    Numbers->addWidget(spnbxInput);
    Numbers->addSpacing(8);
    Numbers->addWidget(lblOutput);
    Numbers->addWidget(spnbxOutput);
    Numbers->addStretch(1);
    Numbers->addWidget(chkbxPreview);
    Numbers->addWidget(chkbxLivePreview);
    Grid->addLayout(Numbers, 1, 0);
    CreatePhotoToolsRow(Grid);

    const int Height = std::max(StripHeight, pnlBottomStrip->sizeHint().height());
    pnlBottomStrip->setGeometry(0, FormHeight, FormWidth, Height);
    setFixedSize(FormWidth, FormHeight + Height);

    // The graph takes the keyboard after the form's controls, then the strip.
    img32Graph->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(btbtnOK, img32Graph);
    QWidget* Previous = img32Graph;
    for (QWidget* Next : std::initializer_list<QWidget*>{btnLoadCurves, btnSaveCurves, btnUndo, btnRedo, spnbxInput,
                                                         spnbxOutput, chkbxPreview, chkbxLivePreview}) {
        setTabOrder(Previous, Next);
        Previous = Next;
    }
    // The kind and scale buttons come last, reached by Tab (a click still
    // leaves the focus where it was) and by their keys.
    for (QToolButton* Next : {spdbtnSmoothCurve, spdbtnFreeCurve, spdbtnLinearHistogram, spdbtnLogHistogram}) {
        Next->setFocusPolicy(Qt::TabFocus);
        setTabOrder(Previous, Next);
        Previous = Next;
    }
    setTabOrder(Previous, chkbxLargeGraph);
    Previous = chkbxLargeGraph;
    for (QWidget* Next : std::initializer_list<QWidget*>{tlbtnBlackPoint, tlbtnGreyPoint, tlbtnWhitePoint, btnAuto,
                                                         cmbbxPresets, btnSavePreset, chkbxShowAllChannels}) {
        setTabOrder(Previous, Next);
        Previous = Next;
    }
}

void TfrmVelkCurves::ShowStartControls()
{
    {
        const QSignalBlocker Blocker(cmbbxCurvesChannel);
        if (cmbbxCurvesChannel->currentIndex() != 0)
            cmbbxCurvesChannel->setCurrentIndex(0);
        // A text typed in the last showing would otherwise still stand there.
        cmbbxCurvesChannel->setEditText(cmbbxCurvesChannel->itemText(0));
    }
    {
        const QSignalBlocker Linear(spdbtnLinearHistogram), Log(spdbtnLogHistogram);
        if (spdbtnLogHistogram->isChecked())
            spdbtnLinearHistogram->setChecked(true);
    }
    {
        const QSignalBlocker Smooth(spdbtnSmoothCurve), Free(spdbtnFreeCurve);
        if (spdbtnFreeCurve->isChecked())
            spdbtnSmoothCurve->setChecked(true);
    }
    // No eyedropper down and no level picked; the other channels' curves
    // show as the box says; the presets as the folder holds them now.
    for (QToolButton* Button : {tlbtnBlackPoint, tlbtnGreyPoint, tlbtnWhitePoint}) {
        const QSignalBlocker Blocker(Button);
        Button->setChecked(false);
    }
    lblPicked->clear();
    if (Session.CurvesTool)
        Session.CurvesTool->ShowAllChannels = chkbxShowAllChannels->isChecked();
    ListPresets();
}

} // namespace velk
