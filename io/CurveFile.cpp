/*
 * Converts a set of five tone curves to and from two byte formats, JSON text and big-endian .acv
 * words, and loads or saves either one by file name. Both parsers fill a freshly initialised local
 * set and return it only after the last check passes, so a fault partway leaves nothing half read.
 * A fault in the bytes leaves through Fail as a TCurveFileError with the bare reason, and the file
 * routines catch that and throw it again with the action and the file name in front. The .acv
 * writer ends by parsing its own output, so a change to that parser also changes what can be
 * saved.
 */
#include "io/CurveFile.h"
#include "io/FileName.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace velk {

namespace {

constexpr const char* FormatName = "velk-curves";
constexpr int FormatVersion = 1;
// Indexed by channel number. The strings are also the JSON keys that are written and looked up, so
// changing one makes existing files unreadable.
const char* const ChannelNames[CurveChannelCount] = {"value", "red", "green", "blue", "alpha"};
// Used in messages only. The composite curve is stored in channel 0, which the table above calls
// "value".
const char* const AcvCurveNames[4] = {"composite", "red", "green", "blue"};

// The text goes through the local 8-bit encoding because the exception holds bytes. The file
// routines turn it back with fromLocal8Bit, so both ends must keep the same encoding.
[[noreturn]] void Fail(const QString& Fault) { throw TCurveFileError(Fault.toLocal8Bit().toStdString()); }

// The slot of point K of Count (inputs strictly increasing) placed after
// Previous: the slot a press at input X takes on a channel without points,
// (X + 8) / 16, moved up past Previous or down to leave a slot for each
// point still to come, so that the slots keep the points' order and none
// is lost.
int PointSlot(int X, int K, int Count, int Previous)
{
    // Inputs 0..7 give slot 0, 8..23 give slot 1, and 255 gives 263 / 16 = 16, the last of the 17
    // slots.
    const int Home = (X + 8) / 16;
    const int Lowest = Previous + 1;
    // Count - K points, this one included, still need a slot. With two points at 250 and 255 both
    // homes are 16: the first is held to 17 - 2 = 15 and the second gets 16.
    const int Highest = CurvePointSlots - (Count - K);
    // Lowest cannot pass Highest while Count is at most CurvePointSlots, because the point before
    // was held to a limit one lower. The result is therefore a valid index, and callers must check
    // the count first.
    return std::max(Lowest, std::min(Home, Highest));
}

// The curve that Points calculate, over the identity.
void CalculateOverIdentity(TCurveSet& Curves, int Channel)
{
    // Starting from a fixed curve keeps the channel's earlier entries out of the result. The
    // comparisons in CurveJson and CurveAcv need that: the same points must give the same curve.
    for (int I = 0; I < CurveLevels; ++I)
        Curves.Curve[Channel][I] = std::uint8_t(I);
    CalculateCurve(Curves, Channel);
}

// Looks at the 256 entries alone. The channel's kind and points play no part, so a free-hand
// channel with identity entries passes.
bool IsIdentityChannel(const TCurveSet& Curves, int Channel)
{
    for (int I = 0; I < CurveLevels; ++I)
        if (Curves.Curve[Channel][I] != I)
            return false;
    return true;
}

// ------------------------------------------------------------ JSON

// Whole numbers only; JSON numbers are doubles.
bool IsWholeIn(const QJsonValue& V, int Low, int High)
{
    if (!V.isDouble())
        return false;
    const double D = V.toDouble();
    // The range test must stand before the conversion, since converting a double that int cannot
    // hold is undefined. 3.5 fails because int(3.5) is 3.
    return D >= Low && D <= High && D == double(int(D));
}

QString TypeName(const QJsonValue& V)
{
    switch (V.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a true/false value");
    case QJsonValue::Double: return QStringLiteral("the number %1").arg(V.toDouble());
    // Quotes at most 40 characters, so that a long string in the file cannot swamp the message.
    case QJsonValue::String: return QStringLiteral("the text \"%1\"").arg(ShownFileName(V.toString().left(40)));
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    // A missing key arrives here as an undefined value: a channel without "kind" is told that it
    // must be "smooth" or "free", not nothing.
    default: return QStringLiteral("nothing");
    }
}

// Points must have room for CurvePointSlots entries. A full pass writes every one of them, so
// nothing of the earlier slots remains.
void ReadSlots(const QJsonValue& V, const QString& Where, TCurvePoint* Points)
{
    if (!V.isArray())
        Fail(QStringLiteral("%1: \"slots\" must be a list of %2 slots, not %3").arg(Where).arg(CurvePointSlots).arg(TypeName(V)));
    const QJsonArray A = V.toArray();
    if (A.size() != CurvePointSlots)
        Fail(QStringLiteral("%1: \"slots\" holds %2 slots; it must hold %3").arg(Where).arg(A.size()).arg(CurvePointSlots));
    for (int I = 0; I < CurvePointSlots; ++I) {
        const QJsonValue S = A[I];
        const QString SlotWhere = QStringLiteral("%1, slot %2").arg(Where).arg(I);
        if (S.isNull()) {
            Points[I] = {EmptySlot, EmptySlot};
            continue;
        }
        // toArray gives an empty array for any other type, so asking P for its size is harmless
        // before the type is known. Both 5 and [1, 2, 3] are refused below.
        const QJsonArray P = S.toArray();
        if (!S.isArray() || P.size() != 2)
            Fail(QStringLiteral("%1 must be null or [x, y], not %2").arg(SlotWhere, TypeName(S)));
        // Must come before the 0..255 test, which would refuse x -1. Here y may be -1 too, so [-1,
        // -1] reads the same as null. The literal has to stay equal to EmptySlot, because
        // SlotsJson writes the stored X as it is.
        if (IsWholeIn(P[0], -1, -1) && IsWholeIn(P[1], -1, 255)) {
            Points[I] = {EmptySlot, std::int32_t(P[1].toDouble())};
            continue;
        }
        if (!IsWholeIn(P[0], 0, 255) || !IsWholeIn(P[1], 0, 255))
            Fail(QStringLiteral("%1: x and y must be whole numbers in 0..255").arg(SlotWhere));
        // Any order of the occupied slots, shared x too: the editor leaves
        // them so (a press lands in its slot wherever the other points are).
        Points[I] = {std::int32_t(P[0].toDouble()), std::int32_t(P[1].toDouble())};
    }
}

void ReadEntries(const QJsonValue& V, const QString& Where, std::uint8_t* Curve)
{
    // A value of another type becomes an empty array here, and the message then names its type. A
    // list of the wrong length is reported by its length instead.
    const QJsonArray A = V.toArray();
    if (!V.isArray() || A.size() != CurveLevels)
        Fail(QStringLiteral("%1: \"curve\" must be a list of %2 entries, not %3")
                 .arg(Where).arg(CurveLevels)
                 .arg(V.isArray() ? QStringLiteral("%1 entries").arg(A.size()) : TypeName(V)));
    for (int I = 0; I < CurveLevels; ++I) {
        if (!IsWholeIn(A[I], 0, 255))
            Fail(QStringLiteral("%1: curve entry %2 must be a whole number in 0..255, not %3").arg(Where).arg(I).arg(TypeName(A[I])));
        Curve[I] = std::uint8_t(A[I].toDouble());
    }
}

void ReadChannel(const QJsonValue& V, int Channel, TCurveSet& Curves)
{
    const QString Where = QStringLiteral("channel \"%1\"").arg(QLatin1String(ChannelNames[Channel]));
    if (!V.isObject())
        Fail(QStringLiteral("%1 must be an object, not %2").arg(Where, TypeName(V)));
    const QJsonObject O = V.toObject();
    // An unknown field is refused rather than skipped: a smooth channel with a misspelt "curve"
    // would otherwise load with a calculated curve and no warning.
    for (auto It = O.begin(); It != O.end(); ++It)
        if (It.key() != QLatin1String("kind") && It.key() != QLatin1String("slots") && It.key() != QLatin1String("curve"))
            Fail(QStringLiteral("%1: unknown field \"%2\"").arg(Where, ShownFileName(It.key())));
    const QJsonValue Kind = O.value(QLatin1String("kind"));
    // Comparing whole JSON values sends a missing "kind" and one of another type to the last
    // branch, with no conversion to text first.
    if (Kind == QJsonValue(QStringLiteral("smooth")))
        Curves.Kind[Channel] = ckSmooth;
    else if (Kind == QJsonValue(QStringLiteral("free")))
        Curves.Kind[Channel] = ckFree;
    else
        Fail(QStringLiteral("%1: \"kind\" must be \"smooth\" or \"free\", not %2").arg(Where, TypeName(Kind)));
    if (!O.contains(QLatin1String("slots")))
        Fail(QStringLiteral("%1 has no \"slots\"").arg(Where));
    ReadSlots(O.value(QLatin1String("slots")), Where, Curves.Points[Channel]);

    const bool HasCurve = O.contains(QLatin1String("curve"));
    // A smooth channel needs an occupied slot even when its "curve" is given. [-1, y] does not
    // count as one, since only X tells whether a slot is occupied.
    if (Curves.Kind[Channel] == ckSmooth) {
        bool AnyPoint = false;
        for (const TCurvePoint& P : Curves.Points[Channel])
            AnyPoint = AnyPoint || P.X != EmptySlot;
        if (!AnyPoint)
            Fail(QStringLiteral("%1 is smooth but has no point in its slots").arg(Where));
    } else if (!HasCurve) {
        Fail(QStringLiteral("%1 is free-hand but has no \"curve\"").arg(Where));
    }
    // Given entries win over the points, on a smooth channel too, and are not compared with them.
    // This brings back a curve that its points do not calculate. Only smooth channels reach the
    // calculation, as a free one without entries was refused above.
    if (HasCurve)
        ReadEntries(O.value(QLatin1String("curve")), Where, Curves.Curve[Channel]);
    else
        CalculateOverIdentity(Curves, Channel);
}

QJsonArray SlotsJson(const TCurvePoint* Points)
{
    QJsonArray A;
    for (int I = 0; I < CurvePointSlots; ++I) {
        const TCurvePoint P = Points[I];
        // Null is written only when both fields are empty. A slot with an empty X and a Y of 120
        // becomes [-1, 120], because null would lose the 120.
        if (P.X == EmptySlot && P.Y == EmptySlot)
            A.append(QJsonValue::Null);
        else
            A.append(QJsonArray{P.X, P.Y});
    }
    return A;
}

QJsonArray EntriesJson(const std::uint8_t* Curve)
{
    QJsonArray A;
    for (int I = 0; I < CurveLevels; ++I)
        A.append(int(Curve[I]));
    return A;
}

// ------------------------------------------------------------ .acv

class TWordReader {
public:
    explicit TWordReader(const QByteArray& Bytes) : Data(Bytes) {}
    // Counts in words: 5 bytes hold two, and the odd byte is never one. Next does not check the
    // end, so each call must be covered by an earlier Has.
    bool Has(qsizetype Words) const { return Data.size() - At >= 2 * Words; }
    int Next()
    {
        // The casts matter where char is signed: without them a byte of 0xFF would be -1 and spoil
        // the high bits. Bytes 0x01 0x2C give 300, and the result lies in 0..65535.
        const int W = (std::uint8_t(Data[At]) << 8) | std::uint8_t(Data[At + 1]);
        At += 2;
        return W;
    }

private:
    // Only a reference is kept, so the byte array must outlive the reader.
    const QByteArray& Data;
    qsizetype At = 0;
};

// Keeps the low 16 bits, high byte first: 255 becomes 0x00 0xFF.
void PutWord(QByteArray& Out, int W)
{
    Out.append(char((W >> 8) & 0xFF));
    Out.append(char(W & 0xFF));
}

QString FileFault(const QString& Verb, const QString& FileName, const QString& Fault)
{
    // Verb carries its preposition, as in "load curves from". Passing the three texts in one arg
    // call replaces them in one pass, so a %3 inside a file name stays as it is.
    return QStringLiteral("Cannot %1 \"%2\": %3").arg(Verb, ShownFileName(FileName), Fault);
}

} // namespace

