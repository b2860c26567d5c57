#pragma once
// One of two joined segments of a two-way choice: the chosen one is filled and carries a check mark;
// the outer corners are round, the joint straight. Put both in one parent: they are auto-exclusive.

#include "frame/screens/controls.h"

namespace calvera {

class SegmentButton : public PaintedButton {
public:
    // first: the segment at the start of the line (its round side is the left one in a
    // left-to-right layout).
    SegmentButton(const QString& text, bool first, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool first_;
};

}  // namespace calvera
