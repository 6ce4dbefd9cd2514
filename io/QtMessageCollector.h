// Qt's log messages (qWarning, qCWarning, ...) that a library emits while
// one piece of our code calls it, gathered for that code's own message
// about the file instead of printed beside it. Qt's image plugins report
// through these, libtiff's errors included.
//
// Rules:
// - While a collector lives, every message emitted on the thread that made
//   it goes to it: the innermost one when collectors nest. A fatal message
//   is still passed on, since Qt ends the program after it.
// - Messages of other threads go to the handler that was installed before,
//   as if no collector were there; several threads may collect at once.
// - The routing handler is installed when the first collector starts and
//   the one before it put back when the last ends: install no handler of
//   your own while a collector lives.
#pragma once

#include <QString>
#include <QStringList>

namespace velk {

class TQtMessageCollector {
public:
    TQtMessageCollector();
    ~TQtMessageCollector();
    TQtMessageCollector(const TQtMessageCollector&) = delete;
    TQtMessageCollector& operator=(const TQtMessageCollector&) = delete;

    // Each message's text, in the order emitted.
    const QStringList& Messages() const { return Collected; }

    // The messages on one line, "; " between them, each with its runs of
    // white space (line breaks included) made one space; empty ones left out.
    QString Joined() const;

private:
    friend void CollectQtMessage(TQtMessageCollector& Collector, const QString& Text);
    TQtMessageCollector* Outer;
    QStringList Collected;
};

} // namespace velk
