#include "io/PictureLoader.h"

#include "io/DeepPng.h"
#include "io/DeepPnm.h"
#include "io/FileName.h"
#include "io/JpegReader.h"
#include "io/PngReader.h"
#include "imaging/Orientation.h"
#include "io/QtMessageCollector.h"
#include "platform/BmpReader.h"
#include "platform/GifStructure.h"
#include "platform/PictureBudget.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include <tiffio.h>

namespace velk {

namespace {

[[noreturn]] void Fail(const QString& FileName, const QString& Cause)
{
    const QString Message =
        QStringLiteral("Cannot open \"%1\": %2").arg(ShownFileName(FileName), Cause);
    throw TPictureLoadError(Message.toLocal8Bit().toStdString());
}

QString SizeText(qint64 Width, qint64 Height)
{
    return QStringLiteral("%1 x %2 pixels").arg(Width).arg(Height);
}

// What one load is: the file, how it was asked for, its size in bytes.
struct TLoad {
    const QString& FileName;
    const TLoadOptions& Options;
    TRegularFile& File;
    // A deep picture is kept deep (LoadPictureWithDepth).
    bool KeepDepth = false;

    void TellSize(int Width, int Height) const
    {
        if (Options.PictureSize)
            *Options.PictureSize = QSize(Width, Height);
    }

    void TellGrey(bool Grey) const
    {
        if (Options.GreySource)
            *Options.GreySource = Grey;
    }

    bool CancelAsked() const { return Options.Cancelled && Options.Cancelled(); }

    // Ends the load here when its cancel has been asked for.
    void StopIfCancelled() const
    {
        if (CancelAsked())
            StopCancelled();
    }

