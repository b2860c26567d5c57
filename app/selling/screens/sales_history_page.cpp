/*
 * Lists past sales and refunds under headings, filters them by a search text and opens the detail
 * of the one picked. SalesHistoryPage::rebuild is the centre: it runs when the search text, the
 * app state or the language changes, asks historyRows for the rows and hands them to the model.
 * The delegate and the view read the rows back through the model's roles. A click or key on a sale
 * makes the view emit saleActivated with the sale's id, and openSale looks that id up in the
 * current data.
 */
#include "selling/screens/sales_history_page.h"

#include "frame/screens/form_controls.h"
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "selling/screens/sale_detail.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace calvera {

// ---- model ----

bool SalesHistoryModel::setRows(std::vector<HistoryRow> rows) {
    // Two rows count as the same entry when kind and sale id agree; title, subtitle and amount
    // play no part. rebuild goes by the returned bool to scroll and to restore the current row.
    return replaceRows(std::move(rows), [](const HistoryRow& a, const HistoryRow& b) {
        return a.kind == b.kind && a.saleId == b.saleId;
    });
}

Qt::ItemFlags SalesHistoryModel::flags(const QModelIndex& index) const {
    const HistoryRow* row = rowAt(index);
    if (!row) return Qt::NoItemFlags;
    const HistoryRow::Kind kind = row->kind;
    if (kind == HistoryRow::Kind::sale || kind == HistoryRow::Kind::refund) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

QVariant SalesHistoryModel::data(const QModelIndex& index, int role) const {
    const HistoryRow* found = rowAt(index);
    if (!found) return {};
    const HistoryRow& row = *found;
    switch (role) {
        case Qt::DisplayRole:
            return row.title;
        case Qt::AccessibleTextRole: {
            // Empty parts are left out so that a screen reader gets no stray commas: title and
            // amount without a subtitle give "title, amount".
            QStringList parts{row.title};
            if (!row.subtitle.isEmpty()) parts << row.subtitle;
            if (!row.amount.isEmpty()) parts << row.amount;
            return parts.join(QStringLiteral(", "));
        }
        case KindRole:
            return int(row.kind);
        case SubtitleRole:
            return row.subtitle;
        case AmountRole:
            return row.amount;
        case SaleIdRole:
            return row.saleId;
        default:
            return {};
    }
}

// ---- delegate ----

namespace {

constexpr int kPad = 16;
constexpr int kIconSize = 24;
constexpr int kGap = 14;

HistoryRow::Kind kindOf(const QModelIndex& index) {
    return HistoryRow::Kind(index.data(SalesHistoryModel::KindRole).toInt());
}

// An invalid index gives an empty QVariant, which toInt turns into 0 and kindOf into whichever
// kind has that value; the isValid test keeps such an index from passing as a sale.
bool isSaleRow(const QModelIndex& index) {
    const HistoryRow::Kind kind = kindOf(index);
    return index.isValid() && (kind == HistoryRow::Kind::sale || kind == HistoryRow::Kind::refund);
}

}  // namespace

QSize SaleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    switch (kindOf(index)) {
        case HistoryRow::Kind::heading:
            return rowSize(option, kHeadingHeight);
        case HistoryRow::Kind::note:
            return rowSize(option, kNoteHeight);
        default:
            return CardRowDelegate::sizeHint(option, index);
    }
}

