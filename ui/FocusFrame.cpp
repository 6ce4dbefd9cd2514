/*
 * Shows a thin frame around another widget by watching that widget's focus events, and draws it
 * whenever Qt repaints it.
 */
#include "ui/FocusFrame.h"

#include <QEvent>
#include <QPainter>

namespace velk {

TFocusFrame::TFocusFrame(QWidget* TargetWidget) : QWidget(TargetWidget->parentWidget()), Target(TargetWidget)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    lower();
    Target->installEventFilter(this);
}

bool TFocusFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Target && (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut)) {
        // A 100 by 30 target at (10, 10) gets a 104 by 34 frame at (8, 8).
        setGeometry(Target->geometry().adjusted(-2, -2, 2, 2));
        setVisible(Event->type() == QEvent::FocusIn);
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFocusFrame::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    // A one-pixel outline extends one pixel past the rectangle's size; unreduced, its right and
    // bottom edges would be clipped.
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace velk
