#include "ui/VelkCurvesDlg.h"

#include "engine/GR32_VelkCommonLib.h"
#include "io/CurveFile.h"
#include "platform/ParallelRows.h"
#include "ui/ChartAccessible.h"
#include "ui/CurveSetHistory.h"
#include "ui/CurvesDlgControls.h"
#include "ui/FailureBox.h"
#include "ui/FocusFrame.h"
#include "ui/Image32.h"
#include "ui/Main.h"
#include "ui/Panel.h"
#include "ui/ScreenCursor.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>

namespace velk {

TfrmVelkCurves* frmVelkCurves = nullptr;

namespace {

// The form area the controls are placed in, and the strip below it.
constexpr int FormWidth = 439;
constexpr int FormHeight = 376;
constexpr int StripHeight = 60;

// Runs Body and returns why it failed, or nothing: no failure goes on into
// Qt's event loop.
template <typename TBody>
std::optional<QString> FailureOf(TBody&& Body)
{
    try {
        Body();
    } catch (const std::exception& Failure) {
        return FailureMessage(Failure);
    } catch (...) {
        return QStringLiteral("An unexpected failure ended the operation.");
    }
    return std::nullopt;
}

// Runs a handler's body; a failure ends it and is reported.
template <typename TBody>
void Guarded(QWidget* Parent, TBody&& Body)
{
    if (const std::optional<QString> Failure = FailureOf(Body))
        ShowFailure(Parent, *Failure);
}

// The ring of the selected point: the pixels at chessboard distance 4 from
// the centre of its disc, without the corners, in a colour no graph uses.
constexpr TColor32 SelectionColor = 0xFFFF2020;

} // namespace

// ------------------------------------------------------------ the form

TfrmVelkCurves::TfrmVelkCurves(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    MakeTool = [](const TBitmap32& Document) {
        return std::make_unique<TVelkCurvesTool32>(Document, frmMain ? frmMain->TakeDocumentCounts() : nullptr);
    };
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

    connect(cmbbxCurvesChannel, &QComboBox::currentIndexChanged, this, [this] { ChangeCurvesChannel(); });
    // A typed name of a channel chooses it, as picking it from the list
    // would; any other text leaves the edited channel as it is.
    connect(cmbbxCurvesChannel->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& Text) {
        const int Index = cmbbxCurvesChannel->findText(Text, Qt::MatchFixedString);
        if (Index >= 0 && Index != cmbbxCurvesChannel->currentIndex())
            cmbbxCurvesChannel->setCurrentIndex(Index);
    });
    connect(spdbtnSmoothCurve, &QToolButton::clicked, this, [this] { ChangneCurvesType(spdbtnSmoothCurve); });
    connect(spdbtnFreeCurve, &QToolButton::clicked, this, [this] { ChangneCurvesType(spdbtnFreeCurve); });
    connect(spdbtnLinearHistogram, &QToolButton::clicked, this,
            [this] { ChangeHistogramType(spdbtnLinearHistogram); });
    connect(spdbtnLogHistogram, &QToolButton::clicked, this, [this] { ChangeHistogramType(spdbtnLogHistogram); });
    connect(btnCurvesResetAllChannels, &QPushButton::clicked, this, [this] { btnCurvesResetAllChannelsClick(); });
    connect(btnCurveChannelRest, &QPushButton::clicked, this, [this] { btnCurveChannelRestClick(); });
    connect(btbtnOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(btbtnCancel, &QPushButton::clicked, this, [this] { done(2); });

    img32Graph->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        img32GraphMouseDown(X, Y);
    };
    img32Graph->OnMouseMove = [this](Qt::KeyboardModifiers, int X, int Y) { img32GraphMouseMove(X, Y); };
    img32Graph->OnMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        img32GraphMouseUp(X, Y);
    };
    // The hover hint speaks of the graph: it has no meaning once the pointer
    // is elsewhere, and would otherwise stay over the whole application.
    img32Graph->OnMouseLeave = [this] {
        if (!ButtonHeld)
            SetScreenCursor(crDefault);
    };

    // The strip: curve files, the history, the numbers, and the keys that
    // reach them; then the graph's keys, focus and accessibility.
    connect(btnLoadCurves, &QPushButton::clicked, this, [this] { btnLoadCurvesClick(); });
    connect(btnSaveCurves, &QPushButton::clicked, this, [this] { btnSaveCurvesClick(); });
    History = new QUndoStack(this);
    connect(History, &QUndoStack::canUndoChanged, btnUndo, &QWidget::setEnabled);
    connect(History, &QUndoStack::canRedoChanged, btnRedo, &QWidget::setEnabled);
    connect(btnUndo, &QToolButton::clicked, this, [this] { Undo(); });
    connect(btnRedo, &QToolButton::clicked, this, [this] { Redo(); });
    const auto Shortcut = [this](const QKeySequence& Keys, auto Action) {
        auto* Result = new QShortcut(Keys, this);
        connect(Result, &QShortcut::activated, this, Action);
    };
    Shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { btnLoadCurves->click(); });
    Shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnSaveCurves->click(); });
    Shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { Undo(); });
    Shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { Redo(); });
    Shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { Redo(); });
    Shortcut(QKeySequence(Qt::ALT | Qt::Key_G), [this] { img32Graph->setFocus(Qt::ShortcutFocusReason); });
    Shortcut(QKeySequence(Qt::ALT | Qt::Key_I), [this] { spnbxInput->setFocus(Qt::ShortcutFocusReason); });
    Shortcut(QKeySequence(Qt::ALT | Qt::Key_O), [this] { spnbxOutput->setFocus(Qt::ShortcutFocusReason); });
    for (QSpinBox* Box : {spnbxInput, spnbxOutput}) {
        Box->installEventFilter(this);
        connect(Box, &QSpinBox::valueChanged, this, [this, Box] { NumberEntered(Box); });
    }
    img32Graph->installEventFilter(this);
    GraphFocusFrame = new TFocusFrame(img32Graph);
    GraphFocusFrame->setObjectName(QStringLiteral("GraphFocusFrame"));
    PreviewTimer = new QTimer(this);
    PreviewTimer->setSingleShot(true);
    PreviewTimer->setInterval(120);
    connect(PreviewTimer, &QTimer::timeout, this, [this] { Guarded(this, [this] { ApplyPreview(); }); });
    SetChartAccessible(
        img32Graph, [this] { return GraphAccessibleName(); }, [this] { return GraphAccessibleValue(); },
        QStringLiteral("Tab or Page Down / Page Up select a point, Home and End the first and the last; "
                       "the arrow keys move it (Shift: by 16); Delete removes it, Insert adds one. "
                       "Alt+G reaches the graph."));

    // The strip's two view boxes change only what the main window's viewer
    // shows: "Preview" off shows the document, "Live preview" on shows each
    // held move mapped at once. PreviewBitmap stays the preview step's alone.
    connect(chkbxPreview, &QCheckBox::toggled, this, [](bool On) {
        if (frmMain)
            frmMain->ShowPreviewOrDocument(On);
    });
    OnHeldMove = [this] {
        if (frmMain && CurvesTool && chkbxLivePreview->isChecked() && chkbxPreview->isChecked())
            frmMain->ShowLivePreview(CurvesTool->Curves);
    };

    FormCreate();
}

