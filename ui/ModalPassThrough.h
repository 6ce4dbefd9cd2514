// A modal dialog that leaves one area of its owner window to the pointer:
// while a TModalPassThrough lives, the dialog's showings (exec) keep every
// other window of the application and the rest of the owner from input, as
// a modal dialog does, but the pointer and the wheel still reach Area and
// its children (the main window's viewer, while the Curves dialog picks from
// the picture).
//
// Rules:
// - Qt would block the whole owner for a modal dialog it is transient for,
//   before any filter sees the event. So the dialog is made modal to no
//   window of its own (window-modal, without a transient parent): Qt blocks
//   nothing, and an application filter blocks the owner instead. The dialog
//   still reports itself modal, and on X it is kept above the application's
//   windows as a dialog of its group. The end gives the dialog back its
//   transient parent and no modality of its own, as before the showing.
// - Let through to Area: button presses and releases, double clicks, moves,
//   the wheel, hover and enter / leave. Blocked in the whole owner: every
//   other input event (keys, the owner's shortcuts and actions, context
//   menus, drags and drops, tablet and touch, tool tips) and a close from the
//   window system.
// - An owner that becomes active gives the activation back to the dialog, so
//   the keyboard stays with it.
#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace velk {

class TModalPassThrough : public QObject {
public:
    TModalPassThrough(QDialog* Dialog, QWidget* Owner, QWidget* Area);
    ~TModalPassThrough() override;
    TModalPassThrough(const TModalPassThrough&) = delete;
    TModalPassThrough& operator=(const TModalPassThrough&) = delete;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool InArea(const QWidget* Widget) const;
    // A widget of the owner window.
    bool InOwner(const QObject* Object) const;

    QPointer<QDialog> Dialog;
    QPointer<QWidget> Owner;
    QPointer<QWidget> Area;
};

} // namespace velk