    // Ends the load whose reader has seen its cancel.
    [[noreturn]] void StopCancelled() const
    {
        throw TPictureLoadCancelled(QStringLiteral("Cannot open \"%1\": the load was cancelled")
                                        .arg(ShownFileName(FileName))
                                        .toLocal8Bit()
                                        .toStdString());
    }
};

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
const std::uint8_t* ReadWhole(const TLoad& Load)
{
    const TPictureBudget Budget = CurrentPictureBudget();
    if (Load.File.Size() > Budget.AvailableBytes)
        Fail(Load.FileName, QStringLiteral("not enough memory to read the file: it holds %1, %2 available (%3)")
                                .arg(QString::fromStdString(MemoryText(Load.File.Size())),
                                     QString::fromStdString(MemoryText(Budget.AvailableBytes)),
                                     QString::fromLatin1(Budget.Source)));
    // A few MiB at a time, so that a cancel stops a long read soon.
    constexpr std::uint64_t Piece = std::uint64_t(4) << 20;
    try {
        for (std::uint64_t Read = 0; Read < Load.File.Size(); Read += Piece) {
            Load.StopIfCancelled();
            Load.File.ReadFirst(Read + Piece);
        }
        Load.StopIfCancelled();
        return Load.File.ReadAll();
    } catch (const TFileReadError& E) {
        Fail(Load.FileName, QString::fromLocal8Bit(E.what()));
    }
}

// The one memory check of every format, before any pixel is allocated: at
// most BmpMaxPixels pixels, and room in the budget for the program's copies
// of the picture, or for a batch's pictures in memory at once. A Deep
// picture counts its 16-bit pixels and the 8-bit copies of its reduction.
void CheckMemory(const TLoad& Load, std::uint64_t Width, std::uint64_t Height, bool Deep = false)
{
    if (Width * Height > BmpMaxPixels)
        Fail(Load.FileName, QStringLiteral("the picture is too large: %1, more than %2")
                                .arg(SizeText(qint64(Width), qint64(Height)))
                                .arg(BmpMaxPixels));
    const TPictureBudget Budget = CurrentPictureBudget();
    const int Batch = Load.Options.BatchPicturesInMemory;
    if (Batch <= 0) {
        const std::string Over = Deep ? DeepPictureOverBudget(Width, Height, Load.File.Size(), Budget)
                                      : PictureOverBudget(Width, Height, Load.File.Size(), Budget);
        if (!Over.empty())
            Fail(Load.FileName, QString::fromStdString(Over));
        return;
    }
    // A batch's job holds one copy, corrected in place, and the file's bytes
    // while it loads; a deep one its 16-bit pixels and their reduction.
    const std::uint64_t PixelBytes = Deep ? DeepPixelBytes + sizeof(TColor32) : sizeof(TColor32);
    const std::uint64_t One = Width * Height * PixelBytes + Load.File.Size();
    if (One > Budget.AvailableBytes / std::uint64_t(Batch))
        Fail(Load.FileName, QStringLiteral("not enough memory for %1 jobs at once: %2 x %3 pixels need %4 each, %5 "
                                           "available (%6); give fewer --jobs")
                                .arg(Batch)
                                .arg(Width)
                                .arg(Height)
                                .arg(QString::fromStdString(MemoryText(One)),
                                     QString::fromStdString(MemoryText(Budget.AvailableBytes)),
                                     QString::fromLatin1(Budget.Source)));
}

// The file is read as it is decoded (ReadBmpFile): its rows go from the
// system's cache straight into the decoder on every thread, without memory
// of their own for the file's bytes.
std::unique_ptr<TBitmap32> LoadBmp(const TLoad& Load)
{
    TRegularFile& File = Load.File;
    try {
        // The size first, from the headers alone: a few bytes can declare
        // a picture larger than the machine. Its need counts the file's
        // bytes too, so they are read only when they fit.
        const std::size_t HeaderBytes = std::size_t(std::min<std::uint64_t>(File.Size(), BmpHeadersBytes));
        std::uint8_t Headers[BmpHeadersBytes];
        File.ReadAt(0, HeaderBytes, Headers);
        const TBmpPictureSize Size = ReadBmpSize(Headers, HeaderBytes);
        Load.TellSize(Size.Width, Size.Height);
        CheckMemory(Load, std::uint64_t(Size.Width), std::uint64_t(Size.Height));
        return ReadBmpFile(File.Size(), [&](std::uint64_t Offset, std::size_t Bytes, std::uint8_t* Into) {
            Load.StopIfCancelled();
            File.ReadAt(Offset, Bytes, Into);
        });
    } catch (const TBmpReadError& E) {
        Fail(Load.FileName, QString::fromUtf8(E.what()));
    } catch (const TFileReadError& E) {
        Fail(Load.FileName, QString::fromLocal8Bit(E.what()));
    }
}

std::unique_ptr<TBitmap32> LoadJpeg(const TLoad& Load)
{
    const std::uint8_t* Bytes = ReadWhole(Load);
    try {
        TJpegSize Whole;
        bool Grey = false;
        auto Picture = ReadJpeg(
            Bytes, std::size_t(Load.File.Size()),
            [&](int Width, int Height) { CheckMemory(Load, std::uint64_t(Width), std::uint64_t(Height)); },
            Load.Options.ThumbnailBound, &Whole, &Grey);
        Load.TellSize(Whole.Width, Whole.Height);
        Load.TellGrey(Grey);
        // TurboJPEG decodes in one call: a cancel meanwhile is acted on now.
        Load.StopIfCancelled();
        return Picture;
    } catch (const TJpegReadError& E) {
        Fail(Load.FileName, QStringLiteral("not a complete JPEG picture: %1").arg(QString::fromLocal8Bit(E.what())));
    }
}

std::unique_ptr<TBitmap32> LoadPng(const TLoad& Load)
{
    const std::uint8_t* Bytes = ReadWhole(Load);
    try {
        bool Grey = false;
        auto Picture = DecodePng(
            Bytes, std::size_t(Load.File.Size()),
            [&](int Width, int Height) {
                Load.TellSize(Width, Height);
                CheckMemory(Load, std::uint64_t(Width), std::uint64_t(Height));
            },
            Load.Options.Cancelled, &Grey);
        if (!Picture)
            Load.StopIfCancelled();
        Load.TellGrey(Grey);
        return Picture;
    } catch (const TPngReadError& E) {
        Fail(Load.FileName, QString::fromUtf8(E.what()));
    }
}

// A PNG of 16-bit samples, kept at 16 bits.
std::unique_ptr<TBitmap64> LoadDeepPng(const TLoad& Load, const std::uint8_t* Bytes)
{
    try {
        auto Picture = DecodeDeepPng(
            Bytes, std::size_t(Load.File.Size()),
            [&](int Width, int Height) {
                Load.TellSize(Width, Height);
                CheckMemory(Load, std::uint64_t(Width), std::uint64_t(Height), true);
            },
            Load.Options.Cancelled);
        if (!Picture)
            Load.StopCancelled(); // the decoder saw the cancel
        return Picture;
    } catch (const TPngReadError& E) {
        Fail(Load.FileName, QString::fromUtf8(E.what()));
    }
}

// A binary PGM or PPM of maxval 256..65535: at 16 bits, or reduced to 8
// bits for an 8-bit caller, with the memory check of what is made.
TLoadedPicture LoadDeepPnm(const TLoad& Load, const std::uint8_t* Bytes, bool Grey)
{
    const auto CheckSize = [&](int Width, int Height) {
        Load.TellSize(Width, Height);
        CheckMemory(Load, std::uint64_t(Width), std::uint64_t(Height), Load.KeepDepth);
    };
    TLoadedPicture Loaded;
    try {
        const std::size_t Size = std::size_t(Load.File.Size());
        if (Load.KeepDepth)
            Loaded.Deep = DecodeDeepPnm(Bytes, Size, CheckSize, Load.Options.Cancelled);
        else
            Loaded.Picture = DecodeDeepPnmReduced(Bytes, Size, CheckSize, Load.Options.Cancelled);
    } catch (const TPnmReadError& E) {
        Fail(Load.FileName, QString::fromUtf8(E.what()));
    }
    if (!Loaded.Deep && !Loaded.Picture)
        Load.StopCancelled();
    Load.TellGrey(Grey);
    return Loaded;
}

// The formats Qt's plugins decode 16-bit samples into.
bool IsDeepFormat(QImage::Format Format)
{
    return Format == QImage::Format_RGBA64 || Format == QImage::Format_RGBX64 ||
           Format == QImage::Format_RGBA64_Premultiplied || Format == QImage::Format_Grayscale16;
}

// Qt's allocation limit for one copy: the budget's share, in MiB.
int QtAllocationLimitMiB()
{
    const std::uint64_t MiB = std::uint64_t(1) << 20;
    return int(std::clamp<std::uint64_t>(SinglePictureLimitBytes(CurrentPictureBudget()) / MiB, 1, INT_MAX));
}

// Refuses, before any pixel is decoded, a picture over the memory check or
// over Qt's allocation limit; Qt's own refusal reads "Unable to read image
// data", the same as a corrupt file.
void CheckQtSize(const TLoad& Load, QSize Size, int LimitMiB, bool Deep = false)
{
    if (!Size.isValid())
        return;
    CheckMemory(Load, std::uint64_t(Size.width()), std::uint64_t(Size.height()), Deep);
    const std::uint64_t Pixels = std::uint64_t(Size.width()) * std::uint64_t(Size.height());
    const std::uint64_t MiB = std::uint64_t(1) << 20;
    const std::uint64_t NeededMiB = (Pixels * (Deep ? DeepPixelBytes : sizeof(TColor32)) + MiB - 1) / MiB;
    if (LimitMiB > 0 && NeededMiB > std::uint64_t(LimitMiB)) {
        QString Cause = QStringLiteral("the picture is too large: %1 need %2 MiB, more than the image "
                                       "reader's limit of %3 MiB")
                            .arg(SizeText(Size.width(), Size.height()))
                            .arg(NeededMiB)
                            .arg(LimitMiB);
        if (qEnvironmentVariableIsSet("QT_IMAGEIO_MAXALLOC"))
            Cause += QStringLiteral(" (set by QT_IMAGEIO_MAXALLOC)");
        Fail(Load.FileName, Cause);
    }
}

// Qt's allocation limit is one setting of the whole process: the loads
// through Qt take turns.
std::mutex QtReaderMutex;

// How many loads are inside Qt's readers now, and the most there ever were.
std::atomic<int> QtLoadsRunning{0}, QtLoadsPeak{0};

struct TQtLoadCount {
    TQtLoadCount()
    {
        const int Now = QtLoadsRunning.fetch_add(1) + 1;
        for (int P = QtLoadsPeak.load(); Now > P && !QtLoadsPeak.compare_exchange_weak(P, Now);) {
        }
    }
    ~TQtLoadCount() { QtLoadsRunning.fetch_sub(1); }
};

// The format's name as a message says it.
QString FormatTitle(const QString& Suffix)
{
    if (Suffix == QLatin1String("tif") || Suffix == QLatin1String("tiff"))
        return QStringLiteral("TIFF");
    if (Suffix == QLatin1String("webp"))
        return QStringLiteral("WebP");
    return Suffix.toUpper();
}

// Why a Qt plugin's read failed, in one line: the format, the size when it
// is known, where in the file the reader stopped, and what the plugin's
// library said meanwhile, after the plugin's own words.
QString QtReadFailure(const QImageReader& Reader, const QString& Suffix, const QSize& Size, qint64 Stopped,
                      qint64 FileSize, const TQtMessageCollector& Complaints)
{
    const QString Said = Complaints.Joined();
    QString Text = QStringLiteral("not a complete %1 picture").arg(FormatTitle(Suffix));
    if (Size.isValid())
        Text += QStringLiteral(" of %1").arg(SizeText(Size.width(), Size.height()));
    Text += QStringLiteral(": the reader stopped at byte %1 of %2").arg(Stopped).arg(FileSize);
    Text += QStringLiteral(" (%1)").arg(Said.isEmpty() ? Reader.errorString() : Reader.errorString() + QStringLiteral(": ") + Said);
    return Text;
}

// libtiff prints its errors and warnings to the standard error itself,
// unless it is given handlers, which Qt's TIFF plugin does not give when it
// reads: ours pass them on as Qt's messages, which the collector gathers.
void PassLibtiffMessageOn(const char* Module, const char* Format, va_list Arguments)
{
    char Text[1024];
    std::vsnprintf(Text, sizeof Text, Format, Arguments);
    if (Module && *Module)
        qWarning("%s: %s", Module, Text);
    else
        qWarning("%s", Text);
}

void RouteLibtiffMessages()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        TIFFSetErrorHandler(PassLibtiffMessageOn);
        TIFFSetWarningHandler(PassLibtiffMessageOn);
    });
}

