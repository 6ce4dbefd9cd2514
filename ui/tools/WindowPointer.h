// Pointer events for the tests, the benchmarks and the screenshot tool,
// handed to Qt the way the window system hands them over.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace velk {

// Pointer events in Target's pixels, handed to Qt as the window system hands
// them over (through the target's window), so that Qt's implicit grab keeps
// the pointer with the widget a button went down on, wherever the pointer goes.
class TWindowPointer {
public:
    explicit TWindowPointer(QWidget* Target) : Widget(Target) {}

    void Press(int X, int Y, Qt::MouseButton Button = Qt::LeftButton)
    {
        Held |= Button;
        // Far apart in time, so that no two presses make a double click.
        Timestamp() += 1000;
        Send(QEvent::MouseButtonPress, X, Y, Button);
    }
    void Move(int X, int Y) { Send(QEvent::MouseMove, X, Y, Qt::NoButton); }
    void Release(int X, int Y, Qt::MouseButton Button = Qt::LeftButton)
    {
        Held &= ~Button;
        Send(QEvent::MouseButtonRelease, X, Y, Button);
    }
    Qt::MouseButtons Buttons() const { return Held; }
    // The keys held with every event sent from now on.
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;

private:
    // QTest's own clock, so that events sent here and by QTest stay in order.
    static int& Timestamp() { return QTest::lastMouseTimestamp; }
    void Send(QEvent::Type Type, int X, int Y, Qt::MouseButton Button)
    {
        QWidget* Top = Widget->window();
        QWindow* Window = Top->windowHandle();
        const QPoint Local = Widget->mapTo(Top, QPoint(X, Y));
        Timestamp() += 1;
        qt_handleMouseEvent(Window, Local, Window->mapToGlobal(Local), Held, Button, Type, Modifiers,
                            Timestamp());
        QCoreApplication::processEvents();
    }

    QWidget* Widget;
    Qt::MouseButtons Held;
};

} // namespace velk
