/*
 * Carries a picture's metadata from one file to another: it reads EXIF, XMP, IPTC, colour profile,
 * resolution and PNG text from a file's bytes, and puts them into a newly encoded file. Reading
 * tells the kind from the first bytes, hands all kinds but BMP to exiv2, then parses the JFIF,
 * PNG, WebP and BMP parts itself. Writing lets exiv2 go first and patches density, PNG chunks and
 * WebP profile into its result, because exiv2 rebuilds the file. Faults end up as lines of
 * warnings, not as failures. exiv2's log handler and XMP lock serve the whole process and are set
 * once; the gathered log lines belong to a thread.
 */
#include "io/PictureMetadata.h"

#include <QFile>

// exiv2 0.27's headers use std::auto_ptr, which C++17 only deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <string>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace velk {

namespace detail {
// Defined here, so code that includes just the header can hold these blocks through the Exiv
// pointer without seeing an exiv2 type. ReadPictureMetadata sets that pointer when at least one of
// the three is filled.
struct TExivBlocks {
    Exiv2::ExifData Exif;
    Exiv2::XmpData Xmp;
    Exiv2::IptcData Iptc;
};
} // namespace detail

// The null test comes first: Exiv stays unset for a BMP, for an unknown kind, for a file without
// these blocks and for one that exiv2 failed on.
bool TPictureMetadata::HasExif() const { return Exiv && !Exiv->Exif.empty(); }
bool TPictureMetadata::HasXmp() const { return Exiv && !Exiv->Xmp.empty(); }
bool TPictureMetadata::HasIptc() const { return Exiv && !Exiv->Iptc.empty(); }

bool TPictureMetadata::Empty() const
{
    // Warnings and Orientation are not part of the test: a read that gave nothing but warnings is
    // empty, and both WritePictureMetadata functions then return without touching the file.
    return !HasExif() && !HasXmp() && !HasIptc() && IccProfile.isEmpty() &&
           Resolution.Unit == TResolutionUnit::None && PngChunks.empty();
}

namespace {

using Exiv2::byte;

// ---- exiv2's set-up and log --------------------------------------------

// The log lines exiv2 gives while this thread reads or writes; exiv2's
// handler is one for the process, the gathering is per thread.
thread_local QStringList* GatheredLog = nullptr;

// exiv2 calls this on the thread that is reading or writing, so the thread-local pointer leads to
// that thread's gatherer. A message that arrives while the thread has no TGatherExivLog alive is
// dropped.
void OnExivLog(int, const char* Message)
{
    if (!GatheredLog || !Message)
        return;
    QString Line = QString::fromUtf8(Message).trimmed();
    if (!Line.isEmpty())
        GatheredLog->append(Line);
}

// At namespace scope because exiv2 keeps the address it gets in SetUpExiv and goes on locking
// through it.
std::mutex XmpToolkitMutex;

// The XMP toolkit is not thread-safe by itself: exiv2 takes this lock around it.
void LockXmpToolkit(void* Data, bool Lock)
{
    auto* M = static_cast<std::mutex*>(Data);
    if (Lock)
        M->lock();
    else
        M->unlock();
}

// Has to come before the first use of exiv2. Threads that arrive together wait in call_once until
// the handler and the XMP lock are in place, and later calls cost next to nothing.
void SetUpExiv()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(OnExivLog);
        Exiv2::XmpParser::initialize(LockXmpToolkit, &XmpToolkitMutex);
    });
}

// Gathers the current thread's exiv2 log lines while it lives. Gatherers nest: the inner one takes
// the lines and its destructor gives the thread back to Outer, so they must die in reverse order,
// on the thread that made them. Copying is forbidden because GatheredLog points at the Lines of
// this very object.
class TGatherExivLog {
public:
    TGatherExivLog() : Outer(GatheredLog) { GatheredLog = &Lines; }
    ~TGatherExivLog() { GatheredLog = Outer; }
    TGatherExivLog(const TGatherExivLog&) = delete;
    TGatherExivLog& operator=(const TGatherExivLog&) = delete;

    // One warning for all the lines, or nothing when there were none.
    void AddSummaryTo(QStringList& Warnings, const QString& What) const
    {
        if (Lines.isEmpty())
            return;
        // Three lines a, b, c become "What: a (and 2 more)". The two-argument arg fills both
        // places in one pass, so a percent sign with a digit inside a log line is not taken for a
        // place marker.
        QString Text = QStringLiteral("%1: %2").arg(What, Lines.first());
        if (Lines.size() > 1)
            Text += QStringLiteral(" (and %1 more)").arg(Lines.size() - 1);
        Warnings.append(Text);
    }

private:
    QStringList* Outer;
    QStringList Lines;
};

QString ExceptionText(const std::exception& E)
{
    // The text of bad_alloc is the library's own wording, of no use in a warning, so running out
    // of memory is put in plain words.
    if (dynamic_cast<const std::bad_alloc*>(&E))
        return QStringLiteral("not enough memory");
    const QString Text = QString::fromUtf8(E.what());
    return Text.isEmpty() ? QStringLiteral("unknown fault") : Text;
}

// ---- bytes -------------------------------------------------------------

enum class TFileKind { Other, Jpeg, Png, Tiff, WebP, Bmp };

// Size is tested ahead of the bytes, so empty input is Other without a read. A BMP needs 18 bytes,
// not 2, because ReadBmpMetadata reads the four-byte header size at offset 14 without a test of
// its own.
TFileKind KindOfBytes(const std::uint8_t* D, std::size_t Size)
{
    if (Size >= 3 && D[0] == 0xFF && D[1] == 0xD8 && D[2] == 0xFF)
        return TFileKind::Jpeg;
    if (Size >= 8 && std::memcmp(D, "\x89PNG\r\n\x1a\n", 8) == 0)
        return TFileKind::Png;
    if (Size >= 4 && (std::memcmp(D, "II*\0", 4) == 0 || std::memcmp(D, "MM\0*", 4) == 0))
        return TFileKind::Tiff;
    if (Size >= 12 && std::memcmp(D, "RIFF", 4) == 0 && std::memcmp(D + 8, "WEBP", 4) == 0)
        return TFileKind::WebP;
    if (Size >= 18 && D[0] == 'B' && D[1] == 'M')
        return TFileKind::Bmp;
    return TFileKind::Other;
}

// Never gives Bmp: for that format WritePictureMetadata answers with its "keep no metadata here"
// warning, and the density and profile for a BMP are prepared by BmpExtrasOf.
TFileKind KindOfFormat(const QByteArray& Format)
{
    const QByteArray F = Format.toLower();
    if (F == "jpeg" || F == "jpg")
        return TFileKind::Jpeg;
    if (F == "png")
        return TFileKind::Png;
    if (F == "tiff" || F == "tif")
        return TFileKind::Tiff;
    if (F == "webp")
        return TFileKind::WebP;
    return TFileKind::Other;
}