// The file's bytes for Qt's plugins, which read them through this device:
// once the load's cancel is asked for, the bytes end there, every read gives
// none, and the plugin stops at its next one as at a cut file. Not a failed
// read (-1): libtiff, given one inside a strip, wrote a byte before its own
// buffer.
class TCancellableBuffer : public QBuffer {
public:
    TCancellableBuffer(QByteArray* Bytes, const TLoad& Load) : QBuffer(Bytes), Load(Load) {}

    bool atEnd() const override { return Load.CancelAsked() || QBuffer::atEnd(); }

protected:
    qint64 readData(char* Data, qint64 Size) override
    {
        if (Load.CancelAsked())
            return 0;
        return QBuffer::readData(Data, Size);
    }

private:
    const TLoad& Load;
};

// What Qt's plugin decoded: the picture in Picture or Deep when it went
// straight into a bitmap's pixels, else in Image.
struct TQtPicture {
    QImage Image;
    std::unique_ptr<TBitmap32> Picture;
    std::unique_ptr<TBitmap64> Deep;
};

// ARGB32 and RGB32 hold their pixels as TColor32 does: $AARRGGBB in native
// order, rows without padding at 4 bytes a pixel. RGB32's alpha is 255 (the
// plugins here write it so), and Qt's conversion to ARGB32 keeps the bytes
// as they are, so a bitmap decoded into gets the pixels the copy of the
// conversion got. The premultiplied, indexed, grey and byte-ordered formats
// differ.
bool HasBitmapLayout(QImage::Format Format)
{
    return Format == QImage::Format_ARGB32 || Format == QImage::Format_RGB32;
}

