#include "io/PictureSaver.h"

#include "io/DeepPng.h"
#include "io/JpegWriter.h"
#include "io/PngWriter.h"
#include "io/QtMessageCollector.h"
#include "platform/BmpWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QSettings>

#include <cerrno>
#include <new>
#include <system_error>
#include <unistd.h>

namespace velk {

namespace {

[[noreturn]] void Fail(const QString& FileName, const QString& Cause)
{
    const QString Message =
        QStringLiteral("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(FileName), Cause);
    throw TPictureSaveError(Message.toLocal8Bit().toStdString());
}

std::vector<TPictureFormat> FindWritableFormats()
{
    const QList<QByteArray> Plugins = QImageWriter::supportedImageFormats();
    std::vector<TPictureFormat> Formats = {
        {"bmp", QStringLiteral("BMP"), {QStringLiteral("bmp")}},
        {"png", QStringLiteral("PNG"), {QStringLiteral("png")}},
        {"jpeg", QStringLiteral("JPEG"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
    };
    if (Plugins.contains("tiff"))
        Formats.push_back({"tiff", QStringLiteral("TIFF"), {QStringLiteral("tif"), QStringLiteral("tiff")}});
    if (Plugins.contains("webp"))
        Formats.push_back({"webp", QStringLiteral("WebP"), {QStringLiteral("webp")}});
    return Formats;
}

// A QImage over the bitmap's own pixels ($AARRGGBB is ARGB32's layout);
// without translucent pixels, as RGB32 so that PNG and TIFF store no alpha.
QImage ImageOver(const TBitmap32& Picture, bool Alpha)
{
    return QImage(reinterpret_cast<const uchar*>(Picture.Bits()), Picture.Width(), Picture.Height(),
                  qsizetype(Picture.Width()) * 4, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The temporary file beside the target that a picture is written into, with
// every write, the last one included, checked to its last byte and the file
// synced to disk before it may replace the target. QSaveFile alone is not
// enough: the failure of the last flush of its write buffer, and of its
// sync, is reported to nobody, and it renames the cut file into place.
class TPictureFile {
public:
    explicit TPictureFile(const QString& FileName) : File(FileName)
    {
        // Never write in place: without a temporary file beside the target
        // there is no atomic replacement, so refuse instead.
        File.setDirectWriteFallback(false);
        // Unbuffered: each write reaches write(2), and its failure comes back
        // here with the system's cause. Small pieces are gathered in Pending.
        if (!File.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            Cause = File.errorString();
    }

    bool Failed() const { return !Cause.isEmpty(); }
    const QString& FailureCause() const { return Cause; }

    // Takes Size bytes; false once any write has failed.
    bool Write(const void* Data, std::size_t Size)
    {
        if (Failed())
            return false;
        if (Pending.size() + qsizetype(Size) > PendingLimit && !WritePending())
            return false;
        if (qsizetype(Size) >= PendingLimit)
            return WriteThrough(static_cast<const char*>(Data), qint64(Size));
        Pending.append(static_cast<const char*>(Data), qsizetype(Size));
        return true;
    }

    // Writes what is pending and syncs the file to disk; false when either
    // failed.
    bool Finish()
    {
        if (!WritePending())
            return false;
        // A file system that cannot sync at all (EINVAL and its kin) has lost
        // nothing; any other failure may have.
        if (fsync(File.handle()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS)
            Cause = QString::fromStdString(std::generic_category().message(errno));
        return !Failed();
    }

    // Replaces the target with the complete file.
    bool Commit()
    {
        if (!File.commit())
            Cause = DeviceCause();
        return !Failed();
    }

    // Leaves the target as it was and removes the temporary file.
    void Discard() { File.cancelWriting(); }

private:
    static constexpr qsizetype PendingLimit = 256 * 1024;

    QString DeviceCause() const
    {
        const QString Said = File.errorString();
        return Said.isEmpty() ? QStringLiteral("the file could not be written") : Said;
    }

    bool WritePending()
    {
        if (Failed())
            return false;
        const bool Written = WriteThrough(Pending.constData(), Pending.size());
        Pending.clear();
        return Written;
    }

    // A write that meets the end of the space writes part and returns its
    // count; the next one fails with the cause, which is what is kept.
    bool WriteThrough(const char* Data, qint64 Size)
    {
        while (Size > 0) {
            const qint64 Written = File.write(Data, Size);
            if (Written <= 0) {
                Cause = DeviceCause();
                return false;
            }
            Data += Written;
            Size -= Written;
        }
        return true;
    }

    QSaveFile File;
    QByteArray Pending;
    QString Cause;
};

// The file's bytes as a Qt image plugin makes them, in memory: the TIFF and
// WebP plugins do not report every failed write of their own, so they never
// write the file themselves. Their complaints go into the message.
QByteArray EncodeThroughPlugin(const QImage& Image, const QByteArray& Format, int Quality, const QString& FileName)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    const TQtMessageCollector Complaints;
    QImageWriter Writer(&Buffer, Format);
    if (Quality != -1)
        Writer.setQuality(Quality);
    if (!Writer.write(Image)) {
        QString Title = QString::fromLatin1(Format);
        for (const TPictureFormat& F : WritablePictureFormats())
            if (F.Name == Format)
                Title = F.Title;
        const QString Said = Complaints.Joined();
        Fail(FileName, QStringLiteral("the %1 writer failed (%2)").arg(Title, Said.isEmpty() ? Writer.errorString() : Said));
    }
    return Bytes;
}

} // namespace

const std::vector<TPictureFormat>& WritablePictureFormats()
{
    static const std::vector<TPictureFormat> Formats = FindWritableFormats();
    return Formats;
}

QByteArray WritableFormatNamed(const QString& Word)
{
    QString Key = Word.toLower();
    if (Key.startsWith(QLatin1Char('.')))
        Key.remove(0, 1);
    for (const TPictureFormat& F : WritablePictureFormats())
        if (Key == QLatin1String(F.Name) || F.Extensions.contains(Key))
            return F.Name;
    return QByteArray();
}

QByteArray WritableFormatOfFileName(const QString& FileName)
{
    const QString Suffix = QFileInfo(FileName).suffix();
    return Suffix.isEmpty() ? QByteArray() : WritableFormatNamed(Suffix);
}

int ConfiguredJpegQuality()
{
    bool Valid = false;
    const int Setting = QSettings(QStringLiteral("Velk"), QStringLiteral("velk-curves"))
                            .value(QStringLiteral("Save/JpegQuality"))
                            .toInt(&Valid);
    return Valid && Setting >= 1 && Setting <= 100 ? Setting : DefaultJpegQuality;
}

namespace {

// The format to write FileName in, after the checks every save makes first.
QByteArray CheckedFormat(bool Empty, const QString& FileName, const TSavePictureOptions& Options)
{
    const QByteArray Format = Options.Format.isEmpty() ? WritableFormatOfFileName(FileName)
                                                       : WritableFormatNamed(QString::fromLatin1(Options.Format));
    if (Format.isEmpty()) {
        const QString Asked = Options.Format.isEmpty() ? QFileInfo(FileName).suffix() : QString::fromLatin1(Options.Format);
        Fail(FileName, Asked.isEmpty()
                           ? QStringLiteral("the file name has no extension that tells its picture format")
                           : QStringLiteral("\"%1\" is not a picture format that can be written").arg(Asked));
    }
    if (Empty)
        Fail(FileName, QStringLiteral("there is no picture to save"));
    if (Options.Quality != -1 && (Options.Quality < 1 || Options.Quality > 100))
        Fail(FileName, QStringLiteral("the quality %1 is not in 1..100").arg(Options.Quality));
    return Format;
}

// The save around Encode(File, Sink, EncoderFailed), which writes the
// picture's bytes: the file beside the target, checked, synced, kept or
// discarded, and every failure named.
template <typename TEncode>
TSaveOutcome SaveEncoded(const QString& FileName, const TSavePictureOptions& Options, TEncode&& Encode)
{
    try {
        TPictureFile File(FileName);
        if (File.Failed())
            Fail(FileName, File.FailureCause());
        const TByteSink Sink = [&File](const void* Data, std::size_t Size) { return File.Write(Data, Size); };
        // A failed write (a full disk) says more than the encoder's own text.
        const auto EncoderFailed = [&](const std::exception& E) {
            Fail(FileName, File.Failed() ? File.FailureCause() : QString::fromUtf8(E.what()));
        };
        Encode(File, Sink, EncoderFailed);
        if (!File.Finish())
            Fail(FileName, File.FailureCause());
        if (Options.KeepResult && !Options.KeepResult()) {
            File.Discard();
            return TSaveOutcome::Discarded;
        }
        if (!File.Commit())
            Fail(FileName, File.FailureCause());
        return TSaveOutcome::Saved;
    } catch (const std::bad_alloc&) {
        Fail(FileName, QStringLiteral("not enough memory to save the picture"));
    }
}

bool HasTranslucentPixels(const TBitmap64& Picture)
{
    const TColor64* P = Picture.Bits();
    for (std::size_t I = 0, N = Picture.PixelCount(); I < N; ++I)
        if (P[I].A != 0xFFFF)
            return true;
    return false;
}

} // namespace

TSaveOutcome SavePicture(const TBitmap32& Picture, const QString& FileName, const TSavePictureOptions& Options)
{
    const QByteArray Format = CheckedFormat(Picture.Empty(), FileName, Options);
    return SaveEncoded(FileName, Options, [&](TPictureFile& File, const TByteSink& Sink, const auto& EncoderFailed) {
        if (Format == "bmp") {
            std::vector<std::uint8_t> Bytes;
            try {
                Bytes = EncodeBmp(Picture);
            } catch (const TBmpWriteError& E) {
                Fail(FileName, QString::fromUtf8(E.what()));
            }
            File.Write(Bytes.data(), Bytes.size());
        } else if (Format == "png") {
            try {
                EncodePng(Picture, Sink);
            } catch (const TPngWriteError& E) {
                EncoderFailed(E);
            }
        } else if (Format == "jpeg") {
            try {
                EncodeJpeg(Picture, Options.Quality != -1 ? Options.Quality : ConfiguredJpegQuality(), Sink);
            } catch (const TJpegWriteError& E) {
                EncoderFailed(E);
            }
        } else {
            const QByteArray Bytes =
                EncodeThroughPlugin(ImageOver(Picture, HasTranslucentPixels(Picture)), Format, Options.Quality, FileName);
            File.Write(Bytes.constData(), std::size_t(Bytes.size()));
        }
    });
}

bool FormatKeepsSixteenBits(const QByteArray& Format) { return Format == "png" || Format == "tiff"; }

TSaveOutcome SaveDeepPicture(const TBitmap64& Picture, const QString& FileName, const TSavePictureOptions& Options)
{
    const QByteArray Format = CheckedFormat(Picture.Empty(), FileName, Options);
    if (!FormatKeepsSixteenBits(Format)) {
        TBitmap32 Reduced;
        try {
            ReduceToBitmap32(Picture, Reduced);
        } catch (const std::bad_alloc&) {
            Fail(FileName, QStringLiteral("not enough memory to save the picture"));
        }
        TSavePictureOptions EightBit = Options;
        EightBit.Format = Format;
        return SavePicture(Reduced, FileName, EightBit);
    }
    return SaveEncoded(FileName, Options, [&](TPictureFile& File, const TByteSink& Sink, const auto& EncoderFailed) {
        if (Format == "png") {
            try {
                EncodeDeepPng(Picture, Sink);
            } catch (const TPngWriteError& E) {
                EncoderFailed(E);
            }
            return;
        }
        // RGBA64 holds TColor64's layout: the plugin reads the picture's own pixels.
        const QImage Image(reinterpret_cast<const uchar*>(Picture.Bits()), Picture.Width(), Picture.Height(),
                           qsizetype(Picture.Width()) * qsizetype(sizeof(TColor64)),
                           HasTranslucentPixels(Picture) ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        const QByteArray Bytes = EncodeThroughPlugin(Image, Format, Options.Quality, FileName);
        File.Write(Bytes.constData(), std::size_t(Bytes.size()));
    });
}

} // namespace velk