std::uint32_t BigEndian32(const std::uint8_t* P)
{
    // The first byte is cast before its shift: promoted to int, a value of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return std::uint32_t(P[0]) << 24 | std::uint32_t(P[1]) << 16 | std::uint32_t(P[2]) << 8 | P[3];
}
std::uint16_t BigEndian16(const std::uint8_t* P) { return std::uint16_t(P[0] << 8 | P[1]); }

void PutBigEndian32(QByteArray& To, std::uint32_t V)
{
    const char B[4] = {char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
    To.append(B, 4);
}

// Num / Den rounded to the nearest integer, ties to even; Den > 0.
std::uint64_t RoundedQuotient(std::uint64_t Num, std::uint64_t Den)
{
    std::uint64_t Q = Num / Den;
    const std::uint64_t R = Num % Den;
    // 5 / 2 gives Q = 2, R = 1, a tie, and the even 2 stays; 7 / 2 gives Q = 3, R = 1, a tie, and
    // the odd 3 becomes 4.
    if (2 * R > Den || (2 * R == Den && (Q & 1)))
        ++Q;
    return Q;
}

// ---- ICC ---------------------------------------------------------------

// Empty when the bytes look like a whole profile; else why not. A profile
// starts with its own length and carries "acsp" at byte 36.
QString IccProfileFault(const QByteArray& Profile)
{
    const auto* P = reinterpret_cast<const std::uint8_t*>(Profile.constData());
    // 132 bytes are the 128-byte header and the tag count after it; with them present, the reads
    // at bytes 0 and 36 stay inside the data.
    if (Profile.size() < 132)
        return QStringLiteral("it is only %1 bytes long").arg(Profile.size());
    if (std::memcmp(P + 36, "acsp", 4) != 0)
        return QStringLiteral("it lacks the profile signature");
    const std::uint32_t Declared = BigEndian32(P);
    // The length must match exactly. 3144 bytes that declare 4096 are "cut short (3144 of 4096
    // bytes)"; more bytes than declared are refused as well.
    if (Declared != std::uint32_t(Profile.size()))
        return Declared > std::uint32_t(Profile.size())
                   ? QStringLiteral("it is cut short (%1 of %2 bytes)").arg(Profile.size()).arg(Declared)
                   : QStringLiteral("it is %1 bytes where it says %2").arg(Profile.size()).arg(Declared);
    return QString();
}

// Called at the end of both reading paths, so the writers get a profile of the declared length or
// none. Having no profile is not a fault and adds no warning.
void DropDamagedProfile(TPictureMetadata& M)
{
    if (M.IccProfile.isEmpty())
        return;
    const QString Fault = IccProfileFault(M.IccProfile);
    if (!Fault.isEmpty()) {
        M.Warnings.append(QStringLiteral("the colour profile is damaged (%1) and is left out").arg(Fault));
        M.IccProfile.clear();
    }
}

// ---- resolution --------------------------------------------------------

TResolution ResolutionOf(TResolutionUnit Unit, std::uint32_t XN, std::uint32_t XD, std::uint32_t YN,
                         std::uint32_t YD)
{
    TResolution R;
    // A zero in either fraction gives the default TResolution. So a resolution that carries a unit
    // has denominators above zero, which the divisions in JfifDensity and PngDensity depend on.
    // The aspect test below compares cross products in 64 bits, so 3 : 3 is dropped just like 1 :
    // 1.
    if (XN == 0 || YN == 0 || XD == 0 || YD == 0)
        return R;
    // An aspect of 1 : 1 says nothing: it is what a file without one means.
    if (Unit == TResolutionUnit::Aspect && std::uint64_t(XN) * YD == std::uint64_t(YN) * XD)
        return R;
    R.Unit = Unit;
    R.XNumerator = XN;
    R.XDenominator = XD;
    R.YNumerator = YN;
    R.YDenominator = YD;
    return R;
}

// JFIF's APP0 segment: the first one before the scan that says "JFIF".
// Returns the offset of its units byte, or -1.
long long JfifUnitsOffset(const std::uint8_t* D, std::size_t Size)
{
    // Starts behind the two-byte SOI marker; the callers have already established that this is a
    // JPEG. The loop needs four bytes at a time, the marker and its length.
    std::size_t At = 2;
    while (At + 4 <= Size && D[At] == 0xFF) {
        const std::uint8_t Marker = D[At + 1];
        // Segment lengths end here: compressed data follows the start of scan (0xDA), and 0xD9
        // closes the picture.
        if (Marker == 0xDA || Marker == 0xD9)
            break;
        if (Marker == 0xFF) { // fill byte
            ++At;
            continue;
        }
        const std::size_t Length = BigEndian16(D + At + 2);
        // The length counts its own two bytes, so less than 2 is malformed; the second test keeps
        // the whole segment inside the data.
        if (Length < 2 || At + 2 + Length > Size)
            break;
        // A length of 16 makes sure that the units byte and the four density bytes, At + 11 to At
        // + 15, exist: JfifResolution reads and PutJfifDensity overwrites them without further
        // tests. For an APP0 right behind SOI, At is 2 and the result is 13.
        if (Marker == 0xE0 && Length >= 16 && std::memcmp(D + At + 4, "JFIF\0", 5) == 0)
            return (long long)(At + 11);
        At += 2 + Length;
    }
    return -1;
}

TResolution JfifResolution(const std::uint8_t* D, std::size_t Size)
{
    const long long Units = JfifUnitsOffset(D, Size);
    if (Units < 0)
        return {};
    const std::uint8_t* P = D + Units;
    // A code other than 1 or 2 counts as an aspect, so its two numbers are never taken for a
    // density.
    const TResolutionUnit Unit = P[0] == 1   ? TResolutionUnit::PerInch
                                 : P[0] == 2 ? TResolutionUnit::PerCentimetre
                                             : TResolutionUnit::Aspect;
    return ResolutionOf(Unit, BigEndian16(P + 1), 1, BigEndian16(P + 3), 1);
}

TResolution ExifResolution(const Exiv2::ExifData& Exif)
{
    const auto X = Exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    const auto Y = Exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
    if (X == Exif.end() || Y == Exif.end() || X->count() < 1 || Y->count() < 1)
        return {};
    const auto UnitTag = Exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    // A missing unit tag means 2, the inch, which is TIFF's default.
    const long UnitValue = UnitTag != Exif.end() && UnitTag->count() >= 1 ? UnitTag->toLong() : 2;
    const TResolutionUnit Unit = UnitValue == 3   ? TResolutionUnit::PerCentimetre
                                 : UnitValue == 1 ? TResolutionUnit::Aspect
                                                  : TResolutionUnit::PerInch;
    const Exiv2::Rational XR = X->toRational(), YR = Y->toRational();
    // Exiv2::Rational is signed: refusing values of zero and below keeps the casts to unsigned
    // from turning a negative number into a huge one.
    if (XR.first <= 0 || XR.second <= 0 || YR.first <= 0 || YR.second <= 0)
        return {};
    return ResolutionOf(Unit, std::uint32_t(XR.first), std::uint32_t(XR.second), std::uint32_t(YR.first),
                        std::uint32_t(YR.second));
}

// Density per inch (JFIF units 1), per centimetre (2) or the aspect (0),
// each 1..65535; false when it does not fit.
bool JfifDensity(const TResolution& R, std::uint8_t& Units, std::uint16_t& X, std::uint16_t& Y)
{
    std::uint64_t XV = 0, YV = 0;
    switch (R.Unit) {
    case TResolutionUnit::None:
        return false;
    case TResolutionUnit::Aspect:
    case TResolutionUnit::PerInch:
    case TResolutionUnit::PerCentimetre:
        Units = R.Unit == TResolutionUnit::PerInch ? 1 : R.Unit == TResolutionUnit::PerCentimetre ? 2 : 0;
        // JFIF holds whole numbers, so a fraction is lost here: 11811 / 100 a centimetre is
        // written as 118.
        XV = RoundedQuotient(R.XNumerator, R.XDenominator);
        YV = RoundedQuotient(R.YNumerator, R.YDenominator);
        break;
    case TResolutionUnit::PerMetre: // as dots per inch: 0.0254 m
        Units = 1;
        // 11811 a metre gives 11811 * 254 / 10000 = 299.9994, rounded to 300 an inch. The products
        // need 64 bits, as the numerator may fill 32 by itself.
        XV = RoundedQuotient(std::uint64_t(R.XNumerator) * 254, std::uint64_t(R.XDenominator) * 10000);
        YV = RoundedQuotient(std::uint64_t(R.YNumerator) * 254, std::uint64_t(R.YDenominator) * 10000);
        break;
    }
    // On false, X and Y are untouched but Units may be set already, so a caller must use none of
    // the three. PutJfifDensity then leaves the file as the encoder wrote it.
    if (XV < 1 || YV < 1 || XV > 65535 || YV > 65535)
        return false;
    X = std::uint16_t(XV);
    Y = std::uint16_t(YV);
    return true;
}

// pHYs: pixels per metre (unit 1) or the aspect (unit 0).
bool PngDensity(const TResolution& R, std::uint8_t& Unit, std::uint32_t& X, std::uint32_t& Y)
{
    // Copied into 64 bits before scaling, because a 32-bit numerator times 10000 would overflow.
    std::uint64_t XNum = R.XNumerator, XDen = R.XDenominator, YNum = R.YNumerator, YDen = R.YDenominator;
    switch (R.Unit) {
    case TResolutionUnit::None:
        return false;
    case TResolutionUnit::Aspect: Unit = 0; break;
    case TResolutionUnit::PerMetre: Unit = 1; break;
    case TResolutionUnit::PerCentimetre: Unit = 1; XNum *= 100; YNum *= 100; break;
    // An inch is 254 / 10000 metre: 300 an inch becomes 3000000 / 254 = 11811.02, written as
    // 11811.
    case TResolutionUnit::PerInch: Unit = 1; XNum *= 10000; YNum *= 10000; XDen *= 254; YDen *= 254; break;
    }
    const std::uint64_t XV = RoundedQuotient(XNum, XDen), YV = RoundedQuotient(YNum, YDen);
    // PNG's four-byte integers end at 2^31 - 1, hence the limit below the full 32 bits.
    if (XV < 1 || YV < 1 || XV > 0x7FFFFFFF || YV > 0x7FFFFFFF)
        return false;
    X = std::uint32_t(XV);
    Y = std::uint32_t(YV);
    return true;
}

// TIFF's resolution: per inch or per centimetre (metres become centimetres),
// or unit 1 for an aspect alone.
void PutTiffResolution(Exiv2::ExifData& Exif, const TResolution& R)
{
    if (R.Unit == TResolutionUnit::None)
        return;
    // Gives Num / Den in lowest terms and in the unit that is written. 11800 a metre becomes 11800
    // / 100, then 118 / 1 a centimetre.
    const auto Fraction = [&](std::uint64_t Num, std::uint64_t Den) {
        if (R.Unit == TResolutionUnit::PerMetre)
            Den *= 100;
        const std::uint64_t G = std::gcd(Num, Den);
        Num /= G;
        Den /= G;
        while (Num > 0xFFFFFFFFu || Den > 0xFFFFFFFFu) { // only for absurd values
            // Halving both terms keeps their ratio nearly the same, and the + 1 rounds up so that
            // neither can fall to zero.
            Num = (Num + 1) / 2;
            Den = (Den + 1) / 2;
        }
        return Exiv2::URational(std::uint32_t(Num), std::uint32_t(Den));
    };
    Exif["Exif.Image.XResolution"] = Fraction(R.XNumerator, R.XDenominator);
    Exif["Exif.Image.YResolution"] = Fraction(R.YNumerator, R.YDenominator);
    // Metres share code 3 with centimetres because Fraction has already divided them by 100.
    const std::uint16_t Unit = R.Unit == TResolutionUnit::Aspect ? 1 : R.Unit == TResolutionUnit::PerInch ? 2 : 3;
    Exif["Exif.Image.ResolutionUnit"] = Unit;
}

// ---- ICC profiles exiv2 does not write well ----------------------------

// exiv2 0.27 gives PNG's iCCP an empty name, which libpng refuses, and
// breaks simple WebP files: both are written here.
QByteArray IccpChunkData(const QByteArray& Profile)
{
    QByteArray Data("ICC profile\0\0", 13); // name, its end, compression 0 (deflate)
    // Bound goes into compress2 as the room in the buffer and comes back as the length used, hence
    // the resize afterwards. An empty result on failure makes PutPngChunks write no profile and
    // keep an iCCP chunk of the encoder's.
    uLongf Bound = compressBound(uLong(Profile.size()));
    QByteArray Deflated(qsizetype(Bound), '\0');
    if (compress2(reinterpret_cast<Bytef*>(Deflated.data()), &Bound,
                  reinterpret_cast<const Bytef*>(Profile.constData()), uLong(Profile.size()), 9) != Z_OK)
        return QByteArray();
    Deflated.resize(qsizetype(Bound));
    return Data + Deflated;
}

std::uint32_t LittleEndian32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 | std::uint32_t(P[3]) << 24;
}