bool IsAcvFileName(const QString& FileName)
{
    // Only the part after the last dot counts: "a.json.ACV" passes, while a file named just "acv"
    // has no extension and does not. The file need not exist.
    return QFileInfo(FileName).suffix().compare(QLatin1String("acv"), Qt::CaseInsensitive) == 0;
}

bool PointsRiseFromSlotToSlot(const TCurvePoint* Points)
{
    // Starting at -1 lets the first point have input 0. Inputs 0, 128, 128 fail at the repeat, and
    // a channel without points passes.
    int LastX = -1;
    for (int I = 0; I < CurvePointSlots; ++I) {
        if (Points[I].X == EmptySlot)
            continue;
        if (Points[I].X <= LastX)
            return false;
        LastX = Points[I].X;
    }
    return true;
}

TCurveSet ParseCurveJson(const QByteArray& Bytes)
{
    QJsonParseError Error;
    const QJsonDocument Document = QJsonDocument::fromJson(Bytes, &Error);
    if (Document.isNull())
        Fail(QStringLiteral("not a JSON file: %1 at byte %2").arg(Error.errorString()).arg(Error.offset));
    if (!Document.isObject())
        Fail(QStringLiteral("the file holds a JSON list, not a curve file's object"));
    const QJsonObject Root = Document.object();
    // The format is tested before the version and channels, so that some other program's JSON is
    // reported as foreign and not as a curve file with missing parts.
    const QJsonValue Format = Root.value(QLatin1String("format"));
    if (Format != QJsonValue(QLatin1String(FormatName)))
        Fail(QStringLiteral("not a curve file of this program: \"format\" is %1, not \"%2\"")
                 .arg(Format.isUndefined() ? QStringLiteral("missing") : TypeName(Format), QLatin1String(FormatName)));
    const QJsonValue Version = Root.value(QLatin1String("version"));
    if (!IsWholeIn(Version, FormatVersion, FormatVersion))
        Fail(QStringLiteral("\"version\" is %1; this program reads version %2")
                 .arg(Version.isUndefined() ? QStringLiteral("missing") : TypeName(Version))
                 .arg(FormatVersion));
    const QJsonValue ChannelsValue = Root.value(QLatin1String("channels"));
    if (!ChannelsValue.isObject())
        Fail(QStringLiteral("\"channels\" must be an object with the five channels, not %1")
                 .arg(ChannelsValue.isUndefined() ? QStringLiteral("missing") : TypeName(ChannelsValue)));
    const QJsonObject Channels = ChannelsValue.toObject();
    // This pass refuses names that are not in the table and the loop below refuses absent ones, so
    // together they demand exactly the five. Running this one first reports a misspelt "gren" as
    // unknown rather than "green" as missing.
    for (auto It = Channels.begin(); It != Channels.end(); ++It) {
        bool Known = false;
        for (const char* Name : ChannelNames)
            Known = Known || It.key() == QLatin1String(Name);
        if (!Known)
            Fail(QStringLiteral("unknown channel \"%1\" (the channels are value, red, green, blue and alpha)").arg(ShownFileName(It.key())));
    }
    TCurveSet Curves;
    InitCurveSet(Curves);
    for (int C = 0; C < CurveChannelCount; ++C) {
        const QJsonValue Channel = Channels.value(QLatin1String(ChannelNames[C]));
        if (Channel.isUndefined())
            Fail(QStringLiteral("the channel \"%1\" is missing").arg(QLatin1String(ChannelNames[C])));
        ReadChannel(Channel, C, Curves);
    }
    return Curves;
}