TfrmVelkCurves::~TfrmVelkCurves() { FormDestroy(); }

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
    lblInput = new QLabel(QStringLiteral("Input"), pnlBottomStrip);
    lblInput->setObjectName(QStringLiteral("lblInput"));
    spnbxInput = NumberBox(QStringLiteral("spnbxInput"), QStringLiteral("Input"),
                           QStringLiteral("Input of the selected point (Alt+I)"));
    lblInput->setBuddy(spnbxInput);
    lblOutput = new QLabel(QStringLiteral("Output"), pnlBottomStrip);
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
}

void TfrmVelkCurves::FormCreate()
{
    img32Graph->Bitmap().SetSize(256, 256);
    img32XRange->Bitmap().SetSize(256, 12);
    img32YRange->Bitmap().SetSize(12, 256);
    CurvesTool.reset();
    ButtonHeld = false;
}

void TfrmVelkCurves::FormShow()
{
    // Every showing starts with the preview on view; "Live preview" keeps
    // what the user chose for the rest of the run.
    chkbxPreview->setChecked(true);
    lblXCoord->clear();
    lblYCoord->clear();
    CurvesTool.reset();
    SelectedPoint = -1;
    FreeEntry = 0;
    History->clear();
    PreviewTimer->stop();
    CoalescePreview = false;
    // A failure is reported once the dialog is on the screen, and the
    // showing then ends as cancelled.
    StartFailure = FailureOf([this] {
        if (frmMain && frmMain->DocumentBitmap)
            CurvesTool = MakeTool(*frmMain->DocumentBitmap);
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
        RenderTool(rfXBar + rfYBar + rfGraph);
        if (CurvesTool)
            CommittedCurves = CurvesTool->Curves;
    }).value_or(QString());
    if (!StartFailure.isEmpty())
        CurvesTool.reset();
    RefreshNumbers();
    if (!CurvesTool) {
        // Without a tool there is nothing to edit: once the modal loop runs
        // (the dialog on the screen), say why, and end the showing as cancelled.
        QTimer::singleShot(0, this, [this] {
            if (!StartFailure.isEmpty())
                ShowFailure(this, StartFailure);
            StartFailure.clear();
            if (isVisible())
                done(2);
        });
    }
}

