// The zoom of the main window's viewer in its scroll box, with the "Fit" and
// "1:1" buttons.
//
// Rules:
// - "1:1" is down at start and shows the picture exactly as the form places
//   it, 16 pixels in from the box's top left corner, the box scrolling right
//   and down. "Fit" shows the whole picture as large as the box allows with
//   16 pixels to spare on every side, never above 1:1, centred, and keeps
//   fitting it as the box or the picture resizes.
// - Steps are factors of two (TImage32::MinZoomStep .. MaxZoomStep) around an
//   anchor, a point of the box's viewport: the picture point under it stays
//   in place. A step leaves both buttons up unless it lands on 1:1.
// - Ctrl+wheel over the box's viewport zooms instead of scrolling, a notch
//   (120) a step; fine-grained wheels add up until they make one.
// - The buttons are only shown here; their clicks are the owner's to wire.
//   Every change of the zoom calls ZoomShown (the status line shows it).
// - The owner keeps the zoom (it has no QObject parent) and lets it go
//   before the box, so that no event reaches it from a box half destroyed.
#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>

class QButtonGroup;
class QPushButton;
class QScrollArea;

namespace velk {

class TImage32;

class TViewerZoom : public QObject {
public:
    TViewerZoom(QScrollArea* Box, TImage32* Viewer, QPushButton* FitButton, QPushButton* OneToOneButton,
                std::function<void()> ZoomShown);

    void ZoomToFit();
    void ZoomOneToOne();
    // Steps the zoom by Steps around Anchor.
    void ZoomBy(int Steps, QPoint Anchor);
    bool Fitting() const { return FitMode; }
    // Fits the picture again when Fit is on (the viewer's bitmap was resized).
    void KeepFitting();
    // The pointer's place in the viewport, or its centre when the pointer is elsewhere.
    QPoint Anchor() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The zoom at Step, keeping the picture point at Anchor in place.
    void SetZoom(int Step, QPoint Anchor);
    // Runs Change (which rezooms the viewer), keeping the picture point at Anchor in place.
    void ChangeZoom(const std::function<void()>& Change, QPoint Anchor);
    // The viewer's size that fits the box: the picture's own if it fits.
    QSize FitSize() const;
    // Enters or leaves Fit: the viewer's place in the box goes with it.
    void SetFitMode(bool Fit);
    void Refit();
    void ShowButtons();

    QScrollArea* Box;
    TImage32* Viewer;
    QPushButton* FitButton;
    QPushButton* OneToOneButton;
    QButtonGroup* Buttons;
    std::function<void()> ZoomShown;
    bool FitMode = false;
    int WheelTurn = 0;
};

} // namespace velk
