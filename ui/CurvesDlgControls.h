// The Curves dialog's controls as its form places them: speed buttons with
// glyphs painted in code, push buttons, labels and images at fixed form
// positions, each named for the tests and the assistive technology.
//
// Rules:
// - The glyphs are painted in code, without antialiasing, font or theme icon,
//   so their pixels do not depend on the desktop.
// - Every clickable control shows the pointing hand; the speed buttons take
//   no keyboard focus (they are clicked, not tabbed to).
// - A label is never smaller than its text needs, so a larger desktop font
//   does not cut its caption.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace velk {

class TImage32;

// 18 x 18, transparent around a framed chart over a scale: Flattened shows
// the fuller bars of the logarithmic scale, else the peaked linear ones.
QPixmap HistogramGlyph(bool Flattened);
// 18 x 16: one period of a sine wave on white.
QPixmap SmoothCurveGlyph();
// 16 x 16: a pencil on white, its point at the lower left.
QPixmap FreeCurveGlyph();

// A checkable flat button showing Glyph at its own size, with Hint as its tip.
QToolButton* MakeSpeedButton(QWidget* Parent, const QString& Name, QRect Place, const QPixmap& Glyph,
                             const QString& Hint);
QPushButton* MakePushButton(QWidget* Parent, const QString& Name, const QString& Caption, QRect Place);
// Place is the designed box; it grows to the text's size hint where that is larger.
QLabel* MakeLabel(QWidget* Parent, const QString& Name, const QString& Caption, QRect Place);
// An image at Place, its size following its bitmap.
TImage32* MakeImage(QWidget* Parent, const QString& Name, QPoint Place);

} // namespace velk