// Headings and notes are drawn and left early, each with its own restore to match the save; what
// follows them is the card of a sale or refund.
void SaleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Theme& theme = currentTheme();
    const Qt::LayoutDirection direction = option.direction;
    const Qt::Alignment start = startAlignment(direction);
    const QString title = index.data(Qt::DisplayRole).toString();
    const HistoryRow::Kind kind = kindOf(index);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    if (kind == HistoryRow::Kind::heading) {
        const QRect text = option.rect.adjusted(4, 12, -4, -4);
        painter->setFont(cardFont(option.font, QFont::DemiBold, 14));
        painter->setPen(theme.onSurfaceVariant);
        painter->setLayoutDirection(direction);
        painter->drawText(text, start | Qt::TextSingleLine, title);
        painter->restore();
        return;
    }
    if (kind == HistoryRow::Kind::note) {
        const QRect text = option.rect.adjusted(kPad, 8, -kPad, -8);
        painter->setFont(cardFont(option.font, QFont::Normal, 13));
        painter->setPen(theme.outline);
        painter->setLayoutDirection(direction);
        painter->drawText(text, Qt::AlignCenter | Qt::TextWordWrap, title);
        painter->restore();
        return;
    }

    const bool refund = kind == HistoryRow::Kind::refund;
    const QRect card = cardRect(option.rect);
    // The rectangles below are worked out as for left-to-right text, and place passes each through
    // placed with the real direction.
    const auto place = [&](const QRect& logical) { return placed(direction, card, logical); };
    paintCard(painter, option, card, theme);

    // The icon at the start: a receipt, or an undo arrow in the bad colour for a refund.
    const QRect icon = place(QRect(card.left() + kPad, card.top() + (card.height() - kIconSize) / 2, kIconSize, kIconSize));
    painter->setFont(iconFont(kIconSize));
    painter->setPen(refund ? theme.status.bad : theme.onSurfaceVariant);
    painter->drawText(icon, Qt::AlignCenter, refund ? QStringLiteral("undo") : QStringLiteral("receipt_long"));

    // The amount at the end.
    const QString amount = index.data(SalesHistoryModel::AmountRole).toString();
    const QFont amountFont = cardFont(option.font, QFont::ExtraBold, 15);
    const QFontMetrics amountMetrics(amountFont);
    const int amountWidth = amountMetrics.horizontalAdvance(amount);
    // QRect::right() is left + width - 1, hence the + 1. On a card from 0 with width 300 and an
    // amount 60 wide, the amount starts at 300 - 16 - 60 = 224.
    const QRect amountRect = place(QRect(card.right() + 1 - kPad - amountWidth, card.top(), amountWidth, card.height()));
    painter->setFont(amountFont);
    painter->setPen(refund ? theme.status.bad : theme.onSurface);
    // Amounts are laid out left to right in each language, so that a sign or currency symbol is
    // not moved by a right-to-left layout.
    painter->setLayoutDirection(Qt::LeftToRight);
    painter->drawText(amountRect, Qt::AlignCenter | Qt::TextSingleLine, amount);

    // The number and customer, and the line under it.
    const int textStart = card.left() + kPad + kIconSize + kGap;
    // In the same card the text starts at 16 + 24 + 14 = 54 and gets 300 - 16 - 60 - 14 - 54 =
    // 156. A card too narrow for the amount would give a negative width, which max turns into 0.
    const int textWidth = std::max(0, card.right() + 1 - kPad - amountWidth - kGap - textStart);
    const QString subtitle = index.data(SalesHistoryModel::SubtitleRole).toString();
    const QFont titleFont = cardFont(option.font, QFont::DemiBold);
    const QFont subFont = cardFont(option.font, QFont::Normal, 13);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subMetrics(subFont);
    // The two lines are centred as one block: with heights of 20 and 16 the block is 38, and in a
    // card 64 high it starts 13 below the top.
    const int lines = titleMetrics.height() + 2 + subMetrics.height();
    const int top = card.top() + (card.height() - lines) / 2;
    // The title may hold a customer name in another script, so it takes its direction from its own
    // text; the subtitle goes back to the layout's.
    painter->setLayoutDirection(textDirection(title));
    painter->setFont(titleFont);
    painter->setPen(theme.onSurface);
    painter->drawText(place(QRect(textStart, top, textWidth, titleMetrics.height())), start | Qt::TextSingleLine,
                      titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    painter->setLayoutDirection(direction);
    painter->setFont(subFont);
    painter->setPen(theme.outline);
    painter->drawText(place(QRect(textStart, top + titleMetrics.height() + 2, textWidth, subMetrics.height())),
                      start | Qt::TextSingleLine, subMetrics.elidedText(subtitle, Qt::ElideRight, textWidth));
    painter->restore();
}