// Writes the low Bytes bytes of V, lowest first; three of them make the canvas sizes of a VP8X
// header.
void PutLittleEndian(QByteArray& To, std::uint32_t V, int Bytes)
{
    for (int I = 0; I < Bytes; ++I)
        To.append(char(V >> (8 * I)));
}

struct TRiffChunk {
    QByteArray Type;
    std::size_t Start = 0; // of the type
    std::size_t DataLength = 0;
    // RIFF pads chunks to an even length, and the pad byte is not counted in DataLength: 5 bytes
    // of data take 8 + 5 + 1 = 14.
    std::size_t Bytes() const { return 8 + DataLength + (DataLength & 1); }
};

// The chunks of a WebP file after "RIFF" size "WEBP", up to the first that
// does not fit.
std::vector<TRiffChunk> WebPChunks(const std::uint8_t* D, std::size_t Size)
{
    std::vector<TRiffChunk> Chunks;
    std::size_t At = 12;
    while (At + 8 <= Size) {
        const std::uint32_t Length = LittleEndian32(D + At + 4);
        // Compared by subtraction so that a huge length cannot wrap the sum; the loop condition
        // keeps Size - At - 8 from going below zero.
        if (Length > Size - At - 8)
            break;
        Chunks.push_back({QByteArray(reinterpret_cast<const char*>(D + At), 4), At, Length});
        At += Chunks.back().Bytes();
    }
    return Chunks;
}

