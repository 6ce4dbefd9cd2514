/*
 * Draws the bevels over Qt's automatic background fill; the setter only stores a flag and
 * schedules the repaint that reads it.
 */
#include "ui/Panel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace velk {

TPanel::TPanel(QWidget* Parent) : QWidget(Parent) { setAutoFillBackground(true); }

void TPanel::SetBevelInnerLowered(bool Lowered)
{
    FBevelInnerLowered = Lowered;
    update();
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    qDrawShadePanel(&Painter, rect(), palette(), false, 1);
    // Inset by the outer line's width: a 100 x 40 panel gets a 98 x 38 inner bevel.
    if (FBevelInnerLowered)
        qDrawShadePanel(&Painter, rect().adjusted(1, 1, -1, -1), palette(), true, 1);
}

} // namespace velk