QByteArray CurveJson(const TCurveSet& Curves)
{
    QJsonObject Channels;
    for (int C = 0; C < CurveChannelCount; ++C) {
        QJsonObject Channel;
        const bool Smooth = Curves.Kind[C] == ckSmooth;
        Channel.insert(QStringLiteral("kind"), Smooth ? QStringLiteral("smooth") : QStringLiteral("free"));
        Channel.insert(QStringLiteral("slots"), SlotsJson(Curves.Points[C]));
        bool WriteEntries = !Smooth;
        if (Smooth) {
            // Works on a copy because the calculation overwrites the entries. The copy gets what
            // ReadChannel would calculate from the same points, so when the entries match they can
            // be left out and still come back the same.
            TCurveSet Calculated = Curves;
            CalculateOverIdentity(Calculated, C);
            WriteEntries = std::memcmp(Calculated.Curve[C], Curves.Curve[C], CurveLevels) != 0;
        }
        if (WriteEntries)
            Channel.insert(QStringLiteral("curve"), EntriesJson(Curves.Curve[C]));
        // QJsonObject keeps its keys sorted, so the text lists alpha first whatever the order of
        // insertion. The parser looks channels up by name and does not depend on it.
        Channels.insert(QLatin1String(ChannelNames[C]), Channel);
    }
    QJsonObject Root;
    Root.insert(QStringLiteral("format"), QLatin1String(FormatName));
    Root.insert(QStringLiteral("version"), FormatVersion);
    Root.insert(QStringLiteral("channels"), Channels);
    return QJsonDocument(Root).toJson(QJsonDocument::Indented);
}

