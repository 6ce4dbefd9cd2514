#include "io/FileName.h"

namespace velk {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at P (of Left bytes), 0 if none.
int ValidSequence(const unsigned char* P, qsizetype Left)
{
    const unsigned Lead = P[0];
    if (Lead < 0x80)
        return 1;
    int Length;
    unsigned Low = 0x80, High = 0xBF; // the range of the second byte
    if (Lead >= 0xC2 && Lead <= 0xDF)
        Length = 2;
    else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        if (Lead == 0xE0)
            Low = 0xA0; // no overlong forms
        if (Lead == 0xED)
            High = 0x9F; // no surrogates
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        if (Lead == 0xF0)
            Low = 0x90;
        if (Lead == 0xF4)
            High = 0x8F; // nothing past U+10FFFF
    } else
        return 0;
    if (Left < Length || P[1] < Low || P[1] > High)
        return 0;
    for (int I = 2; I < Length; ++I)
        if (P[I] < 0x80 || P[I] > 0xBF)
            return 0;
    return Length;
}

// Whether Name's unit at I is an escaped byte: a low surrogate of the escape
// range that does not end a surrogate pair (U+10080, for one, ends in U+DC80).
bool IsEscapedByte(const QString& Name, qsizetype I)
{
    const char16_t Unit = Name.at(I).unicode();
    return Unit >= EscapeBase + 0x80 && Unit <= EscapeBase + 0xFF && !(I > 0 && Name.at(I - 1).isHighSurrogate());
}

} // namespace

QString FileNameFromNative(const QByteArray& Native)
{
    QString Name;
    Name.reserve(Native.size());
    const auto* P = reinterpret_cast<const unsigned char*>(Native.constData());
    const qsizetype Size = Native.size();
    for (qsizetype I = 0; I < Size;) {
        const int Length = ValidSequence(P + I, Size - I);
        if (Length == 0) {
            Name.append(QChar(char16_t(EscapeBase + P[I])));
            ++I;
        } else {
            Name.append(QString::fromUtf8(reinterpret_cast<const char*>(P + I), Length));
            I += Length;
        }
    }
    return Name;
}

QByteArray NativeFileName(const QString& Name)
{
    const qsizetype Size = Name.size();
    const auto Escaped = [&](qsizetype I) { return IsEscapedByte(Name, I); };
    QByteArray Native;
    Native.reserve(Size);
    for (qsizetype I = 0; I < Size;) {
        if (Escaped(I)) {
            Native.append(char(Name.at(I).unicode() - EscapeBase));
            ++I;
            continue;
        }
        qsizetype End = I + 1; // a run of ordinary text up to the next escaped byte
        while (End < Size && !Escaped(End))
            ++End;
        Native.append(Name.mid(I, End - I).toUtf8());
        I = End;
    }
    return Native;
}

QString ShownFileName(const QString& Name)
{
    QString Shown;
    Shown.reserve(Name.size());
    const auto Hex = [&Shown](unsigned Byte) { Shown += QStringLiteral("\\x%1").arg(Byte, 2, 16, QLatin1Char('0')); };
    for (qsizetype I = 0; I < Name.size(); ++I) {
        const char16_t Unit = Name.at(I).unicode();
        if (IsEscapedByte(Name, I))
            Hex(Unit - EscapeBase);
        else if (Unit == u'\n')
            Shown += QLatin1String("\\n");
        else if (Unit == u'\t')
            Shown += QLatin1String("\\t");
        else if (Unit == u'\r')
            Shown += QLatin1String("\\r");
        else if (Unit < 0x20 || Unit == 0x7F || (Unit >= 0x80 && Unit < 0xA0))
            Hex(Unit);
        else
            Shown += Name.at(I);
    }
    return Shown;
}

} // namespace velk