// RGBA64 and RGBX64 hold their pixels as TColor64 does: red first, each
// level in native order, rows without padding at 8 bytes a pixel. RGBX64's
// fourth level is 65535, and Qt's conversion to RGBA64 keeps it as it is, so
// a bitmap decoded into gets the levels the copy of the conversion got.
bool HasDeepBitmapLayout(QImage::Format Format)
{
    return Format == QImage::Format_RGBA64 || Format == QImage::Format_RGBX64;
}

// Reads a picture the reader decodes as Format, of Size, into a fresh
// bitmap's own memory: Qt's plugins decode into the image they are given
// when its size and format are the ones they decode, so the pixels are held
// once, not in Qt's image and then in a copy. False when the read failed.
// When the plugin made an image of its own instead (another format or size),
// that image is the picture and the bitmap is let go before it is copied.
template <typename TBitmap, typename TPixel>
bool ReadIntoBitmap(QImageReader& Reader, QSize Size, QImage::Format Format, std::unique_ptr<TBitmap>& Into,
                    QImage& Image)
{
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetSizeForOverwrite(Size.width(), Size.height());
    uchar* const Bits = reinterpret_cast<uchar*>(Bitmap->Bits());
    QImage Target(Bits, Size.width(), Size.height(), qsizetype(Size.width()) * qsizetype(sizeof(TPixel)), Format);
    if (!Reader.read(&Target))
        return false;
    if (Target.constBits() == Bits && Target.format() == Format && Target.size() == Size) {
        Into = std::move(Bitmap);
        return true;
    }
    // Still over the bitmap's memory, in a layout that is not the bitmap's:
    // the image takes its own copy before the bitmap goes.
    Image = Target.constBits() == Bits ? Target.copy() : std::move(Target);
    if (Image.isNull())
        throw std::bad_alloc();
    return true;
}