TCurveSet ParseAcv(const QByteArray& Bytes)
{
    TWordReader In(Bytes);
    if (!In.Has(2))
        Fail(QStringLiteral("the file is truncated: %1 bytes, fewer than the 4 that begin a .acv file").arg(Bytes.size()));
    const int Version = In.Next();
    // Both versions are read in the same way from here on; the number is not used again.
    if (Version != 1 && Version != 4)
        Fail(QStringLiteral("not a .acv curves file: it begins with version %1, not 1 or 4").arg(Version));
    const int Count = In.Next();
    if (Count == 0)
        Fail(QStringLiteral("the file holds no curves"));

    TCurveSet Curves;
    InitCurveSet(Curves);
    // With a count of 1 only the composite is read, and the other channels keep what InitCurveSet
    // gave them. With more than four, reading simply stops after the fourth.
    for (int C = 0; C < 4 && C < Count; ++C) {
        const QString Where = QStringLiteral("curve %1 (%2)").arg(C + 1).arg(QLatin1String(AcvCurveNames[C]));
        if (!In.Has(1))
            Fail(QStringLiteral("the file is truncated: %1 is missing").arg(Where));
        const int Points = In.Next();
        if (Points == 0)
            Fail(QStringLiteral("%1 has no points").arg(Where));
        // Has to precede the placing of points, since PointSlot gives valid slots only when the
        // points fit.
        if (Points > CurvePointSlots)
            Fail(QStringLiteral("%1 has %2 points; at most %3 fit").arg(Where).arg(Points).arg(CurvePointSlots));
        // One check covers the whole curve, two words a point, so the loop below can call Next
        // freely.
        if (!In.Has(2 * qsizetype(Points)))
            Fail(QStringLiteral("the file is truncated inside %1").arg(Where));

        TCurvePoint* Slots = Curves.Points[C];
        // Clears whatever the initial set put in the slots, which would otherwise mix with the
        // points of the file.
        for (int I = 0; I < CurvePointSlots; ++I)
            Slots[I] = {EmptySlot, EmptySlot};
        int LastInput = -1;
        int LastSlot = -1;
        for (int P = 0; P < Points; ++P) {
            // The file stores the output before the input. Swapping these two reads would mirror
            // the curve about its diagonal.
            const int Output = In.Next();
            const int Input = In.Next();
            if (Output > 255 || Input > 255)
                Fail(QStringLiteral("%1, point %2: (output %3, input %4) is out of 0..255").arg(Where).arg(P + 1).arg(Output).arg(Input));
            if (Input <= LastInput)
                Fail(QStringLiteral("%1, point %2: input %3 does not follow input %4; inputs must increase strictly")
                         .arg(Where).arg(P + 1).arg(Input).arg(LastInput));
            LastInput = Input;
            // Inputs 0, 4 and 255 have homes 0, 0 and 16. The second is pushed past the first, so
            // they land in slots 0, 1 and 16.
            LastSlot = PointSlot(Input, P, Points, LastSlot);
            Slots[LastSlot] = {Input, Output};
        }
        // Needs all the points in place. The kind is not set in this loop and stays the one from
        // InitCurveSet.
        CalculateOverIdentity(Curves, C);
    }
    return Curves;
}

