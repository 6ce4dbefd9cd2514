// The main window: holds the document (the picture being corrected), shows
// it, loads it from a file and opens the Curves dialog modally.
//
// Rules:
// - The form owns DocumentBitmap and PreviewBitmap for its whole life; both
//   are the same objects for the whole run (only resized and overwritten).
// - The viewer owns its bitmap and always shows a copy of one of the two:
//   the document while the Curves dialog is closed, the latest preview while
//   it is open.
// - A failed load changes nothing: the picture is decoded completely, and
//   every copy allocated, before the document, the view or the buttons change.
// - frmMain is the single instance, set by the program start (or a test).
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/GR32_VelkLutLib.h"
#include "platform/Bitmap32.h"
#include "ui/SavePictureDialog.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QButtonGroup;
class QPushButton;
class QScrollArea;

namespace velk {

class TImage32;
class TPanel;

// The picture-open dialog. Run stands in for the file dialog when set (tests);
// it returns the chosen path or an empty text for a cancelled dialog.
class TOpenPictureDialog {
public:
    QString Filter = QStringLiteral("Bitmaps (*.bmp)");
    QString FileName;
    // The folder the dialog starts in (empty: Qt's choice).
    QString InitialDir;
    std::function<QString(QWidget* Parent)> Run;

    // True when a file was chosen; FileName then holds it.
    bool Execute(QWidget* Parent);
};

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    QScrollArea* ScrollBox1 = nullptr;
    TPanel* Panel1 = nullptr;
    QPushButton* btnOpenBitmap = nullptr;
    QPushButton* btnVelkCurves = nullptr;
    QPushButton* btnSaveBitmap = nullptr; // "Save Bitmap As...", enabled with "Curves..."
    TImage32* img32Viewer = nullptr;
    TOpenPictureDialog OpenPictureDialog;
    TSavePictureDialog SavePictureDialog;
    std::unique_ptr<TBitmap32> DocumentBitmap;
    std::unique_ptr<TBitmap32> PreviewBitmap;

    void FormCreate();
    void FormDestroy();
    // "Open Bitmap...": the open dialog, then OpenPicture with the chosen file.
    void OpenBitmap();
    // Loads FileName as the new document; on failure reports it and returns
    // false with everything as it was.
    bool OpenPicture(const QString& FileName);
    // "Save Bitmap As..." (Ctrl+S): the save dialog, then SaveDocument.
    void SaveBitmapAs();
    // Writes DocumentBitmap to FileName (Format empty: from the extension);
    // on failure reports it, naming the file and the cause, and returns false.
    bool SaveDocument(const QString& FileName, const QByteArray& Format = QByteArray());
    // "Curves...": the modal Curves dialog; OK keeps its result, Cancel restores the view.
    void OpenVelkCurvesDialog();

    // Zoom of the viewer. "1:1" (Ctrl+1) is down at start and shows the
    // picture exactly as the form places it; "Fit" (Ctrl+0) shows it at the
    // largest power-of-two scale up to 1:1 at which it fits the box, and
    // keeps fitting it as the box resizes. Ctrl+wheel, Ctrl+plus and
    // Ctrl+minus step by factors of two (1/16 .. 16x) around the pointer,
    // keeping the picture point under it in place, and leave both buttons up.
    QPushButton* btnZoomFit = nullptr;
    QPushButton* btnZoomOneToOne = nullptr;
    void ZoomToFit();
    void ZoomOneToOne();
    // Steps the zoom by Steps around Anchor, a point of the box's viewport.
    void ZoomBy(int Steps, QPoint Anchor);
    bool FitsPicture() const { return FitMode; }

    // The Curves dialog's view boxes. Before/after: false shows the document
    // in the viewer in place of its bitmap, true shows the bitmap again; no
    // bitmap changes. The live preview shows the document mapped through
    // tables built from Curves, only the pixels on screen at the level
    // shown, until the viewer's bitmap next changes (the preview step).
    void ShowPreviewOrDocument(bool Preview);
    void ShowLivePreview(const TCurveSet& Curves);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The zoom at Step, keeping the picture point at Anchor of the viewport in place.
    void SetZoom(int Step, QPoint Anchor);
    int FitStep() const;
    // The pointer's place in the viewport, or its centre when the pointer is elsewhere.
    QPoint ZoomAnchor() const;
    void ShowZoomButtons();

    QButtonGroup* ZoomButtons = nullptr;
    bool FitMode = false;
    int WheelTurn = 0;
    TVelkLut LiveTables;
};

extern TfrmMain* frmMain;

} // namespace velk
