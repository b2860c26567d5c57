/*
 * Geometry and painting for lists whose rows look like separate rounded cards. A row's rectangle
 * is first cut down to its card by cardRect; parts are then laid out as if the interface read left
 * to right, and placed mirrors them inside the card when it does not. The painting helpers are
 * static and take the option, colours and fonts as arguments, so a derived delegate can combine
 * them in its own paint. The view and the empty-list note only set up widget properties and hold
 * no state of their own.
 */
#include "frame/screens/card_list.h"

#include "frame/screens/controls.h"
#include "frame/screens/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace calvera {

// ---- delegate ----

CardRowDelegate::CardRowDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

QRect CardRowDelegate::cardRect(const QRect& itemRect) {
    // Half the gap goes to each side so that neighbouring rows add up to a full one: a row 100
    // tall from y 0 gives a card from y 4 that is 92 tall, with 8 between it and the next card.
    return itemRect.adjusted(0, kCardGap / 2, 0, -kCardGap / 2);
}

QRect CardRowDelegate::placed(Qt::LayoutDirection direction, const QRect& card, const QRect& logical) {
    return QStyle::visualRect(direction, card, logical);
}

QRect CardRowDelegate::endSquare(const QRect& itemRect, Qt::LayoutDirection direction, int pad, int size) {
    const QRect card = cardRect(itemRect);
    // QRect::right() is the last column inside the rectangle, so + 1 gives the true edge. For a
    // card 320 wide from x 0, pad 12 and size 40, the square starts at 320 - 12 - 40 = 268 and
    // leaves 12 free.
    const QRect logical(card.right() + 1 - pad - size, card.top() + (card.height() - size) / 2, size, size);
    return placed(direction, card, logical);
}

QSize CardRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return rowSize(option, rowHeight_);
}

QSize CardRowDelegate::rowSize(const QStyleOptionViewItem& option, int height) {
    return {option.rect.width() > 0 ? option.rect.width() : 320, height};
}

Qt::Alignment CardRowDelegate::startAlignment(Qt::LayoutDirection direction) {
    // AlignAbsolute stops Qt from swapping left and right once more in a right-to-left layout,
    // which would undo the choice made here.
    return Qt::AlignAbsolute | Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

QFont CardRowDelegate::cardFont(const QFont& base, QFont::Weight weight, int pixelSize) {
    QFont f = base;
    f.setWeight(weight);
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    return f;
}

Qt::LayoutDirection CardRowDelegate::textDirection(const QString& text) {
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

void CardRowDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QRect& card,
                                const Theme& theme) {
    QPainterPath path;
    // The half-pixel inset puts the one-pixel outline on pixel centres, inside the card's own
    // rectangle.
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter->fillPath(path, theme.surface);
    if (option.state & QStyle::State_MouseOver) painter->fillPath(path, withOpacity(theme.onSurface, 0.04));
    // The row's state alone is not enough: the widget being painted must hold the focus too, and
    // an option without a widget gets no ring.
    const bool focused = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    painter->setPen(focused ? QPen(theme.primary, 2) : QPen(withOpacity(theme.outlineVariant, 0.6), 1));
    painter->drawPath(path);
}

void CardRowDelegate::paintPill(QPainter* painter, const QRect& box, const QString& text, const QColor& color,
                                const QFont& font) {
    QPainterPath pill;
    // Dividing by 2.0 keeps the half for odd heights: a box 21 tall gets a radius of 10.5 and
    // fully round ends.
    pill.addRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
    painter->fillPath(pill, withOpacity(color, 0.12));
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// ---- view ----

CardListView::CardListView(const QString& objectName, QWidget* parent) : QListView(parent) {
    setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The selector carries the object name, so the rule reaches this list and not other widgets
    // inside it.
    setStyleSheet(QStringLiteral("QListView#%1 { background: transparent; border: none; }").arg(objectName));
}

QLabel* makeEmptyListNote(const QString& objectName, QWidget* parent) {
    auto* note = new QLabel(parent);
    note->setObjectName(objectName);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    note->setContentsMargins(16, 32, 16, 16);
    note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMuted(note);
    return note;
}

}  // namespace calvera
