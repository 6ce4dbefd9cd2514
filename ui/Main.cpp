#include "ui/Main.h"

#include "io/FileName.h"
#include "io/PictureLoader.h"
#include "io/PictureMetadata.h"
#include "io/PictureSaver.h"
#include "platform/PictureBudget.h"
#include "ui/BackgroundJobs.h"
#include "ui/DeepDocumentCorrection.h"
#include "ui/DocumentLoad.h"
#include "ui/DocumentSave.h"
#include "ui/DroppedFile.h"
#include "ui/FailureBox.h"
#include "ui/Image32.h"
#include "ui/LastFolder.h"
#include "ui/ModalPassThrough.h"
#include "ui/Panel.h"
#include "ui/StatusLine.h"
#include "ui/VelkCurvesDlg.h"
#include "ui/ViewerZoom.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>
#include <utility>

namespace velk {

TfrmMain* frmMain = nullptr;

namespace {

bool SamePixels(const TBitmap32& A, const TBitmap32& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    return A.SharesPixelsWith(B) || A.Empty() ||
           std::memcmp(A.Bits(), B.Bits(), std::size_t(A.Width()) * std::size_t(A.Height()) * sizeof(TColor32)) == 0;
}

} // namespace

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
    Zoom = std::make_unique<TViewerZoom>(ScrollBox1, img32Viewer, btnZoomFit, btnZoomOneToOne, [this] { ShowStatus(); });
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
    History = std::make_unique<TDocumentHistory>(this, statusBar(), btnUndoPicture, btnRedoPicture);
    Jobs = std::make_unique<TBackgroundJobs>(pnlProgress, lblProgress, ProgressDelayMs);
    connect(btnCancelProgress, &QPushButton::clicked, this, [this] { CancelBusy(); });
    PictureReader = [](const QString& FileName, TLoadOptions Options) {
        Options.Cancelled = TBackgroundJobs::ThisWorkCancelled();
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
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomBy(1, Zoom->Anchor()); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomBy(1, Zoom->Anchor()); });
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomBy(-1, Zoom->Anchor()); });
    img32Viewer->Bitmap().OnResize.Subscribe([this] {
        Zoom->KeepFitting();
        ShowStatus();
    });
    // On another screen the fit counts that screen's device pixels.
    img32Viewer->OnScreenChanged = [this] { Zoom->KeepFitting(); };
    // Said once the window system's move has been handled, not inside it.
    img32Viewer->OnScreenColoursWarning = [this](const QString& Warning) {
        const QString Message = QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(DocumentFileName), Warning);
        QTimer::singleShot(0, this, [this, Message] { ShowFailure(this, Message); });
    };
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
    auto Loaded = std::make_shared<TDocumentLoad>();
    const auto Reader = PictureReader;
    const bool CurvesEnabled = btnVelkCurves->isEnabled();
    // "Curves..." cannot open while the load runs.
    btnVelkCurves->setEnabled(false);
    std::exception_ptr Failure;
    const bool Finished = Jobs->Run(
        QStringLiteral("Loading \"%1\"...").arg(QFileInfo(FileName).fileName()),
        [Loaded, Reader, FileName] { Loaded->Read(Reader, FileName); },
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
    DeepDocument = std::move(Loaded->Deep);
    img32Viewer->Bitmap().TakePixels(Loaded->View);
    const QString ProfileWarning = img32Viewer->SetPictureProfile(Loaded->Profile);
    btnVelkCurves->setEnabled(true);
    btnSaveBitmap->setEnabled(true);
    DocumentFileName = FileName;
    DocumentMetadata = std::move(Loaded->Metadata);
    ShowMetadataNote(FileName, DocumentMetadata.Warnings);
    DocumentGreySource = Loaded->GreySource;
    ShowStatus();
    RememberFolderOf(FileName);
    History->RecordLoad(*DocumentBitmap, DeepDocument, {FileName, DocumentMetadata, DocumentGreySource});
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

bool TfrmMain::Busy() const { return Jobs->Busy(); }

void TfrmMain::CancelBusy() { Jobs->Cancel(); }

bool TfrmMain::RefuseWhileBusy()
{
    if (!Busy())
        return false;
    ShowFailure(this, QStringLiteral("Please wait: %1").arg(Jobs->Caption()));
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

QString TfrmMain::StartFolder() const
{
    return DocumentFileName.isEmpty() ? LastFolder() : QFileInfo(DocumentFileName).absolutePath();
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
    QString Refusal;
    const QString Path = DroppedFile(Urls, Refusal);
    if (!Refusal.isEmpty())
        ShowFailure(this, Refusal);
    else if (!Path.isEmpty())
        OpenPicture(Path);
}

// ------------------------------------------------------------------ zoom

void TfrmMain::ZoomToFit() { Zoom->ZoomToFit(); }

void TfrmMain::ZoomOneToOne() { Zoom->ZoomOneToOne(); }

void TfrmMain::ZoomBy(int Steps, QPoint Anchor) { Zoom->ZoomBy(Steps, Anchor); }

bool TfrmMain::FitsPicture() const { return Zoom->Fitting(); }

QString TfrmMain::StatusText() const { return StatusLineText(*img32Viewer, DocumentFileName, bool(DeepDocument)); }

void TfrmMain::ShowStatus() { lblStatus->setText(StatusText()); }

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event)
{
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
    std::shared_ptr<TDocumentSave> Save;
    try {
        Save = std::make_shared<TDocumentSave>(*DocumentBitmap, DeepDocument, KeepMetadata ? &DocumentMetadata : nullptr);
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
    const bool Finished = Jobs->Run(
        QStringLiteral("Saving \"%1\"...").arg(QFileInfo(FileName).fileName()),
        [Save, Writer = PictureWriter, DeepWriter = DeepPictureWriter, FileName, Format, Grey = DocumentGreySource] {
            TSavePictureOptions Options;
            Options.Format = Format;
            Options.GreySource = Grey;
            Options.Cancelled = TBackgroundJobs::ThisWorkCancelled();
            Save->Write(Writer, DeepWriter, FileName, Options);
        },
        Failure);
    // A save that had already put its file in place has happened.
    if (!Finished && !Save->CancelUnlessCommitted())
        return false;
    try {
        if (Failure)
            std::rethrow_exception(Failure);
    } catch (const std::exception& Error) {
        ShowFailure(this, FailureMessage(Error));
        return false;
    }
    ShowMetadataNote(FileName, Save->MetadataWarnings());
    RememberFolderOf(FileName);
    History->RecordSave(*DocumentBitmap, DocumentFileName);
    return true;
}

// --------------------------------------------------------------- history

void TfrmMain::ShowRestoredDocument()
{
    const TDocumentHistory::TFile File = History->CurrentFile();
    DocumentFileName = File.Name;
    DocumentMetadata = File.Metadata;
    DocumentGreySource = File.GreySource;
    // What the profile lacks was said at the load.
    const QByteArray& Profile = DocumentMetadata.IccProfile;
    img32Viewer->SetPictureProfile(std::vector<std::uint8_t>(Profile.begin(), Profile.end()));
    img32Viewer->Bitmap().Assign(*DocumentBitmap);
    ShowStatus();
    DocumentCounts.Clear();
}

void TfrmMain::UndoPicture()
{
    if (RefuseWhileBusy() || !History->Undo(*DocumentBitmap, DeepDocument))
        return;
    ShowRestoredDocument();
}

void TfrmMain::RedoPicture()
{
    if (RefuseWhileBusy() || !History->Redo(*DocumentBitmap, DeepDocument))
        return;
    ShowRestoredDocument();
}

bool TfrmMain::DocumentChanged() const { return History->Changed(); }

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
            History->KeepDocument(*DocumentBitmap, DocumentFileName);
            DocumentBitmap->Assign(*PreviewBitmap);
            History->RecordCorrection(PreviewTables, *DocumentBitmap, DocumentFileName);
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
    try {
        if (!CorrectDeepDocument(DeepTables, DeepDocument, *DocumentBitmap))
            return;
    } catch (...) {
        img32Viewer->Bitmap().Assign(*DocumentBitmap); // the view goes back to the document kept
        throw;
    }
    img32Viewer->Bitmap().Assign(*DocumentBitmap);
    // The preview's own pixels go; it shares the document's until the next showing.
    PreviewBitmap->Assign(*DocumentBitmap);
    History->RecordDeepCorrection(DeepTables, DeepDocument, *DocumentBitmap, DocumentFileName);
}

} // namespace velk