QByteArray CurveAcv(const TCurveSet& Curves)
{
    for (int C = 0; C < 4; ++C)
        if (Curves.Kind[C] != ckSmooth)
            Fail(QStringLiteral("the %1 channel is free-hand, and a .acv file holds only curves through points; "
                                "nothing was written (save it as a .json curve file instead)")
                     .arg(QLatin1String(ChannelNames[C])));
    if (!IsIdentityChannel(Curves, ccAlpha))
        Fail(QStringLiteral("a .acv file has no alpha curve, and this alpha curve is not the identity; nothing was written"));
    // ParseAcv would refuse such points as well, but testing here gives a message about the
    // channel and about saving.
    for (int C = 0; C < 4; ++C)
        if (!PointsRiseFromSlotToSlot(Curves.Points[C]))
            Fail(QStringLiteral("the %1 channel's points are not in the order of their inputs from slot to slot, "
                                "as a .acv file holds them; nothing was written (save it as a .json curve file "
                                "instead)")
                     .arg(QLatin1String(ChannelNames[C])));
    QByteArray Out;
    PutWord(Out, 1);
    PutWord(Out, 4);
    for (int C = 0; C < 4; ++C) {
        // A smooth channel without points gets a count of 0, which ParseAcv refuses further down,
        // so its exception ends the save.
        int Points = 0;
        for (const TCurvePoint& P : Curves.Points[C])
            Points += P.X != EmptySlot;
        PutWord(Out, Points);
        for (const TCurvePoint& P : Curves.Points[C])
            if (P.X != EmptySlot) {
                PutWord(Out, P.Y);
                PutWord(Out, P.X);
            }
    }
    // A .acv file holds the points alone: a curve they do not calculate
    // (a channel turned smooth without recalculation) would not come back.
    const TCurveSet Back = ParseAcv(Out);
    // The entries are compared, not the slots: a point with X 100 kept in slot 2 comes back in
    // slot 6, as (100 + 8) / 16 is 6.
    for (int C = 0; C < 4; ++C)
        if (std::memcmp(Back.Curve[C], Curves.Curve[C], CurveLevels) != 0)
            Fail(QStringLiteral("the %1 channel's curve is not the one its points calculate, and a .acv file holds "
                                "only the points; nothing was written (save it as a .json curve file instead)")
                     .arg(QLatin1String(ChannelNames[C])));
    return Out;
}