TQtPicture ReadWithQt(const TLoad& Load, const QString& Suffix, const std::uint8_t* Data)
{
    RouteLibtiffMessages();
    // What the plugin and its library say goes into our message, on this
    // thread only: never to the standard error.
    const TQtMessageCollector Complaints;
    // The file's bytes as they are, without a copy.
    QByteArray Bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Load.File.Size()));
    TCancellableBuffer Buffer(&Bytes, Load);
    Buffer.open(QIODevice::ReadOnly);

    const std::lock_guard<std::mutex> Turn(QtReaderMutex);
    const TQtLoadCount Counted;
    // A global setting of Qt's, which QT_IMAGEIO_MAXALLOC overrides: what
    // counts is the limit read back.
    QImageReader::setAllocationLimit(QtAllocationLimitMiB());
    const int LimitMiB = QImageReader::allocationLimit();

    QImageReader Reader(&Buffer, Suffix.toLatin1());
    Reader.setAutoDetectImageFormat(false);
    // The orientation is applied once, by the loader, for every format alike.
    Reader.setAutoTransform(false);
    const QSize Whole = Reader.size();
    if (Whole.isValid())
        Load.TellSize(Whole.width(), Whole.height());
    QSize Decoded = Whole;
    const int Bound = Load.Options.ThumbnailBound;
    if (Bound > 0 && Whole.isValid() && (Whole.width() > Bound || Whole.height() > Bound) &&
        Reader.supportsOption(QImageIOHandler::ScaledSize)) {
        Decoded = Whole.scaled(Bound, Bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        Reader.setScaledSize(Decoded);
    }
    // Qt decodes 16-bit samples into 8-byte pixels.
    const QImage::Format Format = Reader.imageFormat();
    const bool Deep = IsDeepFormat(Format);
    CheckQtSize(Load, Decoded, LimitMiB, Deep && Load.KeepDepth);

    TQtPicture Read;
    bool Succeeded = false;
    if (Load.KeepDepth && HasDeepBitmapLayout(Format) && Decoded.isValid()) {
        Succeeded = ReadIntoBitmap<TBitmap64, TColor64>(Reader, Decoded, Format, Read.Deep, Read.Image);
    } else if (HasBitmapLayout(Format) && Decoded.isValid()) {
        Succeeded = ReadIntoBitmap<TBitmap32, TColor32>(Reader, Decoded, Format, Read.Picture, Read.Image);
    } else {
        Read.Image = Reader.read();
        Succeeded = !Read.Image.isNull();
    }
    Load.StopIfCancelled(); // the plugin's reads have failed since
    if (!Succeeded) {
        // The size may be known only now that the header has been read.
        const QSize Known = Reader.size();
        CheckQtSize(Load, Known, LimitMiB, Deep && Load.KeepDepth);
        Fail(Load.FileName, QtReadFailure(Reader, Suffix, Whole.isValid() ? Whole : Known, Buffer.pos(), Bytes.size(), Complaints));
    }
    if (!Whole.isValid())
        Load.TellSize(Read.Image.width(), Read.Image.height());
    return Read;
}

