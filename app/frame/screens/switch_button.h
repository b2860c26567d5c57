#pragma once
// An on/off switch: a checkable button drawn as a track with a round thumb at its end when on and at
// its start when off (mirrored in a right-to-left layout).

#include "frame/screens/controls.h"

namespace calvera {

class SwitchButton : public PaintedButton {
public:
    explicit SwitchButton(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {52, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace calvera
