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
// - A 16-bit picture (io/PictureLoader.h: LoadPictureWithDepth) is a deep
//   document: DeepDocument keeps its 16-bit pixels and DocumentBitmap is
//   their rounded 8-bit reduction, which the viewer, the histogram, the
//   Curves dialog and its previews work on as on any 8-bit picture. Each
//   preview step also builds the 16-bit tables of its curve set
//   (BuildDeepLut); OK corrects the 16-bit pixels by those of the last one
//   (CorrectDeepPicture: ApplyDeepLut's result), and the document becomes
//   the reduction of that result: a level of the preview shown during the
//   dialog may lie one off the document kept. Saves go
//   through DeepPictureWriter (PNG and TIFF at 16 bits). The status line
//   says "16-bit". The undo history keeps a deep document's 16-bit load and
//   the 16-bit tables of each OK on it, and undo and redo remake both the
//   16-bit pixels and their reduction exactly as OK made them. Its states
//   of 8-bit and deep documents follow one another, so undo and redo cross
//   between files of either depth, each state coming back at its own.
// - frmMain is the single instance, set by the program start (or a test).
//
// The window's parts that stand on their own live in units of their own:
// the history's wiring (ui/DocumentHistory.h), the zoom (ui/ViewerZoom.h),
// the status line (ui/StatusLine.h), the background loads and saves
// (ui/BackgroundJobs.h, ui/DocumentLoad.h, ui/DocumentSave.h), OK on a deep
// document (ui/DeepDocumentCorrection.h), the dialogs and the question
// before unsaved work goes (ui/OpenPictureDialog.h, ui/SaveChangesQuestion.h),
// the last folder (ui/LastFolder.h) and the file a drop names (ui/DroppedFile.h).
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/CountedPicture.h"
#include "imaging/DeepLut.h"
#include "imaging/GR32_VelkLutLib.h"
#include "io/PictureLoader.h"
#include "imaging/PictureHistory.h"
#include "io/PictureSaver.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"
#include "ui/CurvesDialogHost.h"
#include "ui/DocumentHistory.h"
#include "ui/OpenPictureDialog.h"
#include "ui/SaveChangesQuestion.h"
#include "ui/SavePictureDialog.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QUrl;

namespace velk {

class TBackgroundJobs;
class TImage32;
class TPanel;
class TViewerZoom;

class TfrmMain : public QMainWindow, public TCurvesDialogHost {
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
    // The 16-bit pixels of a deep document; null for an 8-bit one. Shared
    // with a save that still writes them, or with the history when it is a
    // load's; OK writes a copy of its own then.
    std::shared_ptr<TBitmap64> DeepDocument;

    void FormCreate();
    void FormDestroy();
    // "Open Bitmap...": the open dialog, then OpenPicture with the chosen file.
    void OpenBitmap();
    // Loads FileName as the new document; on failure reports it and returns
    // false with everything as it was.
    bool OpenPicture(const QString& FileName);
    // "Save Bitmap As..." (Ctrl+S): the save dialog, then SaveDocument;
    // true when the document was written.
    bool SaveBitmapAs();
    // Writes DocumentBitmap to FileName (Format empty: from the extension),
    // with DocumentMetadata when KeepMetadata; on failure reports it, naming
    // the file and the cause, and returns false.
    bool SaveDocument(const QString& FileName, const QByteArray& Format = QByteArray(), bool KeepMetadata = true);
    // "Curves...": the modal Curves dialog; OK keeps its result, Cancel restores the view.
    // The viewer keeps the pointer and the wheel meanwhile (TModalPassThrough):
    // scrolling and zooming work, and the pointer on the picture reaches the
    // dialog as the document's pixel under it.
    void OpenVelkCurvesDialog();
    // The document's pixel shown at (X, Y), a shown pixel of the viewer as its
    // pointer events report it; (-1, -1) off the picture.
    QPoint DocumentPixelAt(int X, int Y) const;
    // The document's histogram, counted when "Curves..." went down (by the
    // pointer or the space key), for the dialog to take at the click that
    // follows: the click then opens it without a pass over the picture. Null
    // when nothing was counted or the document has changed since; the counts
    // go either way. A press that ends without a click drops them too.
    std::unique_ptr<TVelkHistogram32> TakeDocumentCounts() override;
    const TCountedPicture& DocumentCountsAhead() const { return DocumentCounts; }

