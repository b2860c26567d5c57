#include "frame/screens/horizontal_scroll_area.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace calvera {

HorizontalScrollArea::HorizontalScrollArea(QWidget* parent) : QScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The controls of the row are the Tab stops, not the row around them (which shows no focus).
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // the start of the line, in the middle
    // A row a little taller than the room (a focus ring, the scroll bar showing) still gives the
    // vertical bar a range, which the focus moving to a control would scroll: it stays at the top.
    QScrollBar* vertical = verticalScrollBar();
    connect(vertical, &QScrollBar::valueChanged, this, [vertical](int value) {
        if (value != vertical->minimum()) vertical->setValue(vertical->minimum());
    });
}

void HorizontalScrollArea::wheelEvent(QWheelEvent* event) {
    // The horizontal bar reads a vertical turn of the wheel as a sideways step.
    QCoreApplication::sendEvent(horizontalScrollBar(), event);
}

}  // namespace calvera
