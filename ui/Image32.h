// The image control: shows its own 32-bit bitmap 1:1 from its top-left
// corner, at exactly the bitmap's size, and reports the pointer in bitmap
// pixels.
//
// Rules:
// - The control owns its bitmap; others write into it and the control
//   follows the bitmap's notifications: a resize fixes the control's size to
//   the bitmap's, a change schedules a repaint (Qt merges those until the next
//   paint), and a paint converts only the exposed pixels.
// - Alpha never shows: every pixel is painted as if it were opaque.
// - While a button is held Qt keeps the pointer with the control, so moves and
//   the release arrive from anywhere, with coordinates beyond the bitmap.
//   The second press of a double click is reported as a press like any other.
#pragma once

#include "platform/Bitmap32.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace velk {

class TImage32 : public QWidget {
    Q_OBJECT

public:
    using TMouseEvent = std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TMouseMoveEvent = std::function<void(Qt::KeyboardModifiers Shift, int X, int Y)>;

    explicit TImage32(QWidget* Parent = nullptr);
    ~TImage32() override;

    TBitmap32& Bitmap() { return FBitmap; }
    const TBitmap32& Bitmap() const { return FBitmap; }

    // Pointer events in control pixels, (0, 0) at the top-left corner.
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    // The pointer left the control (with a button held, Qt reports it after the release).
    std::function<void()> OnMouseLeave;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    void FitToBitmap();

    TBitmap32 FBitmap;
    TNotifyList::Handle ChangeSubscription = 0;
    TNotifyList::Handle ResizeSubscription = 0;
    // Opaque copy of the exposed pixels, kept between paints so that a drag
    // on the graph does not allocate on every repaint.
    QImage Exposed;
};

} // namespace velk