void TfrmVelkCurves::FormClose()
{
    CurvesTool.reset();
    SetScreenCursor(crDefault);
    PreviewTimer->stop();
    History->clear();
    SelectedPoint = -1;
    GraphFocusFrame->hide();
}

void TfrmVelkCurves::FormDestroy() { CurvesTool.reset(); }

void TfrmVelkCurves::showEvent(QShowEvent* Event)
{
    if (!Event->spontaneous()) {
        if (const QScreen* Screen = screen())
            move(Screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        FormShow();
    }
    QDialog::showEvent(Event);
}

// A window manager that minimises the modal dialog anyway would leave a main
// window that takes no input and nothing on the screen to end it with.
void TfrmVelkCurves::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && (windowState() & Qt::WindowMinimized)) {
                setWindowState(windowState() & ~Qt::WindowMinimized);
                raise();
                activateWindow();
            }
        });
    }
}

void TfrmVelkCurves::done(int Result)
{
    // The last key step's preview, if it is still waiting, is part of the result.
    FlushPreview();
    QDialog::done(Result);
    FormClose();
}

void TfrmVelkCurves::accept() { done(1); }

void TfrmVelkCurves::reject() { done(2); }

// ------------------------------------------------------------ rendering and the preview

void TfrmVelkCurves::RenderTool(int Flags)
{
    if (!CurvesTool)
        return;
    TBitmap32& Graph = img32Graph->Bitmap();
    // The ring goes on in the same batch: the graph repaints once.
    Graph.BeginUpdate();
    try {
        CurvesTool->Render(Flags, Graph, img32XRange->Bitmap(), img32YRange->Bitmap());
        if ((Flags & rfGraph) && GraphShowsSelection())
            DrawSelectionRing();
    } catch (...) {
        Graph.EndUpdate();
        throw;
    }
    Graph.EndUpdate();
}

bool TfrmVelkCurves::HasSelectedPoint() const { return CurvesTool && IsCurvePoint(*CurvesTool, SelectedPoint); }

bool TfrmVelkCurves::GraphShowsSelection() const { return HasSelectedPoint() && img32Graph->hasFocus(); }