// Image's pixels copied row by row into a fresh bitmap, once converted to
// Format: the layout in which Qt holds the bitmap's pixels. ARGB32 is
// $AARRGGBB in native byte order, as TColor32; RGBA64 holds a picture Qt
// decoded at 16 bits as TColor64 does, red first, each level in native order.
// The way of every picture that Qt did not decode straight into its bitmap.
template <typename TBitmap, typename TPixel>
std::unique_ptr<TBitmap> BitmapOf(QImage Image, QImage::Format Format)
{
    if (Image.format() != Format) {
        Image = Image.convertToFormat(Format);
        if (Image.isNull())
            throw std::bad_alloc();
    }
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetSizeForOverwrite(Image.width(), Image.height());
    const std::size_t RowBytes = std::size_t(Image.width()) * sizeof(TPixel);
    for (int Y = 0; Y < Image.height(); ++Y)
        std::memcpy(Bitmap->ScanLine(Y), Image.constScanLine(Y), RowBytes);
    return Bitmap;
}

TLoadedPicture LoadWithQt(const TLoad& Load, const QString& Suffix)
{
    const std::uint8_t* Data = ReadWhole(Load);
    if (Suffix == QLatin1String("gif")) {
        try {
            CheckGifStructure(Data, std::size_t(Load.File.Size()));
        } catch (const TGifStructureError& E) {
            Fail(Load.FileName, QStringLiteral("not a complete GIF picture: %1").arg(QString::fromUtf8(E.what())));
        }
    }
    TQtPicture Read = ReadWithQt(Load, Suffix, Data);
    TLoadedPicture Loaded;
    if (Read.Picture || Read.Deep) {
        Load.TellGrey(false);
        Loaded.Picture = std::move(Read.Picture);
        Loaded.Deep = std::move(Read.Deep);
        return Loaded;
    }
    QImage Image = std::move(Read.Image);
    const bool Deep = Load.KeepDepth && IsDeepFormat(Image.format());
    CheckQtSize(Load, Image.size(), 0, Deep);
    Load.TellGrey(Image.format() == QImage::Format_Grayscale8 || Image.format() == QImage::Format_Grayscale16);
    if (Deep)
        Loaded.Deep = BitmapOf<TBitmap64, TColor64>(std::move(Image), QImage::Format_RGBA64);
    else
        Loaded.Picture = BitmapOf<TBitmap32, TColor32>(std::move(Image), QImage::Format_ARGB32);
    return Loaded;
}

enum class TDecoder { Bmp, Jpeg, Png, Pnm, Qt };

// The table from extension (lower case) to decoder; every extension not in
// it goes to the Qt plugin registered for it, if any.
struct TDecoderOfSuffix {
    const char* Suffix;
    TDecoder Decoder;
};
constexpr TDecoderOfSuffix Decoders[] = {
    {"bmp", TDecoder::Bmp},  {"jpg", TDecoder::Jpeg},  {"jpeg", TDecoder::Jpeg},
    {"jpe", TDecoder::Jpeg}, {"jfif", TDecoder::Jpeg}, {"png", TDecoder::Png},
    {"pbm", TDecoder::Pnm},  {"pgm", TDecoder::Pnm},   {"ppm", TDecoder::Pnm},
};

// The decoder of Suffix; Qt's only when a plugin reads it.
std::optional<TDecoder> DecoderOf(const QString& Suffix)
{
    for (const TDecoderOfSuffix& D : Decoders)
        if (Suffix == QLatin1String(D.Suffix))
            return D.Decoder;
    if (!Suffix.isEmpty() && QImageReader::supportedImageFormats().contains(Suffix.toLatin1()))
        return TDecoder::Qt;
    return std::nullopt;
}

