// A focus frame: a thin frame in the palette's highlight colour two pixels
// outside a widget while that widget has the keyboard focus, for a widget
// that draws no focus of its own (the Curves dialog's graph).
//
// Rules:
// - The frame is a sibling of the target, stacked under it, so it never
//   touches a pixel of the target; it takes no pointer input and no focus.
// - It follows the target's focus by an event filter on the target, taking
//   the target's place at every focus change; hide() hides it until the next.
#pragma once

#include <QWidget>

namespace velk {

class TFocusFrame : public QWidget {
public:
    // Target must have a parent widget, which becomes the frame's.
    explicit TFocusFrame(QWidget* TargetWidget);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    QWidget* const Target;
};

} // namespace velk