// ---- view ----

SalesHistoryView::SalesHistoryView(QWidget* parent) : CardListView(QStringLiteral("salesHistory"), parent) {
    setItemDelegate(new SaleRowDelegate(this));
}

// The base class handles the release first. A sale opens only for the left button and only inside
// the card's rectangle, since the row may reach beyond it.
void SalesHistoryView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!isSaleRow(index)) return;
    if (!SaleRowDelegate::cardRect(visualRect(index)).contains(event->position().toPoint())) return;
    setCurrentIndex(index);
    Q_EMIT saleActivated(index.data(SalesHistoryModel::SaleIdRole).toString());
}

// The three keys are consumed on a sale row; on other rows, and for other keys, the list's own
// handling applies.
void SalesHistoryView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && isSaleRow(index)) {
        Q_EMIT saleActivated(index.data(SalesHistoryModel::SaleIdRole).toString());
        return;
    }
    QListView::keyPressEvent(event);
}

// ---- page ----

SalesHistoryPage::SalesHistoryPage(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("salesHistoryPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(8);

    search_ = new IconLineEdit(QStringLiteral("search"), this);
    search_->lineEdit()->setObjectName(QStringLiteral("salesSearch"));
    search_->lineEdit()->setClearButtonEnabled(true);
    column->addWidget(search_);

    empty_ = makeEmptyListNote(QStringLiteral("salesEmpty"), this);
    column->addWidget(empty_);

    list_ = new SalesHistoryView(this);
    model_ = new SalesHistoryModel(list_);
    list_->setModel(model_);
    column->addWidget(list_, 1);

    connect(search_->lineEdit(), &QLineEdit::textChanged, this, &SalesHistoryPage::rebuild);
    connect(&state_, &AppState::changed, this, &SalesHistoryPage::rebuild);
    connect(list_, &SalesHistoryView::saleActivated, this, &SalesHistoryPage::openSale);
    // rebuild also sets the placeholder and the empty note, so the constructor leaves these texts
    // to this first call.
    rebuild();
}

QLineEdit* SalesHistoryPage::searchField() const { return search_->lineEdit(); }

void SalesHistoryPage::rebuild() {
    const QString hint = translate(QStringLiteral("Receipt number, customer or product"));
    search_->lineEdit()->setPlaceholderText(hint);
    search_->lineEdit()->setAccessibleName(hint);
    empty_->setText(translate(QStringLiteral("No sales yet. Completed sales appear here.")));

    std::vector<HistoryRow> rows = historyRows(state_.data(), search_->lineEdit()->text());
    empty_->setVisible(rows.empty());
    list_->setVisible(!rows.empty());
    // Read before setRows, which may replace the rows. Without a current row the data is empty,
    // current is an empty string and the loop below does not run.
    const QString current = list_->currentIndex().data(SalesHistoryModel::SaleIdRole).toString();
    if (model_->setRows(std::move(rows))) {
        list_->scrollToTop();
        const std::vector<HistoryRow>& shown = model_->rows();
        // Finds the sale at its new position; when the search has filtered it out, nothing is made
        // current here.
        for (size_t i = 0; i < shown.size() && !current.isEmpty(); ++i) {
            if (shown[i].saleId == current) {
                list_->setCurrentIndex(model_->index(int(i)));
                break;
            }
        }
    }
}

// An id that is no longer in the data opens nothing.
void SalesHistoryPage::openSale(const QString& saleId) {
    for (const Sale& sale : state_.data().sales) {
        if (sale.id != saleId) continue;
        showSaleDetail(this, state_, sale);
        return;
    }
}

void SalesHistoryPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) rebuild();
}

}  // namespace calvera
