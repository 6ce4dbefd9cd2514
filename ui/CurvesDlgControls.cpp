#include "ui/CurvesDlgControls.h"

#include "ui/Image32.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace velk {

QPixmap HistogramGlyph(bool Flattened)
{
    // A framed chart, bars rising from its floor, over a scale with ticks.
    static const int Peaked[14] = {0, 1, 1, 2, 3, 5, 8, 10, 6, 3, 2, 1, 1, 0};
    static const int Fuller[14] = {3, 5, 6, 6, 7, 8, 9, 9, 8, 7, 7, 6, 5, 3};
    const int* Heights = Flattened ? Fuller : Peaked;
    QImage Glyph(18, 18, QImage::Format_ARGB32);
    Glyph.fill(Qt::transparent);
    QPainter Painter(&Glyph);
    Painter.fillRect(1, 1, 16, 12, Qt::white);
    Painter.setPen(QColor(96, 96, 96));
    Painter.drawRect(1, 1, 15, 11);
    for (int I = 0; I < 14; ++I)
        Painter.fillRect(2 + I, 12 - Heights[I], 1, Heights[I], QColor(0, 0, 128));
    Painter.setPen(Qt::black);
    Painter.drawLine(1, 15, 16, 15);
    for (int X = 1; X <= 16; X += 5)
        Painter.drawPoint(X, 16);
    Painter.end();
    return QPixmap::fromImage(Glyph);
}

QPixmap SmoothCurveGlyph()
{
    // M_PI is POSIX, not standard C++.
    constexpr double Pi = 3.14159265358979323846;
    QImage Glyph(18, 16, QImage::Format_RGB32);
    Glyph.fill(Qt::white);
    QPainter Painter(&Glyph);
    Painter.setPen(Qt::black);
    QPolygon Wave;
    for (int X = 1; X <= 16; ++X) {
        const double Phase = 2 * Pi * (X - 1) / 15.0;
        Wave << QPoint(X, int(std::nearbyint(8 - 5 * std::sin(Phase))));
    }
    Painter.drawPolyline(Wave);
    Painter.end();
    return QPixmap::fromImage(Glyph);
}

QPixmap FreeCurveGlyph()
{
    // A pencil lying from the lower left (its point) to the upper right.
    QImage Glyph(16, 16, QImage::Format_RGB32);
    Glyph.fill(Qt::white);
    QPainter Painter(&Glyph);
    Painter.setPen(Qt::black);
    Painter.drawPolygon(QPolygon({QPoint(4, 10), QPoint(11, 3), QPoint(13, 5), QPoint(6, 12)}));
    Painter.drawLine(10, 4, 12, 6); // the band by the eraser
    Painter.setBrush(Qt::black);
    Painter.drawPolygon(QPolygon({QPoint(4, 10), QPoint(6, 12), QPoint(2, 14)}));
    Painter.end();
    return QPixmap::fromImage(Glyph);
}

QToolButton* MakeSpeedButton(QWidget* Parent, const QString& Name, QRect Place, const QPixmap& Glyph,
                             const QString& Hint)
{
    auto* Button = new QToolButton(Parent);
    Button->setObjectName(Name);
    Button->setGeometry(Place);
    Button->setCheckable(true);
    Button->setAutoRaise(true);
    // Speed buttons take no keyboard focus: they are clicked, not tabbed to.
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setCursor(Qt::PointingHandCursor);
    Button->setIcon(QIcon(Glyph));
    Button->setIconSize(Glyph.size());
    Button->setToolTip(Hint);
    return Button;
}

QPushButton* MakePushButton(QWidget* Parent, const QString& Name, const QString& Caption, QRect Place)
{
    auto* Result = new QPushButton(Caption, Parent);
    Result->setObjectName(Name);
    Result->setGeometry(Place);
    Result->setCursor(Qt::PointingHandCursor);
    return Result;
}

QLabel* MakeLabel(QWidget* Parent, const QString& Name, const QString& Caption, QRect Place)
{
    auto* Result = new QLabel(Caption, Parent);
    Result->setObjectName(Name);
    // Labels size themselves to their text, as the form's designed sizes
    // did for its font: a larger desktop font must not cut the caption.
    Result->setGeometry(QRect(Place.topLeft(), Place.size().expandedTo(Result->sizeHint())));
    return Result;
}

TImage32* MakeImage(QWidget* Parent, const QString& Name, QPoint Place)
{
    auto* Result = new TImage32(Parent);
    Result->setObjectName(Name);
    Result->move(Place);
    return Result;
}

} // namespace velk
