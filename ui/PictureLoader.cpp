#include "ui/PictureLoader.h"

#include "platform/BmpReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <new>

namespace velk {

namespace {

[[noreturn]] void Fail(const QString& FileName, const QString& Cause)
{
    const QString Message =
        QStringLiteral("Cannot open \"%1\": %2").arg(QDir::toNativeSeparators(FileName), Cause);
    throw TPictureLoadError(Message.toLocal8Bit().toStdString());
}

QString SizeText(qint64 Width, qint64 Height)
{
    return QStringLiteral("%1 x %2 pixels").arg(Width).arg(Height);
}

// Opens the file for reading with the system's reason when that fails, so
// that both readers report a missing or unreadable file alike.
void OpenForReading(QFile& File)
{
    if (!File.open(QIODevice::ReadOnly))
        Fail(File.fileName(), File.errorString());
}

std::unique_ptr<TBitmap32> LoadBmp(const QString& FileName)
{
    QFile File(FileName);
    OpenForReading(File);
    const QByteArray Bytes = File.readAll();
    if (File.error() != QFileDevice::NoError)
        Fail(FileName, File.errorString());
    try {
        return ReadBmp(reinterpret_cast<const std::uint8_t*>(Bytes.constData()), std::size_t(Bytes.size()));
    } catch (const TBmpReadError& E) {
        Fail(FileName, QString::fromUtf8(E.what()));
    }
}

// Refuses, before any pixel is decoded, a picture that Qt's allocation limit
// or the bitmap's own limit would refuse; Qt's own refusal reads "Unable to
// read image data", the same as a corrupt file.
void CheckSize(const QString& FileName, QSize Size, int LimitMiB)
{
    if (!Size.isValid())
        return;
    const std::uint64_t Pixels = std::uint64_t(Size.width()) * std::uint64_t(Size.height());
    if (Pixels > BmpMaxPixels)
        Fail(FileName, QStringLiteral("the picture is too large: %1, more than %2")
                           .arg(SizeText(Size.width(), Size.height()))
                           .arg(BmpMaxPixels));
    const std::uint64_t MiB = std::uint64_t(1) << 20;
    const std::uint64_t NeededMiB = (Pixels * sizeof(TColor32) + MiB - 1) / MiB;
    if (LimitMiB > 0 && NeededMiB > std::uint64_t(LimitMiB)) {
        QString Cause = QStringLiteral("the picture is too large: %1 need %2 MiB, more than the image "
                                       "reader's limit of %3 MiB")
                            .arg(SizeText(Size.width(), Size.height()))
                            .arg(NeededMiB)
                            .arg(LimitMiB);
        if (LimitMiB != PictureAllocationLimitMiB)
            Cause += QStringLiteral(" (set by QT_IMAGEIO_MAXALLOC)");
        Fail(FileName, Cause);
    }
}

std::unique_ptr<TBitmap32> LoadWithQt(const QString& FileName, const QString& Suffix)
{
    if (Suffix.isEmpty() || !QImageReader::supportedImageFormats().contains(Suffix.toLatin1()))
        Fail(FileName, Suffix.isEmpty()
                           ? QStringLiteral("the file name has no extension that tells its picture format")
                           : QStringLiteral("pictures with the extension \".%1\" are not supported").arg(Suffix));
    QFile File(FileName);
    OpenForReading(File);

    // A global setting of Qt's, which QT_IMAGEIO_MAXALLOC overrides: what
    // counts is the limit read back.
    QImageReader::setAllocationLimit(PictureAllocationLimitMiB);
    const int LimitMiB = QImageReader::allocationLimit();

    QImageReader Reader(&File, Suffix.toLatin1());
    Reader.setAutoDetectImageFormat(false);
    CheckSize(FileName, Reader.size(), LimitMiB);

    QImage Image = Reader.read();
    if (Image.isNull()) {
        // The size may be known only now that the header has been read.
        CheckSize(FileName, Reader.size(), LimitMiB);
        Fail(FileName, Reader.errorString());
    }
    CheckSize(FileName, Image.size(), 0);
    if (Image.format() != QImage::Format_ARGB32) {
        Image = Image.convertToFormat(QImage::Format_ARGB32);
        if (Image.isNull())
            throw std::bad_alloc();
    }

    // $AARRGGBB in native byte order is QImage's ARGB32 layout.
    auto Bitmap = std::make_unique<TBitmap32>();
    Bitmap->SetSize(Image.width(), Image.height());
    const std::size_t RowBytes = std::size_t(Image.width()) * sizeof(TColor32);
    for (int Y = 0; Y < Image.height(); ++Y)
        std::memcpy(Bitmap->ScanLine(Y), Image.constScanLine(Y), RowBytes);
    return Bitmap;
}

} // namespace

std::unique_ptr<TBitmap32> LoadPicture(const QString& FileName)
{
    try {
        const QString Suffix = QFileInfo(FileName).suffix().toLower();
        if (Suffix == QLatin1String("bmp"))
            return LoadBmp(FileName);
        return LoadWithQt(FileName, Suffix);
    } catch (const std::bad_alloc&) {
        Fail(FileName, QStringLiteral("not enough memory to load the picture"));
    }
}

} // namespace velk
