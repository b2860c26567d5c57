#include "frame/screens/popup_menu.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace calvera {

QPoint popupPosition(const QWidget* place, const QRect& anchor, const QSize& size) {
    const QWidget* window = place->window();
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const bool rtl = place->layoutDirection() == Qt::RightToLeft;

    int x = 0;
    if (!rtl) {
        x = anchor.left();
        if (x + size.width() > area.right() + 1) x = anchor.right() + 1 - size.width();
    } else {
        x = anchor.right() + 1 - size.width();
        if (x < area.left()) x = anchor.left();
    }
    int y = anchor.bottom() + 1;
    if (y + size.height() > area.bottom() + 1 && anchor.top() - size.height() >= area.top())
        y = anchor.top() - size.height();

    // Inside the window as far as the popup's size allows; a popup wider or taller than the window
    // keeps its start (its top) inside.
    const auto keepInside = [](int at, int length, int low, int high) {
        return std::max(low, std::min(at, high + 1 - length));
    };
    if (rtl && size.width() > area.width())
        x = area.right() + 1 - size.width();
    else
        x = keepInside(x, size.width(), area.left(), area.right());
    y = keepInside(y, size.height(), area.top(), area.bottom());
    return {x, y};
}

QAction* execMenuAt(QMenu& menu, const QWidget* place, const QRect& anchor) {
    // The size as styled: the theme's style sheet sets the menu's padding.
    menu.ensurePolished();
    menu.adjustSize();
    return menu.exec(popupPosition(place, anchor, menu.sizeHint()));
}

}  // namespace calvera
