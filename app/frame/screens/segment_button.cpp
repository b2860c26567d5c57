/*
 * Paints one half of a two-part pill switch and works out the size it asks for. The constructor
 * sets the font that sizeHint and paintEvent both measure with. Painting runs from back to front:
 * fill, state layer, outline and joint, then the check mark and label, centred together as one
 * group.
 */
#include "frame/screens/segment_button.h"

#include "frame/screens/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace calvera {

namespace {
constexpr int kSegmentHeight = 40;
}  // namespace

SegmentButton::SegmentButton(const QString& text, bool first, QWidget* parent) : PaintedButton(parent), first_(first) {
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    setFont(f);
}

// Space for the check mark is counted even while unchecked, so choosing a segment does not change
// its hint. At this width a checked label has its advance plus 8 pixels of room in paintEvent, so
// it is not cut.
QSize SegmentButton::sizeHint() const {
    return {8 + kCheckSize + 8 + fontMetrics().horizontalAdvance(text()) + 16, kSegmentHeight};
}

QSize SegmentButton::minimumSizeHint() const { return {48, kSegmentHeight}; }

void SegmentButton::paintEvent(QPaintEvent*) {
    const Theme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = height() / 2.0;
    const bool roundLeft = first_ != isRightToLeft();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The joint side is stretched by 2 * r (40 pixels at a height of 40), which pushes its rounded
    // corners outside the widget, where they are clipped. That leaves this side without an outline
    // of its own.
    const QRectF wide = roundLeft ? box.adjusted(0, 0, 2 * r, 0) : box.adjusted(-2 * r, 0, 0, 0);
    QPainterPath shape;
    shape.addRoundedRect(wide, r, r);
    QPainterPath clip;
    clip.addRect(QRectF(rect()));
    shape = shape.intersected(clip);
    painter.setClipRect(rect());
    if (isChecked()) painter.fillPath(shape, theme.secondaryContainer);
    paintStateLayer(painter, shape, theme.onSurface);
    painter.setPen(QPen(focusVisible() ? theme.primary : theme.outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(wide, r, r);
    // The joint: drawn by the first segment only, on its inner edge.
    if (first_) {
        const qreal x = roundLeft ? box.right() : box.left();
        painter.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
    }

    const QColor ink = isChecked() ? theme.onSecondaryContainer : theme.onSurface;
    const QFontMetrics metrics(font());
    const int checkRoom = isChecked() ? kCheckSize + 8 : 0;
    const int room = std::max(0, width() - 16 - checkRoom);
    const int advance = metrics.horizontalAdvance(text());
    const QString label = advance <= room ? text() : metrics.elidedText(text(), Qt::ElideRight, room);
    const int textWidth = std::min(advance, room);
    const int groupWidth = textWidth + checkRoom;
    int x = (width() - groupWidth) / 2;
    const bool rtl = isRightToLeft();
    painter.setPen(ink);
    if (isChecked()) {
        // Right to left, the check mark takes the right end of the group and the label stays at x;
        // left to right, the label moves past the mark by checkRoom.
        const int checkX = rtl ? x + groupWidth - kCheckSize : x;
        paintCheck(painter, QRect(checkX, (height() - kCheckSize) / 2, kCheckSize, kCheckSize), ink);
        if (!rtl) x += checkRoom;
    }
    painter.setFont(font());
    painter.drawText(QRect(x - 1, 0, textWidth + 2, height()), Qt::AlignCenter | Qt::TextSingleLine, label);
}

}  // namespace calvera
