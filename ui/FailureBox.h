// Reporting a failure to the user: once, where it is seen, in a modal box.
//
// Every handler that can fail (a load, an allocation) catches the failure,
// leaves its state as it was and reports the message here; nothing is thrown
// into Qt's event loop. Tests install a sink to capture the messages instead
// of blocking on the modal box.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace velk {

// A warning box over Parent with Message, or the installed sink.
void ShowFailure(QWidget* Parent, const QString& Message);

// Installs Sink (an empty one brings the box back) and returns the previous one.
using TFailureSink = std::function<void(const QString& Message)>;
TFailureSink SetFailureSink(TFailureSink Sink);

// The text for a failure: its message; "Not enough memory." for std::bad_alloc,
// whose own message means nothing to a user.
QString FailureMessage(const std::exception& Failure);

// Runs Body and returns why it failed, or nothing: no failure goes on into
// Qt's event loop.
template <typename TBody>
std::optional<QString> FailureOf(TBody&& Body)
{
    try {
        Body();
    } catch (const std::exception& Failure) {
        return FailureMessage(Failure);
    } catch (...) {
        return QStringLiteral("An unexpected failure ended the operation.");
    }
    return std::nullopt;
}

// Runs a handler's body; a failure ends it and is reported over Parent.
template <typename TBody>
void Guarded(QWidget* Parent, TBody&& Body)
{
    if (const std::optional<QString> Failure = FailureOf(Body))
        ShowFailure(Parent, *Failure);
}

} // namespace velk
