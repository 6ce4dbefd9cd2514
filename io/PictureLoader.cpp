#include "io/PictureLoader.h"

#include "platform/BmpReader.h"
#include "platform/GifStructure.h"
#include "platform/PictureBudget.h"
#include "platform/RegularFile.h"
#include "io/FileName.h"
#include "io/JpegReader.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <climits>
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

// Opens the file as a regular file, with the cause when that fails, so that
// every reader reports a missing or unreadable file alike.
std::unique_ptr<TRegularFile> OpenForReading(const QString& FileName)
{
    std::unique_ptr<TRegularFile> File;
    try {
        File = std::make_unique<TRegularFile>(NativeFileName(FileName).constData());
    } catch (const TFileReadError& E) {
        Fail(FileName, QString::fromLocal8Bit(E.what()));
    }
    return File;
}

// The whole file, if its bytes fit the memory budget.
const std::uint8_t* ReadWhole(const QString& FileName, TRegularFile& File)
{
    const TPictureBudget Budget = CurrentPictureBudget();
    if (File.Size() > Budget.AvailableBytes)
        Fail(FileName, QStringLiteral("not enough memory to read the file: it holds %1, %2 available (%3)")
                           .arg(QString::fromStdString(MemoryText(File.Size())),
                                QString::fromStdString(MemoryText(Budget.AvailableBytes)),
                                QString::fromLatin1(Budget.Source)));
    try {
        return File.ReadAll();
    } catch (const TFileReadError& E) {
        Fail(FileName, QString::fromLocal8Bit(E.what()));
    }
}

// The picture, or the file's bytes with it, must fit the memory budget.
void CheckBudget(const QString& FileName, std::uint64_t Width, std::uint64_t Height, std::uint64_t FileBytes)
{
    const std::string Over = PictureOverBudget(Width, Height, FileBytes, CurrentPictureBudget());
    if (!Over.empty())
        Fail(FileName, QString::fromStdString(Over));
}

// The file is read as it is decoded (ReadBmpFile): its rows go from the
// system's cache straight into the decoder on every thread, without memory
// of their own for the file's bytes.
std::unique_ptr<TBitmap32> LoadBmp(const QString& FileName, TRegularFile& File)
{
    try {
        // The size first, from the headers alone: a few bytes can declare
        // a picture larger than the machine. Its need counts the file's
        // bytes too, so they are read only when they fit.
        const std::size_t HeaderBytes = std::size_t(std::min<std::uint64_t>(File.Size(), BmpHeadersBytes));
        std::uint8_t Headers[BmpHeadersBytes];
        File.ReadAt(0, HeaderBytes, Headers);
        const TBmpPictureSize Size = ReadBmpSize(Headers, HeaderBytes);
        CheckBudget(FileName, std::uint64_t(Size.Width), std::uint64_t(Size.Height), File.Size());
        return ReadBmpFile(File.Size(), [&File](std::uint64_t Offset, std::size_t Bytes, std::uint8_t* Into) {
            File.ReadAt(Offset, Bytes, Into);
        });
    } catch (const TBmpReadError& E) {
        Fail(FileName, QString::fromUtf8(E.what()));
    } catch (const TFileReadError& E) {
        Fail(FileName, QString::fromLocal8Bit(E.what()));
    }
}

std::unique_ptr<TBitmap32> LoadJpeg(const QString& FileName, TRegularFile& File)
{
    const std::uint8_t* Bytes = ReadWhole(FileName, File);
    try {
        return ReadJpeg(Bytes, std::size_t(File.Size()), [&](int Width, int Height) {
            CheckBudget(FileName, std::uint64_t(Width), std::uint64_t(Height), File.Size());
        });
    } catch (const TJpegReadError& E) {
        Fail(FileName, QStringLiteral("not a complete JPEG picture: %1").arg(QString::fromLocal8Bit(E.what())));
    }
}

// Qt's allocation limit for one copy: the budget's share, in MiB.
int QtAllocationLimitMiB()
{
    const std::uint64_t MiB = std::uint64_t(1) << 20;
    return int(std::clamp<std::uint64_t>(SinglePictureLimitBytes(CurrentPictureBudget()) / MiB, 1, INT_MAX));
}

