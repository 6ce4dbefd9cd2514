/*
 * The widget's event filter leads to Attach, which reports the current screen; the window's signal
 * reports later moves directly.
 */
#include "ui/WindowScreen.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <utility>

namespace velk {

TWindowScreenWatch::TWindowScreenWatch(QWidget* Watched, std::function<void(QScreen* Screen)> Report)
    : Widget(Watched), OnScreen(std::move(Report))
{
    Widget->installEventFilter(this);
    // OnScreen may run before the constructor returns, if the window already has a handle.
    Attach();
}

TWindowScreenWatch::~TWindowScreenWatch() { Widget->removeEventFilter(this); }

bool TWindowScreenWatch::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Widget && (Event->type() == QEvent::Show || Event->type() == QEvent::ParentChange))
        Attach();
    return QObject::eventFilter(Watched, Event);
}

void TWindowScreenWatch::Attach()
{
    QWindow* Handle = Widget->window()->windowHandle();
    if (!Handle)
        return;
    // Window turns null when its handle is destroyed, so a new one at the same address still gets
    // connected.
    if (Handle != Window) {
        disconnect(Connection);
        Window = Handle;
        Connection = connect(Handle, &QWindow::screenChanged, this, [this](QScreen* Screen) { OnScreen(Screen); });
    }
    OnScreen(Handle->screen());
}

} // namespace velk
