#include "ui/Main.h"

#include "ui/FailureBox.h"
#include "ui/Image32.h"
#include "ui/Panel.h"
#include "ui/PictureLoader.h"
#include "ui/VelkCurvesDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <new>

namespace velk {

TfrmMain* frmMain = nullptr;

namespace {

QString FailureToOpen(const QString& FileName, const std::exception& Failure)
{
    // The loader's own errors already name the file and the cause.
    if (dynamic_cast<const TPictureLoadError*>(&Failure))
        return QString::fromLocal8Bit(Failure.what());
    return QStringLiteral("Cannot open \"%1\": %2")
        .arg(QDir::toNativeSeparators(FileName), FailureMessage(Failure));
}

} // namespace

bool TOpenPictureDialog::Execute(QWidget* Parent)
{
    const QString Chosen = Run ? Run(Parent) : QFileDialog::getOpenFileName(Parent, QString(), QString(), Filter);
    if (Chosen.isEmpty())
        return false;
    FileName = Chosen;
    return true;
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

    btnOpenBitmap = new QPushButton(QStringLiteral("Open Bitmap..."), Panel1);
    btnOpenBitmap->setObjectName(QStringLiteral("btnOpenBitmap"));
    btnOpenBitmap->setGeometry(16, 8, 105, 25);
    btnVelkCurves = new QPushButton(QStringLiteral("Curves..."), Panel1);
    btnVelkCurves->setObjectName(QStringLiteral("btnVelkCurves"));
    btnVelkCurves->setGeometry(136, 8, 105, 25);
    btnVelkCurves->setEnabled(false);
    setTabOrder(btnOpenBitmap, btnVelkCurves);

    // The viewer sits 16 pixels in from the box's corner; the box scrolls
    // when the viewer (the picture's size) and that margin do not fit.
    auto* Sheet = new QWidget;
    auto* SheetLayout = new QVBoxLayout(Sheet);
    SheetLayout->setContentsMargins(16, 16, 0, 0);
    // The sheet never shrinks below the viewer and its margin: the box then scrolls.
    SheetLayout->setSizeConstraint(QLayout::SetMinimumSize);
    img32Viewer = new TImage32(Sheet);
    img32Viewer->setObjectName(QStringLiteral("img32Viewer"));
    SheetLayout->addWidget(img32Viewer, 0, Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setWidget(Sheet);
    ScrollBox1->setWidgetResizable(true);

    setCentralWidget(Client);
    setWindowState(Qt::WindowMaximized);

    connect(btnOpenBitmap, &QPushButton::clicked, this, [this] { OpenBitmap(); });
    connect(btnVelkCurves, &QPushButton::clicked, this, [this] { OpenVelkCurvesDialog(); });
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
    if (!OpenPictureDialog.Execute(this))
        return;
    OpenPicture(OpenPictureDialog.FileName);
}

bool TfrmMain::OpenPicture(const QString& FileName)
{
    try {
        std::unique_ptr<TBitmap32> Picture = LoadPicture(FileName);
        TBitmap32 View;
        View.Assign(*Picture);
        // Nothing below allocates: the document and the view take over the
        // memory prepared above.
        DocumentBitmap->TakePixels(*Picture);
        img32Viewer->Bitmap().TakePixels(View);
        btnVelkCurves->setEnabled(true);
        return true;
    } catch (const std::exception& Failure) {
        ShowFailure(this, FailureToOpen(FileName, Failure));
        return false;
    }
}

void TfrmMain::OpenVelkCurvesDialog()
{
    if (!frmVelkCurves)
        return;
    try {
        PreviewBitmap->Assign(*DocumentBitmap);
    } catch (const std::exception& Failure) {
        ShowFailure(this, FailureMessage(Failure));
        return;
    }
    const int Result = frmVelkCurves->exec();
    try {
        if (Result == 1)
            DocumentBitmap->Assign(*PreviewBitmap);
        else if (Result == 2)
            img32Viewer->Bitmap().Assign(*DocumentBitmap);
    } catch (const std::exception& Failure) {
        // Only a preview of another size than the document could need memory
        // here; the document stays, and the view goes back to it if it can.
        ShowFailure(this, FailureMessage(Failure));
    }
    ReleaseSparePixelMemory(); // kept for the releases of this showing only
}

} // namespace velk