// Stands in when exiv2 reports no profile for a WebP file. The first ICCP chunk wins.
QByteArray WebPIccProfile(const std::uint8_t* D, std::size_t Size)
{
    for (const TRiffChunk& C : WebPChunks(D, Size))
        if (C.Type == "ICCP")
            return QByteArray(reinterpret_cast<const char*>(D + C.Start + 8), qsizetype(C.DataLength));
    return QByteArray();
}

// Puts Profile in an ICCP chunk after the VP8X header, which a simple
// (VP8 or VP8L only) file gets first, with its canvas of Width x Height.
void PutWebPIccProfile(QByteArray& File, const QByteArray& Profile, int Width, int Height)
{
    // D and the offsets in Chunks refer to the old bytes, so the new file is built in Out and File
    // is replaced at the very end.
    const auto* D = reinterpret_cast<const std::uint8_t*>(File.constData());
    const std::vector<TRiffChunk> Chunks = WebPChunks(D, std::size_t(File.size()));
    if (Chunks.empty())
        return;
    QByteArray Header;
    std::size_t Next = 0;
    // An extended file keeps its own header with flags and canvas; Next = 1 stops the loop below
    // from copying that header a second time.
    if (Chunks.front().Type == "VP8X" && Chunks.front().DataLength >= 10) {
        Header = File.mid(qsizetype(Chunks.front().Start), qsizetype(Chunks.front().Bytes()));
        Next = 1;
    } else {
        std::uint8_t Flags = 0;
        // A lossless picture says in its own header whether it uses alpha.
        const TRiffChunk& First = Chunks.front();
        // VP8L data is a signature byte, then 14 bits of width, 14 bits of height and the alpha
        // bit, low bits first. That makes alpha bit 28 of those 32, which is 0x10 in the fifth
        // byte. Without the flag a reader may treat the picture as opaque.
        if (First.Type == "VP8L" && First.DataLength >= 5 && (D[First.Start + 8 + 4] & 0x10))
            Flags |= 0x10;
        Header = QByteArray("VP8X", 4);
        PutLittleEndian(Header, 10, 4);
        Header.append(char(Flags)).append(QByteArray(3, '\0'));
        // The canvas is stored less one, so 640 is written as 639, and Width and Height must be at
        // least 1.
        PutLittleEndian(Header, std::uint32_t(Width - 1), 3);
        PutLittleEndian(Header, std::uint32_t(Height - 1), 3);
    }
    // Byte 8 is the flags byte, the first one after the type and the length. It is or-ed, so the
    // alpha, EXIF and XMP flags of an existing header survive.
    Header[8] = char(Header[8] | 0x20); // has a profile
    QByteArray Out = File.left(12) + Header + QByteArray("ICCP", 4);
    PutLittleEndian(Out, std::uint32_t(Profile.size()), 4);
    Out += Profile;
    if (Profile.size() & 1)
        Out.append('\0');
    // ICCP chunks that were there are skipped, so a profile is replaced and not doubled.
    for (std::size_t I = Next; I < Chunks.size(); ++I)
        if (Chunks[I].Type != "ICCP")
            Out.append(File.constData() + Chunks[I].Start, qsizetype(Chunks[I].Bytes()));
    // The RIFF size leaves out the eight bytes of "RIFF" and of the size field itself, and can be
    // set once Out is complete.
    const std::uint32_t RiffSize = std::uint32_t(Out.size() - 8);
    for (int I = 0; I < 4; ++I)
        Out[4 + I] = char(RiffSize >> (8 * I));
    File = std::move(Out);
}

// ---- PNG chunks --------------------------------------------------------

bool IsTextChunk(const QByteArray& Type) { return Type == "tEXt" || Type == "zTXt" || Type == "iTXt"; }
bool IsColourChunk(const QByteArray& Type) { return Type == "gAMA" || Type == "cHRM" || Type == "sRGB"; }

// The text chunks exiv2 itself reads and writes (EXIF, IPTC and XMP in text
// form): copying them as they are would give the output two of each.
bool ExivOwnsTextChunk(const QByteArray& Data)
{
    // PNG text chunks start with a keyword that ends in a zero byte, whatever follows it.
    const QByteArray Keyword = Data.left(Data.indexOf('\0'));
    return Keyword == "XML:com.adobe.xmp" || Keyword.startsWith("Raw profile type ");
}

// A position within the bytes that were parsed, not a copy: it holds until those bytes change. A
// chunk takes 12 bytes more than DataLength, for length, type and CRC.
struct TChunkPlace {
    QByteArray Type;
    std::size_t Start = 0; // of the length field
    std::size_t DataLength = 0;
};

// The chunks of a PNG file in order, up to IEND or the first one that does
// not fit the bytes.
std::vector<TChunkPlace> PngChunkPlaces(const std::uint8_t* D, std::size_t Size)
{
    std::vector<TChunkPlace> Places;
    // The first chunk follows the eight-byte signature. IHDR with its 13 bytes of data takes 25,
    // so the next chunk is at 33. The CRCs are not checked.
    std::size_t At = 8;
    while (At + 12 <= Size) {
        const std::uint32_t Length = BigEndian32(D + At);
        if (Length > Size - At - 12)
            break;
        Places.push_back({QByteArray(reinterpret_cast<const char*>(D + At + 4), 4), At, Length});
        if (Places.back().Type == "IEND")
            break;
        At += 12 + std::size_t(Length);
    }
    return Places;
}

void ReadPngChunks(const std::uint8_t* D, std::size_t Size, TPictureMetadata& M)
{
    for (const TChunkPlace& C : PngChunkPlaces(D, Size)) {
        const std::uint8_t* Data = D + C.Start + 8;
        // Other lengths than nine (two four-byte numbers and the unit) are ignored, which keeps
        // the reads below within the chunk.
        if (C.Type == "pHYs" && C.DataLength == 9) {
            const TResolutionUnit Unit = Data[8] == 1 ? TResolutionUnit::PerMetre : TResolutionUnit::Aspect;
            M.Resolution = ResolutionOf(Unit, BigEndian32(Data), 1, BigEndian32(Data + 4), 1);
        } else if (IsTextChunk(C.Type) || IsColourChunk(C.Type)) {
            // Kept byte for byte, compressed text included, so PutPngChunks can write the data
            // back without decoding it.
            QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(C.DataLength));
            if (!IsTextChunk(C.Type) || !ExivOwnsTextChunk(Bytes))
                M.PngChunks.push_back({C.Type, std::move(Bytes)});
        }
    }
}