TCurveSet ReadCurveFile(const QString& FileName)
{
    // Opened as a picture is: a FIFO or a device is refused before a read
    // could wait on it.
    QByteArray Bytes;
    // Catches read errors only. The size fault raised inside is a TCurveFileError that already
    // names the file, and it passes through without a second prefix.
    try {
        TRegularFile File(NativeFileName(FileName).constData());
        // A curve file is small; a huge one is not a curve file.
        constexpr std::uint64_t MaxBytes = 16 << 20;
        // The limit is 16 MiB, 16777216 bytes, and is tested before ReadAll is called.
        if (File.Size() > MaxBytes)
            Fail(FileFault(QStringLiteral("load curves from"), FileName,
                           QStringLiteral("the file is %1 bytes long, too long for a curve file").arg(File.Size())));
        // QByteArray copies the bytes, so they remain after File ends with this block.
        Bytes = QByteArray(reinterpret_cast<const char*>(File.ReadAll()), qsizetype(File.Size()));
    } catch (const TFileReadError& E) {
        Fail(FileFault(QStringLiteral("load curves from"), FileName, QString::fromLocal8Bit(E.what())));
    }
    // The parsers give the bare fault, and this block adds the file name to it.
    try {
        return IsAcvFileName(FileName) ? ParseAcv(Bytes) : ParseCurveJson(Bytes);
    } catch (const TCurveFileError& E) {
        Fail(FileFault(QStringLiteral("load curves from"), FileName, QString::fromLocal8Bit(E.what())));
    }
}

void WriteCurveFile(const TCurveSet& Curves, const QString& FileName)
{
    // The bytes are complete before the file is opened, so a set that the format refuses never
    // touches the disk.
    QByteArray Bytes;
    try {
        Bytes = IsAcvFileName(FileName) ? CurveAcv(Curves) : CurveJson(Curves);
    } catch (const TCurveFileError& E) {
        Fail(FileFault(QStringLiteral("save curves to"), FileName, QString::fromLocal8Bit(E.what())));
    }
    QSaveFile File(FileName);
    // Where no temporary file can be made beside the target, open now fails. With the fallback it
    // would write straight into the target, and a failure could then destroy the old content.
    File.setDirectWriteFallback(false);
    if (!File.open(QIODevice::WriteOnly))
        Fail(FileFault(QStringLiteral("save curves to"), FileName, File.errorString()));
    // A short write counts as a failure, and commit is tried only after a full one. Leaving
    // without a commit discards the temporary file.
    if (File.write(Bytes) != Bytes.size() || !File.commit())
        Fail(FileFault(QStringLiteral("save curves to"), FileName, File.errorString()));
}

} // namespace velk
