/*
 * Reads a list of picture names whole, from a stream or a regular file, and splits it into names;
 * separately works out the path of a name below a base folder from the text of both. Bytes become
 * names through FileNameFromNative, and read errors leave through one throwing helper. No state is
 * kept between calls, but a relative name is resolved against the process's current folder, so
 * changing that folder changes the result.
 */
#include "io/ApplyInputs.h"

#include "io/FileName.h"
#include "platform/FileIdentity.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velk {

namespace {

[[noreturn]] void Fail(const QString& ListName, const QString& Cause)
{
    throw TPictureListError(QStringLiteral("Cannot read the list \"%1\": %2")
                                .arg(ShownFileName(ListName), Cause)
                                .toLocal8Bit()
                                .toStdString());
}

QString SystemCause(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

QByteArray ReadStream(const QString& ListName, std::FILE* Stream)
{
    QByteArray Bytes;
    char Buffer[65536];
    for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Stream)) > 0;)
        Bytes.append(Buffer, qsizetype(N));
    // fread gives 0 both at the end and on an error, so only ferror tells a complete list from a
    // cut one.
    if (std::ferror(Stream))
        Fail(ListName, SystemCause(errno));
    return Bytes;
}

// Opened without waiting (a FIFO would wait for a writer), examined by the
// descriptor, so that what is read is what was examined.
QByteArray ReadRegularFile(const QString& ListName)
{
    const int Descriptor = ::open(NativeFileName(ListName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Descriptor < 0)
        Fail(ListName, SystemCause(errno));
    // Closes the descriptor on every way out, the throws of Fail included.
    struct TClose {
        int Descriptor;
        ~TClose() { ::close(Descriptor); }
    } Close{Descriptor};
    struct stat Status {};
    if (::fstat(Descriptor, &Status) != 0)
        Fail(ListName, SystemCause(errno));
    if (!S_ISREG(Status.st_mode)) {
        // What it is, in words, by its name: only the message depends on it.
        const TFileKind Kind = FileIdentity(NativeFileName(ListName).constData()).Kind;
        Fail(ListName, QStringLiteral("it is %1, not a regular file (\"-\" reads standard input)")
                           .arg(QString::fromLatin1(KindInWords(Kind))));
    }
    QByteArray Bytes;
    char Buffer[65536];
    for (;;) {
        const ssize_t N = ::read(Descriptor, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            Fail(ListName, SystemCause(errno));
        if (N == 0)
            return Bytes;
        Bytes.append(Buffer, qsizetype(N));
    }
}

// Name's parts, absolute, with "." and ".." resolved and no empty part.
QStringList NormalParts(const QString& Name)
{
    QString Whole = Name;
    if (!Whole.startsWith(QLatin1Char('/'))) {
        std::vector<char> Folder(4096);
        // ERANGE means the folder's path and its NUL did not fit, so the buffer doubles: 4096,
        // 8192 and so on.
        while (!::getcwd(Folder.data(), Folder.size()) && errno == ERANGE)
            Folder.resize(Folder.size() * 2);
        Whole = FileNameFromNative(QByteArray(Folder.data())) + QLatin1Char('/') + Whole;
    }
    QStringList Parts;
    for (const QString& Part : Whole.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (Part == QLatin1String("."))
            continue;
        // Takes back the part before it; at the root there is none and the ".." is dropped, so
        // "/../a/./b/../c" gives a, c.
        if (Part == QLatin1String("..")) {
            if (!Parts.isEmpty())
                Parts.removeLast();
            continue;
        }
        Parts << Part;
    }
    return Parts;
}

} // namespace

QStringList SplitPictureList(const QByteArray& List, bool NulSeparated)
{
    QStringList Names;
    // A newline at the end of the list leaves an empty last piece, which the test below drops as
    // it does empty lines.
    for (const QByteArray& Piece : List.split(NulSeparated ? '\0' : '\n'))
        if (!Piece.isEmpty())
            Names << FileNameFromNative(Piece);
    return Names;
}

QStringList ReadPictureList(const QString& ListName, bool NulSeparated, std::FILE* StandardInput)
{
    const QByteArray Bytes =
        ListName == QLatin1String("-") ? ReadStream(QStringLiteral("standard input"), StandardInput) : ReadRegularFile(ListName);
    return SplitPictureList(Bytes, NulSeparated);
}

QString PathBelow(const QString& Base, const QString& Name)
{
    const QStringList BaseParts = NormalParts(Base), NameParts = NormalParts(Name);
    // Also keeps NameParts[I] in range in the loop below.
    if (NameParts.size() <= BaseParts.size())
        return QString();
    // Whole parts are compared, so "/in" is no base of "/in2/a.png", while "/in/x/../b.png" gives
    // "b.png".
    for (qsizetype I = 0; I < BaseParts.size(); ++I)
        if (BaseParts[I] != NameParts[I])
            return QString();
    return NameParts.mid(BaseParts.size()).join(QLatin1Char('/'));
}

} // namespace velk
