// Tells a widget which screen its window is on, each time that may have
// changed, for what depends on the screen (its colour profile, its device
// pixels): Qt's public signal of a move to another screen is the window's.
//
// Rules:
// - Follows QWindow::screenChanged of the widget's top-level window. That
//   window's handle is made when it is first shown, may be made again, and
//   the widget may move to another window: the watch attaches anew at every
//   showing of the widget and change of its parent, and reports the screen
//   then too, so a change made while the widget was hidden is heard of.
// - A report does not mean the screen differs from the one reported before:
//   the widget compares it with the screen it last used.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class QScreen;
class QWidget;

namespace velk {

class TWindowScreenWatch : public QObject {
public:
    // Watches Widget and calls OnScreen with the screen. The widget keeps the
    // watch and ends it before its own members go (its events reach the watch).
    TWindowScreenWatch(QWidget* Widget, std::function<void(QScreen* Screen)> OnScreen);
    ~TWindowScreenWatch() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Attach();

    QWidget* Widget;
    std::function<void(QScreen*)> OnScreen;
    QPointer<QWindow> Window; // the handle watched; null before the first showing
    QMetaObject::Connection Connection;
};

} // namespace velk
