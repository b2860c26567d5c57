/*
 * Lays out items in wrapping rows. arrange() does all the measuring and placing: heightForWidth()
 * runs it dry, setGeometry() runs it with apply set, so the height announced and the rows placed
 * come from the same walk. The layout owns its items and deletes them at its end.
 */
#include "frame/screens/wrap_layout.h"

#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace calvera {

WrapLayout::WrapLayout(QWidget* parent, Qt::Alignment align, int spacing, Hint hint)
    : QLayout(parent), align_(align), hint_(hint) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// takeAt() gives null once the list is empty, which ends the loop.
WrapLayout::~WrapLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }
int WrapLayout::count() const { return int(items_.size()); }
// An index out of range gives null, as QLayout expects when it walks the items.
QLayoutItem* WrapLayout::itemAt(int i) const { return items_.value(i); }
QLayoutItem* WrapLayout::takeAt(int i) { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::sizeHint() const {
    if (hint_ == Hint::Minimum) return minimumSize();
    // As wide as one row of all the items would be; the height follows that width.
    const QMargins m = contentsMargins();
    int width = 0;
    bool first = true;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // Spacing goes between shown items only: widths 50, 30 and 20 at spacing 8 give 50 + 8 +
        // 30 + 8 + 20 = 116.
        width += (first ? 0 : spacing()) + item->sizeHint().width();
        first = false;
    }
    width += m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize WrapLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    // Margins wider than rect would leave a negative width; it counts as zero.
    const int line = std::max(area.width(), 0);
    const int gap = std::max(spacing(), 0);
    const Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : QGuiApplication::layoutDirection();
    auto widthOf = [line](const QSize& hint) { return std::min(hint.width(), line); };

    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.append(item);

    int y = area.top();
    for (qsizetype first = 0; first < shown.size();) {
        // The row: as many items as fit on the line, at least one.
        qsizetype end = first;
        int rowWidth = 0, rowHeight = 0;
        for (; end < shown.size(); ++end) {
            const QSize hint = shown[end]->sizeHint();
            const int width = widthOf(hint);
            // The first item is taken whatever its width, so the outer loop moves on each time. On
            // a line of 100 with gap 10, widths 40 and 50 fill it exactly (40 + 10 + 50); a
            // further 30 wraps.
            if (end > first && rowWidth + gap + width > line) break;
            rowWidth += (end > first ? gap : 0) + width;
            rowHeight = std::max(rowHeight, hint.height());
        }
        if (apply) {
            // Placed left to right, then mirrored in a right-to-left layout.
            int x = align_.testFlag(Qt::AlignTrailing) ? area.right() + 1 - rowWidth : area.left();
            for (qsizetype i = first; i < end; ++i) {
                const QSize hint = shown[i]->sizeHint();
                const int top = align_.testFlag(Qt::AlignVCenter) ? y + (rowHeight - hint.height()) / 2 : y;
                const QRect logical(x, top, widthOf(hint), hint.height());
                // Mirroring happens within area: at 0 and 40 wide in an area of 100, an item lands
                // at 60 when right to left.
                shown[i]->setGeometry(QStyle::visualRect(direction, area, logical));
                x += logical.width() + gap;
            }
        }
        // No gap follows the last row.
        y += rowHeight + (end < shown.size() ? gap : 0);
        first = end;
    }
    return y - area.top() + m.top() + m.bottom();
}

}  // namespace calvera