// Around the disc the tool drew (in its 6 x 6 box, centred 3 pixels in),
// sparing every pixel of another point's disc box.
void TfrmVelkCurves::DrawSelectionRing()
{
    TBitmap32& Graph = img32Graph->Bitmap();
    const int Gw = Graph.Width() - 6, Gh = Graph.Height() - 6;
    const TCurvePoint* Points = CurvesTool->Curves.Points[CurvesTool->Channel];
    const auto Box = [&](const TCurvePoint& P) { return QPoint(PlotOffset(Gw, P.X), PlotOffset(Gh, 255 - P.Y)); };
    const QPoint Centre = Box(Points[SelectedPoint]) + QPoint(3, 3);
    for (int DY = -4; DY <= 4; ++DY)
        for (int DX = -4; DX <= 4; ++DX) {
            if (std::max(std::abs(DX), std::abs(DY)) != 4 || DX * DX + DY * DY > 20)
                continue;
            const int X = Centre.x() + DX, Y = Centre.y() + DY;
            if (X < 0 || Y < 0 || X >= Graph.Width() || Y >= Graph.Height())
                continue;
            bool OnAnotherDisc = false;
            for (int I = 0; I < CurvePointSlots && !OnAnotherDisc; ++I) {
                if (I == SelectedPoint || Points[I].X == EmptySlot)
                    continue;
                const QPoint Other = Box(Points[I]);
                OnAnotherDisc = X >= Other.x() && X <= Other.x() + 6 && Y >= Other.y() && Y <= Other.y() + 6;
            }
            if (!OnAnotherDisc)
                Graph.SetPixel(X, Y, SelectionColor);
        }
    Graph.Changed();
}

void TfrmVelkCurves::ApplyPreview()
{
    if (!CurvesTool || !frmMain)
        return;
    CurvesTool->ApplyToPreview(*frmMain->PreviewBitmap);
    frmMain->img32Viewer->Bitmap().Assign(*frmMain->PreviewBitmap);
}

void TfrmVelkCurves::FlushPreview()
{
    if (!PreviewTimer->isActive())
        return;
    PreviewTimer->stop();
    Guarded(this, [this] { ApplyPreview(); });
}

// ------------------------------------------------------------ completed edits and the history

void TfrmVelkCurves::CompletedEdit(const QString& What, int RenderFlags, bool Preview)
{
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        // A loaded curve set may bring another kind for the edited channel.
        SyncKindControls();
        if (RenderFlags != 0)
            RenderTool(RenderFlags);
        if (Preview) {
            if (CoalescePreview) {
                PreviewTimer->start();
            } else {
                PreviewTimer->stop();
                ApplyPreview();
            }
        }
        RecordCurveSetStep(*History, CommittedCurves, CurvesTool->Curves, What,
                           [this](const TCurveSet& Curves) { RestoreCurveSet(Curves); });
        RefreshNumbers();
        NotifyGraphChanged();
        emit CurvesChanged();
    });
}

void TfrmVelkCurves::SyncKindControls()
{
    TVelkCurvesTool32& Tool = *CurvesTool;
    const TCurveKind Kind = Tool.Curves.Kind[Tool.Channel];
    Tool.CurveKind = Kind;
    const QSignalBlocker Smooth(spdbtnSmoothCurve), Free(spdbtnFreeCurve);
    (Kind == ckFree ? spdbtnFreeCurve : spdbtnSmoothCurve)->setChecked(true);
    // A replaced curve set may have emptied the selected slot.
    if (!HasSelectedPoint())
        SelectedPoint = -1;
}

void TfrmVelkCurves::RestoreCurveSet(const TCurveSet& Curves)
{
    if (!CurvesTool)
        return;
    TVelkCurvesTool32& Tool = *CurvesTool;
    Tool.DragIndex = -1;
    Tool.Curves = Curves;
    // Committed already: the step restored is the history's own, and
    // CompletedEdit records nothing for it.
    CommittedCurves = Curves;
    CompletedEdit(QString(), rfXBar + rfGraph, true);
}

void TfrmVelkCurves::Undo()
{
    // A drag in progress is no completed edit: it keeps the history as it is.
    if (CurvesTool && !ButtonHeld)
        History->undo();
}

