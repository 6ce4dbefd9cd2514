// The Curves dialog: the modal editor behind "Curves...". It turns control
// actions and pointer edits on the graph into operations of a curves tool
// and asks the tool to redraw exactly what changed.
//
// Rules:
// - Each showing works on a fresh tool made from frmMain's DocumentBitmap
//   (FormShow) and freed when the showing ends (FormClose), so every showing
//   starts on Value, linear scale, smooth kind, all channels reset.
// - The dialog never writes the document. The preview step, after a reset
//   and after every release on the graph and nowhere else, maps the picture
//   into frmMain's PreviewBitmap and gives the viewer a copy of it.
// - OK ends the showing with done(1); Cancel, Esc and the close box with done(2).
// - Setting a control from code fires no handler.
// - The handlers do nothing while there is no tool, and catch their failures
//   (reported in a box), so nothing reaches Qt's event loop.
//
// Graph editing by pointer: a pointer pixel P of a graph S pixels wide (or
// high) stands for the curve unit Clamp255(N((P - 3) * 255 / (S - 6))), N
// rounding half to even; the result equals exact rational arithmetic. y is
// counted from the top: the curve level a position stands for is 255 - y.
#pragma once

#include "tool/GR32_VelkCurvesToolLib.h"

#include <QDialog>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace velk {

class TImage32;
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
    std::unique_ptr<TVelkCurvesTool32> CurvesTool; // only while shown
    bool ButtonHeld = false; // a button went down on the graph and is not released yet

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

    // Every completed edit of the curve set ends here, whoever made it (a
    // release on the graph, a key step, a number, a reset, a kind switch, a
    // loaded curve file): redraws what RenderFlags name, runs the preview
    // step when Preview, and records the curve set as one step, named What,
    // on the history of the showing. A caller that replaced the curve set
    // (CurvesTool->Curves) calls it with the defaults. Does nothing without a tool.
    void CompletedEdit(const QString& What, int RenderFlags = rfXBar + rfGraph, bool Preview = true);
    // Called after every held move on the graph has redrawn it (the edit is
    // not complete yet: the release runs CompletedEdit). The seam of a live
    // preview; empty by default, so a held move previews nothing.
    std::function<void()> OnHeldMove;

    // X, Y in graph pixels, also beyond 0..255 while a button is held.
    // Every button edits alike; modifiers are ignored.
    void img32GraphMouseDown(int X, int Y);
    void img32GraphMouseMove(int X, int Y);
    void img32GraphMouseUp(int X, int Y);

    void done(int Result) override;
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void CreateBottomStrip();
    void RenderTool(int Flags);
    void ApplyPreview();
    int MapX(int X) const;
    int MapY(int Y) const;
    int TargetSlot(int X) const;
    void ApplyHoverCursor(int Slot) const;

    QButtonGroup* CurvesTypeGroup = nullptr;
    QButtonGroup* HistogramTypeGroup = nullptr;
};

extern TfrmVelkCurves* frmVelkCurves;

} // namespace velk
