// The batch command's report: one JSON object a line, one line per picture,
// for a scheduler to collect:
//   {"input": "...", "output": "..." or null, "status": "written" | "skipped" |
//    "failed", "cause": null or "...", "milliseconds": N}
//
// Rules:
// - Strings are JSON (RFC 8259) in UTF-8. A name's bytes that are not valid
//   UTF-8 are kept as io/FileName.h holds them, as the lone surrogate
//   U+DC00 + byte, written as the escape \udcXX (e.g. the byte 0xE9 as
//   \udce9), so that every name comes back byte for byte: Python's
//   json.loads and then os.fsencode give its bytes. Control characters are
//   escaped (\n, \t, \u001b, ...); nothing else is.
// - The report is written line by line, not at once at the end: a scheduler
//   may follow it while the run goes, and a run cut short keeps the lines of
//   every picture finished before. Each line is composed whole and written
//   at once (one write(2) to a file; to standard output one fwrite and a
//   flush), one line at a time from any thread; only a run killed while
//   writing can leave a last line without its newline, which a reader drops.
// - The lines come in the order the pictures finish, which with several
//   jobs is not the order given; each names its input.
// - "-" writes to the given stream (standard output). Any other name is
//   created or truncated; a failed write is remembered (Failed) and the
//   remaining lines are not written.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <mutex>
#include <optional>

namespace velk {

enum class TReportStatus { Written, Skipped, Failed };

struct TReportEntry {
    QString Input;
    std::optional<QString> Output; // none when no output was planned
    TReportStatus Status = TReportStatus::Written;
    QString Cause;                 // empty when written
    long long Milliseconds = 0;
};

// Text as a JSON string, quotes included (see the rules).
QByteArray JsonString(const QString& Text);

// One report line, its newline included.
QByteArray ReportLine(const TReportEntry& Entry);

class TReportFile {
public:
    // Opens (creates or truncates) the report; throws std::runtime_error
    // naming it and the cause when it cannot.
    TReportFile(const QString& Name, std::FILE* StandardOutput);
    ~TReportFile();
    TReportFile(const TReportFile&) = delete;
    TReportFile& operator=(const TReportFile&) = delete;

    void Write(const TReportEntry& Entry);

    // The first failed write's message, or empty.
    QString Failed() const;

private:
    QString Name;
    std::FILE* Stream = nullptr; // "-"
    int Descriptor = -1;
    mutable std::mutex Mutex;
    QString Failure;
};

} // namespace velk
