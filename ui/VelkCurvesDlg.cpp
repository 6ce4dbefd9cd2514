#include "ui/VelkCurvesDlg.h"

#include "engine/GR32_VelkCommonLib.h"
#include "io/CurveFile.h"
#include "platform/ParallelRows.h"
#include "tool/SelectionRing.h"
#include "ui/CurvesDialogHost.h"
#include "ui/FailureBox.h"
#include "ui/Image32.h"
#include "ui/Main.h"
#include "ui/Panel.h"
#include "ui/ScreenCursor.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace velk {

TfrmVelkCurves* frmVelkCurves = nullptr;

// ------------------------------------------------------------ the form

TfrmVelkCurves::TfrmVelkCurves(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    Host = []() -> TCurvesDialogHost* { return frmMain; };
    MakeTool = [this](const TBitmap32& Document) {
        TCurvesDialogHost* Window = Host();
        return std::make_unique<TVelkCurvesTool32>(Document, Window ? Window->TakeDocumentCounts() : nullptr);
    };
    CreateForm();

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
        img32GraphMouseDown(GraphPixel(X), GraphPixel(Y));
    };
    img32Graph->OnMouseMove = [this](Qt::KeyboardModifiers, int X, int Y) {
        img32GraphMouseMove(GraphPixel(X), GraphPixel(Y));
    };
    img32Graph->OnMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        img32GraphMouseUp(GraphPixel(X), GraphPixel(Y));
    };
    connect(chkbxLargeGraph, &QCheckBox::toggled, this, [this](bool On) { SetLargeGraph(On); });
    // The hover hint speaks of the graph: it has no meaning once the pointer
    // is elsewhere, and would otherwise stay over the whole application.
    img32Graph->OnMouseLeave = [this] {
        if (!Session.ButtonHeld)
            SetScreenCursor(crDefault);
    };

    // The strip: curve files, the history, the numbers, and the keys that
    // reach them; then the graph's keys, focus and accessibility.
    connect(btnLoadCurves, &QPushButton::clicked, this, [this] { btnLoadCurvesClick(); });
    connect(btnSaveCurves, &QPushButton::clicked, this, [this] { btnSaveCurvesClick(); });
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
    // The kind and scale buttons' keys choose as a click does, and give the button the focus.
    const struct {
        QToolButton* Button;
        Qt::Key Key;
        const char* Name;
    } Choices[] = {{spdbtnSmoothCurve, Qt::Key_S, "Smooth curve"},
                   {spdbtnFreeCurve, Qt::Key_F, "Free-hand curve"},
                   {spdbtnLinearHistogram, Qt::Key_L, "Linear histogram"},
                   {spdbtnLogHistogram, Qt::Key_T, "Logarithmic histogram"}};
    for (const auto& Choice : Choices) {
        QToolButton* Button = Choice.Button;
        Shortcut(QKeySequence(Qt::ALT | Choice.Key), [Button] {
            Button->setFocus(Qt::ShortcutFocusReason);
            Button->click();
        });
        Button->setAccessibleName(QString::fromLatin1(Choice.Name));
        Button->setAccessibleDescription(QKeySequence(Qt::ALT | Choice.Key).toString(QKeySequence::NativeText));
    }
    // The history's keys reach the dialog whatever control has the focus: a
    // text field would otherwise take them for its own undo.
    for (QWidget* Field : std::initializer_list<QWidget*>{cmbbxCurvesChannel, cmbbxCurvesChannel->lineEdit(),
                                                          spnbxInput, spnbxInput->findChild<QLineEdit*>(),
                                                          spnbxOutput, spnbxOutput->findChild<QLineEdit*>()})
        Field->installEventFilter(this);
    for (QSpinBox* Box : {spnbxInput, spnbxOutput}) {
        Box->installEventFilter(this);
        connect(Box, &QSpinBox::valueChanged, this, [this, Box] { NumberEntered(Box); });
    }
    PreviewTimer = new QTimer(this);
    PreviewTimer->setSingleShot(true);
    PreviewTimer->setInterval(120);
    connect(PreviewTimer, &QTimer::timeout, this, [this] { Guarded(this, [this] { ApplyPreview(); }); });

    // The strip's two view boxes change only what the main window's viewer
    // shows: "Preview" off shows the document, "Live preview" on shows each
    // held move mapped at once. PreviewBitmap stays the preview step's alone.
    connect(chkbxPreview, &QCheckBox::toggled, this, [this](bool On) {
        if (TCurvesDialogHost* Window = Host())
            Window->ShowPreviewOrDocument(On);
    });
    OnHeldMove = [this] {
        TCurvesDialogHost* Window = Host();
        if (Window && Session.CurvesTool && chkbxLivePreview->isChecked() && chkbxPreview->isChecked())
            Window->ShowLivePreview(Session.CurvesTool->Curves);
    };

    ConnectPhotoTools();
    FormCreate();
}

