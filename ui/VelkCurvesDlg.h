// The Curves dialog: the modal editor behind "Curves...". It turns control
// actions and pointer edits on the graph into operations of a curves tool
// and asks the tool to redraw exactly what changed.
//
// Rules:
// - Each showing works on a fresh tool made from the host's document
//   (FormShow) and freed when the showing ends (FormClose), so every showing
//   starts on Value, linear scale, smooth kind, all channels reset.
// - The dialog never writes the document. The preview step has the host map
//   the picture into its preview and show a copy of it: after a
//   reset, every release on the graph, every key step and number, a loaded
//   curve set, an undo and a redo; never during a drag, nor at a channel,
//   kind or scale change.
// - OK ends the showing with done(1); Cancel, Esc and the close box with done(2).
// - Setting a control from code fires no handler.
// - The handlers do nothing while there is no tool, and catch their failures
//   (reported in a box), so nothing reaches Qt's event loop. A showing that
//   cannot start (no tool, or its first drawing failed) is reported once the
//   dialog is on the screen, and ends as cancelled.
// - A modal dialog cannot be minimised: a window manager that does it anyway
//   sees it restored at once.
//
// Precise editing, beside the pointer:
// - On a smooth channel one used point may be the selected point
//   (SelectedPoint; none at a showing, after a channel or kind switch and a
//   reset). A press on a point selects it, and so does adding one. While the
//   graph has the keyboard focus the selected point wears a ring one pixel
//   outside its disc, and a frame outside the graph shows the focus; without
//   a selection or the focus, no pixel of the graph differs from the tool's.
// - Keys on the graph: Tab / Shift+Tab (at the last / first point they pass
//   the focus on), Page Down / Page Up, Home, End select by x; the arrows move
//   the point by 1 unit, with Shift by 16, never past a neighbour's x nor out
//   of 0..255; Delete removes it, but not the first or the last point; Insert
//   adds a point halfway to the next point, on the curve. On a free channel
//   Left / Right (Shift: 16), Home and End pick the entry, Up / Down change it.
// - Input / Output show the selected point (on a free channel, the entry
//   under the pointer's last x) and set it; a value the drag rules refuse is
//   put back. Each key step and number is a completed edit.
// - The history: every completed edit whose curve set differs from the one
//   before is a step (Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, or the two
//   buttons); an undo or redo puts the whole curve set of that moment back
//   and runs the preview step. Choosing a channel or a scale is no step. The
//   history lives for one showing; nothing is undone while a button is held.
//   The history's keys act from every control: a number box commits its
//   typed text first, as leaving it does, so that text is the step undone.
// - Tab reaches the kind and scale buttons after the strip; Alt+S, Alt+F,
//   Alt+L and Alt+T choose Smooth, Free-hand, Linear and Logarithmic.
//
// Picking from the picture and the photographers' tools (a row of the strip):
// - While the dialog shows, the main window's viewer keeps the pointer and
//   the wheel and reports the document's pixel under the pointer (the
//   picture before this correction). Moving over it marks the pixel's level
//   in the edited channel (Value: the largest of red, green and blue) on the
//   graph and in lblPicked; Ctrl+click adds a point at that level on the
//   curve as it is; Ctrl+Shift+click one on each of Red, Green and Blue.
// - The black, grey and white point eyedroppers: while one is down (at most
//   one; none at a showing) a plain click on the picture sets its points.
// - Auto stretches each colour channel over the histogram's counts.
// - The presets box: the built-in sets, "Last correction" (the set of the
//   last OK in this run; disabled before one) and the user's own, the curve
//   files (.json) in PresetFolder(), listed by name at each showing;
//   "Save as preset..." writes the present set there under a name asked for.
//   The box shows the preset taken until another edit or an undo.
// - "Show all channels" (off at the start of the run, kept between showings)
//   draws the other channels' curves under the edited one.
// Each pick, eyedropper click, Auto and chosen preset is one completed edit.
//
// What each event does to the curves, the selection and the history is the
// editing session's (CurvesEditingSession): the handlers forward to it, then
// render, set the cursor, map the preview and refresh the controls as its
// step says. The dialog reaches the main window only through
// TCurvesDialogHost. The focus frame, the graph's accessible face and the
// form's controls are small units of their own (FocusFrame, ChartAccessible,
// CurvesDlgControls).
#pragma once

#include "tool/CurvesEditingSession.h"
#include "ui/CurveFileDialog.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTimer;

namespace velk {

class TImage32;
class TCurvesDialogHost;
class TPanel;

class TfrmVelkCurves : public QDialog {
    Q_OBJECT

public:
    explicit TfrmVelkCurves(QWidget* Parent = nullptr);
    ~TfrmVelkCurves() override;