// Refuses, before any pixel is decoded, a picture over the budget or over
// Qt's allocation limit; Qt's own refusal reads "Unable to read image
// data", the same as a corrupt file.
void CheckSize(const QString& FileName, QSize Size, int LimitMiB, std::uint64_t FileBytes)
{
    if (!Size.isValid())
        return;
    const std::uint64_t Pixels = std::uint64_t(Size.width()) * std::uint64_t(Size.height());
    if (Pixels > BmpMaxPixels)
        Fail(FileName, QStringLiteral("the picture is too large: %1, more than %2")
                           .arg(SizeText(Size.width(), Size.height()))
                           .arg(BmpMaxPixels));
    CheckBudget(FileName, std::uint64_t(Size.width()), std::uint64_t(Size.height()), FileBytes);
    const std::uint64_t MiB = std::uint64_t(1) << 20;
    const std::uint64_t NeededMiB = (Pixels * sizeof(TColor32) + MiB - 1) / MiB;
    if (LimitMiB > 0 && NeededMiB > std::uint64_t(LimitMiB)) {
        QString Cause = QStringLiteral("the picture is too large: %1 need %2 MiB, more than the image "
                                       "reader's limit of %3 MiB")
                            .arg(SizeText(Size.width(), Size.height()))
                            .arg(NeededMiB)
                            .arg(LimitMiB);
        if (qEnvironmentVariableIsSet("QT_IMAGEIO_MAXALLOC"))
            Cause += QStringLiteral(" (set by QT_IMAGEIO_MAXALLOC)");
        Fail(FileName, Cause);
    }
}

std::unique_ptr<TBitmap32> LoadWithQt(const QString& FileName, const QString& Suffix, TRegularFile& File)
{
    const std::uint8_t* Data = ReadWhole(FileName, File);
    if (Suffix == QLatin1String("gif")) {
        try {
            CheckGifStructure(Data, std::size_t(File.Size()));
        } catch (const TGifStructureError& E) {
            Fail(FileName, QStringLiteral("not a complete GIF picture: %1").arg(QString::fromUtf8(E.what())));
        }
    }
    // The file's bytes as they are, without a copy.
    QByteArray Bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(File.Size()));
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);

    // A global setting of Qt's, which QT_IMAGEIO_MAXALLOC overrides: what
    // counts is the limit read back.
    QImageReader::setAllocationLimit(QtAllocationLimitMiB());
    const int LimitMiB = QImageReader::allocationLimit();

    QImageReader Reader(&Buffer, Suffix.toLatin1());
    Reader.setAutoDetectImageFormat(false);
    CheckSize(FileName, Reader.size(), LimitMiB, File.Size());

    QImage Image = Reader.read();
    if (Image.isNull()) {
        // The size may be known only now that the header has been read.
        CheckSize(FileName, Reader.size(), LimitMiB, File.Size());
        Fail(FileName, Reader.errorString());
    }
    CheckSize(FileName, Image.size(), 0, File.Size());
    if (Image.format() != QImage::Format_ARGB32) {
        Image = Image.convertToFormat(QImage::Format_ARGB32);
        if (Image.isNull())
            throw std::bad_alloc();
    }

    // $AARRGGBB in native byte order is QImage's ARGB32 layout.
    auto Bitmap = std::make_unique<TBitmap32>();
    Bitmap->SetSizeForOverwrite(Image.width(), Image.height());
    const std::size_t RowBytes = std::size_t(Image.width()) * sizeof(TColor32);
    for (int Y = 0; Y < Image.height(); ++Y)
        std::memcpy(Bitmap->ScanLine(Y), Image.constScanLine(Y), RowBytes);
    return Bitmap;
}

} // namespace

bool IsJpegSuffix(const QString& Suffix)
{
    return Suffix == QLatin1String("jpg") || Suffix == QLatin1String("jpeg") || Suffix == QLatin1String("jpe") ||
           Suffix == QLatin1String("jfif");
}

std::unique_ptr<TBitmap32> LoadPicture(const QString& FileName)
{
    try {
        const QString Suffix = QFileInfo(FileName).suffix().toLower();
        const bool Bmp = Suffix == QLatin1String("bmp");
        const bool Jpeg = IsJpegSuffix(Suffix);
        if (!Bmp && !Jpeg &&
            (Suffix.isEmpty() || !QImageReader::supportedImageFormats().contains(Suffix.toLatin1())))
            Fail(FileName, Suffix.isEmpty()
                               ? QStringLiteral("the file name has no extension that tells its picture format")
                               : QStringLiteral("pictures with the extension \".%1\" are not supported").arg(Suffix));
        const std::unique_ptr<TRegularFile> File = OpenForReading(FileName);
        if (Bmp)
            return LoadBmp(FileName, *File);
        if (Jpeg)
            return LoadJpeg(FileName, *File);
        return LoadWithQt(FileName, Suffix, *File);
    } catch (const std::bad_alloc&) {
        Fail(FileName, QStringLiteral("not enough memory to load the picture"));
    }
}

} // namespace velk