TfrmVelkCurves::~TfrmVelkCurves() { FormDestroy(); }

void TfrmVelkCurves::FormCreate()
{
    img32Graph->Bitmap().SetSize(256, 256);
    img32XRange->Bitmap().SetSize(256, 12);
    img32YRange->Bitmap().SetSize(12, 256);
    Session.CurvesTool.reset();
    Session.ButtonHeld = false;
}

void TfrmVelkCurves::FormShow()
{
    // Every showing starts with the preview on view; "Live preview" keeps
    // what the user chose for the rest of the run.
    chkbxPreview->setChecked(true);
    lblXCoord->clear();
    lblYCoord->clear();
    Session.Start(nullptr);
    PreviewTimer->stop();
    // A failure is reported once the dialog is on the screen, and the
    // showing then ends as cancelled.
    StartFailure = FailureOf([this] {
        TCurvesDialogHost* Window = Host();
        if (const TBitmap32* Document = Window ? Window->CurvesDocument() : nullptr)
            Session.Start(MakeTool(*Document));
        ShowStartControls();
        RenderTool(rfXBar + rfYBar + rfGraph);
    }).value_or(QString());
    if (!StartFailure.isEmpty())
        Session.End();
    RefreshNumbers();
    ShowHistory();
    if (!Session.CurvesTool) {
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
    Session.End();
    SetScreenCursor(crDefault);
    PreviewTimer->stop();
    ShowHistory();
    GraphFocusFrame->hide();
}

void TfrmVelkCurves::FormDestroy() { Session.CurvesTool.reset(); }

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
    if (Result == 1 && Session.CurvesTool) {
        LastCorrection = Session.CurvesTool->Curves;
        HasLastCorrection = true;
    }
    QDialog::done(Result);
    FormClose();
}

void TfrmVelkCurves::accept() { done(1); }

void TfrmVelkCurves::reject() { done(2); }

// ------------------------------------------------------------ the large graph

int TfrmVelkCurves::GraphPixel(int ControlPixel) const
{
    // Rounded down, also left of and above the graph.
    return ControlPixel >= 0 ? ControlPixel / FGraphScale : -((-ControlPixel + FGraphScale - 1) / FGraphScale);
}

void TfrmVelkCurves::SetLargeGraph(bool Large)
{
    const int Scale = Large ? LargeGraphScale : 1;
    if (Scale == FGraphScale)
        return;
    if (Large) {
        // Every control right of the panel or below it moves out by what the panel grows.
        const QRect Before = Panel1->geometry();
        SizeBeforeLargeGraph = size();
        PlacesBeforeLargeGraph.clear();
        for (QWidget* Control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const bool Right = Control->x() > Before.right(), Below = Control->y() > Before.bottom();
            if (Control != static_cast<QWidget*>(Panel1) && !Control->isWindow() && (Right || Below))
                PlacesBeforeLargeGraph.push_back({Control, Control->geometry(), Right, Below});
        }
    }
    FGraphScale = Scale;
    // The bars' 12 pixels and the graph's 256, with the gaps of the form around them.
    const int Graph = 256 * Scale, Bar = 12 * Scale;
    const int GraphX = 16 + Bar + 12;
    for (TImage32* Image : {img32Graph, img32XRange, img32YRange})
        Image->SetZoomStep(Large ? 1 : 0);
    img32YRange->move(16, 17);
    img32Graph->move(GraphX, 17);
    img32XRange->move(GraphX, 17 + Graph + 12);
    const QSize PanelSize(GraphX + Graph + 17, 17 + Graph + 12 + Bar + 16);
    const QSize Growth = PanelSize - Panel1->size();
    Panel1->resize(PanelSize);
    for (const TMovedControl& Moved : PlacesBeforeLargeGraph) {
        QRect Place = Moved.Place;
        if (Large) {
            Place.translate(Moved.Right ? Growth.width() : 0, Moved.Below ? Growth.height() : 0);
            // A row as wide as the dialog (the strip) grows with it.
            if (Moved.Place.left() == 0 && Moved.Place.width() == SizeBeforeLargeGraph.width())
                Place.setWidth(Place.width() + Growth.width());
        }
        Moved.Control->setGeometry(Place);
    }
    setFixedSize(Large ? SizeBeforeLargeGraph + Growth : SizeBeforeLargeGraph);
    if (img32Graph->hasFocus())
        GraphFocusFrame->setGeometry(img32Graph->geometry().adjusted(-2, -2, 2, 2));
}