QByteArray PngChunkBytes(const QByteArray& Type, const QByteArray& Data)
{
    QByteArray Chunk;
    PutBigEndian32(Chunk, std::uint32_t(Data.size()));
    Chunk += Type;
    Chunk += Data;
    // The CRC runs over type and data but not over the length field, so the second call continues
    // from the first one's value.
    uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(Type.constData()), 4);
    Crc = crc32_z(Crc, reinterpret_cast<const Bytef*>(Data.constData()), std::size_t(Data.size()));
    PutBigEndian32(Chunk, std::uint32_t(Crc));
    return Chunk;
}

// Puts the kept chunks and the density right after IHDR, in place of any the
// encoder wrote of the same types.
void PutPngChunks(QByteArray& File, const TPictureMetadata& M)
{
    // Everything new is collected in one block. Directly behind IHDR it stands ahead of the
    // palette and the picture data, where PNG wants profile, colour chunks and density.
    QByteArray Inserted;
    const QByteArray Iccp = M.IccProfile.isEmpty() ? QByteArray() : IccpChunkData(M.IccProfile);
    if (!Iccp.isEmpty())
        Inserted += PngChunkBytes("iCCP", Iccp);
    bool WritesColour = false;
    for (const TPngChunk& C : M.PngChunks) {
        Inserted += PngChunkBytes(C.Type, C.Data);
        // One kept colour chunk is enough to drop all of the encoder's gAMA, cHRM and sRGB chunks
        // below, so the source's colour description is not mixed with another.
        WritesColour |= IsColourChunk(C.Type);
    }
    std::uint8_t Unit = 0;
    std::uint32_t X = 0, Y = 0;
    const bool WritesDensity = PngDensity(M.Resolution, Unit, X, Y);
    if (WritesDensity) {
        QByteArray Data;
        PutBigEndian32(Data, X);
        PutBigEndian32(Data, Y);
        Data.append(char(Unit));
        Inserted += PngChunkBytes("pHYs", Data);
    }
    if (Inserted.isEmpty())
        return;
    const auto* D = reinterpret_cast<const std::uint8_t*>(File.constData());
    const std::vector<TChunkPlace> Places = PngChunkPlaces(D, std::size_t(File.size()));
    // Without IHDR in front there is no right place to insert, and the file stays as it is.
    if (Places.empty() || Places.front().Type != "IHDR")
        return;
    QByteArray Out = File.left(qsizetype(Places.front().Start + 12 + Places.front().DataLength));
    Out += Inserted;
    // The offset in File up to which the bytes are dealt with: 8 + 12 + 13 = 33 for a usual IHDR.
    // Inserted is taken off because it did not come from File.
    std::size_t Copied = std::size_t(Out.size()) - std::size_t(Inserted.size());
    for (std::size_t I = 1; I < Places.size(); ++I) {
        const TChunkPlace& C = Places[I];
        const bool Replaced = (WritesDensity && C.Type == "pHYs") || (WritesColour && IsColourChunk(C.Type)) ||
                              (!Iccp.isEmpty() && C.Type == "iCCP");
        if (!Replaced)
            Out.append(File.constData() + C.Start, qsizetype(12 + C.DataLength));
        // Moves on for replaced chunks too; otherwise the last append could bring one back with
        // the tail.
        Copied = C.Start + 12 + C.DataLength;
    }
    Out.append(File.constData() + Copied, File.size() - qsizetype(Copied)); // anything after IEND
    File = std::move(Out);
}

void PutJfifDensity(QByteArray& File, const TResolution& R)
{
    std::uint8_t Units = 0;
    std::uint16_t X = 0, Y = 0;
    if (!JfifDensity(R, Units, X, Y))
        return;
    const long long At =
        JfifUnitsOffset(reinterpret_cast<const std::uint8_t*>(File.constData()), std::size_t(File.size()));
    // 300 an inch becomes the bytes 1, 0x01, 0x2C, 0x01, 0x2C: the unit, then both numbers with
    // the high byte first.
    const char Density[5] = {char(Units), char(X >> 8), char(X), char(Y >> 8), char(Y)};
    if (At >= 0) {
        File.replace(qsizetype(At), 5, Density, 5);
        return;
    }
    // The declared length of 16 is made of itself (2), "JFIF" and its zero (5), the version (2),
    // the density (5) and the thumbnail's size (2).
    QByteArray App0("\xFF\xE0\x00\x10JFIF\x00\x01\x01", 11);
    App0.append(Density, 5);
    App0.append("\x00\x00", 2); // no thumbnail
    // Offset 2 is right behind SOI, where JFIF wants its segment, ahead of an EXIF segment.
    File.insert(2, App0);
}

// ---- TIFF resolution ---------------------------------------------------

// exiv2 keeps a TIFF's resolution tags as the file has them, as part of its
// picture: the values the TIFF writer put in the first directory are
// changed in place (XResolution and YResolution are rationals, eight
// bytes apart from the directory; ResolutionUnit a short in its entry).
void PutTiffResolutionInPlace(QByteArray& File, const TResolution& R)
{
    if (R.Unit == TResolutionUnit::None || File.size() < 8)
        return;
    auto* D = reinterpret_cast<std::uint8_t*>(File.data());
    const std::size_t Size = std::size_t(File.size());
    // KindOfBytes has already accepted the file as TIFF, so the first byte is either 'I',
    // little-endian, or 'M', big-endian. Get and Put follow it, and their callers check the
    // bounds.
    const bool Little = D[0] == 'I';
    const auto Get = [&](std::size_t At, int Bytes) {
        std::uint32_t V = 0;
        for (int I = 0; I < Bytes; ++I)
            V |= std::uint32_t(D[At + (Little ? I : Bytes - 1 - I)]) << (8 * I);
        return V;
    };
    const auto Put = [&](std::size_t At, std::uint32_t V, int Bytes) {
        for (int I = 0; I < Bytes; ++I)
            D[At + (Little ? I : Bytes - 1 - I)] = std::uint8_t(V >> (8 * I));
    };
    // Values is a scratch block: PutTiffResolution picks the unit and reduces the fractions. It
    // sets all three tags for a unit other than None, which was ruled out above, so the findKey
    // results can be used without a test.
    Exiv2::ExifData Values;
    PutTiffResolution(Values, R);
    const Exiv2::Rational X = Values.findKey(Exiv2::ExifKey("Exif.Image.XResolution"))->toRational();
    const Exiv2::Rational Y = Values.findKey(Exiv2::ExifKey("Exif.Image.YResolution"))->toRational();
    const long Unit = Values.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"))->toLong();
    const std::size_t Directory = Get(4, 4);
    if (Directory + 2 > Size)
        return;
    const std::size_t Entries = Get(Directory, 2);
    for (std::size_t E = 0; E < Entries; ++E) {
        const std::size_t Entry = Directory + 2 + 12 * E;
        // Later entries lie further on still, so the walk ends here; a bad value offset below
        // spoils one entry alone, and the walk goes on.
        if (Entry + 12 > Size)
            return;
        const std::uint32_t Tag = Get(Entry, 2), Type = Get(Entry + 2, 2), Count = Get(Entry + 4, 4);
        // Type 5 is a rational, kept elsewhere in the file with its offset in the entry. Tags that
        // the writer left out are not added, as that would move the directory.
        if ((Tag == 0x011A || Tag == 0x011B) && Type == 5 && Count == 1) {
            const std::size_t At = Get(Entry + 8, 4);
            if (At + 8 > Size)
                continue;
            const Exiv2::Rational& V = Tag == 0x011A ? X : Y;
            Put(At, std::uint32_t(V.first), 4);
            Put(At + 4, std::uint32_t(V.second), 4);
        } else if (Tag == 0x0128 && Type == 3 && Count == 1) {
            // A short sits in the first two bytes of the four-byte value field, in either byte
            // order.
            Put(Entry + 8, std::uint32_t(Unit), 2);
        }
    }
}

