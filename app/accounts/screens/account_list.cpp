/*
 * Turns accounts into cards on the screen and clicks or keys on them into requests for the row
 * menu. The model hands each row out through roles, and the delegate reads those roles back while
 * painting, so it keeps no state of its own about a row. The view finds the row under the pointer
 * or the current one, and emits menuRequested with a global rectangle; it opens no menu itself.
 * Painting and the menu's anchor both take the icon's place from menuRect, which keeps them in
 * step.
 */
#include "accounts/screens/account_list.h"

#include "frame/title_bar/fonts.h"
#include "frame/screens/theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace calvera {

// With one part empty the other stands alone without a separator, and with both empty the result
// is empty, which the delegate takes as a card with no second line.
QString contactLine(const QString& phone, const QString& email) {
    QStringList parts;
    if (!phone.isEmpty()) parts << phone;
    if (!email.isEmpty()) parts << email;
    return parts.join(QStringLiteral(" · "));
}

AccountRow accountRow(const QString& id, const QString& name, const QString& phone, const QString& email) {
    AccountRow row;
    row.id = id;
    row.name = name;
    row.subtitle = contactLine(phone, email);
    return row;
}

// ---- model ----

bool AccountListModel::setRows(std::vector<AccountRow> rows) {
    // Rows are matched by id alone, so an account with a new name or badge still counts as the
    // same row and can be updated in place.
    return replaceRows(std::move(rows), [](const AccountRow& a, const AccountRow& b) { return a.id == b.id; });
}

QVariant AccountListModel::data(const QModelIndex& index, int role) const {
    const AccountRow* found = rowAt(index);
    if (!found) return {};
    const AccountRow& row = *found;
    switch (role) {
        case Qt::DisplayRole:
            return row.name;
        // Screen readers get what the card shows, as the badge and contact line are painted and
        // not part of DisplayRole. Empty parts are left out, so no stray comma is read.
        case Qt::AccessibleTextRole: {
            QStringList parts{row.name};
            if (!row.subtitle.isEmpty()) parts << row.subtitle;
            if (!row.badge.isEmpty()) parts << row.badge;
            return parts.join(QStringLiteral(", "));
        }
        case IdRole:
            return row.id;
        case SubtitleRole:
            return row.subtitle;
        case BadgeRole:
            return row.badge;
        // Passed as an int because paint casts it back to BadgeTone.
        case ToneRole:
            return int(row.tone);
        default:
            return {};
    }
}

// ---- delegate ----

namespace {

constexpr int kPadStart = 16;
constexpr int kPadEnd = 4;
constexpr int kMenuSize = 40;
constexpr int kBadgeGap = 8;
constexpr int kTextGap = 12;

}  // namespace

QRect AccountRowDelegate::menuRect(const QRect& itemRect, Qt::LayoutDirection direction) {
    return endSquare(itemRect, direction, kPadEnd, kMenuSize);
}

void AccountRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const Theme& theme = currentTheme();
    const Qt::LayoutDirection direction = option.direction;
    const QRect card = cardRect(option.rect);

    // The view paints its rows with one painter, so the font, pen and layout direction set below
    // must be undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setLayoutDirection(direction);
    paintCard(painter, option, card, theme);

    // The menu icon at the end.
    const QRect menu = menuRect(option.rect, direction);
    painter->setFont(iconFont(24));
    painter->setPen(theme.onSurfaceVariant);
    painter->drawText(menu, Qt::AlignCenter, QStringLiteral("more_vert"));

    // The badge before it.
    int textEnd = card.right() + 1 - kPadEnd - kMenuSize - kTextGap;  // logical x
    // Without a badge the text stops 12 before the menu icon. QRect::right() is one less than left
    // plus width, hence the + 1: a card from 0 that is 400 wide gives 400 - 4 - 40 - 12 = 344.
    const QString badge = index.data(AccountListModel::BadgeRole).toString();
    if (!badge.isEmpty()) {
        const auto tone = BadgeTone(index.data(AccountListModel::ToneRole).toInt());
        // Each tone other than Good takes the warn colour.
        const QColor color = tone == BadgeTone::Good ? theme.status.good : theme.status.warn;
        const QFont font = cardFont(option.font, QFont::DemiBold, 12);
        const QFontMetrics fm(font);
        // The badge gets at most half of what the icon and paddings leave, so a long one cannot
        // crowd out the name. A card 400 wide allows (400 - 16 - 4 - 40) / 2 = 170, of which 16 is
        // the pill's own padding and 154 is text.
        const int maxWidth = std::max(0, (card.width() - kPadStart - kPadEnd - kMenuSize) / 2);
        const QString text = fm.elidedText(badge, Qt::ElideRight, std::max(0, maxWidth - 16));
        const QSize size(fm.horizontalAdvance(text) + 16, fm.height() + 6);
        const QRect logical(card.right() + 1 - kPadEnd - kMenuSize - kBadgeGap - size.width(),
                            card.top() + (card.height() - size.height()) / 2, size.width(), size.height());
        paintPill(painter, placed(direction, card, logical), text, color, font);
        // The text now ends before the badge instead: a badge 100 wide on a card of 400 starts at
        // 248, so the text ends at 236.
        textEnd = logical.left() - kTextGap;
    }

    // The name and the contact line.
    const int textStart = card.left() + kPadStart;
    // A very narrow card would make this negative, so it stops at 0.
    const int textWidth = std::max(0, textEnd - textStart);
    const Qt::Alignment align = startAlignment(direction);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(AccountListModel::SubtitleRole).toString();
    const QFont nameFont = cardFont(option.font, QFont::DemiBold);
    const QFont subFont = cardFont(option.font, QFont::Normal, 13);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics subMetrics(subFont);
    // The block of one or two lines is centred as a whole. With lines of 20 and 15 on a card of
    // 72, the block is 37 high and starts 17 down; a name alone starts 26 down.
    const int lines = nameMetrics.height() + (subtitle.isEmpty() ? 0 : 2 + subMetrics.height());
    const int top = card.top() + (card.height() - lines) / 2;
    const QRect nameRect = placed(direction, card, QRect(textStart, top, textWidth, nameMetrics.height()));
    // Each text in its own direction (a phone number stays in its order in a right-to-left
    // interface), aligned to the start of the interface's line.
    painter->setLayoutDirection(textDirection(name));
    painter->setFont(nameFont);
    painter->setPen(theme.onSurface);
    painter->drawText(nameRect, align | Qt::TextSingleLine, nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
    if (!subtitle.isEmpty()) {
        const QRect subRect = placed(direction, card,
                                     QRect(textStart, top + nameMetrics.height() + 2, textWidth, subMetrics.height()));
        painter->setLayoutDirection(textDirection(subtitle));
        painter->setFont(subFont);
        painter->setPen(theme.outline);
        painter->drawText(subRect, align | Qt::TextSingleLine, subMetrics.elidedText(subtitle, Qt::ElideRight, textWidth));
    }
    painter->restore();
}

// ---- view ----

AccountListView::AccountListView(QWidget* parent) : CardListView(QStringLiteral("accountList"), parent) {
    // setItemDelegate does not take ownership, so the view is made the parent to have it deleted.
    setItemDelegate(new AccountRowDelegate(this));
    // Lets the view measure one row for the whole list. This holds only while every row has the
    // height kRowHeight.
    setUniformItemSizes(true);
    viewport()->setCursor(Qt::PointingHandCursor);
}

QRect AccountListView::menuAnchor(int row) const {
    // visualRect is in viewport coordinates, so the viewport and not the view must map it to
    // global ones.
    const QRect item = visualRect(model()->index(row, 0));
    const QRect menu = AccountRowDelegate::menuRect(item, layoutDirection());
    return QRect(viewport()->mapToGlobal(menu.topLeft()), menu.size());
}

void AccountListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    // The row's rectangle is larger than its card, so a click in the gap between two cards hits a
    // row but must not open its menu.
    if (!AccountRowDelegate::cardRect(visualRect(index)).contains(event->position().toPoint())) return;
    // The row becomes current before the signal, so that a handler finds it as the current one.
    setCurrentIndex(index);
    Q_EMIT menuRequested(index.row(), menuAnchor(index.row()));
}

void AccountListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Menu:
            // Without a current row the key goes on to the base class.
            if (index.isValid()) {
                Q_EMIT menuRequested(index.row(), menuAnchor(index.row()));
                return;
            }
            break;
        default:
            break;
    }
    QListView::keyPressEvent(event);
}

void AccountListView::contextMenuEvent(QContextMenuEvent* event) {
    // A request from the keyboard concerns the current row, wherever the pointer happens to be.
    const QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid()) return;
    setCurrentIndex(index);
    // The keyboard menu opens at the row's icon, the mouse menu at the pointer, given as an empty
    // rectangle.
    const QRect at = event->reason() == QContextMenuEvent::Keyboard ? menuAnchor(index.row())
                                                                     : QRect(event->globalPos(), QSize(0, 0));
    Q_EMIT menuRequested(index.row(), at);
}

}  // namespace calvera
