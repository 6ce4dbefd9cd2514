#include "ui/Image32.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstdint>

namespace velk {

namespace {

// The pixel under a pointer position; with fractional device scaling the
// position can lie inside a pixel.
int PixelOf(qreal Coordinate) { return int(std::floor(Coordinate)); }

} // namespace

TImage32::TImage32(QWidget* Parent) : QWidget(Parent)
{
    // Every exposed pixel is painted opaque, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    ResizeSubscription = FBitmap.OnResize.Subscribe([this] { FitToBitmap(); });
    ChangeSubscription = FBitmap.OnChange.Subscribe([this] { update(); });
    FitToBitmap();
}

TImage32::~TImage32()
{
    FBitmap.OnChange.Unsubscribe(ChangeSubscription);
    FBitmap.OnResize.Unsubscribe(ResizeSubscription);
}

QSize TImage32::sizeHint() const { return QSize(FBitmap.Width(), FBitmap.Height()); }

void TImage32::FitToBitmap()
{
    setFixedSize(FBitmap.Width(), FBitmap.Height());
    // A smaller picture needs a smaller buffer; a large one should not stay
    // allocated after the picture has gone.
    if (Exposed.width() > FBitmap.Width() || Exposed.height() > FBitmap.Height())
        Exposed = QImage();
}

void TImage32::paintEvent(QPaintEvent* Event)
{
    const QRect Area = Event->rect() & QRect(0, 0, FBitmap.Width(), FBitmap.Height());
    if (Area.isEmpty())
        return;
    if (Exposed.width() < Area.width() || Exposed.height() < Area.height())
        Exposed = QImage(Area.size().expandedTo(Exposed.size()), QImage::Format_RGB32);
    // Format_RGB32 is the $AARRGGBB layout with the top byte required to be
    // $FF; setting it here makes the copy opaque whatever alpha the pixels carry.
    for (int Row = 0; Row < Area.height(); ++Row) {
        const TColor32* Source = std::as_const(FBitmap).ScanLine(Area.top() + Row) + Area.left();
        auto* Target = reinterpret_cast<std::uint32_t*>(Exposed.scanLine(Row));
        for (int Column = 0; Column < Area.width(); ++Column)
            Target[Column] = Source[Column] | 0xFF000000u;
    }
    QPainter Painter(this);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(Area.topLeft(), Exposed, QRect(QPoint(0, 0), Area.size()));
}

void TImage32::mousePressEvent(QMouseEvent* Event)
{
    if (OnMouseDown)
        OnMouseDown(Event->button(), Event->modifiers(), PixelOf(Event->position().x()),
                    PixelOf(Event->position().y()));
}

void TImage32::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // Qt delivers the second press of a double click as this event alone.
    mousePressEvent(Event);
}

void TImage32::mouseMoveEvent(QMouseEvent* Event)
{
    if (OnMouseMove)
        OnMouseMove(Event->modifiers(), PixelOf(Event->position().x()), PixelOf(Event->position().y()));
}

void TImage32::mouseReleaseEvent(QMouseEvent* Event)
{
    if (OnMouseUp)
        OnMouseUp(Event->button(), Event->modifiers(), PixelOf(Event->position().x()),
                  PixelOf(Event->position().y()));
}

void TImage32::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave();
}

} // namespace velk
