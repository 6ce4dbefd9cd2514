#include "ui/ViewerZoom.h"

#include "ui/Image32.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCursor>
#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velk {

TViewerZoom::TViewerZoom(QScrollArea* ZoomedBox, TImage32* ZoomedViewer, QPushButton* Fit, QPushButton* OneToOne,
                         std::function<void()> Shown)
    : Box(ZoomedBox), Viewer(ZoomedViewer), FitButton(Fit), OneToOneButton(OneToOne),
      Buttons(new QButtonGroup(this)), ZoomShown(std::move(Shown))
{
    Buttons->addButton(FitButton);
    Buttons->addButton(OneToOneButton);
    Box->viewport()->installEventFilter(this);
    Box->installEventFilter(this);
}

void TViewerZoom::ZoomToFit()
{
    SetFitMode(true);
    Refit();
}

void TViewerZoom::ZoomOneToOne()
{
    SetFitMode(false);
    SetZoom(0, Anchor());
}

void TViewerZoom::ZoomBy(int Steps, QPoint At)
{
    SetFitMode(false);
    int Step = Viewer->ZoomStep() + Steps;
    // A fit lies between its level's step and the next one down: the first
    // step in is its level.
    if (Viewer->Fitting() && Steps > 0)
        --Step;
    SetZoom(Step, At);
}

void TViewerZoom::KeepFitting()
{
    if (FitMode)
        Refit();
}

void TViewerZoom::SetFitMode(bool Fit)
{
    FitMode = Fit;
    // A fitted picture stands in the middle of the box with the margin on
    // every side; at every other zoom it keeps the form's place, 16 pixels
    // in from the top left corner, with the box scrolling right and down.
    auto* SheetLayout = static_cast<QBoxLayout*>(Box->widget()->layout());
    SheetLayout->setContentsMargins(16, 16, Fit ? 16 : 0, Fit ? 16 : 0);
    SheetLayout->setAlignment(Viewer, Fit ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

QSize TViewerZoom::FitSize() const
{
    // Scroll bars vanish once the picture fits. The room is counted in the
    // device pixels the viewer shows.
    const qreal Ratio = Viewer->PixelRatio();
    QSize Room = Box->maximumViewportSize() - QSize(32, 32);
    if (Ratio != 1.0)
        Room = QSize(int(std::floor(Room.width() * Ratio)), int(std::floor(Room.height() * Ratio)));
    const long long Width = Viewer->Bitmap().Width(), Height = Viewer->Bitmap().Height();
    if (Width == 0 || Height == 0 || (Width <= Room.width() && Height <= Room.height()))
        return QSize(int(Width), int(Height));
    const long long RoomWidth = std::max(Room.width(), 1), RoomHeight = std::max(Room.height(), 1);
    // The side that limits the scale takes the room's; the other keeps the aspect, rounded down.
    if (RoomWidth * Height <= RoomHeight * Width)
        return QSize(int(RoomWidth), int(std::max(1LL, Height * RoomWidth / Width)));
    return QSize(int(std::max(1LL, Width * RoomHeight / Height)), int(RoomHeight));
}

void TViewerZoom::Refit()
{
    ChangeZoom([this] { Viewer->SetFitSize(FitSize()); }, QPoint(0, 0));
}

QPoint TViewerZoom::Anchor() const
{
    const QPoint Pointer = Box->viewport()->mapFromGlobal(QCursor::pos());
    if (Box->viewport()->rect().contains(Pointer))
        return Pointer;
    return Box->viewport()->rect().center();
}

void TViewerZoom::ShowButtons()
{
    const bool OneToOne = !FitMode && Viewer->ZoomStep() == 0 && !Viewer->Fitting();
    // An exclusive group keeps one button down; with neither state current both go up.
    Buttons->setExclusive(false);
    FitButton->setChecked(FitMode);
    OneToOneButton->setChecked(OneToOne);
    Buttons->setExclusive(true);
    ZoomShown();
}

void TViewerZoom::SetZoom(int Step, QPoint At)
{
    Step = std::clamp(Step, TImage32::MinZoomStep, TImage32::MaxZoomStep);
    ChangeZoom([this, Step] { Viewer->SetZoomStep(Step); }, At);
}

void TViewerZoom::ChangeZoom(const std::function<void()>& Change, QPoint At)
{
    QScrollBar* Horizontal = Box->horizontalScrollBar();
    QScrollBar* Vertical = Box->verticalScrollBar();
    // The anchor's place in the picture as shown, from the viewer's corner,
    // scaled as the viewer's size scales.
    const QPoint Corner = Viewer->pos();
    const QSize Before = Viewer->sizeHint();
    const double ShownX = Horizontal->value() + At.x() - Corner.x() + 0.5;
    const double ShownY = Vertical->value() + At.y() - Corner.y() + 0.5;
    Change();
    ShowButtons();
    const QSize After = Viewer->sizeHint();
    if (After == Before)
        return;
    // Lay the sheet out now, so that the scroll ranges fit the new size
    // before the scroll position is set.
    Box->widget()->layout()->activate();
    Box->setWidgetResizable(true);
    // The corner moves too when the picture leaves or takes the middle of the box.
    const QPoint NewCorner = Viewer->pos();
    const double RatioX = Before.width() > 0 ? double(After.width()) / Before.width() : 1.0;
    const double RatioY = Before.height() > 0 ? double(After.height()) / Before.height() : 1.0;
    Horizontal->setValue(int(std::floor(ShownX * RatioX)) + NewCorner.x() - At.x());
    Vertical->setValue(int(std::floor(ShownY * RatioY)) + NewCorner.y() - At.y());
}

bool TViewerZoom::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Box->viewport() && Event->type() == QEvent::Wheel) {
        auto* Wheel = static_cast<QWheelEvent*>(Event);
        if (Wheel->modifiers() & Qt::ControlModifier) {
            WheelTurn += Wheel->angleDelta().y();
            const int Notches = WheelTurn / 120;
            WheelTurn -= Notches * 120;
            if (Notches != 0)
                ZoomBy(Notches, Wheel->position().toPoint());
            return true;
        }
    }
    if (Watched == Box && Event->type() == QEvent::Resize && FitMode)
        Refit();
    return QObject::eventFilter(Watched, Event);
}

} // namespace velk