// ------------------------------------------------------------ steps, rendering and the preview

void TfrmVelkCurves::ApplyStep(const TSessionStep& Step)
{
    if (!Session.CurvesTool)
        return;
    if (Step.Completed)
        SyncKindControls();
    if (Step.RenderFlags != 0)
        RenderTool(Step.RenderFlags);
    if (Step.SelectionMoved && img32Graph->hasFocus() &&
        Session.CurvesTool->Curves.Kind[Session.CurvesTool->Channel] == ckSmooth)
        RenderTool(rfGraph);
    if (Step.Cursor == chDefault)
        SetScreenCursor(crDefault);
    else if (Step.Cursor == chSizeAll)
        SetScreenCursor(crSizeAll);
    if (Step.Preview) {
        if (Step.PreviewMayWait) {
            PreviewTimer->start();
        } else {
            PreviewTimer->stop();
            ApplyPreview();
        }
    }
    if (Step.ShowPosition)
        ShowCoordinates(Step.X, Step.Y);
    if (Step.RefreshNumbers || Step.Completed || Step.SelectionMoved)
        RefreshNumbers();
    if (Step.ChannelChanged) {
        ShowPickedLevel();
        QAccessibleEvent Renamed(img32Graph, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&Renamed);
    }
    if (Step.Completed || Step.SelectionMoved || Step.ChannelChanged)
        NotifyGraphChanged();
    if (Step.HeldMove && OnHeldMove)
        OnHeldMove();
    if (Step.Refused)
        QApplication::beep();
    ShowHistory();
    if (Step.Completed)
        emit CurvesChanged();
}

void TfrmVelkCurves::ShowHistory()
{
    btnUndo->setEnabled(Session.History.CanUndo());
    btnRedo->setEnabled(Session.History.CanRedo());
}

void TfrmVelkCurves::RenderTool(int Flags)
{
    if (!Session.CurvesTool)
        return;
    TBitmap32& Graph = img32Graph->Bitmap();
    // The ring goes on in the same batch: the graph repaints once.
    Graph.BeginUpdate();
    try {
        Session.CurvesTool->Render(Flags, Graph, img32XRange->Bitmap(), img32YRange->Bitmap());
        if ((Flags & rfGraph) && GraphShowsSelection())
            DrawSelectionRing(Graph, Session.CurvesTool->Curves.Points[Session.CurvesTool->Channel],
                              Session.SelectedPoint);
    } catch (...) {
        Graph.EndUpdate();
        throw;
    }
    Graph.EndUpdate();
}

bool TfrmVelkCurves::GraphShowsSelection() const { return Session.HasSelectedPoint() && img32Graph->hasFocus(); }

void TfrmVelkCurves::ApplyPreview()
{
    TCurvesDialogHost* Window = Host();
    if (!Session.CurvesTool || !Window)
        return;
    Window->MapPreview(*Session.CurvesTool);
}

void TfrmVelkCurves::FlushPreview()
{
    if (!PreviewTimer->isActive())
        return;
    PreviewTimer->stop();
    Guarded(this, [this] { ApplyPreview(); });
}

void TfrmVelkCurves::CompletedEdit(const QString& What, int RenderFlags, bool Preview)
{
    Guarded(this, [&] { ApplyStep(Session.CompleteEdit(What.toStdString(), RenderFlags, Preview)); });
}