// The decoding of both entries: KeepDepth keeps a deep picture deep.
TLoadedPicture DecodeAtDepth(const TLoad& Load, TDecoder Decoder, const QString& Suffix, bool KeepDepth)
{
    switch (Decoder) {
    case TDecoder::Bmp:
        return LoadBmp(Load);
    case TDecoder::Jpeg:
        return LoadJpeg(Load);
    case TDecoder::Png:
        if (KeepDepth) {
            const std::uint8_t* Bytes = ReadWhole(Load);
            if (PngHasSixteenBitSamples(Bytes, std::size_t(Load.File.Size()))) {
                TLoadedPicture Loaded;
                Loaded.Deep = LoadDeepPng(Load, Bytes);
                return Loaded;
            }
        }
        return LoadPng(Load);
    case TDecoder::Pnm: {
        // Binary files of 16-bit samples are ours; the others Qt's plugin's.
        const std::uint8_t* Bytes = ReadWhole(Load);
        const std::size_t Size = std::size_t(Load.File.Size());
        if (!IsBinaryPnm(Bytes, Size))
            break;
        TPnmHeader Header;
        try {
            Header = ReadPnmHeader(Bytes, Size);
        } catch (const TPnmReadError& E) {
            Fail(Load.FileName, QString::fromUtf8(E.what()));
        }
        if (Header.Maxval > 255)
            return LoadDeepPnm(Load, Bytes, Header.Grey);
        break;
    }
    case TDecoder::Qt:
        break;
    }
    return LoadWithQt(Load, Suffix);
}

// Reads the metadata and turns the picture upright by its orientation. The
// bytes of every format but BMP are in memory already; a BMP file, read
// piece by piece, has no orientation, and its metadata is read only when
// asked for.
void TurnUprightByMetadata(const TLoad& Load, TDecoder Decoder, TLoadedPicture& Loaded)
{
    TPictureMetadata Metadata;
    if (Decoder != TDecoder::Bmp)
        Metadata = ReadPictureMetadata(Load.File.ReadAll(), std::size_t(Load.File.Size()));
    else if (Load.Options.Metadata)
        Metadata = ReadPictureMetadata(Load.FileName);
    if (Loaded.Picture)
        TurnUpright(*Loaded.Picture, Metadata.Orientation);
    if (Loaded.Deep)
        TurnUpright(*Loaded.Deep, Metadata.Orientation);
    if (Load.Options.PictureSize && OrientationSwapsSides(Metadata.Orientation))
        Load.Options.PictureSize->transpose();
    if (Load.Options.Metadata)
        *Load.Options.Metadata = std::move(Metadata);
}

TLoadedPicture LoadAtDepth(const QString& FileName, const TLoadOptions& Options, bool KeepDepth)
{
    try {
        const QString Suffix = QFileInfo(FileName).suffix().toLower();
        const std::optional<TDecoder> Decoder = DecoderOf(Suffix);
        if (!Decoder)
            Fail(FileName, Suffix.isEmpty()
                               ? QStringLiteral("the file name has no extension that tells its picture format")
                               : QStringLiteral("pictures with the extension \".%1\" are not supported").arg(Suffix));
        const std::unique_ptr<TRegularFile> File = OpenForReading(FileName);
        const TLoad Load{FileName, Options, *File, KeepDepth};
        Load.TellGrey(false);
        TLoadedPicture Loaded = DecodeAtDepth(Load, *Decoder, Suffix, KeepDepth);
        TurnUprightByMetadata(Load, *Decoder, Loaded);
        return Loaded;
    } catch (const std::bad_alloc&) {
        Fail(FileName, QStringLiteral("not enough memory to load the picture"));
    }
}

} // namespace

std::unique_ptr<TBitmap32> LoadPicture(const QString& FileName, const TLoadOptions& Options)
{
    return LoadAtDepth(FileName, Options, false).Picture;
}

TLoadedPicture LoadPictureWithDepth(const QString& FileName, const TLoadOptions& Options)
{
    return LoadAtDepth(FileName, Options, true);
}

int MostQtLoadsAtOnce() { return QtLoadsPeak.load(); }

} // namespace velk