    // Zoom of the viewer. "1:1" (Ctrl+1) is down at start and shows the
    // picture exactly as the form places it; "Fit" (Ctrl+0) shows the whole
    // picture as large as the box allows with 16 pixels to spare on every
    // side, never above 1:1, centred, and keeps fitting it as the box resizes. Ctrl+wheel, Ctrl+plus and
    // Ctrl+minus step by factors of two (1/16 .. 16x) around the pointer,
    // keeping the picture point under it in place, and leave both buttons up.
    QPushButton* btnZoomFit = nullptr;
    QPushButton* btnZoomOneToOne = nullptr;
    void ZoomToFit();
    void ZoomOneToOne();
    // Steps the zoom by Steps around Anchor, a point of the box's viewport.
    void ZoomBy(int Steps, QPoint Anchor);
    bool FitsPicture() const;

    // The Curves dialog's view boxes. Before/after: false shows the document
    // in the viewer in place of its bitmap, true shows the bitmap again; no
    // bitmap changes. The live preview shows the document mapped through
    // tables built from Curves, only the pixels on screen at the level
    // shown, until the viewer's bitmap next changes (the preview step).
    void ShowPreviewOrDocument(bool Preview) override;
    void ShowLivePreview(const TCurveSet& Curves) override;
    // The rest of what the Curves dialog needs of the window (TCurvesDialogHost).
    const TBitmap32* CurvesDocument() const override { return DocumentBitmap.get(); }
    void PreparePreview() override { PreviewBitmap->PrepareOverwrite(); }
    void MapPreview(TVelkCurvesTool32& Tool) override;

    // Loads and saves run on a worker thread while the window keeps working
    // (a nested event loop waits for them, so OpenPicture and SaveDocument
    // still return with the result). One runs at a time: another open, a
    // save, a drop and "Curves..." are refused while it runs. After
    // ProgressDelayMs the status area under the box shows its progress with
    // Cancel (or Escape); Cancel returns at once, the work stops at the next
    // piece of its read or write and frees what it held (the loader's and
    // the saver's Cancelled), and a later job's work starts only once it has
    // stopped, so that one load runs at a time. The work's late result is dropped,
    // so a cancelled load, like a failed one, leaves document, view and
    // buttons as they were, and a save cancelled before its picture takes
    // the file's place changes nothing there (one cancelled later has happened).
    static constexpr int ProgressDelayMs = 300;
    QWidget* pnlProgress = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* prgbrProgress = nullptr;
    QPushButton* btnCancelProgress = nullptr;
    bool Busy() const;
    void CancelBusy();
    // Reads a picture file on the worker thread; LoadPictureWithDepth unless
    // a test replaces it (and passes Options on: they ask for the file's
    // metadata too; a reader of 8-bit pictures will do). It must not touch widgets.
    std::function<TLoadedPicture(const QString& FileName, const TLoadOptions& Options)> PictureReader;
    // Writes a picture file on the worker thread; SavePicture unless a test
    // replaces it. Options carry the format and the KeepResult through which
    // a cancelled save discards its picture: a replacement passes them on.
    std::function<void(const TBitmap32& Picture, const QString& FileName, const TSavePictureOptions& Options)>
        PictureWriter;
    // PictureWriter for a deep document: SaveDeepPicture unless a test replaces it.
    std::function<void(const TBitmap64& Picture, const QString& FileName, const TSavePictureOptions& Options)>
        DeepPictureWriter;

    // The file of the document (empty before the first load). The open and
    // save dialogs start in its folder, or else in the last folder used,
    // which the program's settings keep between runs ("Folders/Last").
    QString DocumentFileName;
    // The document's file stores grey levels only: a save keeps it grey
    // while the picture is (TSavePictureOptions::GreySource).
    bool DocumentGreySource = false;
    QString StartFolder() const;