void TfrmVelkCurves::Redo()
{
    if (CurvesTool && !ButtonHeld)
        History->redo();
}

// ------------------------------------------------------------ control handlers

void TfrmVelkCurves::btnLoadCurvesClick()
{
    if (!CurvesTool || !CurveFileDialog.ExecuteOpen(this))
        return;
    try {
        const TCurveSet Loaded = ReadCurveFile(CurveFileDialog.FileName);
        TVelkCurvesTool32& Tool = *CurvesTool;
        Tool.DragIndex = -1;
        // CompletedEdit brings the kind buttons and the tool to the loaded kind.
        Tool.Curves = Loaded;
    } catch (const std::exception& Failure) {
        ShowFailure(this, FailureMessage(Failure));
        return;
    }
    CompletedEdit(QStringLiteral("Load Curves"));
}

void TfrmVelkCurves::btnSaveCurvesClick()
{
    if (!CurvesTool || !CurveFileDialog.ExecuteSave(this))
        return;
    try {
        WriteCurveFile(CurvesTool->Curves, CurveFileDialog.FileName);
    } catch (const std::exception& Failure) {
        ShowFailure(this, FailureMessage(Failure));
    }
}

void TfrmVelkCurves::ChangeCurvesChannel()
{
    const int Index = cmbbxCurvesChannel->currentIndex();
    if (!CurvesTool || Index < ccValue || Index > ccBlue)
        return;
    Guarded(this, [&] {
        // A drag belongs to the channel it started on; the keyboard can
        // switch channels while a button is held on the graph.
        if (Index != CurvesTool->Channel) {
            CurvesTool->DragIndex = -1;
            SelectedPoint = -1;
        }
        CurvesTool->SetChannel(Index);
        // The channel takes the present kind: that is no edit of its own.
        CommittedCurves.Kind[Index] = CurvesTool->Curves.Kind[Index];
        RenderTool(rfXBar + rfYBar + rfGraph);
        RefreshNumbers();
        QAccessibleEvent Renamed(img32Graph, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&Renamed);
        NotifyGraphChanged();
    });
}

void TfrmVelkCurves::ChangneCurvesType(QObject* Sender)
{
    TCurveKind NewKind;
    if (Sender == spdbtnSmoothCurve)
        NewKind = ckSmooth;
    else if (Sender == spdbtnFreeCurve)
        NewKind = ckFree;
    else
        return;
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        if (NewKind != CurvesTool->CurveKind) {
            CurvesTool->DragIndex = -1;
            SelectedPoint = -1;
        }
        CurvesTool->SetCurveKind(NewKind);
        // The picture follows a kind switch only at the next preview step.
        CompletedEdit(QStringLiteral("Curve Kind"), rfXBar + rfGraph, false);
    });
}

void TfrmVelkCurves::ChangeHistogramType(QObject* Sender)
{
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        if (Sender == spdbtnLinearHistogram)
            CurvesTool->SetHistogramScale(hsLinear);
        else if (Sender == spdbtnLogHistogram)
            CurvesTool->SetHistogramScale(hsLogarithmic);
        RenderTool(rfGraph);
    });
}

void TfrmVelkCurves::btnCurvesResetAllChannelsClick()
{
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        CurvesTool->ResetAllChannels();
        SelectedPoint = -1;
        CompletedEdit(QStringLiteral("Reset"));
    });
}

void TfrmVelkCurves::btnCurveChannelRestClick()
{
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        CurvesTool->ResetCurrentChannel();
        SelectedPoint = -1;
        CompletedEdit(QStringLiteral("Channel Reset"));
    });
}

// ------------------------------------------------------------ graph editing

void TfrmVelkCurves::ApplyPointerStep(const TPointerStep& Step)
{
    if (Step.RenderFlags != 0)
        RenderTool(Step.RenderFlags);
    if (Step.Cursor == chDefault)
        SetScreenCursor(crDefault);
    else if (Step.Cursor == chSizeAll)
        SetScreenCursor(crSizeAll);
    if (Step.ShowPosition)
        ShowCoordinates(Step.X, Step.Y);
}