// ---- BMP ---------------------------------------------------------------

// exiv2 reads nothing of a BMP: its info header (40 bytes and more, and an
// OS/2 2.x header of 32 and more) holds the pixels per metre, and a V5
// header (124) may embed a profile ("MBED"), at an offset from the start of
// that header.
void ReadBmpMetadata(const std::uint8_t* D, std::size_t Size, TPictureMetadata& M)
{
    constexpr std::size_t Info = 14;
    // Follows the 14-byte file header. KindOfBytes asked for 18 bytes, so these four can be read
    // before a bound is known.
    const std::uint32_t HeaderSize = LittleEndian32(D + Info);
    // 32 bytes are the least that hold both densities, at 24 and 28. The older 12-byte header has
    // none and ends the read here.
    if (HeaderSize < 32 || Info + HeaderSize > Size)
        return;
    M.Resolution = ResolutionOf(TResolutionUnit::PerMetre, LittleEndian32(D + Info + 24), 1,
                                LittleEndian32(D + Info + 28), 1);
    if (HeaderSize < 124 || std::memcmp(D + Info + 56, "DEBM", 4) != 0) // 'MBED', little-endian
        return;
    const std::uint64_t At = Info + std::uint64_t(LittleEndian32(D + Info + 112));
    const std::uint64_t Bytes = LittleEndian32(D + Info + 116);
    // At is summed in 64 bits, so it cannot wrap. It is compared with Size before the subtraction,
    // which keeps Size - At from going below zero.
    if (Bytes == 0 || At > Size || Bytes > Size - At) {
        M.Warnings.append(QStringLiteral("the colour profile is damaged (it lies outside the file) and is left out"));
        return;
    }
    M.IccProfile = QByteArray(reinterpret_cast<const char*>(D + At), qsizetype(Bytes));
}

// Numerator * Scale / (Denominator * Divisor) pixels a metre, rounded to the
// nearest (ties to even) in integers, held to what a BMP field holds.
std::int32_t PixelsPerMetre(std::uint32_t Numerator, std::uint32_t Denominator, std::uint64_t Scale,
                            std::uint64_t Divisor)
{
    // A 32-bit number times a 64-bit one takes up to 96 bits, and doubling the remainder below
    // still fits in 128.
    const unsigned __int128 N = (unsigned __int128)Numerator * Scale;
    const unsigned __int128 D = (unsigned __int128)Denominator * Divisor;
    unsigned __int128 Q = N / D;
    const unsigned __int128 R = N % D;
    if (2 * R > D || (2 * R == D && (Q & 1) != 0))
        ++Q;
    // 72 an inch is 72 * 5000 / 127 = 2834.6, so 2835. A density that rounds to 0 is held at 1,
    // and the top is the largest signed 32-bit value.
    return std::int32_t(std::clamp<unsigned __int128>(Q, 1, 0x7FFFFFFF));
}

// ---- EXIF and XMP for the output ---------------------------------------

// Tags of a TIFF's first directory that describe how its pixels are stored
// (they belong to the file that holds them, never to another one), and the
// tags that hold the profile, the XMP and the IPTC, which are written apart.
bool IsPixelLayoutTag(std::uint16_t Tag)
{
    switch (Tag) {
    case 0x00FE: case 0x00FF: case 0x0100: case 0x0101: case 0x0102: case 0x0103: case 0x0106:
    case 0x010A: case 0x0111: case 0x0115: case 0x0116: case 0x0117: case 0x011C: case 0x013D:
    case 0x0142: case 0x0143: case 0x0144: case 0x0145: case 0x014A: case 0x0152: case 0x0153:
    case 0x015B:
        return true;
    case 0x8773: // InterColorProfile, XMLPacket, IPTCNAA: these blocks go on their own
    case 0x02BC:
    case 0x83BB:
        return true;
    default:
        return false;
    }
}

// Builds the EXIF block for the new file from the source's: tags that describe the old file's
// storage stay behind, camera and other data go along.
Exiv2::ExifData OutputExif(const Exiv2::ExifData& Source, int Width, int Height)
{
    Exiv2::ExifData Out;
    for (const Exiv2::Exifdatum& D : Source) {
        const std::string Group = D.groupName();
        // The thumbnail and the further pictures of a multi-page TIFF are left behind.
        if (Group == "Thumbnail" || Group.compare(0, 8, "SubImage") == 0 || Group == "Image2" ||
            Group == "Image3")
            continue;
        // Limited to the first directory, because the same tag numbers in other groups can mean
        // something else.
        if (Group == "Image" && IsPixelLayoutTag(D.tag()))
            continue;
        Out.add(D);
    }
    Exiv2::ExifThumb(Out).erase();
    // The loader has already turned the picture upright: the source's orientation would make a
    // viewer turn it again. This and the two sizes are set whether or not the source had them.
    Out["Exif.Image.Orientation"] = std::uint16_t(1);
    Out["Exif.Photo.PixelXDimension"] = std::uint32_t(Width);
    Out["Exif.Photo.PixelYDimension"] = std::uint32_t(Height);
    return Out;
}

Exiv2::XmpData OutputXmp(const Exiv2::XmpData& Source, int Width, int Height)
{
    Exiv2::XmpData Out = Source;
    // Unlike the EXIF tags, these are corrected where the source has them and never added.
    const auto SetWhereThere = [&Out](const char* Key, const std::string& Value) {
        if (Out.findKey(Exiv2::XmpKey(Key)) != Out.end())
            Out[Key] = Value;
    };
    SetWhereThere("Xmp.tiff.Orientation", "1");
    SetWhereThere("Xmp.exif.PixelXDimension", std::to_string(Width));
    SetWhereThere("Xmp.exif.PixelYDimension", std::to_string(Height));
    SetWhereThere("Xmp.tiff.ImageWidth", std::to_string(Width));
    SetWhereThere("Xmp.tiff.ImageLength", std::to_string(Height));
    return Out;
}

// ---- writing through exiv2 ---------------------------------------------

enum TBlock : unsigned { ExifBlock = 1, XmpBlock = 2, IptcBlock = 4, IccBlock = 8 };

// Blocks to write; a member counts when its bit is set in the mask that goes with it.
struct TOutputBlocks {
    Exiv2::ExifData Exif;
    Exiv2::XmpData Xmp;
    Exiv2::IptcData Iptc;
    QByteArray Icc;
};