    // The metadata of the file the document was loaded from, kept through
    // every OK and written into each save while the save dialog's "Keep
    // metadata" is on; an undo or redo to the picture of another file brings
    // that file's metadata back with it, and its grey source and the colour
    // profile the viewer shows it in. What of it was damaged at the load, or left out of
    // the file at a save, shows in lblMetadataNote under the box until the
    // next load or save; the note is hidden while there is nothing to say.
    TPictureMetadata DocumentMetadata;
    QLabel* lblMetadataNote = nullptr;
    // The history of the document (TPictureHistory): each load and each OK
    // of "Curves..." is a step. "Undo" (Ctrl+Z) and "Redo" (Ctrl+Shift+Z,
    // Ctrl+Y) bring back the document of that moment byte for byte, with the
    // file it came from; the next showing of the dialog starts from it.
    // Steps that would leave the memory budget are dropped oldest first, and
    // the status bar says so.
    QPushButton* btnUndoPicture = nullptr;
    QPushButton* btnRedoPicture = nullptr;
    void UndoPicture();
    void RedoPicture();
    const TPictureHistory& PictureHistory() const { return History->Steps(); }
    // Whether the document differs from the one last loaded or saved: an
    // undo back to that one counts as unchanged.
    bool DocumentChanged() const;

    // The status line under the viewer: the file's name, the picture's size
    // in pixels, its depth and the zoom ("100 %", "Fit 37 %"); empty without
    // a picture. Messages (a dropped history step) show beside it.
    QLabel* lblStatus = nullptr;
    // The text the status line shows now.
    QString StatusText() const;

    // Opens the first of the dropped items as "Open Bitmap..." does; a
    // folder or anything but a local file is reported instead.
    void OpenDropped(const QList<QUrl>& Urls);

    // Work not to lose. The document holds an unsaved correction from an
    // OK that changed its pixels until a save of it succeeds, another
    // picture is loaded, or an undo or redo comes back to the state last
    // loaded or saved. Closing the window, and opening or dropping another
    // picture (OpenPicture), first ask SaveChangesQuestion about it: Save
    // runs "Save Bitmap As..." and goes on only when the document was
    // written, Discard goes on, Cancel keeps everything. Nothing is asked
    // when nothing is unsaved. A close while a save runs waits for the save
    // (its progress stays on screen) and then closes, asking only if the
    // correction is still unsaved; a close while a load runs gives the load up.
    TSaveChangesQuestion SaveChangesQuestion;
    // The document differs from the state last loaded or saved
    // (DocumentChanged): an undo back to that state leaves nothing unsaved.
    bool HasUnsavedCorrection() const { return DocumentChanged(); }
    // True when the document may go: nothing unsaved, saved now, or discarded.
    bool MayReplaceDocument();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    std::unique_ptr<TViewerZoom> Zoom;
    void ShowStatus();

    // At the press on "Curves...": counts the document unless a load or save runs.
    void CountDocumentAhead();
    TCountedPicture DocumentCounts;

    std::unique_ptr<TDocumentHistory> History;
    // Shows the document that an undo or redo has brought back, taking its
    // file's name, metadata, grey source and colour profile from the history.
    void ShowRestoredDocument();
    // The tables the last preview step mapped the document through.
    TVelkLut PreviewTables;

    TVelkLut LiveTables;
    // A deep document's 16-bit tables of the curve set PreviewBitmap was last
    // mapped with in this showing of the dialog, built at each preview step
    // (once per completed edit); none before the first.
    TDeepLut DeepTables;
    bool DeepTablesMapped = false;
    // OK on a deep document: its 16-bit pixels through DeepTables.
    void AcceptDeepCorrection();

    std::unique_ptr<TBackgroundJobs> Jobs;
    // Refuses (with a message) while a load or save runs.
    bool RefuseWhileBusy();
    // Shows Warnings about FileName's metadata in lblMetadataNote; none hides it.
    void ShowMetadataNote(const QString& FileName, const QStringList& Warnings);
    bool SaveRunning = false;
    bool CloseAfterSave = false;
};

extern TfrmMain* frmMain;

} // namespace velk