void TfrmVelkCurves::ShowCoordinates(int X, int YFromTop)
{
    lblXCoord->setText(QString::asprintf("X: %d", X));
    lblYCoord->setText(QString::asprintf("Y: %d", YFromTop));
}

void TfrmVelkCurves::img32GraphMouseDown(int X, int Y)
{
    if (!CurvesTool)
        return;
    velk::WakeWorkers(); // the release maps the picture: have the workers running by then
    // The release writes the preview, which shares its pixels with the
    // document or the view: have that memory in place by then.
    if (frmMain)
        frmMain->PreviewBitmap->PrepareOverwrite();
    Guarded(this, [&] {
        const TBitmap32& Graph = img32Graph->Bitmap();
        const TPointerStep Step = GraphPointerDown(*CurvesTool, X, Y, Graph.Width(), Graph.Height());
        ButtonHeld = true;
        SelectedPoint = DraggedPoint(*CurvesTool);
        FreeEntry = Step.X;
        ApplyPointerStep(Step);
        RefreshNumbers();
    });
}

void TfrmVelkCurves::img32GraphMouseMove(int X, int Y)
{
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        const TBitmap32& Graph = img32Graph->Bitmap();
        const TPointerStep Step = GraphPointerMove(*CurvesTool, ButtonHeld, X, Y, Graph.Width(), Graph.Height());
        const TVelkCurvesTool32& Tool = *CurvesTool;
        // The dragged point stays selected, also into another slot; off the
        // curve it is no point.
        if (ButtonHeld && Tool.Curves.Kind[Tool.Channel] == ckSmooth && Tool.DragIndex != -1)
            SelectedPoint = DraggedPoint(Tool);
        FreeEntry = Step.X;
        ApplyPointerStep(Step);
        if (ButtonHeld && OnHeldMove)
            OnHeldMove();
        if (ButtonHeld || Tool.Curves.Kind[Tool.Channel] == ckFree)
            RefreshNumbers();
    });
}

void TfrmVelkCurves::img32GraphMouseUp(int, int)
{
    ButtonHeld = false;
    if (!CurvesTool)
        return;
    ApplyPointerStep(GraphPointerUp(*CurvesTool));
    // The drawing of the last move stays: nothing is redrawn.
    CompletedEdit(QStringLiteral("Graph Edit"), 0, true);
}

// ------------------------------------------------------------ precise editing

void TfrmVelkCurves::SelectPoint(int Slot)
{
    if (Slot < 0 || Slot == SelectedPoint)
        return;
    SelectedPoint = Slot;
    ShowSelection(true);
}

// A new selection is no edit: the ring, the labels, the numbers and the
// assistive technology follow.
void TfrmVelkCurves::ShowSelection(bool Redraw)
{
    if (Redraw && img32Graph->hasFocus() && CurvesTool->Curves.Kind[CurvesTool->Channel] == ckSmooth)
        RenderTool(rfGraph);
    ShowSelectedCoordinates();
    RefreshNumbers();
    NotifyGraphChanged();
}

void TfrmVelkCurves::ShowSelectedCoordinates()
{
    const TVelkCurvesTool32& Tool = *CurvesTool;
    if (HasSelectedPoint()) {
        const TCurvePoint& P = Tool.Curves.Points[Tool.Channel][SelectedPoint];
        ShowCoordinates(P.X, 255 - P.Y);
    } else if (Tool.Curves.Kind[Tool.Channel] == ckFree) {
        ShowCoordinates(FreeEntry, 255 - Tool.Curves.Curve[Tool.Channel][FreeEntry]);
    }
}

void TfrmVelkCurves::CompletedSelectionEdit(const QString& What)
{
    CompletedEdit(What);
    ShowSelectedCoordinates();
}

