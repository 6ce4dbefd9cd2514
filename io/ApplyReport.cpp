/*
 * Turns each picture's result into one line of JSON and writes it to a file opened here or to a
 * stream handed in. Lines are composed before the mutex is taken and written under it, so those of
 * several threads do not mix. The first write error is kept as a message and makes later writes
 * return early; Write does not return it, so the caller has to ask Failed after the last line.
 */
#include "io/ApplyReport.h"

#include "io/FileName.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace velk {

QByteArray JsonString(const QString& Text)
{
    QByteArray Json("\"");
    Json.reserve(Text.size() + 2);
    const auto Escape = [&](char16_t Unit) {
        static const char Hex[] = "0123456789abcdef";
        Json += "\\u";
        // Takes the four hex digits from the highest down: 0xDCE9 gives d, c, e, 9.
        for (int Shift = 12; Shift >= 0; Shift -= 4)
            Json += Hex[(Unit >> Shift) & 0xF];
    };
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const char16_t Unit = Text.at(I).unicode();
        // A pair is converted as one, since neither half has a UTF-8 form alone; this test must
        // come before the one for single surrogates.
        if (QChar::isHighSurrogate(Unit) && I + 1 < Text.size() && Text.at(I + 1).isLowSurrogate()) {
            Json += Text.mid(I, 2).toUtf8();
            ++I;
        } else if (QChar::isSurrogate(Unit)) {
            Escape(Unit); // an escaped byte of a name (or any lone surrogate)
        } else if (Unit == u'"' || Unit == u'\\') {
            Json += '\\';
            Json += char(Unit);
        } else if (Unit == u'\n') {
            Json += "\\n";
        } else if (Unit == u'\t') {
            Json += "\\t";
        } else if (Unit == u'\r') {
            Json += "\\r";
        } else if (Unit < 0x20 || Unit == 0x7F) {
            Escape(Unit);
        } else {
            Json += QString(QChar(Unit)).toUtf8();
        }
    }
    Json += '"';
    return Json;
}

QByteArray ReportLine(const TReportEntry& Entry)
{
    // Indexed by TReportStatus, so the order must follow the enum's.
    static const char* const Statuses[] = {"written", "skipped", "failed"};
    QByteArray Line = "{\"input\": " + JsonString(Entry.Input);
    Line += ", \"output\": " + (Entry.Output ? JsonString(*Entry.Output) : QByteArray("null"));
    Line += ", \"status\": \"" + QByteArray(Statuses[int(Entry.Status)]) + '"';
    Line += ", \"cause\": " + (Entry.Status == TReportStatus::Written ? QByteArray("null") : JsonString(Entry.Cause));
    Line += ", \"milliseconds\": " + QByteArray::number(Entry.Milliseconds) + "}\n";
    return Line;
}

TReportFile::TReportFile(const QString& ReportName, std::FILE* StandardOutput) : Name(ReportName)
{
    if (Name == QLatin1String("-")) {
        // The stream stays the caller's: Descriptor remains -1, so the destructor closes nothing.
        Stream = StandardOutput;
        return;
    }
    Descriptor = ::open(NativeFileName(Name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (Descriptor < 0)
        throw std::runtime_error(QStringLiteral("Cannot write the report \"%1\": %2")
                                     .arg(ShownFileName(Name), QString::fromLocal8Bit(std::strerror(errno)))
                                     .toLocal8Bit()
                                     .toStdString());
}

TReportFile::~TReportFile()
{
    if (Descriptor >= 0)
        ::close(Descriptor);
}

void TReportFile::Write(const TReportEntry& Entry)
{
    const QByteArray Line = ReportLine(Entry);
    std::lock_guard<std::mutex> Lock(Mutex);
    if (!Failure.isEmpty())
        return;
    int Error = 0;
    if (Stream) {
        // Cleared so that an older error is not reported; EIO stands in when the failing call
        // leaves errno at 0.
        errno = 0;
        if (std::fwrite(Line.constData(), 1, std::size_t(Line.size()), Stream) != std::size_t(Line.size()) ||
            std::fflush(Stream) != 0)
            Error = errno ? errno : EIO;
    } else {
        // write may take only part of the line: if 50 of 120 bytes went out, the next call starts
        // at byte 50.
        for (qsizetype Done = 0; Done < Line.size();) {
            const ssize_t N = ::write(Descriptor, Line.constData() + Done, std::size_t(Line.size() - Done));
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0) {
                Error = N < 0 ? errno : EIO;
                break;
            }
            Done += N;
        }
    }
    if (Error)
        Failure = QStringLiteral("Cannot write the report \"%1\": %2")
                      .arg(ShownFileName(Name == QLatin1String("-") ? QStringLiteral("standard output") : Name),
                           QString::fromLocal8Bit(std::strerror(Error)));
}

QString TReportFile::Failed() const
{
    // Write may be setting the message on another thread, hence the lock and the copy returned.
    std::lock_guard<std::mutex> Lock(Mutex);
    return Failure;
}

} // namespace velk
