/*
 * Diverts Qt's messages to a collector on the thread that emits them. One process-wide handler,
 * counted under a lock, serves all collectors; a thread-local pointer names the innermost, and
 * each remembers the one outside it.
 */
#include "io/QtMessageCollector.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace velk {

namespace {

std::mutex InstallLock;
int LiveCollectors = 0; // under InstallLock
std::atomic<QtMessageHandler> Previous{nullptr};
thread_local TQtMessageCollector* Current = nullptr;

void Route(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    if (Current && Type != QtFatalMsg) {
        CollectQtMessage(*Current, Text);
        return;
    }
    // Qt gives back its own default handler when none was installed, so
    // there always is one to pass on to.
    if (const QtMessageHandler Handler = Previous.load())
        Handler(Type, Context, Text);
}

} // namespace

void CollectQtMessage(TQtMessageCollector& Collector, const QString& Text)
{
    Collector.Collected << Text;
}

TQtMessageCollector::TQtMessageCollector() : Outer(Current)
{
    {
        const std::lock_guard<std::mutex> Guard(InstallLock);
        // Installing Route a second time would make it its own Previous, and it would call itself
        // without end.
        if (LiveCollectors++ == 0)
            Previous.store(qInstallMessageHandler(Route));
    }
    Current = this;
}

TQtMessageCollector::~TQtMessageCollector()
{
    // Nested collectors must therefore end in reverse order, on the thread that made them.
    Current = Outer;
    const std::lock_guard<std::mutex> Guard(InstallLock);
    if (--LiveCollectors == 0)
        qInstallMessageHandler(Previous.load());
}

QString TQtMessageCollector::Joined() const
{
    QStringList Lines;
    for (const QString& M : Collected)
        if (const QString Line = M.simplified(); !Line.isEmpty())
            Lines << Line;
    return Lines.join(QStringLiteral("; "));
}

} // namespace velk