void TfrmVelkCurves::SyncKindControls()
{
    const QSignalBlocker Smooth(spdbtnSmoothCurve), Free(spdbtnFreeCurve);
    (Session.CurvesTool->CurveKind == ckFree ? spdbtnFreeCurve : spdbtnSmoothCurve)->setChecked(true);
}

void TfrmVelkCurves::Undo()
{
    Guarded(this, [&] { ApplyStep(Session.Undo()); });
}

void TfrmVelkCurves::Redo()
{
    Guarded(this, [&] { ApplyStep(Session.Redo()); });
}

// ------------------------------------------------------------ control handlers

void TfrmVelkCurves::btnLoadCurvesClick()
{
    if (!Session.CurvesTool || !CurveFileDialog.ExecuteOpen(this))
        return;
    TCurveSet Loaded;
    try {
        Loaded = ReadCurveFile(CurveFileDialog.FileName);
    } catch (const std::exception& Failure) {
        ShowFailure(this, FailureMessage(Failure));
        return;
    }
    Guarded(this, [&] { ApplyStep(Session.LoadCurves(Loaded)); });
}

void TfrmVelkCurves::btnSaveCurvesClick()
{
    if (!Session.CurvesTool || !CurveFileDialog.ExecuteSave(this))
        return;
    try {
        WriteCurveFile(Session.CurvesTool->Curves, CurveFileDialog.FileName);
    } catch (const std::exception& Failure) {
        ShowFailure(this, FailureMessage(Failure));
    }
}

void TfrmVelkCurves::ChangeCurvesChannel()
{
    const int Index = cmbbxCurvesChannel->currentIndex();
    Guarded(this, [&] { ApplyStep(Session.ChooseChannel(Index)); });
}

void TfrmVelkCurves::ChangneCurvesType(QObject* Sender)
{
    if (Sender != spdbtnSmoothCurve && Sender != spdbtnFreeCurve)
        return;
    const TCurveKind Kind = Sender == spdbtnFreeCurve ? ckFree : ckSmooth;
    Guarded(this, [&] { ApplyStep(Session.ChooseKind(Kind)); });
}

void TfrmVelkCurves::ChangeHistogramType(QObject* Sender)
{
    if (Sender != spdbtnLinearHistogram && Sender != spdbtnLogHistogram) {
        Guarded(this, [&] { RenderTool(rfGraph); });
        return;
    }
    const THistogramScale Scale = Sender == spdbtnLogHistogram ? hsLogarithmic : hsLinear;
    Guarded(this, [&] { ApplyStep(Session.ChooseScale(Scale)); });
}

void TfrmVelkCurves::btnCurvesResetAllChannelsClick()
{
    Guarded(this, [&] { ApplyStep(Session.ResetAllChannels()); });
}

void TfrmVelkCurves::btnCurveChannelRestClick()
{
    Guarded(this, [&] { ApplyStep(Session.ResetChannel()); });
}

// ------------------------------------------------------------ graph editing

void TfrmVelkCurves::ShowCoordinates(int X, int YFromTop)
{
    lblXCoord->setText(QString::asprintf("X: %d", X));
    lblYCoord->setText(QString::asprintf("Y: %d", YFromTop));
}

void TfrmVelkCurves::img32GraphMouseDown(int X, int Y)
{
    if (!Session.CurvesTool)
        return;
    velk::WakeWorkers(); // the release maps the picture: have the workers running by then
    if (TCurvesDialogHost* Window = Host())
        Window->PreparePreview();
    const TBitmap32& Graph = img32Graph->Bitmap();
    Guarded(this, [&] { ApplyStep(Session.PointerDown(X, Y, Graph.Width(), Graph.Height())); });
}

void TfrmVelkCurves::img32GraphMouseMove(int X, int Y)
{
    const TBitmap32& Graph = img32Graph->Bitmap();
    Guarded(this, [&] { ApplyStep(Session.PointerMove(X, Y, Graph.Width(), Graph.Height())); });
}

void TfrmVelkCurves::img32GraphMouseUp(int, int)
{
    Guarded(this, [&] { ApplyStep(Session.PointerUp()); });
}

// ------------------------------------------------------------ precise editing

