/*
 * Blocks a dialog's owner window through an event filter on the whole application. The constructor
 * detaches the dialog and installs the filter, and the destructor undoes both, so the object has
 * to exist before the dialog is shown and outlast the showing. In between, eventFilter finds the
 * window each event belongs to and swallows or passes it; while the dialog is hidden it passes
 * everything.
 */
#include "ui/ModalPassThrough.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace velk {

TModalPassThrough::TModalPassThrough(QDialog* ModalDialog, QWidget* OwnerWindow, QWidget* PointerArea)
    : Dialog(ModalDialog), Owner(OwnerWindow), Area(PointerArea)
{
    // Before the showing: Qt works out which windows a modal window blocks
    // as it shows it.
    Dialog->setWindowModality(Qt::WindowModal);
    // Forces the native window into being; without it windowHandle() could still be null and the
    // transient parent would stay.
    Dialog->winId();
    if (QWindow* Window = Dialog->windowHandle())
        Window->setTransientParent(nullptr);
    qApp->installEventFilter(this);
}

TModalPassThrough::~TModalPassThrough()
{
    qApp->removeEventFilter(this);
    if (!Dialog)
        return;
    Dialog->setWindowModality(Qt::NonModal);
    if (QWindow* Window = Dialog->windowHandle())
        Window->setTransientParent(Owner ? Owner->window()->windowHandle() : nullptr);
}

bool TModalPassThrough::InArea(const QWidget* Widget) const
{
    return Area && (Widget == Area || Area->isAncestorOf(Widget));
}

bool TModalPassThrough::InOwner(const QObject* Object) const
{
    return Object && Object->isWidgetType() && static_cast<const QWidget*>(Object)->window() == Owner;
}

bool TModalPassThrough::eventFilter(QObject* Watched, QEvent* Event)
{
    if (!Dialog || !Owner || !Dialog->isVisible())
        return false;
    if (!Watched->isWidgetType()) {
        // The owner's own shortcuts and actions (they fire while it is active).
        if (Event->type() == QEvent::Shortcut) {
            // Shortcut events go to the shortcut or action object, so its window is found through
            // the parent or the associated widgets. One user in the owner is enough to block an
            // action.
            if (auto* Shortcut = qobject_cast<QShortcut*>(Watched))
                return InOwner(Shortcut->parent());
            if (auto* Action = qobject_cast<QAction*>(Watched)) {
                const QObjectList Users = Action->associatedObjects();
                return std::any_of(Users.begin(), Users.end(), [this](QObject* User) { return InOwner(User); });
            }
        }
        return false;
    }
    auto* Widget = static_cast<QWidget*>(Watched);
    // Owner must be a top-level window, or this never matches. Dialogs and popups opened from it
    // are windows of their own and pass.
    if (Widget->window() != Owner)
        return false;
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave:
        return !InArea(Widget);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ToolTip:
    case QEvent::InputMethod:
        return true;
    case QEvent::Close:
        // A close event starts out accepted, so swallowing it without ignore() would still close
        // the window. A close() from code is not spontaneous and passes.
        if (Widget == Owner && Event->spontaneous()) {
            Event->ignore();
            return true;
        }
        return false;
    // The activation is handed back from the event loop, once this one has been handled; the
    // dialog may be hidden by then, hence the second check.
    case QEvent::WindowActivate:
        if (Widget == Owner)
            QTimer::singleShot(0, Dialog, [Shown = Dialog] {
                if (Shown && Shown->isVisible()) {
                    Shown->raise();
                    Shown->activateWindow();
                }
            });
        return false;
    default:
        return false;
    }
}

} // namespace velk
