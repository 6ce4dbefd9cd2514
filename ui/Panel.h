// A panel: a plain container framed by a raised bevel one pixel wide, with
// an optional lowered bevel just inside it (a sunken well in a raised frame).
#pragma once

#include <QWidget>

namespace velk {

class TPanel : public QWidget {
    Q_OBJECT

public:
    explicit TPanel(QWidget* Parent = nullptr);

    bool BevelInnerLowered() const { return FBevelInnerLowered; }
    void SetBevelInnerLowered(bool Lowered);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool FBevelInnerLowered = false;
};

} // namespace velk