    TPanel* Panel1 = nullptr;
    TImage32* img32Graph = nullptr;
    TImage32* img32YRange = nullptr;
    TImage32* img32XRange = nullptr;
    QLabel* lblCurvesChannel = nullptr;
    QComboBox* cmbbxCurvesChannel = nullptr;
    QGroupBox* grpbxCurvesType = nullptr;
    QToolButton* spdbtnSmoothCurve = nullptr;
    QToolButton* spdbtnFreeCurve = nullptr;
    QGroupBox* grpbxHistogramType = nullptr;
    QToolButton* spdbtnLinearHistogram = nullptr;
    QToolButton* spdbtnLogHistogram = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* lblXCoord = nullptr;
    QLabel* lblYCoord = nullptr;
    QPushButton* btnCurvesResetAllChannels = nullptr;
    QPushButton* btnCurveChannelRest = nullptr;
    QPushButton* btbtnCancel = nullptr;
    QPushButton* btbtnOK = nullptr;
    // The strip below the form area (the dialog grows at its bottom by it;
    // nothing above it moves): curve files, history, numbers, preview.
    QWidget* pnlBottomStrip = nullptr;
    QPushButton* btnLoadCurves = nullptr;
    QPushButton* btnSaveCurves = nullptr;
    QToolButton* btnUndo = nullptr;
    QToolButton* btnRedo = nullptr;
    QLabel* lblInput = nullptr;
    QSpinBox* spnbxInput = nullptr;
    QLabel* lblOutput = nullptr;
    QSpinBox* spnbxOutput = nullptr;
    QCheckBox* chkbxPreview = nullptr;
    QCheckBox* chkbxLivePreview = nullptr;
    // The strip's third row: picking and the photographers' tools.
    QToolButton* tlbtnBlackPoint = nullptr;
    QToolButton* tlbtnGreyPoint = nullptr;
    QToolButton* tlbtnWhitePoint = nullptr;
    QPushButton* btnAuto = nullptr;
    QComboBox* cmbbxPresets = nullptr;
    QPushButton* btnSavePreset = nullptr;
    QCheckBox* chkbxShowAllChannels = nullptr;
    QLabel* lblPicked = nullptr;
    // "Large graph" (off at start, kept for the run): the graph and its bars
    // drawn at GraphScale, each of their pixels a GraphScale x GraphScale
    // block; the panel grows to fit them, the controls right of it and the
    // strip below it move by as much (the strip widens with the dialog), and
    // the dialog grows; off puts every control back where it was.
    QCheckBox* chkbxLargeGraph = nullptr;
    static constexpr int LargeGraphScale = 2;
    void SetLargeGraph(bool Large);
    int GraphScale() const { return FGraphScale; }
    // The tool, the selection, the held button and the history of this showing.
    TCurvesEditingSession Session;
    // The window the dialog edits a picture for, asked at each use: by
    // default frmMain as it is then; null, no showing can start.
    std::function<TCurvesDialogHost*()> Host;
    // Makes each showing's tool from the document; tests stand in a failing
    // one, since a copy of the document costs no memory until it is written.
    // The default takes the counts the main window made at the press on
    // "Curves...", if they still describe the document.
    std::function<std::unique_ptr<TVelkCurvesTool32>(const TBitmap32& Document)> MakeTool;

    void FormCreate();
    // Before each showing: a new tool, the controls back to their start state, Render(7).
    void FormShow();
    // At the end of each showing, whatever its result: frees the tool.
    void FormClose();
    void FormDestroy();

    void ChangeCurvesChannel();
    // Sender is spdbtnSmoothCurve or spdbtnFreeCurve.
    void ChangneCurvesType(QObject* Sender);
    // Sender is spdbtnLinearHistogram or spdbtnLogHistogram.
    void ChangeHistogramType(QObject* Sender);
    void btnCurvesResetAllChannelsClick();
    void btnCurveChannelRestClick();

    // "Load Curves..." (Ctrl+O while the dialog has the focus): a curve file
    // replaces the whole curve set as one completed edit; a bad file is
    // reported, naming the file and the fault, and changes nothing.
    // "Save Curves..." (Ctrl+S) writes the curve set; the extension chooses
    // the format (.json or .acv).
    TCurveFileDialog CurveFileDialog;
    void btnLoadCurvesClick();
    void btnSaveCurvesClick();