// Takes a single bit, not a mask: a combination would fall through to the profile's name.
QString BlockName(unsigned Block)
{
    switch (Block) {
    case ExifBlock: return QStringLiteral("EXIF");
    case XmpBlock: return QStringLiteral("XMP");
    case IptcBlock: return QStringLiteral("IPTC");
    default: return QStringLiteral("ICC profile");
    }
}

// File with the Blocks of Out written in by exiv2; throws what exiv2 throws.
void WriteThroughExiv(QByteArray& File, const TOutputBlocks& Out, unsigned Blocks)
{
    Exiv2::Image::AutoPtr Image =
        Exiv2::ImageFactory::open(reinterpret_cast<const byte*>(File.constData()), long(File.size()));
    Image->readMetadata(); // a TIFF's own tags stay
    if (Blocks & ExifBlock) {
        Exiv2::ExifData& Exif = Image->exifData();
        for (const Exiv2::Exifdatum& D : Out.Exif) {
            // ExifData::add does not replace a tag with the same key, so the old one is erased
            // first. EXIF is thus merged tag by tag, while XMP and IPTC are replaced as whole
            // blocks.
            const auto Old = Exif.findKey(Exiv2::ExifKey(D.key()));
            if (Old != Exif.end())
                Exif.erase(Old);
            Exif.add(D);
        }
    }
    if (Blocks & XmpBlock)
        Image->setXmpData(Out.Xmp);
    if (Blocks & IptcBlock)
        Image->setIptcData(Out.Iptc);
    if (Blocks & IccBlock) {
        Exiv2::DataBuf Profile(reinterpret_cast<const byte*>(Out.Icc.constData()), long(Out.Icc.size()));
        Image->setIccProfile(Profile, true);
    }
    Image->writeMetadata();
    Exiv2::BasicIo& Io = Image->io();
    if (Io.open() != 0)
        throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, Io.path());
    const Exiv2::DataBuf Written = Io.read(long(Io.size()));
    Io.close();
    // File changes here, after the last call that can throw. A failed attempt therefore leaves it
    // whole, and WritePictureMetadata relies on that when it tries again block by block.
    File = QByteArray(reinterpret_cast<const char*>(Written.pData_), qsizetype(Written.size_));
}

QString FormatTitle(TFileKind Kind)
{
    switch (Kind) {
    case TFileKind::Jpeg: return QStringLiteral("JPEG");
    case TFileKind::Png: return QStringLiteral("PNG");
    case TFileKind::Tiff: return QStringLiteral("TIFF");
    case TFileKind::WebP: return QStringLiteral("WebP");
    default: return QStringLiteral("this format");
    }
}

} // namespace

TPictureMetadata ReadPictureMetadata(const std::uint8_t* Data, std::size_t Size)
{
    TPictureMetadata M;
    const TFileKind Kind = KindOfBytes(Data, Size);
    if (Kind == TFileKind::Other)
        return M;
    if (Kind == TFileKind::Bmp) {
        ReadBmpMetadata(Data, Size, M);
        DropDamagedProfile(M);
        return M;
    }
    SetUpExiv();
    TGatherExivLog Log;
    bool ExivFailed = false;
    try {
        Exiv2::Image::AutoPtr Image = Exiv2::ImageFactory::open(Data, long(Size));
        Image->readMetadata();
        // Copied out of Image, which is gone at the end of the try block.
        auto Blocks = std::make_shared<detail::TExivBlocks>();
        Blocks->Exif = Image->exifData();
        Blocks->Xmp = Image->xmpData();
        Blocks->Iptc = Image->iptcData();
        if (Image->iccProfileDefined()) {
            const Exiv2::DataBuf* Profile = Image->iccProfile();
            M.IccProfile = QByteArray(reinterpret_cast<const char*>(Profile->pData_), qsizetype(Profile->size_));
        }
        if (!Blocks->Exif.empty() || !Blocks->Xmp.empty() || !Blocks->Iptc.empty())
            M.Exiv = std::move(Blocks);
        if (Kind == TFileKind::WebP && M.IccProfile.isEmpty())
            M.IccProfile = WebPIccProfile(Data, Size);
    } catch (const std::exception& E) { // bad_alloc too: a damaged size asked for more than there is
        // What was taken before the throw is dropped again, so the result holds all of exiv2's
        // blocks or none. JFIF density and PNG chunks are still read below, as they do not need
        // exiv2.
        ExivFailed = true;
        M.Exiv.reset();
        M.IccProfile.clear();
        M.Warnings.append(QStringLiteral("the file's EXIF, XMP, IPTC and colour profile could not be read and are "
                                         "left out: %1").arg(ExceptionText(E)));
    } catch (...) {
        ExivFailed = true;
        M.Exiv.reset();
        M.IccProfile.clear();
        M.Warnings.append(QStringLiteral("the file's EXIF, XMP, IPTC and colour profile could not be read and are "
                                         "left out"));
    }
    // After a failure the warning already tells the cause, and a summary of the log would repeat
    // it.
    if (!ExivFailed)
        Log.AddSummaryTo(M.Warnings, QStringLiteral("damaged metadata in the file was skipped"));

    DropDamagedProfile(M);
    if (M.HasExif()) {
        const auto Tag = M.Exiv->Exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (Tag != M.Exiv->Exif.end()) {
            // An empty tag counts as 0, outside 1..8, so it gets the warning and Orientation keeps
            // its default.
            const long Value = Tag->count() >= 1 ? Tag->toLong() : 0;
            if (Value >= 1 && Value <= 8)
                M.Orientation = int(Value);
            else
                M.Warnings.append(
                    QStringLiteral("the orientation %1 is not one of 1..8: the picture is shown as stored")
                        .arg(Tag->toString().c_str()));
        }
    }

    if (Kind == TFileKind::Jpeg)
        M.Resolution = JfifResolution(Data, Size);
    else if (Kind == TFileKind::Png)
        ReadPngChunks(Data, Size, M);
    // EXIF is the fallback: a JFIF or pHYs density wins. A JPEG whose JFIF says aspect 1 : 1 has
    // no resolution up to here, so its EXIF one is used; for TIFF and WebP this is the only
    // source.
    if (M.Resolution.Unit == TResolutionUnit::None && M.HasExif())
        M.Resolution = ExifResolution(M.Exiv->Exif);
    return M;
}

TPictureMetadata ReadPictureMetadata(const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) {
        TPictureMetadata M;
        M.Warnings.append(QStringLiteral("the metadata could not be read: %1").arg(File.errorString()));
        return M;
    }
    const qint64 Size = File.size();
    // An empty file holds no metadata and cannot be mapped; it gives an empty result without a
    // warning.
    if (Size <= 0)
        return {};
    // Mapped, the file's bytes take no memory of their own: exiv2 reads them in place.
    if (const uchar* Mapped = File.map(0, Size))
        return ReadPictureMetadata(Mapped, std::size_t(Size));
    // For files the system will not map. In both cases the result holds copies, so it outlives the
    // mapping and these bytes.
    const QByteArray Bytes = File.readAll();
    return ReadPictureMetadata(reinterpret_cast<const std::uint8_t*>(Bytes.constData()), std::size_t(Bytes.size()));
}

