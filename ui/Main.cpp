#include "ui/Main.h"

#include "imaging/DeepCorrection.h"
#include "io/FileName.h"
#include "io/PictureSaver.h"
#include "io/ProgramSettings.h"
#include "platform/PictureBudget.h"
#include "ui/FailureBox.h"
#include "ui/Image32.h"
#include "ui/Panel.h"
#include "io/PictureLoader.h"
#include "io/PictureMetadata.h"
#include "ui/PicturePreview.h"
#include "ui/PoolWork.h"
#include "platform/FileIdentity.h"
#include "ui/ModalPassThrough.h"
#include "ui/VelkCurvesDlg.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <utility>
#include <functional>
#include <mutex>

#include <new>

namespace velk {

TfrmMain* frmMain = nullptr;

namespace {

// The cancel of the background job whose work runs on this thread, for the
// default reader and the save to pass on to the loader and the saver.
thread_local std::function<bool()> WorkCancelled;

QString FailureToOpen(const QString& FileName, const std::exception& Failure)
{
    // The loader's own errors already name the file and the cause.
    if (dynamic_cast<const TPictureLoadError*>(&Failure))
        return QString::fromLocal8Bit(Failure.what());
    return QStringLiteral("Cannot open \"%1\": %2")
        .arg(ShownFileName(FileName), FailureMessage(Failure));
}

bool SamePixels(const TBitmap32& A, const TBitmap32& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    return A.SharesPixelsWith(B) || A.Empty() ||
           std::memcmp(A.Bits(), B.Bits(), std::size_t(A.Width()) * std::size_t(A.Height()) * sizeof(TColor32)) == 0;
}

} // namespace

bool TOpenPictureDialog::Execute(QWidget* Parent)
{
    QString Chosen;
    if (Run) {
        Chosen = Run(Parent);
    } else {
        // Qt's own dialog with a preview of the selected picture.
        const std::unique_ptr<QFileDialog> Dialog = CreatePictureOpenDialog(Parent, Filter, InitialDir);
        if (Dialog->exec() == QDialog::Accepted && !Dialog->selectedFiles().isEmpty())
            Chosen = Dialog->selectedFiles().front();
    }
    if (Chosen.isEmpty())
        return false;
    FileName = Chosen;
    return true;
}

TSaveChangesQuestion::TAnswer TSaveChangesQuestion::Ask(QWidget* Parent, const QString& Name)
{
    if (Run)
        return Run(Parent, Name);
    QMessageBox Box(QMessageBox::Warning, QStringLiteral("Velk Curves"),
                    QStringLiteral("Save changes to %1?").arg(Name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, Parent);
    Box.setDefaultButton(QMessageBox::Save);
    switch (Box.exec()) {
    case QMessageBox::Save: return Save;
    case QMessageBox::Discard: return Discard;
    default: return Cancel;
    }
}

TfrmMain::TfrmMain(QWidget* Parent) : QMainWindow(Parent)
{
    setWindowTitle(QStringLiteral("Velk Curves Tool For GR32"));
    QFont Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPointSize(8);
    setFont(Font);
    // The place and size the window takes when it is restored; it opens maximized.
    move(214, 262);
    resize(870, 640);

    auto* Client = new QWidget(this);
    auto* ClientLayout = new QVBoxLayout(Client);
    ClientLayout->setContentsMargins(0, 0, 0, 0);
    ClientLayout->setSpacing(0);

    ScrollBox1 = new QScrollArea(Client);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    Panel1 = new TPanel(Client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    ClientLayout->addWidget(Panel1);
    ClientLayout->addWidget(ScrollBox1, 1);
    // The status area of a long load or save, under the box; hidden otherwise.
    pnlProgress = new QWidget(Client);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    auto* ProgressLayout = new QHBoxLayout(pnlProgress);
    ProgressLayout->setContentsMargins(16, 4, 16, 4);
    lblProgress = new QLabel(pnlProgress);
    prgbrProgress = new QProgressBar(pnlProgress);
    prgbrProgress->setRange(0, 0); // the readers report no progress: a busy bar
    prgbrProgress->setFixedWidth(200);
    btnCancelProgress = new QPushButton(QStringLiteral("Cancel"), pnlProgress);
    btnCancelProgress->setObjectName(QStringLiteral("btnCancelProgress"));
    ProgressLayout->addWidget(lblProgress, 1);
    ProgressLayout->addWidget(prgbrProgress);
    ProgressLayout->addWidget(btnCancelProgress);
    pnlProgress->hide();
    ClientLayout->addWidget(pnlProgress);
    lblMetadataNote = new QLabel(Client);
    lblMetadataNote->setObjectName(QStringLiteral("lblMetadataNote"));
    lblMetadataNote->setContentsMargins(16, 4, 16, 4);
    lblMetadataNote->setWordWrap(true);
    lblMetadataNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblMetadataNote->hide();
    ClientLayout->addWidget(lblMetadataNote);

    btnOpenBitmap = new QPushButton(QStringLiteral("Open Bitmap..."), Panel1);
    btnOpenBitmap->setObjectName(QStringLiteral("btnOpenBitmap"));
    btnOpenBitmap->setGeometry(16, 8, 105, 25);
    btnVelkCurves = new QPushButton(QStringLiteral("Curves..."), Panel1);
    btnVelkCurves->setObjectName(QStringLiteral("btnVelkCurves"));
    btnVelkCurves->setGeometry(136, 8, 105, 25);
    btnVelkCurves->setEnabled(false);
    setTabOrder(btnOpenBitmap, btnVelkCurves);
    btnSaveBitmap = new QPushButton(QStringLiteral("Save Bitmap As..."), Panel1);
    btnSaveBitmap->setObjectName(QStringLiteral("btnSaveBitmap"));
    btnSaveBitmap->setGeometry(256, 8, 105, 25);
    btnSaveBitmap->setEnabled(false);
    btnSaveBitmap->setToolTip(QStringLiteral("Save the picture as BMP, PNG, JPEG, ... (Ctrl+S)"));
    setTabOrder(btnVelkCurves, btnSaveBitmap);

    // The viewer sits 16 pixels in from the box's corner; the box scrolls
    // when the viewer (the picture's size) and that margin do not fit.
    auto* Sheet = new QWidget;
    auto* SheetLayout = new QVBoxLayout(Sheet);
    SheetLayout->setContentsMargins(16, 16, 0, 0);
    // The sheet never shrinks below the viewer and its margin: the box then scrolls.
    SheetLayout->setSizeConstraint(QLayout::SetMinimumSize);
    img32Viewer = new TImage32(Sheet);
    img32Viewer->setObjectName(QStringLiteral("img32Viewer"));
    img32Viewer->SetCountsDevicePixels(true);
    SheetLayout->addWidget(img32Viewer, 0, Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setWidget(Sheet);
    ScrollBox1->setWidgetResizable(true);

    setCentralWidget(Client);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    statusBar()->addPermanentWidget(lblStatus);
    setWindowState(Qt::WindowMaximized);

    connect(btnOpenBitmap, &QPushButton::clicked, this, [this] { OpenBitmap(); });
    connect(btnVelkCurves, &QPushButton::clicked, this, [this] { OpenVelkCurvesDialog(); });
    connect(btnVelkCurves, &QPushButton::pressed, this, [this] { CountDocumentAhead(); });
    btnVelkCurves->installEventFilter(this);
    connect(btnSaveBitmap, &QPushButton::clicked, this, [this] { SaveBitmapAs(); });
    // The keys press the buttons, so a disabled button ignores its key too.
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), this), &QShortcut::activated, btnOpenBitmap,
            &QPushButton::click);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this), &QShortcut::activated, btnSaveBitmap,
            &QPushButton::click);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+M")), this), &QShortcut::activated, btnVelkCurves,
            &QPushButton::click);
    btnVelkCurves->setToolTip(QStringLiteral("Correct the picture with curves (Ctrl+M)"));

    // Zoom: an exclusive pair after the form's buttons, with its shortcuts.
    btnZoomFit = new QPushButton(QStringLiteral("Fit"), Panel1);
    btnZoomFit->setObjectName(QStringLiteral("btnZoomFit"));
    btnZoomFit->setGeometry(376, 8, 75, 25);
    btnZoomFit->setCheckable(true);
    btnZoomFit->setToolTip(QStringLiteral("Show the whole picture (Ctrl+0)"));
    btnZoomOneToOne = new QPushButton(QStringLiteral("1:1"), Panel1);
    btnZoomOneToOne->setObjectName(QStringLiteral("btnZoomOneToOne"));
    btnZoomOneToOne->setGeometry(456, 8, 75, 25);
    btnZoomOneToOne->setCheckable(true);
    btnZoomOneToOne->setChecked(true);
    btnZoomOneToOne->setToolTip(QStringLiteral("Show every pixel of the picture (Ctrl+1)"));
    ZoomButtons = new QButtonGroup(this);
    ZoomButtons->addButton(btnZoomFit);
    ZoomButtons->addButton(btnZoomOneToOne);
    // The document's history, after the zoom pair.
    btnUndoPicture = new QPushButton(QStringLiteral("Undo"), Panel1);
    btnUndoPicture->setObjectName(QStringLiteral("btnUndoPicture"));
    btnUndoPicture->setGeometry(546, 8, 75, 25);
    btnUndoPicture->setToolTip(QStringLiteral("Undo the last correction or load (Ctrl+Z)"));
    btnRedoPicture = new QPushButton(QStringLiteral("Redo"), Panel1);
    btnRedoPicture->setObjectName(QStringLiteral("btnRedoPicture"));
    btnRedoPicture->setGeometry(626, 8, 75, 25);
    btnRedoPicture->setToolTip(QStringLiteral("Redo what was undone last (Ctrl+Shift+Z or Ctrl+Y)"));
    btnUndoPicture->setEnabled(false);
    btnRedoPicture->setEnabled(false);
    connect(btnUndoPicture, &QPushButton::clicked, this, [this] { UndoPicture(); });
    connect(btnRedoPicture, &QPushButton::clicked, this, [this] { RedoPicture(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this), &QShortcut::activated, btnUndoPicture,
            &QPushButton::click);
    for (const QKeySequence& Keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        connect(new QShortcut(Keys, this), &QShortcut::activated, btnRedoPicture, &QPushButton::click);
    connect(btnCancelProgress, &QPushButton::clicked, this, [this] { CancelBusy(); });
    PictureReader = [](const QString& FileName, TLoadOptions Options) {
        Options.Cancelled = WorkCancelled;
        return LoadPictureWithDepth(FileName, Options);
    };
    PictureWriter = [](const TBitmap32& Picture, const QString& FileName, const TSavePictureOptions& Options) {
        SavePicture(Picture, FileName, Options);
    };
    DeepPictureWriter = [](const TBitmap64& Picture, const QString& FileName, const TSavePictureOptions& Options) {
        SaveDeepPicture(Picture, FileName, Options);
    };
    setAcceptDrops(true);
    connect(btnZoomFit, &QPushButton::clicked, this, [this] { ZoomToFit(); });
    connect(btnZoomOneToOne, &QPushButton::clicked, this, [this] { ZoomOneToOne(); });
    const auto AddShortcut = [this](const QKeySequence& Keys, auto Action) {
        connect(new QShortcut(Keys, this), &QShortcut::activated, this, Action);
    };
    // Escape is the progress's Cancel, before it shows too.
    AddShortcut(QKeySequence(Qt::Key_Escape), [this] { CancelBusy(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ZoomToFit(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { ZoomOneToOne(); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomBy(1, ZoomAnchor()); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomBy(1, ZoomAnchor()); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomBy(-1, ZoomAnchor()); });
    // Ctrl+wheel over the box zooms instead of scrolling; a resized box refits.
    ScrollBox1->viewport()->installEventFilter(this);
    ScrollBox1->installEventFilter(this);
    img32Viewer->Bitmap().OnResize.Subscribe([this] {
        if (FitMode)
            Refit();
        ShowStatus();
    });
    // While the Curves dialog shows, the pointer on the picture picks from it.
    img32Viewer->OnMouseMove = [this](Qt::KeyboardModifiers, int X, int Y) {
        if (frmVelkCurves && frmVelkCurves->isVisible()) {
            const QPoint Pixel = DocumentPixelAt(X, Y);
            frmVelkCurves->PicturePointerMove(Pixel.x(), Pixel.y());
        }
    };
    img32Viewer->OnMouseDown = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
        if (Button == Qt::LeftButton && frmVelkCurves && frmVelkCurves->isVisible()) {
            const QPoint Pixel = DocumentPixelAt(X, Y);
            frmVelkCurves->PicturePointerDown(Pixel.x(), Pixel.y(), Modifiers);
        }
    };
    img32Viewer->OnMouseLeave = [this] {
        if (frmVelkCurves && frmVelkCurves->isVisible())
            frmVelkCurves->PicturePointerLeave();
    };

    FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

void TfrmMain::FormCreate()
{
    DocumentBitmap = std::make_unique<TBitmap32>();
    PreviewBitmap = std::make_unique<TBitmap32>();
}

void TfrmMain::FormDestroy()
{
    DocumentBitmap.reset();
    PreviewBitmap.reset();
}

void TfrmMain::OpenBitmap()
{
    if (RefuseWhileBusy())
        return;
    OpenPictureDialog.InitialDir = StartFolder();
    if (!OpenPictureDialog.Execute(this))
        return;
    OpenPicture(OpenPictureDialog.FileName);
}

bool TfrmMain::OpenPicture(const QString& FileName)
{
    if (RefuseWhileBusy() || !MayReplaceDocument())
        return false;
    // The worker decodes and copies into memory of its own; only once it has
    // finished, and only if the user still wants it, does anything here change.
    struct TLoaded {
        std::unique_ptr<TBitmap32> Picture;
        std::unique_ptr<TBitmap64> Deep;
        TBitmap32 View;
        TPictureMetadata Metadata;
        bool GreySource = false;
        std::vector<std::uint8_t> Profile; // the file's ICC profile, for the viewer
    };
    auto Loaded = std::make_shared<TLoaded>();
    const auto Reader = PictureReader;
    const bool CurvesEnabled = btnVelkCurves->isEnabled();
    // "Curves..." cannot open while the load runs.
    btnVelkCurves->setEnabled(false);
    std::exception_ptr Failure;
    const bool Finished = RunInBackground(
        QStringLiteral("Loading \"%1\"...").arg(QFileInfo(FileName).fileName()),
        [Loaded, Reader, FileName] {
            TLoadOptions Options;
            Options.Metadata = &Loaded->Metadata;
            Options.GreySource = &Loaded->GreySource;
            TLoadedPicture Read = Reader(FileName, Options);
            Loaded->Deep = std::move(Read.Deep);
            Loaded->Picture = std::move(Read.Picture);
            if (Loaded->Deep) {
                Loaded->Picture = std::make_unique<TBitmap32>();
                ReduceToBitmap32(*Loaded->Deep, *Loaded->Picture);
            }
            if (!Loaded->Picture)
                throw TPictureLoadError("no picture");
            const QByteArray& Profile = Loaded->Metadata.IccProfile;
            Loaded->Profile.assign(Profile.begin(), Profile.end());
            Loaded->View.Assign(*Loaded->Picture);
        },
        Failure);
    btnVelkCurves->setEnabled(CurvesEnabled);
    if (!Finished)
        return false;
    try {
        if (Failure)
            std::rethrow_exception(Failure);
    } catch (const std::exception& Error) {
        ShowFailure(this, FailureToOpen(FileName, Error));
        return false;
    }
    // Nothing below allocates: the document and the view take over the
    // memory prepared above.
    DocumentBitmap->TakePixels(*Loaded->Picture);
    const bool WasDeep = bool(DeepDocument);
    DeepDocument = std::move(Loaded->Deep);
    img32Viewer->Bitmap().TakePixels(Loaded->View);
    const QString ProfileWarning = img32Viewer->SetPictureProfile(Loaded->Profile);
    btnVelkCurves->setEnabled(true);
    btnSaveBitmap->setEnabled(true);
    DocumentFileName = FileName;
    DocumentMetadata = std::move(Loaded->Metadata);
    MetadataOfFiles[FileName] = DocumentMetadata;
    ShowMetadataNote(FileName, DocumentMetadata.Warnings);
    DocumentGreySource = Loaded->GreySource;
    ShowStatus();
    RememberFolder(FileName);
    if (WasDeep || DeepDocument)
        StartDeepHistory(); // no undo into or out of a 16-bit document
    else
        RecordLoad("Open");
    SavedStateId = DocumentHistory.CurrentId();
    if (!ProfileWarning.isEmpty())
        ShowFailure(this, QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(FileName), ProfileWarning));
    return true;
}

void TfrmMain::ShowMetadataNote(const QString& FileName, const QStringList& Warnings)
{
    lblMetadataNote->setText(Warnings.isEmpty() ? QString()
                                                : QStringLiteral("Metadata of \"%1\": %2")
                                                      .arg(ShownFileName(QFileInfo(FileName).fileName()),
                                                           Warnings.join(QStringLiteral("; "))));
    lblMetadataNote->setVisible(!Warnings.isEmpty());
}

// ------------------------------------------------------- background work

// The worker hands its end over under Lock (Qt's own hand-over, which
// ThreadSanitizer cannot see, carries nothing) and wakes the waiting loop by
// the name of its slot.
struct TfrmMain::TBackgroundJob {
    // Set before the start, run by the worker, cleared once it has ended.
    std::function<void()> Work;
    std::mutex Lock;
    // Under Lock: written by the worker when Work has ended.
    bool Ended = false;
    std::exception_ptr Failure;
    // Under Lock: the loop that waits, while it waits.
    QEventLoop* Loop = nullptr;
    // User-interface thread only: the wait was given up.
    bool Cancelled = false;
    // Set with Cancelled; the work asks it between the pieces of its read or
    // write, and stops.
    std::atomic<bool> CancelAsked{false};
    // Signalled under Lock once Ended is set.
    std::condition_variable EndSignal;
    // A cancelled job whose work may still be stopping: this one's work
    // starts only once it has ended, so that one load runs at a time.
    std::shared_ptr<TBackgroundJob> Before;
};

bool TfrmMain::RunInBackground(const QString& Caption, std::function<void()> Work, std::exception_ptr& Failure)
{
    auto Job = std::make_shared<TBackgroundJob>();
    Job->Work = std::move(Work);
    Job->Before = std::move(StoppingJob);
    QEventLoop Loop;
    {
        const std::lock_guard<std::mutex> Guard(Job->Lock);
        Job->Loop = &Loop;
    }
    CurrentJob = Job;
    CurrentJobCaption = Caption;
    QTimer ShowProgress;
    ShowProgress.setSingleShot(true);
    connect(&ShowProgress, &QTimer::timeout, this, [this, Caption] {
        lblProgress->setText(Caption);
        pnlProgress->show();
    });
    ShowProgress.start(ProgressDelayMs);
    StartOnPool([Job] {
        if (const std::shared_ptr<TBackgroundJob> Before = std::move(Job->Before)) {
            std::unique_lock<std::mutex> Waiting(Before->Lock);
            Before->EndSignal.wait(Waiting, [&] { return Before->Ended; });
        }
        std::exception_ptr Failed;
        WorkCancelled = [Job = Job.get()] { return Job->CancelAsked.load(); };
        try {
            Job->Work();
        } catch (...) {
            Failed = std::current_exception();
        }
        WorkCancelled = nullptr;
        // What the work holds (a cancelled load's picture) goes now, not
        // with the job.
        Job->Work = nullptr;
        // The loop is not destroyed while Lock is held and it is set; a quit
        // still queued when it goes is dropped with it.
        const std::lock_guard<std::mutex> Guard(Job->Lock);
        Job->Failure = std::move(Failed);
        Job->Ended = true;
        Job->EndSignal.notify_all();
        if (Job->Loop)
            QMetaObject::invokeMethod(Job->Loop, "quit", Qt::QueuedConnection);
    });
    Loop.exec();
    bool Ended = false;
    {
        const std::lock_guard<std::mutex> Guard(Job->Lock);
        Job->Loop = nullptr;
        // An end that came only after a cancel does not count: the cancel
        // has been acted on.
        Ended = Job->Ended && !Job->Cancelled;
        // Taken, not copied: the exception's count of owners lives in the
        // C++ library, which ThreadSanitizer cannot see, so the thread that
        // reads the exception also lets go of it last.
        Failure = std::move(Job->Failure);
    }
    CurrentJob.reset();
    ShowProgress.stop();
    pnlProgress->hide();
    if (!Ended) {
        Failure = nullptr;
        // Its work stops at its next piece; the next job waits for that.
        StoppingJob = Job;
        return false;
    }
    Job->Work = nullptr;
    return true;
}

void TfrmMain::CancelBusy()
{
    if (!CurrentJob)
        return;
    const std::lock_guard<std::mutex> Guard(CurrentJob->Lock);
    if (!CurrentJob->Loop)
        return;
    CurrentJob->Cancelled = true;
    CurrentJob->CancelAsked = true;
    CurrentJob->Loop->quit();
}

bool TfrmMain::RefuseWhileBusy()
{
    if (!Busy())
        return false;
    ShowFailure(this, QStringLiteral("Please wait: %1").arg(CurrentJobCaption));
    return true;
}

void TfrmMain::closeEvent(QCloseEvent* Event)
{
    if (SaveRunning) {
        // The save runs to its end, its progress on screen; then the close comes again.
        CloseAfterSave = true;
        Event->ignore();
        return;
    }
    if (!MayReplaceDocument()) {
        Event->ignore();
        return;
    }
    // A window that goes away does not wait for its load.
    CancelBusy();
    QMainWindow::closeEvent(Event);
}

bool TfrmMain::MayReplaceDocument()
{
    if (!HasUnsavedCorrection())
        return true;
    const QString Name = DocumentFileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(DocumentFileName).fileName();
    switch (SaveChangesQuestion.Ask(this, Name)) {
    case TSaveChangesQuestion::Save: return SaveBitmapAs();
    case TSaveChangesQuestion::Discard: return true;
    default: return false;
    }
}

// ---------------------------------------------------- folders and drops

namespace {
QSettings ProgramSettings() { return QSettings(QStringLiteral("Velk"), QStringLiteral("velk-curves")); }
const QString LastFolderKey = QStringLiteral("Folders/Last");
} // namespace

QString TfrmMain::StartFolder() const
{
    if (!DocumentFileName.isEmpty())
        return QFileInfo(DocumentFileName).absolutePath();
    const QString Last = ProgramSettingsAreReadable() ? ProgramSettings().value(LastFolderKey).toString() : QString();
    return !Last.isEmpty() && QFileInfo(Last).isDir() ? Last : QString();
}

void TfrmMain::RememberFolder(const QString& FileName)
{
    if (ProgramSettingsAreReadable())
        ProgramSettings().setValue(LastFolderKey, QFileInfo(FileName).absolutePath());
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* Event)
{
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* Event)
{
    if (!Event->mimeData()->hasUrls())
        return;
    Event->acceptProposedAction();
    const QList<QUrl> Urls = Event->mimeData()->urls();
    // Out of the drop's own handling first: the source waits for the drop to end.
    QTimer::singleShot(0, this, [this, Urls] { OpenDropped(Urls); });
}

void TfrmMain::OpenDropped(const QList<QUrl>& Urls)
{
    if (Urls.isEmpty())
        return;
    const QUrl& First = Urls.front();
    if (!First.isLocalFile()) {
        ShowFailure(this, QStringLiteral("Cannot open \"%1\": only picture files on this computer can be opened.")
                              .arg(First.toDisplayString()));
        return;
    }
    // The name's bytes from the URL's own percent-encoding: toLocalFile()
    // turns bytes that are not UTF-8 into U+FFFD, another file's name.
    const QString Path =
        FileNameFromNative(QByteArray::fromPercentEncoding(First.path(QUrl::FullyEncoded).toLatin1()));
    if (FileIdentity(NativeFileName(Path).constData()).Kind == TFileKind::Directory) {
        ShowFailure(this, QStringLiteral("Cannot open \"%1\": it is a folder, not a picture file.")
                              .arg(ShownFileName(Path)));
        return;
    }
    OpenPicture(Path);
}

// ------------------------------------------------------------------ zoom

void TfrmMain::ZoomToFit()
{
    SetFitMode(true);
    Refit();
}

void TfrmMain::ZoomOneToOne()
{
    SetFitMode(false);
    SetZoom(0, ZoomAnchor());
}

void TfrmMain::ZoomBy(int Steps, QPoint Anchor)
{
    SetFitMode(false);
    int Step = img32Viewer->ZoomStep() + Steps;
    // A fit lies between its level's step and the next one down: the first
    // step in is its level.
    if (img32Viewer->Fitting() && Steps > 0)
        --Step;
    SetZoom(Step, Anchor);
}

void TfrmMain::SetFitMode(bool Fit)
{
    FitMode = Fit;
    // A fitted picture stands in the middle of the box with the margin on
    // every side; at every other zoom it keeps the form's place, 16 pixels
    // in from the top left corner, with the box scrolling right and down.
    auto* SheetLayout = static_cast<QBoxLayout*>(ScrollBox1->widget()->layout());
    SheetLayout->setContentsMargins(16, 16, Fit ? 16 : 0, Fit ? 16 : 0);
    SheetLayout->setAlignment(img32Viewer, Fit ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

QSize TfrmMain::FitSize() const
{
    // Scroll bars vanish once the picture fits. The room is counted in the
    // device pixels the viewer shows.
    const qreal Ratio = img32Viewer->PixelRatio();
    QSize Room = ScrollBox1->maximumViewportSize() - QSize(32, 32);
    if (Ratio != 1.0)
        Room = QSize(int(std::floor(Room.width() * Ratio)), int(std::floor(Room.height() * Ratio)));
    const long long Width = img32Viewer->Bitmap().Width(), Height = img32Viewer->Bitmap().Height();
    if (Width == 0 || Height == 0 || (Width <= Room.width() && Height <= Room.height()))
        return QSize(int(Width), int(Height));
    const long long RoomWidth = std::max(Room.width(), 1), RoomHeight = std::max(Room.height(), 1);
    // The side that limits the scale takes the room's; the other keeps the aspect, rounded down.
    if (RoomWidth * Height <= RoomHeight * Width)
        return QSize(int(RoomWidth), int(std::max(1LL, Height * RoomWidth / Width)));
    return QSize(int(std::max(1LL, Width * RoomHeight / Height)), int(RoomHeight));
}

void TfrmMain::Refit()
{
    ChangeZoom([this] { img32Viewer->SetFitSize(FitSize()); }, QPoint(0, 0));
}

QPoint TfrmMain::ZoomAnchor() const
{
    const QPoint Pointer = ScrollBox1->viewport()->mapFromGlobal(QCursor::pos());
    if (ScrollBox1->viewport()->rect().contains(Pointer))
        return Pointer;
    return ScrollBox1->viewport()->rect().center();
}

void TfrmMain::ShowZoomButtons()
{
    const bool OneToOne = !FitMode && img32Viewer->ZoomStep() == 0 && !img32Viewer->Fitting();
    // An exclusive group keeps one button down; with neither state current both go up.
    ZoomButtons->setExclusive(false);
    btnZoomFit->setChecked(FitMode);
    btnZoomOneToOne->setChecked(OneToOne);
    ZoomButtons->setExclusive(true);
    ShowStatus();
}

QString TfrmMain::StatusText() const
{
    const TBitmap32& Shown = img32Viewer->Bitmap();
    if (Shown.Empty())
        return QString();
    QString Zoom;
    if (img32Viewer->Fitting()) {
        Zoom = QStringLiteral("Fit %1 %").arg(std::nearbyint(100.0 * img32Viewer->ShownSize().width() / Shown.Width()));
    } else {
        const int Step = img32Viewer->ZoomStep();
        Zoom = QStringLiteral("%1 %").arg(Step >= 0 ? QString::number(100 << Step)
                                                    : QString::number(100.0 / double(1 << -Step)));
    }
    QStringList Parts;
    if (!DocumentFileName.isEmpty())
        Parts << QFileInfo(DocumentFileName).fileName();
    Parts << QStringLiteral("%1 \u00d7 %2 pixels").arg(Shown.Width()).arg(Shown.Height())
          << (DeepDocument ? QStringLiteral("16-bit") : QStringLiteral("8-bit")) << Zoom;
    return Parts.join(QStringLiteral("   "));
}

void TfrmMain::ShowStatus() { lblStatus->setText(StatusText()); }

void TfrmMain::SetZoom(int Step, QPoint Anchor)
{
    Step = std::clamp(Step, TImage32::MinZoomStep, TImage32::MaxZoomStep);
    ChangeZoom([this, Step] { img32Viewer->SetZoomStep(Step); }, Anchor);
}

void TfrmMain::ChangeZoom(const std::function<void()>& Change, QPoint Anchor)
{
    QScrollBar* Horizontal = ScrollBox1->horizontalScrollBar();
    QScrollBar* Vertical = ScrollBox1->verticalScrollBar();
    // The anchor's place in the picture as shown, from the viewer's corner,
    // scaled as the viewer's size scales.
    const QPoint Corner = img32Viewer->pos();
    const QSize Before = img32Viewer->sizeHint();
    const double ShownX = Horizontal->value() + Anchor.x() - Corner.x() + 0.5;
    const double ShownY = Vertical->value() + Anchor.y() - Corner.y() + 0.5;
    Change();
    ShowZoomButtons();
    const QSize After = img32Viewer->sizeHint();
    if (After == Before)
        return;
    // Lay the sheet out now, so that the scroll ranges fit the new size
    // before the scroll position is set.
    ScrollBox1->widget()->layout()->activate();
    ScrollBox1->setWidgetResizable(true);
    // The corner moves too when the picture leaves or takes the middle of the box.
    const QPoint NewCorner = img32Viewer->pos();
    const double RatioX = Before.width() > 0 ? double(After.width()) / Before.width() : 1.0;
    const double RatioY = Before.height() > 0 ? double(After.height()) / Before.height() : 1.0;
    Horizontal->setValue(int(std::floor(ShownX * RatioX)) + NewCorner.x() - Anchor.x());
    Vertical->setValue(int(std::floor(ShownY * RatioY)) + NewCorner.y() - Anchor.y());
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == ScrollBox1->viewport() && Event->type() == QEvent::Wheel) {
        auto* Wheel = static_cast<QWheelEvent*>(Event);
        if (Wheel->modifiers() & Qt::ControlModifier) {
            // A notch is 120; fine-grained wheels add up until they make one.
            WheelTurn += Wheel->angleDelta().y();
            const int Notches = WheelTurn / 120;
            WheelTurn -= Notches * 120;
            if (Notches != 0)
                ZoomBy(Notches, Wheel->position().toPoint());
            return true;
        }
    }
    if (Watched == ScrollBox1 && Event->type() == QEvent::Resize && FitMode)
        Refit();
    if (Watched == btnVelkCurves) {
        // The end of a press on "Curves...", wherever the pointer is (a
        // release off the button clicks nothing and says nothing), or the
        // button losing the focus or its use. The counts made at the press
        // go once the event has been handled: a click's showing has taken
        // them by then, and the document is not kept shared for nothing.
        switch (Event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
        case QEvent::Hide:
            QTimer::singleShot(0, this, [this] { DocumentCounts.Clear(); });
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// ----------------------------------------------------------------- save

bool TfrmMain::SaveBitmapAs()
{
    if (RefuseWhileBusy())
        return false;
    if (SavePictureDialog.FileName.isEmpty())
        SavePictureDialog.FileName = StartFolder();
    if (DocumentBitmap->Empty() || !SavePictureDialog.Execute(this))
        return false;
    return SaveDocument(SavePictureDialog.FileName, SavePictureDialog.Format, SavePictureDialog.KeepMetadata);
}

bool TfrmMain::SaveDocument(const QString& FileName, const QByteArray& Format, bool KeepMetadata)
{
    if (RefuseWhileBusy())
        return false;
    // The worker writes its own copy of the document, so the document may
    // change as soon as the wait ends. Whether the picture takes the file's
    // place is decided under Lock, which the worker holds from that answer
    // until the file is in place: a cancel comes either before (nothing at
    // the path changes) or after (the save has happened).
    struct TSave {
        std::mutex Lock;
        bool Cancelled = false;
        bool Committed = false;
        TBitmap32 Picture;
        TPictureMetadata Metadata;
        QStringList MetadataWarnings; // written by the worker, read once it has ended
        std::shared_ptr<const TBitmap64> Deep; // a deep document's pixels, not copied
    };
    auto Save = std::make_shared<TSave>();
    Save->Deep = DeepDocument;
    try {
        if (!Save->Deep)
            Save->Picture.Assign(*DocumentBitmap);
        if (KeepMetadata)
            Save->Metadata = DocumentMetadata;
    } catch (const std::exception& Failure) {
        ShowFailure(this, FailureMessage(Failure));
        return false;
    }
    std::exception_ptr Failure;
    // A close asked for while the save ran comes again once it has ended,
    // whatever the end.
    SaveRunning = true;
    struct TSaveEnd {
        TfrmMain* Form;
        ~TSaveEnd()
        {
            Form->SaveRunning = false;
            if (std::exchange(Form->CloseAfterSave, false))
                QTimer::singleShot(0, Form, [Form = Form] { Form->close(); });
        }
    } SaveEnd{this};
    const bool Finished = RunInBackground(
        QStringLiteral("Saving \"%1\"...").arg(QFileInfo(FileName).fileName()),
        [Save, Writer = PictureWriter, DeepWriter = DeepPictureWriter, FileName, Format, Grey = DocumentGreySource] {
            std::unique_lock<std::mutex> Deciding(Save->Lock, std::defer_lock);
            bool Kept = true;
            TSavePictureOptions Options;
            Options.Format = Format;
            Options.Metadata = Save->Metadata;
            Options.MetadataWarnings = &Save->MetadataWarnings;
            Options.GreySource = Grey;
            Options.Cancelled = WorkCancelled;
            Options.KeepResult = [&] {
                if (!Deciding.owns_lock())
                    Deciding.lock();
                Kept = !Save->Cancelled;
                return Kept;
            };
            if (Save->Deep)
                DeepWriter(*Save->Deep, FileName, Options);
            else
                Writer(Save->Picture, FileName, Options);
            // A writer that did not ask has put its file in place all the same.
            if (!Deciding.owns_lock())
                Deciding.lock();
            Save->Committed = Kept;
        },
        Failure);
    if (!Finished) {
        const std::lock_guard<std::mutex> Guard(Save->Lock);
        // A save that had already put its file in place has happened.
        if (!Save->Committed) {
            Save->Cancelled = true;
            return false;
        }
    }
    try {
        if (Failure)
            std::rethrow_exception(Failure);
    } catch (const std::exception& Error) {
        ShowFailure(this, FailureMessage(Error));
        return false;
    }
    ShowMetadataNote(FileName, Save->MetadataWarnings);
    RememberFolder(FileName);
    KeepDocumentInHistory();
    SavedStateId = DocumentHistory.CurrentId();
    return true;
}

// --------------------------------------------------------------- history

void TfrmMain::KeepDocumentInHistory()
{
    if (DocumentBitmap->Empty() || HistoryDocument.SharesPixelsWith(*DocumentBitmap))
        return;
    const bool Fresh = DocumentHistory.Empty();
    RecordLoad("Open");
    if (Fresh)
        SavedStateId = DocumentHistory.CurrentId();
}

void TfrmMain::RecordLoad(const char* What)
{
    const int Dropped = DocumentHistory.RecordPicture(*DocumentBitmap, What, DocumentFileName.toStdString(),
                                                      CurrentPictureBudget().AvailableBytes);
    HistoryDocument.Assign(*DocumentBitmap);
    ShowDroppedSteps(Dropped);
}

void TfrmMain::RecordCorrection()
{
    const int Dropped = DocumentHistory.RecordCorrection(PreviewTables, *DocumentBitmap, "Curves",
                                                         DocumentFileName.toStdString(),
                                                         CurrentPictureBudget().AvailableBytes);
    HistoryDocument.Assign(*DocumentBitmap);
    ShowDroppedSteps(Dropped);
}

void TfrmMain::ShowDroppedSteps(int Dropped)
{
    if (Dropped > 0) {
        const TPictureBudget Budget = CurrentPictureBudget();
        statusBar()->showMessage(
            QStringLiteral("The oldest %1 of the undo history %2 dropped to stay within %3 of memory (%4).")
                .arg(Dropped == 1 ? QStringLiteral("step") : QStringLiteral("%1 steps").arg(Dropped))
                .arg(Dropped == 1 ? QStringLiteral("was") : QStringLiteral("were"))
                .arg(QString::fromStdString(MemoryText(Budget.AvailableBytes)))
                .arg(QString::fromUtf8(Budget.Source)));
    }
    ShowPictureHistory();
}

void TfrmMain::ShowPictureHistory()
{
    btnUndoPicture->setEnabled(DocumentHistory.CanUndo());
    btnRedoPicture->setEnabled(DocumentHistory.CanRedo());
}

bool TfrmMain::ShowHistoryState()
{
    try {
        DocumentHistory.RestoreDeepPicture(DeepDocument, *DocumentBitmap);
    } catch (const std::exception& Failure) {
        ShowFailure(this, FailureMessage(Failure));
        return false;
    }
    HistoryDocument.Assign(*DocumentBitmap);
    img32Viewer->Bitmap().Assign(*DocumentBitmap);
    DocumentFileName = QString::fromStdString(DocumentHistory.Tag());
    DocumentMetadata = MetadataOfFiles.value(DocumentFileName);
    ShowStatus();
    DocumentCounts.Clear();
    ShowPictureHistory();
    return true;
}

void TfrmMain::UndoPicture()
{
    if (RefuseWhileBusy() || !DocumentHistory.Undo())
        return;
    if (!ShowHistoryState())
        DocumentHistory.Redo();
}

void TfrmMain::RedoPicture()
{
    if (RefuseWhileBusy() || !DocumentHistory.Redo())
        return;
    if (!ShowHistoryState())
        DocumentHistory.Undo();
}

bool TfrmMain::DocumentChanged() const { return DocumentHistory.CurrentId() != SavedStateId; }

// --------------------------------------------------------------- Curves

void TfrmMain::ShowPreviewOrDocument(bool Preview)
{
    img32Viewer->ShowInstead(Preview ? nullptr : DocumentBitmap.get());
}

void TfrmMain::MapPreview(TVelkCurvesTool32& Tool)
{
    // Built aside first: a failed step leaves the tables of the last one.
    TDeepLut Tables;
    if (DeepDocument)
        BuildDeepLut(Tables, Tool.Curves);
    Tool.ApplyToPreview(*PreviewBitmap);
    PreviewTables = Tool.Lut;
    if (DeepDocument) {
        DeepTables = std::move(Tables);
        DeepTablesMapped = true;
    }
    img32Viewer->Bitmap().Assign(*PreviewBitmap);
}

void TfrmMain::ShowLivePreview(const TCurveSet& Curves)
{
    if (DocumentBitmap->Empty() || DocumentBitmap->Width() != img32Viewer->Bitmap().Width() ||
        DocumentBitmap->Height() != img32Viewer->Bitmap().Height())
        return;
    BuildLut(LiveTables, Curves, 3);
    img32Viewer->ShowInstead(DocumentBitmap.get(), &LiveTables);
}

void TfrmMain::CountDocumentAhead()
{
    if (Busy())
        return;
    try {
        DocumentCounts.Count(*DocumentBitmap);
    } catch (const std::exception&) {
        // Only a head start: the showing counts the document itself, and
        // reports there what keeps it from doing so.
        DocumentCounts.Clear();
    }
}

// The control shows the document's Width x Height pixels over its own size,
// whatever the zoom: a whole power of two above 1:1, a shrunk picture below.
QPoint TfrmMain::DocumentPixelAt(int X, int Y) const
{
    const long long Width = DocumentBitmap->Width(), Height = DocumentBitmap->Height();
    // The viewer reports pointer positions in its shown pixels, which are
    // device pixels when the screen has more than one per unit.
    const QSize Shown = img32Viewer->ShownSize();
    const long long ShownWidth = Shown.width(), ShownHeight = Shown.height();
    if (X < 0 || Y < 0 || X >= ShownWidth || Y >= ShownHeight || Width == 0 || Height == 0)
        return QPoint(-1, -1);
    return QPoint(int(X * Width / ShownWidth), int(Y * Height / ShownHeight));
}

std::unique_ptr<TVelkHistogram32> TfrmMain::TakeDocumentCounts()
{
    return DocumentCounts.TakeCountsOf(*DocumentBitmap);
}

void TfrmMain::OpenVelkCurvesDialog()
{
    if (!frmVelkCurves || RefuseWhileBusy())
        return;
    try {
        PreviewBitmap->Assign(*DocumentBitmap);
    } catch (const std::exception& Failure) {
        ShowFailure(this, FailureMessage(Failure));
        return;
    }
    DeepTablesMapped = false;
    int Result = 0;
    {
        // The viewer keeps the pointer and the wheel through the showing,
        // its cross saying the picture can be picked from.
        const TModalPassThrough PassThrough(frmVelkCurves, this, ScrollBox1);
        img32Viewer->setCursor(Qt::CrossCursor);
        Result = frmVelkCurves->exec();
        img32Viewer->unsetCursor();
    }
    // Whatever the dialog's view boxes showed, the viewer shows its bitmap again.
    img32Viewer->ShowInstead(nullptr);
    try {
        if (Result == 1 && DeepDocument) {
            AcceptDeepCorrection();
        } else if (Result == 1 && !SamePixels(*PreviewBitmap, *DocumentBitmap)) {
            KeepDocumentInHistory();
            DocumentBitmap->Assign(*PreviewBitmap);
            RecordCorrection();
        } else if (Result == 2)
            img32Viewer->Bitmap().Assign(*DocumentBitmap);
    } catch (const std::exception& Failure) {
        // Only a preview of another size than the document could need memory
        // here; the document stays, and the view goes back to it if it can.
        ShowFailure(this, FailureMessage(Failure));
    }
    ReleaseSparePixelMemory(); // kept for the releases of this showing only
}

void TfrmMain::AcceptDeepCorrection()
{
    if (!DeepTablesMapped)
        return; // no preview step: nothing was edited
    bool Identity = true;
    for (int V = 0; V < DeepLevels && Identity; ++V)
        Identity = DeepTables.Red[V] == V && DeepTables.Green[V] == V && DeepTables.Blue[V] == V;
    if (Identity)
        return;
    // Everything that allocates comes first, so that a failure leaves the
    // document as it was.
    std::shared_ptr<TBitmap64> Target = DeepDocument;
    try {
        if (Target.use_count() > 1) {
            // A save still writes these pixels: correct a copy.
            Target = std::make_shared<TBitmap64>();
            Target->Assign(*DeepDocument);
        } else {
            // The save that held them has let go: its reads come before our writes.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        // The document's 8-bit pixels get memory of their own, and are then
        // overwritten with the reduction of the result.
        DocumentBitmap->BitsForOverwrite();
    } catch (...) {
        img32Viewer->Bitmap().Assign(*DocumentBitmap); // the view goes back to the document kept
        throw;
    }
    CorrectDeepPicture(DeepTables, *Target, *DocumentBitmap);
    DeepDocument = std::move(Target);
    DocumentBitmap->Changed();
    img32Viewer->Bitmap().Assign(*DocumentBitmap);
    // The preview's own pixels go; it shares the document's until the next showing.
    PreviewBitmap->Assign(*DocumentBitmap);
    const int Dropped = DocumentHistory.RecordDeepCorrection(DeepTables, DeepDocument, "Curves",
                                                             DocumentFileName.toStdString(),
                                                             CurrentPictureBudget().AvailableBytes);
    HistoryDocument.Assign(*DocumentBitmap);
    ShowDroppedSteps(Dropped);
}

void TfrmMain::StartDeepHistory()
{
    // A history holds 8-bit states or 16-bit ones, never both: it starts
    // afresh when a 16-bit document comes or goes.
    const bool Dropped = !DocumentHistory.Empty();
    DocumentHistory.Clear();
    if (DeepDocument) {
        DocumentHistory.RecordDeepPicture(DeepDocument, "Open", DocumentFileName.toStdString(),
                                          CurrentPictureBudget().AvailableBytes);
        HistoryDocument.Assign(*DocumentBitmap);
        ShowPictureHistory();
    } else {
        RecordLoad("Open");
    }
    if (Dropped)
        statusBar()->showMessage(
            QStringLiteral("Undo does not reach past a 16-bit picture: the steps before it were dropped."));
}


} // namespace velk