    // The pointer on the main window's viewer at the document's pixel (X, Y),
    // off the picture when either lies outside it.
    void PicturePointerMove(int X, int Y);
    void PicturePointerDown(int X, int Y, Qt::KeyboardModifiers Modifiers);
    void PicturePointerLeave();
    void btnAutoClick();
    // The item of cmbbxPresets at Index chosen.
    void PresetChosen(int Index);
    void btnSavePresetClick();
    // Where the user's presets live: the program's data folder + "/presets".
    static QString PresetFolder();
    // Asks the name of a new preset (empty: cancelled); a test stands in for the box.
    std::function<QString(QWidget* Parent)> AskPresetName;
    // Whether the preset Name, which exists, may be replaced.
    std::function<bool(QWidget* Parent, const QString& Name)> ConfirmReplacePreset;

    // Every completed edit of the curve set ends here, whoever made it (a
    // release on the graph, a key step, a number, a reset, a kind switch, a
    // loaded curve file): redraws what RenderFlags name, runs the preview
    // step when Preview, and records the curve set as one step, named What,
    // on the history of the showing. A caller that replaced the curve set
    // (Session.CurvesTool->Curves) calls it with the defaults. Does nothing without a tool.
    void CompletedEdit(const QString& What, int RenderFlags = rfXBar + rfGraph, bool Preview = true);
    // Called after every held move on the graph has redrawn it (the edit is
    // not complete yet: the release runs CompletedEdit). The seam of a live
    // preview; empty by default, so a held move previews nothing.
    std::function<void()> OnHeldMove;

    // X, Y in graph pixels, also beyond 0..255 while a button is held.
    // Every button edits alike; modifiers are ignored. The control's pointer
    // events come here divided by the graph's scale, rounded down, so each
    // pixel of the large graph's block is its graph pixel.
    void img32GraphMouseDown(int X, int Y);
    void img32GraphMouseMove(int X, int Y);
    void img32GraphMouseUp(int X, int Y);

    // The history's undo and redo put a whole curve set back, redraw and run
    // the preview step; each ends any drag.
    void Undo();
    void Redo();
    // The graph's keys (see the rules); false when the key is not the graph's.
    bool GraphKeyPress(int Key, Qt::KeyboardModifiers Modifiers, bool AutoRepeat);
    // What the assistive technology reads of the graph.
    QString GraphAccessibleName() const;
    QString GraphAccessibleValue() const;

    void done(int Result) override;
    void accept() override;
    void reject() override;

signals:
    // After every completed edit and every undo or redo, once the curve set,
    // the graph and the preview are up to date (assistive technology hears
    // of it at the same moment).
    void CurvesChanged();

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The form's controls and their places (VelkCurvesDlgForm.cpp).
    void CreateForm();
    void CreateBottomStrip();
    void CreatePhotoToolsRow(QGridLayout* Grid);
    void ConnectPhotoTools();
    // Fills cmbbxPresets: built-in sets, "Last correction", the user's own.
    void ListPresets();
    // The eyedropper down, or null.
    QToolButton* EyedropperDown() const;
    TColor32 DocumentPixel(int X, int Y, bool& OnPicture) const;
    // lblPicked shows the marked level (in the edited channel), or nothing.
    void ShowPickedLevel();
    // Value, the linear scale and the smooth kind chosen, firing no handler.
    void ShowStartControls();
    // Does what Step asks, in its order (see TSessionStep).
    void ApplyStep(const TSessionStep& Step);
    // The undo and redo buttons are enabled while the history has a step to undo or redo.
    void ShowHistory();
    void RenderTool(int Flags);
    void ApplyPreview();
    // lblXCoord / lblYCoord, y counted from the top as the pointer's is.
    void ShowCoordinates(int X, int YFromTop);
    bool GraphShowsSelection() const;
    void RefreshNumbers();
    void NumberEntered(QSpinBox* Box);
    void SyncKindControls();
    void NotifyGraphChanged();
    void FlushPreview();

    // The places the large graph moved controls from.
    struct TMovedControl {
        QWidget* Control;
        QRect Place;
        bool Right, Below;
    };
    std::vector<TMovedControl> PlacesBeforeLargeGraph;
    QSize SizeBeforeLargeGraph;
    int FGraphScale = 1;
    // A pointer coordinate of the graph control in graph pixels.
    int GraphPixel(int ControlPixel) const;

    QTimer* PreviewTimer = nullptr;
    QWidget* GraphFocusFrame = nullptr;
    QString StartFailure; // why the showing could not start, reported once visible
    bool HasLastCorrection = false;
    TCurveSet LastCorrection{}; // the curve set of the last OK in this run
    bool TakingPreset = false;  // a preset chosen from the box is being taken

    QButtonGroup* CurvesTypeGroup = nullptr;
    QButtonGroup* HistogramTypeGroup = nullptr;
};

extern TfrmVelkCurves* frmVelkCurves;

} // namespace velk