void TfrmVelkCurves::RefreshNumbers()
{
    const QSignalBlocker Input(spnbxInput), Output(spnbxOutput);
    bool Usable = false;
    if (CurvesTool) {
        const TVelkCurvesTool32& Tool = *CurvesTool;
        const int C = Tool.Channel;
        if (Tool.Curves.Kind[C] == ckFree) {
            FreeEntry = std::clamp(FreeEntry, 0, 255);
            spnbxInput->setValue(FreeEntry);
            spnbxOutput->setValue(Tool.Curves.Curve[C][FreeEntry]);
            Usable = true;
        } else if (HasSelectedPoint()) {
            spnbxInput->setValue(Tool.Curves.Points[C][SelectedPoint].X);
            spnbxOutput->setValue(Tool.Curves.Points[C][SelectedPoint].Y);
            Usable = true;
        }
    }
    for (QSpinBox* Box : {spnbxInput, spnbxOutput})
        Box->setEnabled(Usable);
}

void TfrmVelkCurves::NumberEntered(QSpinBox* Box)
{
    if (!CurvesTool || ButtonHeld) {
        RefreshNumbers();
        return;
    }
    Guarded(this, [&] {
        TVelkCurvesTool32& Tool = *CurvesTool;
        const int C = Tool.Channel;
        if (Tool.Curves.Kind[C] == ckFree) {
            if (Box == spnbxInput) {
                FreeEntry = spnbxInput->value(); // choosing an entry is no edit
                ShowSelection(false);
                return;
            }
            SetFreeEntry(Tool.Curves, C, FreeEntry, spnbxOutput->value());
            CompletedSelectionEdit(QStringLiteral("Set Entry"));
            return;
        }
        const int Slot = PlacePoint(Tool.Curves, C, SelectedPoint, spnbxInput->value(), spnbxOutput->value());
        if (Slot < 0) {
            // Refused (past a neighbour): the box shows the point as it is.
            RefreshNumbers();
            QApplication::beep();
            return;
        }
        SelectedPoint = Slot;
        CompletedSelectionEdit(QStringLiteral("Set Point"));
    });
}

bool TfrmVelkCurves::GraphKeyPress(int Key, Qt::KeyboardModifiers Modifiers, bool AutoRepeat)
{
    if (!CurvesTool || ButtonHeld)
        return false;
    if (Modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    velk::WakeWorkers(); // a key step may end in the preview step: have the workers running by then
    const bool Shift = Modifiers & Qt::ShiftModifier;
    // A held key steps at the keyboard's rate; the picture follows its last step.
    CoalescePreview = AutoRepeat;
    // Only a key of the graph's takes a step, so one whose step failed (the
    // failure is reported) was still the graph's and goes no further.
    bool Handled = true;
    Guarded(this, [&] {
        Handled = CurvesTool->Curves.Kind[CurvesTool->Channel] == ckFree ? FreeChannelKey(Key, Shift)
                                                                          : SmoothChannelKey(Key, Shift);
    });
    CoalescePreview = false;
    return Handled;
}

bool TfrmVelkCurves::FreeChannelKey(int Key, bool Shift)
{
    const int Stride = Shift ? 16 : 1;
    TVelkCurvesTool32& Tool = *CurvesTool;
    switch (Key) {
    case Qt::Key_Left: FreeEntry = std::max(0, FreeEntry - Stride); break;
    case Qt::Key_Right: FreeEntry = std::min(255, FreeEntry + Stride); break;
    case Qt::Key_Home: FreeEntry = 0; break;
    case Qt::Key_End: FreeEntry = 255; break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        NudgeFreeEntry(Tool.Curves, Tool.Channel, FreeEntry, Key == Qt::Key_Up ? Stride : -Stride);
        CompletedSelectionEdit(QStringLiteral("Set Entry"));
        return true;
    default: return false;
    }
    ShowSelection(true); // choosing an entry is no edit
    return true;
}

bool TfrmVelkCurves::SmoothChannelKey(int Key, bool Shift)
{
    const int Stride = Shift ? 16 : 1;
    TVelkCurvesTool32& Tool = *CurvesTool;
    const int C = Tool.Channel;
    const TCurvePoint* Points = Tool.Curves.Points[C];
    switch (Key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Past the last (or before the first) point the focus moves on.
        const int Next = NeighbourPoint(Points, SelectedPoint, Key == Qt::Key_Tab && !Shift ? +1 : -1);
        if (Next < 0)
            return false;
        SelectPoint(Next);
        return true;
    }
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        SelectPoint(NeighbourPoint(Points, SelectedPoint, Key == Qt::Key_PageDown ? +1 : -1));
        return true;
    case Qt::Key_Home: SelectPoint(FirstPoint(Points)); return true;
    case Qt::Key_End: SelectPoint(LastPoint(Points)); return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!HasSelectedPoint())
            return true;
        const int DX = Key == Qt::Key_Left ? -Stride : Key == Qt::Key_Right ? Stride : 0;
        const int DY = Key == Qt::Key_Down ? -Stride : Key == Qt::Key_Up ? Stride : 0;
        SelectedPoint = NudgePoint(Tool.Curves, C, SelectedPoint, DX, DY);
        CompletedSelectionEdit(QStringLiteral("Move Point"));
        return true;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace: {
        if (SelectedPoint < 0)
            return true;
        const int After = NeighbourPoint(Points, SelectedPoint, +1);
        if (!RemovePoint(Tool.Curves, C, SelectedPoint))
            return true;
        SelectedPoint = After;
        CompletedSelectionEdit(QStringLiteral("Delete Point"));
        return true;
    }
    case Qt::Key_Insert: {
        const int Added = InsertPointAfter(Tool.Curves, C, SelectedPoint);
        if (Added < 0)
            return true;
        SelectedPoint = Added;
        CompletedSelectionEdit(QStringLiteral("Add Point"));
        return true;
    }
    default: return false;
    }
}