QStringList WritePictureMetadata(const TPictureMetadata& M, QByteArray& File, const QByteArray& Format,
                                 int Width, int Height)
{
    QStringList Warnings;
    if (M.Empty())
        return Warnings;
    const TFileKind Kind = KindOfFormat(Format);
    if (Kind == TFileKind::Other) {
        Warnings.append(QStringLiteral("%1 files keep no metadata here: the EXIF, XMP, IPTC, colour profile and "
                                       "resolution are left out").arg(QString::fromLatin1(Format).toUpper()));
        return Warnings;
    }
    // A mismatch between name and content would send the patches below into bytes of another
    // layout, so the file is left as it is.
    if (KindOfBytes(reinterpret_cast<const std::uint8_t*>(File.constData()), std::size_t(File.size())) != Kind) {
        Warnings.append(QStringLiteral("the metadata is left out: the written file is not %1").arg(FormatTitle(Kind)));
        return Warnings;
    }
    SetUpExiv();

    TOutputBlocks Out;
    unsigned Blocks = 0;
    if (M.HasExif()) {
        Out.Exif = OutputExif(M.Exiv->Exif, Width, Height);
        Blocks |= ExifBlock;
    }
    if (M.HasXmp()) {
        Out.Xmp = OutputXmp(M.Exiv->Xmp, Width, Height);
        Blocks |= XmpBlock;
    }
    if (M.HasIptc()) {
        // Warned about and kept out of the mask, so exiv2 is not asked for something the format
        // cannot hold.
        if (Kind == TFileKind::WebP) {
            Warnings.append(QStringLiteral("WebP files carry no IPTC: the IPTC is left out"));
        } else {
            Out.Iptc = M.Exiv->Iptc;
            Blocks |= IptcBlock;
        }
    }
    // PNG and WebP get their profile from PutPngChunks and PutWebPIccProfile further down.
    if (!M.IccProfile.isEmpty() && Kind != TFileKind::Png && Kind != TFileKind::WebP) {
        Out.Icc = M.IccProfile;
        Blocks |= IccBlock;
    }

    if (Blocks) {
        TGatherExivLog Log;
        try {
            WriteThroughExiv(File, Out, Blocks);
        } catch (...) {
            // One block that will not go in (an XMP too large for a JPEG
            // segment) must not cost the others: put them in one by one.
            for (unsigned Block : {ExifBlock, XmpBlock, IptcBlock, IccBlock}) {
                if (!(Blocks & Block))
                    continue;
                try {
                    // Builds on what the blocks before it left in File. If the XMP is too large,
                    // EXIF is already in, the XMP costs a warning, and IPTC and the profile still
                    // follow.
                    WriteThroughExiv(File, Out, Block);
                } catch (const std::exception& E) {
                    Warnings.append(QStringLiteral("the %1 could not be written into the %2 file and is left out: %3")
                                        .arg(BlockName(Block), FormatTitle(Kind), ExceptionText(E)));
                } catch (...) {
                    Warnings.append(QStringLiteral("the %1 could not be written into the %2 file and is left out")
                                        .arg(BlockName(Block), FormatTitle(Kind)));
                }
            }
        }
        Log.AddSummaryTo(Warnings, QStringLiteral("writing the metadata"));
    }

    // These patches come after exiv2, which rebuilds the file and would otherwise work on, or
    // undo, what they put in.
    if (Kind == TFileKind::Jpeg)
        PutJfifDensity(File, M.Resolution);
    if (Kind == TFileKind::Png)
        PutPngChunks(File, M);
    if (Kind == TFileKind::Tiff)
        PutTiffResolutionInPlace(File, M.Resolution);
    if (Kind == TFileKind::WebP && !M.IccProfile.isEmpty())
        PutWebPIccProfile(File, M.IccProfile, Width, Height);
    // With EXIF present there is no warning, since OutputExif passes the source's resolution tags
    // on inside that block.
    if (Kind == TFileKind::WebP && M.Resolution.Unit != TResolutionUnit::None && !M.HasExif())
        Warnings.append(QStringLiteral("WebP files carry no resolution: it is left out"));
    if (Kind != TFileKind::Png && !M.PngChunks.empty())
        Warnings.append(QStringLiteral("the PNG text and colour chunks have no place in a %1 file and are left out")
                            .arg(FormatTitle(Kind)));
    return Warnings;
}

QStringList WritePictureMetadata(const TPictureMetadata& M, const QString& FileName, const QByteArray& Format,
                                 int Width, int Height)
{
    if (M.Empty())
        return {};
    QFile File(FileName);
    if (!File.open(QIODevice::ReadWrite))
        return {QStringLiteral("the metadata could not be written: %1").arg(File.errorString())};
    QByteArray Bytes = File.readAll();
    const QByteArray Encoded = Bytes;
    QStringList Warnings = WritePictureMetadata(M, Bytes, Format, Width, Height);
    // Nothing went in, so the file on disk is not written at all.
    if (Bytes == Encoded)
        return Warnings;
    // Reading left the position at the end, hence the seek. The resize cuts off the old tail when
    // the new bytes are fewer.
    if (!File.seek(0) || File.write(Bytes) != Bytes.size() || !File.resize(Bytes.size())) {
        // Put the picture back as it was encoded, without its metadata.
        const QString Cause = File.errorString();
        // Cause was saved first because these calls can replace the file's error text.
        File.seek(0);
        File.write(Encoded);
        File.resize(Encoded.size());
        Warnings.append(QStringLiteral("the metadata could not be written: %1").arg(Cause));
    }
    return Warnings;
}

TBmpExtras BmpExtrasOf(const TPictureMetadata& Metadata)
{
    TBmpExtras Extras;
    const TResolution& R = Metadata.Resolution;
    std::uint64_t Scale = 0, Divisor = 1; // a metre in the file's unit
    switch (R.Unit) {
    case TResolutionUnit::PerMetre: Scale = 1; break;
    case TResolutionUnit::PerCentimetre: Scale = 100; break;
    // 300 an inch gives 300 * 5000 / 127 = 11811.02, so 11811 a metre.
    case TResolutionUnit::PerInch: Scale = 5000, Divisor = 127; break; // 1 m = 5000 / 127 in
    case TResolutionUnit::None:
    case TResolutionUnit::Aspect: break;
    }
    // Scale stays 0 for no unit and for an aspect, which has no length to convert; the two fields
    // then keep their defaults. The denominators are tested here because PixelsPerMetre divides by
    // them.
    if (Scale != 0 && R.XDenominator != 0 && R.YDenominator != 0) {
        Extras.XPixelsPerMetre = PixelsPerMetre(R.XNumerator, R.XDenominator, Scale, Divisor);
        Extras.YPixelsPerMetre = PixelsPerMetre(R.YNumerator, R.YDenominator, Scale, Divisor);
    }
    Extras.IccProfile.assign(Metadata.IccProfile.begin(), Metadata.IccProfile.end());
    return Extras;
}

} // namespace velk
