/*
 * Routes a failure's text to the installed sink if there is one and to a modal warning box
 * otherwise; the sink is one slot shared by the whole process.
 */
#include "ui/FailureBox.h"

#include <QMessageBox>

#include <new>
#include <utility>

namespace velk {

namespace {

TFailureSink& Sink()
{
    // Constructed empty on first use, so the box is the default.
    static TFailureSink Installed;
    return Installed;
}

} // namespace

void ShowFailure(QWidget* Parent, const QString& Message)
{
    if (Sink()) {
        Sink()(Message);
        return;
    }
    QMessageBox::warning(Parent, QStringLiteral("Velk Curves"), Message);
}

TFailureSink SetFailureSink(TFailureSink NewSink) { return std::exchange(Sink(), std::move(NewSink)); }

QString FailureMessage(const std::exception& Failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&Failure))
        return QStringLiteral("Not enough memory.");
    return QString::fromLocal8Bit(Failure.what());
}

} // namespace velk
