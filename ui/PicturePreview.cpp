#include "ui/PicturePreview.h"

#include "imaging/ViewColourTransform.h"
#include "imaging/ViewPyramid.h"
#include "io/PictureLoader.h"
#include "io/PictureMetadata.h"
#include "ui/PoolWork.h"
#include "ui/ScreenColourProfile.h"
#include "ui/WindowScreen.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace velk {

namespace {

QImage FitInto(const QImage& Image, int Bound)
{
    if (Image.width() <= Bound && Image.height() <= Bound)
        return Image;
    return Image.scaled(Bound, Bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TThumbnail ReadThumbnail(const QString& FileName, int Bound, const std::vector<std::uint8_t>& ScreenProfile)
{
    TThumbnail Result;
    try {
        TLoadOptions Options;
        Options.ThumbnailBound = Bound;
        Options.PictureSize = &Result.PictureSize;
        std::unique_ptr<TBitmap32> Picture = LoadPicture(FileName, Options);
        // Halve while the picture is more than twice the thumbnail; the last
        // step is a smooth scale of a picture small enough to be cheap.
        const TBitmap32* Level = Picture.get();
        while (Level->Width() > 2 * Bound || Level->Height() > 2 * Bound) {
            auto Next = std::make_unique<TBitmap32>();
            HalvePicture(*Level, *Next);
            Picture = std::move(Next);
            Level = Picture.get();
        }
        const QByteArray Profile = ReadPictureMetadata(FileName).IccProfile;
        if (const auto InScreenColours = ViewColourTransform(
                std::vector<std::uint8_t>(Profile.begin(), Profile.end()), ScreenProfile))
            InScreenColours->Convert(*Picture, *Picture);
        const QImage View(reinterpret_cast<const uchar*>(Level->Bits()), Level->Width(), Level->Height(),
                          Level->Width() * int(sizeof(TColor32)), QImage::Format_ARGB32);
        // copy(): the scaled image must not point into the bitmap that goes away here.
        Result.Image = FitInto(View, Bound).copy();
    } catch (const std::exception& Failure) {
        Result.Image = QImage();
        Result.Failure = QString::fromLocal8Bit(Failure.what());
    }
    return Result;
}

// What a decode on the pool shares with the pane, all under Lock: the pane
// (cleared when it goes) and the results not yet taken. Qt's own hand-over,
// which ThreadSanitizer cannot see, carries nothing: the worker leaves its
// result here and wakes the pane by the name of its method.
struct TPicturePreviewPane::TShared {
    std::mutex Lock;
    TPicturePreviewPane* Pane = nullptr;
    std::vector<std::pair<unsigned, TThumbnail>> Arrived;
};

TPicturePreviewPane::TPicturePreviewPane(QWidget* Parent)
    : QWidget(Parent), Shared(std::make_shared<TShared>())
{
    {
        const std::lock_guard<std::mutex> Guard(Shared->Lock);
        Shared->Pane = this;
    }
    setObjectName(QStringLiteral("PicturePreview"));
    auto* Layout = new QVBoxLayout(this);
    lblThumbnail = new QLabel(this);
    lblThumbnail->setFixedSize(ThumbnailSide, ThumbnailSide);
    lblThumbnail->setAlignment(Qt::AlignCenter);
    lblThumbnail->setFrameShape(QFrame::StyledPanel);
    lblCaption = new QLabel(this);
    lblCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblCaption->setWordWrap(true);
    lblCaption->setFixedWidth(ThumbnailSide);
    Layout->addWidget(lblThumbnail);
    Layout->addWidget(lblCaption, 1);
    ScreenWatch = std::make_unique<TWindowScreenWatch>(this, [this](QScreen* Screen) {
        // Before the first selection nothing needs the profile yet.
        if (!ProfileRead || !ReadProfileOf(Screen) || FileShown.isEmpty() || ThumbnailReader)
            return;
        const QString File = FileShown;
        Pending = false;
        ShowFile(File);
    });
}

bool TPicturePreviewPane::ReadProfileOf(QScreen* Screen)
{
    if (ProfileRead && ProfileScreen && Screen == ProfileScreen)
        return false;
    ProfileRead = true;
    ProfileScreen = Screen;
    std::vector<std::uint8_t> Profile = ReadScreenProfile(Screen);
    if (Profile == ScreenProfile)
        return false;
    ScreenProfile = std::move(Profile);
    return true;
}

TPicturePreviewPane::~TPicturePreviewPane()
{
    ScreenWatch.reset();
    const std::lock_guard<std::mutex> Guard(Shared->Lock);
    Shared->Pane = nullptr;
    Shared->Arrived.clear();
}

QString TPicturePreviewPane::Caption() const { return lblCaption->text(); }

bool TPicturePreviewPane::HasThumbnail() const { return !lblThumbnail->pixmap().isNull(); }

void TPicturePreviewPane::ShowFile(const QString& FileName)
{
    const QFileInfo Info(FileName);
    const bool IsFile = !FileName.isEmpty() && Info.isFile();
    if (IsFile && Pending && FileName == FileShown)
        return;
    ++Generation;
    lblThumbnail->clear();
    lblCaption->clear();
    Pending = false;
    FileShown.clear();
    if (!IsFile)
        return;
    Pending = true;
    FileShown = FileName;
    const unsigned Mine = Generation;
    const std::shared_ptr<TShared> State = Shared;
    std::function<TThumbnail(const QString&, int)> Reader = ThumbnailReader;
    if (!Reader) {
        ReadProfileOf(screen());
        Reader = [Profile = ScreenProfile](const QString& File, int Bound) { return ReadThumbnail(File, Bound, Profile); };
    }
    StartOnPool([State, Mine, FileName, Reader = std::move(Reader)] {
        TThumbnail Result = Reader(FileName, ThumbnailSide);
        // The pane is not destroyed while Lock is held and it is set; a call
        // still queued when it goes is dropped with it.
        const std::lock_guard<std::mutex> Guard(State->Lock);
        if (!State->Pane)
            return;
        State->Arrived.emplace_back(Mine, std::move(Result));
        QMetaObject::invokeMethod(State->Pane, "TakeArrived", Qt::QueuedConnection);
    });
}

void TPicturePreviewPane::TakeArrived()
{
    std::vector<std::pair<unsigned, TThumbnail>> Results;
    {
        const std::lock_guard<std::mutex> Guard(Shared->Lock);
        Results.swap(Shared->Arrived);
    }
    for (const auto& [ForGeneration, Result] : Results)
        TakeResult(ForGeneration, Result);
}

void TPicturePreviewPane::TakeResult(unsigned ForGeneration, const TThumbnail& Result)
{
    if (ForGeneration != Generation)
        return;
    Pending = false;
    if (Result.Image.isNull()) {
        lblCaption->setText(Result.Failure.isEmpty() ? QStringLiteral("No preview") : Result.Failure);
        return;
    }
    lblThumbnail->setPixmap(QPixmap::fromImage(Result.Image));
    lblCaption->setText(QStringLiteral("%1 \u00D7 %2 pixels").arg(Result.PictureSize.width()).arg(Result.PictureSize.height()));
}

std::unique_ptr<QFileDialog> CreatePictureOpenDialog(QWidget* Parent, const QString& Filter, const QString& Folder)
{
    auto Dialog = std::make_unique<QFileDialog>(Parent, QString(), Folder, Filter);
    // Only Qt's own dialog can hold the preview pane.
    Dialog->setOption(QFileDialog::DontUseNativeDialog);
    Dialog->setFileMode(QFileDialog::ExistingFile);
    Dialog->setAcceptMode(QFileDialog::AcceptOpen);
    auto* Pane = new TPicturePreviewPane(Dialog.get());
    if (auto* Grid = qobject_cast<QGridLayout*>(Dialog->layout()))
        Grid->addWidget(Pane, 0, Grid->columnCount(), Grid->rowCount(), 1);
    QObject::connect(Dialog.get(), &QFileDialog::currentChanged, Pane, &TPicturePreviewPane::ShowFile);
    // A selection from code, or a typed name, reaches only the name box.
    if (auto* NameBox = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        QFileDialog* Owner = Dialog.get();
        QObject::connect(NameBox, &QLineEdit::textChanged, Pane, [Owner, Pane](const QString& Text) {
            const QString Path = QDir(Owner->directory()).absoluteFilePath(Text);
            if (!Text.isEmpty() && QFileInfo(Path).isFile())
                Pane->ShowFile(Path);
        });
    }
    return Dialog;
}

} // namespace velk