void TfrmVelkCurves::RefreshNumbers()
{
    const QSignalBlocker Input(spnbxInput), Output(spnbxOutput);
    const TShownNumbers Shown = Session.Numbers();
    if (Shown.Usable) {
        spnbxInput->setValue(Shown.Input);
        spnbxOutput->setValue(Shown.Output);
    }
    for (QSpinBox* Box : {spnbxInput, spnbxOutput})
        Box->setEnabled(Shown.Usable);
}

void TfrmVelkCurves::NumberEntered(QSpinBox* Box)
{
    const TNumberBox Which = Box == spnbxInput ? nbInput : nbOutput;
    Guarded(this, [&] {
        const TSessionStep Step = Session.EnterNumber(Which, spnbxInput->value(), spnbxOutput->value());
        if (Session.CurvesTool)
            ApplyStep(Step);
        else
            RefreshNumbers();
    });
}

namespace {

TGraphKey GraphKeyOf(int Key)
{
    switch (Key) {
    case Qt::Key_Tab: return gkTab;
    case Qt::Key_Backtab: return gkBacktab;
    case Qt::Key_PageDown: return gkPageDown;
    case Qt::Key_PageUp: return gkPageUp;
    case Qt::Key_Home: return gkHome;
    case Qt::Key_End: return gkEnd;
    case Qt::Key_Left: return gkLeft;
    case Qt::Key_Right: return gkRight;
    case Qt::Key_Up: return gkUp;
    case Qt::Key_Down: return gkDown;
    case Qt::Key_Delete: return gkDelete;
    case Qt::Key_Backspace: return gkBackspace;
    case Qt::Key_Insert: return gkInsert;
    default: return gkOther;
    }
}

} // namespace

bool TfrmVelkCurves::GraphKeyPress(int Key, Qt::KeyboardModifiers Modifiers, bool AutoRepeat)
{
    if (!Session.TakesKeys())
        return false;
    if (Modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    velk::WakeWorkers(); // a key step may end in the preview step: have the workers running by then
    // Only a key of the graph's takes a step, so one whose step failed (the
    // failure is reported) was still the graph's and goes no further.
    bool Handled = true;
    Guarded(this, [&] {
        const TSessionStep Step = Session.Key(GraphKeyOf(Key), Modifiers & Qt::ShiftModifier, AutoRepeat);
        Handled = Step.Handled;
        ApplyStep(Step);
    });
    return Handled;
}

// ------------------------------------------------------------ assistive technology and events

QString TfrmVelkCurves::GraphAccessibleName() const
{
    const int Index =
        Session.CurvesTool ? Session.CurvesTool->Channel : std::max(0, cmbbxCurvesChannel->currentIndex());
    return QStringLiteral("Curve graph, %1 channel").arg(cmbbxCurvesChannel->itemText(std::clamp(Index, 0, 3)));
}

QString TfrmVelkCurves::GraphAccessibleValue() const
{
    if (!Session.CurvesTool)
        return QString();
    const TShownNumbers Shown = Session.Numbers();
    if (!Shown.Usable)
        return QStringLiteral("No point selected");
    return QStringLiteral("Input %1, Output %2").arg(Shown.Input).arg(Shown.Output);
}

void TfrmVelkCurves::NotifyGraphChanged()
{
    QAccessibleValueChangeEvent Changed(img32Graph, GraphAccessibleValue());
    QAccessible::updateAccessibility(&Changed);
}

namespace {

bool IsHistoryKey(const QKeyEvent& Key)
{
    const QKeyCombination Keys(Key.modifiers() & ~Qt::KeypadModifier, Qt::Key(Key.key()));
    return Keys == (Qt::CTRL | Qt::Key_Z) || Keys == (Qt::CTRL | Qt::SHIFT | Qt::Key_Z) ||
           Keys == (Qt::CTRL | Qt::Key_Y);
}

} // namespace

bool TfrmVelkCurves::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ShortcutOverride && Watched != img32Graph &&
        IsHistoryKey(*static_cast<QKeyEvent*>(Event))) {
        // A number box commits its typed text first, as leaving it would: the
        // number is an edit of its own, which the undo then takes back (and a
        // redo brings again). Left unaccepted, the key goes to the dialog's shortcut.
        for (QSpinBox* Box : {spnbxInput, spnbxOutput})
            if (Watched == Box || Watched->parent() == Box)
                Box->interpretText();
        return true;
    }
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
            if (Session.HasSelectedPoint())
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
