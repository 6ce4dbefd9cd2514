#include "io/PictureSaver.h"

#include "io/DeepPng.h"
#include "io/DeepPnm.h"
#include "io/JpegWriter.h"
#include "io/PngWriter.h"
#include "io/ProgramSettings.h"
#include "io/FileName.h"
#include "io/QtMessageCollector.h"
#include "platform/BmpWriter.h"
#include "platform/FileIdentity.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velk {

namespace {

[[noreturn]] void Fail(const QString& FileName, const QString& Cause)
{
    const QString Message =
        QStringLiteral("Cannot save \"%1\": %2").arg(ShownFileName(FileName), Cause);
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
    if (Plugins.contains("ppm"))
        Formats.push_back({"ppm", QStringLiteral("PPM"), {QStringLiteral("ppm")}});
    if (Plugins.contains("pgm"))
        Formats.push_back({"pgm", QStringLiteral("PGM"), {QStringLiteral("pgm")}});
    return Formats;
}

// A QImage over the bitmap's own pixels ($AARRGGBB is ARGB32's layout);
// without translucent pixels, as RGB32 so that PNG and TIFF store no alpha.
QImage ImageOver(const TBitmap32& Picture, bool Alpha)
{
    return QImage(reinterpret_cast<const uchar*>(Picture.Bits()), Picture.Width(), Picture.Height(),
                  qsizetype(Picture.Width()) * 4, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

bool EveryPixelGrey(const TBitmap32& Picture)
{
    const TColor32* P = Picture.Bits();
    const std::size_t Count = Picture.PixelCount();
    for (std::size_t I = 0; I < Count; ++I) {
        const TColor32 C = P[I];
        if (RedComponent(C) != BlueComponent(C) || GreenComponent(C) != BlueComponent(C))
            return false;
    }
    return true;
}

// An 8-bit grey copy of an opaque picture whose red, green and blue are equal.
QImage GreyImageOf(const TBitmap32& Picture)
{
    QImage Grey(Picture.Width(), Picture.Height(), QImage::Format_Grayscale8);
    if (Grey.isNull())
        throw std::bad_alloc();
    for (int Y = 0; Y < Picture.Height(); ++Y) {
        const TColor32* Source = Picture.ScanLine(Y);
        uchar* Row = Grey.scanLine(Y);
        for (int X = 0; X < Picture.Width(); ++X)
            Row[X] = BlueComponent(Source[X]);
    }
    return Grey;
}

// The temporary file beside the target that a picture is written into, with
// every write, the last one included, checked to its last byte and the file
// synced to disk before it may replace the target. QSaveFile alone is not
// enough: the failure of the last flush of its write buffer, and of its
// sync, is reported to nobody, and it renames the cut file into place.
class TPictureFile {
public:
    TPictureFile(const QString& FileName, const std::function<bool()>& Cancelled) : File(FileName), Cancelled(Cancelled)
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
    // At most a few MiB a write, with the cancel asked between them.
    bool WriteThrough(const char* Data, qint64 Size)
    {
        constexpr qint64 Piece = qint64(4) << 20;
        while (Size > 0) {
            if (Cancelled && Cancelled()) {
                Cause = QStringLiteral("the save was cancelled");
                return false;
            }
            const qint64 Written = File.write(Data, std::min(Size, Piece));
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
    const std::function<bool()>& Cancelled;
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

// The list is built at the first call, once even when several threads arrive together. Plugins are
// not looked up again afterwards, and the reference stays valid for later callers.
const std::vector<TPictureFormat>& WritablePictureFormats()
{
    static const std::vector<TPictureFormat> Formats = FindWritableFormats();
    return Formats;
}

// Returns the format's name, not the word given: ".JPG" becomes "jpg", is found among the
// extensions and gives "jpeg". Just one leading dot is removed, so "..png" matches nothing.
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

// Only the part after the last dot counts: "a.tiff.png" gives "png".
QByteArray WritableFormatOfFileName(const QString& FileName)
{
    const QString Suffix = QFileInfo(FileName).suffix();
    return Suffix.isEmpty() ? QByteArray() : WritableFormatNamed(Suffix);
}

int ConfiguredJpegQuality()
{
    if (!ProgramSettingsAreReadable())
        return DefaultJpegQuality;
    bool Valid = false;
    const int Setting = ProgramSettings().value(QStringLiteral("Save/JpegQuality")).toInt(&Valid);
    return Valid && Setting >= 1 && Setting <= 100 ? Setting : DefaultJpegQuality;
}

bool FormatKeepsSixteenBits(const QByteArray& Format)
{
    return Format == "png" || Format == "tiff" || Format == "ppm" || Format == "pgm";
}

namespace {

bool HasTranslucentPixels(const TBitmap64& Picture)
{
    const TColor64* P = Picture.Bits();
    for (std::size_t I = 0, N = Picture.PixelCount(); I < N; ++I)
        if (P[I].A != 0xFFFF)
            return true;
    return false;
}

// Grey samples for a picture that came from grey ones (8-bit pictures only:
// the 16-bit PNG writer sees grey for itself).
TSampleLayout LayoutOf(const TBitmap32& Picture, const QByteArray& Format, const TSavePictureOptions& Options)
{
    const bool Grey = Options.GreySource && Format != "bmp" && Format != "webp" && EveryPixelGrey(Picture);
    return Grey ? TSampleLayout::Grey : TSampleLayout::Colour;
}
TSampleLayout LayoutOf(const TBitmap64&, const QByteArray&, const TSavePictureOptions&) { return TSampleLayout::Colour; }

// A 16-bit picture's bytes (FormatKeepsSixteenBits): PNG, PPM and PGM go
// into Sink, the plugin's TIFF comes back whole.
template <typename TFailed>
QByteArray DeepBytes(const TBitmap64& Picture, const QByteArray& Format, const TByteSink& Sink, int Quality,
                     const QString& FileName, const TFailed& EncoderFailed)
{
    if (Format == "png") {
        try {
            EncodeDeepPng(Picture, Sink, DefaultPngCompressionLevel);
        } catch (const TPngWriteError& E) {
            EncoderFailed(E);
        }
        return QByteArray();
    }
    if (Format == "ppm" || Format == "pgm") {
        try {
            EncodeDeepPnm(Picture, Format == "pgm", Sink);
        } catch (const TPnmWriteError& E) {
            EncoderFailed(E);
        }
        return QByteArray();
    }
    // RGBA64 holds TColor64's layout: the plugin reads the picture's own pixels.
    const QImage Image(reinterpret_cast<const uchar*>(Picture.Bits()), Picture.Width(), Picture.Height(),
                       qsizetype(Picture.Width()) * qsizetype(sizeof(TColor64)),
                       HasTranslucentPixels(Picture) ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    return EncodeThroughPlugin(Image, Format, Quality, FileName);
}

// The save itself, to a name that Qt's file calls keep byte for byte; a
// TBitmap64 is written at 16 bits (SaveDeepPicture has sent the other
// formats to the 8-bit save).
template <typename TPicture>
TSaveOutcome SaveWhereQtNamesIt(const TPicture& Picture, const QString& FileName, const TSavePictureOptions& Options)
{
    const QByteArray Format = Options.Format.isEmpty() ? WritableFormatOfFileName(FileName)
                                                       : WritableFormatNamed(QString::fromLatin1(Options.Format));
    if (Format.isEmpty()) {
        const QString Asked = Options.Format.isEmpty() ? QFileInfo(FileName).suffix() : QString::fromLatin1(Options.Format);
        Fail(FileName, Asked.isEmpty()
                           ? QStringLiteral("the file name has no extension that tells its picture format")
                           : QStringLiteral("\"%1\" is not a picture format that can be written").arg(Asked));
    }
    if (Picture.Empty())
        Fail(FileName, QStringLiteral("there is no picture to save"));
    if (Options.Quality != -1 && (Options.Quality < 1 || Options.Quality > 100))
        Fail(FileName, QStringLiteral("the quality %1 is not in 1..100").arg(Options.Quality));

    try {
        TPictureFile File(FileName, Options.Cancelled);
        if (File.Failed())
            Fail(FileName, File.FailureCause());
        // With metadata to put in, the file is encoded in memory first and
        // the metadata written into those bytes.
        const bool WithMetadata = !Options.Metadata.Empty();
        QByteArray Encoded;
        const TByteSink Sink = [&](const void* Data, std::size_t Size) {
            if (!WithMetadata)
                return File.Write(Data, Size);
            Encoded.append(static_cast<const char*>(Data), qsizetype(Size));
            return true;
        };
        const TSampleLayout Layout = LayoutOf(Picture, Format, Options);
        const bool Grey = Layout == TSampleLayout::Grey;
        // A failed write (a full disk) says more than the encoder's own text.
        const auto EncoderFailed = [&](const std::exception& E) {
            Fail(FileName, File.Failed() ? File.FailureCause() : QString::fromUtf8(E.what()));
        };
        if constexpr (std::is_same_v<TPicture, TBitmap64>) {
            const QByteArray Bytes = DeepBytes(Picture, Format, Sink, Options.Quality, FileName, EncoderFailed);
            if (WithMetadata)
                Encoded += Bytes;
            else
                File.Write(Bytes.constData(), std::size_t(Bytes.size()));
        } else if (Format == "bmp") {
            std::vector<std::uint8_t> Bytes;
            try {
                Bytes = EncodeBmp(Picture, WithMetadata ? BmpExtrasOf(Options.Metadata) : TBmpExtras());
            } catch (const TBmpWriteError& E) {
                Fail(FileName, QString::fromUtf8(E.what()));
            }
            Sink(Bytes.data(), Bytes.size());
        } else if (Format == "png") {
            try {
                EncodePng(Picture, Sink, DefaultPngCompressionLevel, Layout);
            } catch (const TPngWriteError& E) {
                EncoderFailed(E);
            }
        } else if (Format == "jpeg") {
            try {
                EncodeJpeg(Picture, Options.Quality != -1 ? Options.Quality : ConfiguredJpegQuality(), Sink, Layout);
            } catch (const TJpegWriteError& E) {
                EncoderFailed(E);
            }
        } else {
            const bool Alpha = HasTranslucentPixels(Picture);
            const QImage Image = Grey && !Alpha ? GreyImageOf(Picture) : ImageOver(Picture, Alpha);
            const QByteArray Bytes = EncodeThroughPlugin(Image, Format, Options.Quality, FileName);
            if (WithMetadata)
                Encoded = Bytes;
            else
                File.Write(Bytes.constData(), std::size_t(Bytes.size()));
        }
        if (WithMetadata) {
            const QStringList Warnings =
                WritePictureMetadata(Options.Metadata, Encoded, Format, Picture.Width(), Picture.Height());
            if (Options.MetadataWarnings)
                *Options.MetadataWarnings = Warnings;
            File.Write(Encoded.constData(), std::size_t(Encoded.size()));
        }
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

// A name whose bytes are not UTF-8 comes out of Qt's file calls with U+FFFD
// in their place, another file's name. Such a picture is saved under a name
// of plain letters in the same folder, reached through the folder's open
// descriptor, and then renamed to its own bytes: still one atomic rename.
template <typename TPicture>
TSaveOutcome SaveUnderNativeName(const TPicture& Picture, const QString& FileName, const QByteArray& Native,
                                 TSavePictureOptions Options)
{
    if (Options.Format.isEmpty())
        Options.Format = WritableFormatOfFileName(FileName);
    if (Options.Format.isEmpty())
        return SaveWhereQtNamesIt(Picture, FileName, Options); // refused before any file is touched
    const qsizetype Slash = Native.lastIndexOf('/');
    const QByteArray Folder = Slash < 0 ? QByteArray(".") : Slash == 0 ? QByteArray("/") : Native.left(Slash);
    const QByteArray Name = Native.mid(Slash + 1);
    const int Dir = open(Folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Dir < 0)
        Fail(FileName, QString::fromLocal8Bit(std::strerror(errno)));
    const struct TCloser {
        int Fd;
        ~TCloser() { close(Fd); }
    } Closer{Dir};
    static std::atomic<unsigned> Serial{0};
    const QByteArray Staging = ".velk-save-" + QByteArray::number(getpid()) + '-' + QByteArray::number(Serial++);
    const QString StagingPath = QStringLiteral("/proc/self/fd/%1/").arg(Dir) + QString::fromLatin1(Staging);
    TSaveOutcome Outcome;
    try {
        Outcome = SaveWhereQtNamesIt(Picture, StagingPath, Options);
    } catch (const TPictureSaveError& E) {
        const QString Said = QString::fromLocal8Bit(E.what());
        const QString Prefix = QStringLiteral("Cannot save \"%1\": ").arg(StagingPath);
        Fail(FileName, Said.startsWith(Prefix) ? Said.mid(Prefix.size()) : Said);
    }
    if (Outcome == TSaveOutcome::Discarded)
        return Outcome;
    struct stat Old {};
    if (fstatat(Dir, Name.constData(), &Old, 0) == 0 && S_ISREG(Old.st_mode))
        fchmodat(Dir, Staging.constData(), Old.st_mode & 07777, 0); // as QSaveFile keeps them
    if (renameat(Dir, Staging.constData(), Dir, Name.constData()) != 0) {
        const int Cause = errno;
        unlinkat(Dir, Staging.constData(), 0);
        Fail(FileName, QString::fromLocal8Bit(std::strerror(Cause)));
    }
    return Outcome;
}

// SavePicture's checks of the target, then the save of either kind.
template <typename TPicture>
TSaveOutcome SaveAnyPicture(const TPicture& Picture, const QString& FileName, const TSavePictureOptions& Options)
{
    const QByteArray Native = NativeFileName(FileName);
    const TFileKind Kind = FileIdentity(Native.constData()).Kind;
    if (Kind != TFileKind::Missing && Kind != TFileKind::Unknown && Kind != TFileKind::Regular)
        Fail(FileName, QStringLiteral("it is %1, which a picture never replaces").arg(QString::fromLatin1(KindInWords(Kind))));
    if (QFile::encodeName(FileName) == Native)
        return SaveWhereQtNamesIt(Picture, FileName, Options);
    return SaveUnderNativeName(Picture, FileName, Native, Options);
}

} // namespace

TSaveOutcome SavePicture(const TBitmap32& Picture, const QString& FileName, const TSavePictureOptions& Options)
{
    return SaveAnyPicture(Picture, FileName, Options);
}

TSaveOutcome SaveDeepPicture(const TBitmap64& Picture, const QString& FileName, const TSavePictureOptions& Options)
{
    const QByteArray Format = Options.Format.isEmpty() ? WritableFormatOfFileName(FileName)
                                                       : WritableFormatNamed(QString::fromLatin1(Options.Format));
    if (FormatKeepsSixteenBits(Format))
        return SaveAnyPicture(Picture, FileName, Options);
    // 8-bit formats, and names the 8-bit save refuses with its own message.
    TBitmap32 Reduced;
    try {
        ReduceToBitmap32(Picture, Reduced);
    } catch (const std::bad_alloc&) {
        Fail(FileName, QStringLiteral("not enough memory to save the picture"));
    }
    return SavePicture(Reduced, FileName, Options);
}

} // namespace velk