// ------------------------------------------------------------ assistive technology and events

QString TfrmVelkCurves::GraphAccessibleName() const
{
    const int Index = CurvesTool ? CurvesTool->Channel : std::max(0, cmbbxCurvesChannel->currentIndex());
    return QStringLiteral("Curve graph, %1 channel").arg(cmbbxCurvesChannel->itemText(std::clamp(Index, 0, 3)));
}

QString TfrmVelkCurves::GraphAccessibleValue() const
{
    if (!CurvesTool)
        return QString();
    const TVelkCurvesTool32& Tool = *CurvesTool;
    const int C = Tool.Channel;
    if (Tool.Curves.Kind[C] == ckFree)
        return QStringLiteral("Input %1, Output %2")
            .arg(FreeEntry)
            .arg(Tool.Curves.Curve[C][std::clamp(FreeEntry, 0, 255)]);
    if (!HasSelectedPoint())
        return QStringLiteral("No point selected");
    const TCurvePoint& P = Tool.Curves.Points[C][SelectedPoint];
    return QStringLiteral("Input %1, Output %2").arg(P.X).arg(P.Y);
}

void TfrmVelkCurves::NotifyGraphChanged()
{
    QAccessibleValueChangeEvent Changed(img32Graph, GraphAccessibleValue());
    QAccessible::updateAccessibility(&Changed);
}

bool TfrmVelkCurves::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == img32Graph) {
        switch (Event->type()) {
        case QEvent::KeyPress: {
            auto* Key = static_cast<QKeyEvent*>(Event);
            if (GraphKeyPress(Key->key(), Key->modifiers(), Key->isAutoRepeat())) {
                Key->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyRelease:
            if (!static_cast<QKeyEvent*>(Event)->isAutoRepeat())
                FlushPreview();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The ring shows only while the graph has the focus.
            if (HasSelectedPoint())
                Guarded(this, [this] { RenderTool(rfGraph); });
            if (Event->type() == QEvent::FocusOut)
                FlushPreview();
            break;
        default: break;
        }
    } else if ((Watched == spnbxInput || Watched == spnbxOutput) && Event->type() == QEvent::KeyPress) {
        // Enter takes the typed number; it must not end the dialog with OK.
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
            static_cast<QSpinBox*>(Watched)->interpretText();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

} // namespace velk
