/*
 * Turns products into rows of cards, and clicks and keys on them into edit or count requests. The
 * model works out each text and tone when its role is asked for, from the product and the settings
 * and date last given to it. The delegate reads those roles, gives the count button and the badges
 * their room first and fits the texts into what is left. Badges and texts are laid out from the
 * left and then turned to the row's direction by placed(). The view tests the mouse against the
 * same cardRect and countRect that painting uses.
 */
#include "catalogue/screens/product_list.h"

#include "catalogue/product_text.h"
#include "catalogue/stock_rules.h"
#include "frame/title_bar/fonts.h"
#include "frame/formatters.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace calvera {

// ---- model ----

void ProductListModel::setProducts(std::vector<std::shared_ptr<const Product>> products, const Settings& settings,
                                   const LocalTime& today) {
    // Stored before showProducts, because a view told of the change may ask data() at once and
    // must get texts made from the new values.
    settings_ = settings;
    today_ = today;
    showProducts(std::move(products));
}

namespace {

QString priceLine(const Product& p, const Currency& currency) {
    QStringList parts{moneyText(p.price, currency)};
    if (p.packSize >= 2)
        parts << translate(QStringLiteral("{n} per pack"), {{QStringLiteral("n"), QString::number(p.packSize)}});
    if (!p.category.isEmpty()) parts << p.category;
    return parts.join(QStringLiteral(" · "));
}

ProductBadgeTone badgeTone(StockTone tone) {
    switch (tone) {
    case StockTone::bad: return ProductBadgeTone::bad;
    case StockTone::warn: return ProductBadgeTone::warn;
    case StockTone::good: break;
    }
    return ProductBadgeTone::good;
}

}  // namespace

QVariant ProductListModel::data(const QModelIndex& index, int role) const {
    const Product* shown = productAt(index);
    if (!shown) return {};
    const Product& p = *shown;
    switch (role) {
    case Qt::DisplayRole: return p.name;
    case IdRole: return p.id;
    case RxRole: return p.rxOnly;
    case DescriptionRole: return productDescription(p);
    case PriceLineRole: return priceLine(p, settings_.currency);
    case ExpiryTextRole: {
        const std::optional<LocalTime> expiry = p.earliestExpiry();
        if (!expiry) return QString();
        return translate(QStringLiteral("Exp {date}"), {{QStringLiteral("date"), formatMonthYear(*expiry)}});
    }
    case ExpiryToneRole:
        switch (expiryTone(p.earliestExpiry(), today_, settings_.expiryWarnDays)) {
        case ExpiryTone::bad: return int(ProductBadgeTone::bad);
        case ExpiryTone::warn: return int(ProductBadgeTone::warn);
        case ExpiryTone::none: return int(ProductBadgeTone::muted);
        }
        return int(ProductBadgeTone::muted);
    case StockTextRole: return p.trackStock ? stockText(p) : QString();
    case StockToneRole: return int(badgeTone(stockTone(p, settings_)));
    case TracksStockRole: return p.trackStock;
    case Qt::AccessibleTextRole: {
        QStringList parts{p.name};
        for (int r : {int(DescriptionRole), int(PriceLineRole), int(ExpiryTextRole), int(StockTextRole)}) {
            // Asks data() again for the same row, so a screen reader gets the texts the card is
            // painted from, unshortened; an empty one leaves no stray comma.
            const QString t = data(index, r).toString();
            if (!t.isEmpty()) parts << t;
        }
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

// ---- delegate ----

namespace {

constexpr int kPadStart = 16;
constexpr int kPadEnd = 6;
constexpr int kCountSize = 40;
constexpr int kBadgeGap = 8;
constexpr int kTextGap = 12;
constexpr int kBadgeHeight = 22;

QColor toneColor(ProductBadgeTone tone, const StatusColors& status, const Theme& theme) {
    switch (tone) {
    case ProductBadgeTone::good: return status.good;
    case ProductBadgeTone::warn: return status.warn;
    case ProductBadgeTone::bad: return status.bad;
    case ProductBadgeTone::muted: break;
    }
    return theme.onSurfaceVariant;
}

constexpr int kBadgeStackGap = 4;
// The texts keep at least this share of the card beside badges that stand side by side.
constexpr double kMinTextShare = 0.4;

// The 16 is the room around the text, both sides together. An empty text gives 0, which badges()
// takes to mean that there is no badge.
int badgeWidth(const QString& text, const QFont& font) {
    return text.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(text) + 16;
}

// Paints a pill badge at its logical rectangle, its text in its own direction.
void paintBadge(QPainter* p, Qt::LayoutDirection direction, const QRect& card, const QRect& logical,
                const QString& text, const QColor& color, const QFont& font) {
    p->setLayoutDirection(CardRowDelegate::textDirection(text));
    CardRowDelegate::paintPill(p, CardRowDelegate::placed(direction, card, logical), text, color, font);
    p->setLayoutDirection(direction);
}

}  // namespace

// Used for painting, clicks and the tooltip alike, so the button reacts where it is drawn. Expects
// the whole item rectangle, not the card's.
QRect ProductRowDelegate::countRect(const QRect& itemRect, Qt::LayoutDirection direction) {
    return endSquare(itemRect, direction, kPadEnd, kCountSize);
}

QFont ProductRowDelegate::badgeFont(const QFont& base) { return cardFont(base, QFont::DemiBold, 12); }

ProductRowDelegate::Badges ProductRowDelegate::badges(const QRect& itemRect, const QString& stock,
                                                      const QString& expiry, const QFont& font) {
    const QRect card = cardRect(itemRect);
    // QRect::right() is the last pixel inside, hence the + 1. For a card from 0 to 399 this gives
    // 400 - 6 - 40 - 8 = 346, the edge where the badges end.
    const int end = card.right() + 1 - kPadEnd - kCountSize - kBadgeGap;
    const int stockWidth = badgeWidth(stock, font);
    const int expiryWidth = badgeWidth(expiry, font);
    const int middle = card.top() + (card.height() - kBadgeHeight) / 2;
    Badges out;
    // Side by side: the expiry, then the stock, read from the start.
    const int sideBySide = stockWidth + expiryWidth + (stockWidth > 0 && expiryWidth > 0 ? kBadgeGap : 0);
    // On that card, a stock badge of 80 and an expiry badge of 90 take 178 with their gap, leaving
    // 346 - 178 - 12 - 16 = 140 for the texts. That is under 40 % of 400, which is 160, so the
    // badges are stacked; on a card of 500 the room is 240 against 200 and they stay side by side.
    // A single badge is not stacked, however narrow the card.
    const int textRoom = end - sideBySide - kTextGap - (card.left() + kPadStart);
    if (stockWidth == 0 || expiryWidth == 0 || textRoom >= int(card.width() * kMinTextShare)) {
        if (stockWidth > 0) out.stock = QRect(end - stockWidth, middle, stockWidth, kBadgeHeight);
        const int expiryEnd = stockWidth > 0 ? out.stock.left() - kBadgeGap : end;
        if (expiryWidth > 0) out.expiry = QRect(expiryEnd - expiryWidth, middle, expiryWidth, kBadgeHeight);
        // With no badge at all kBadgeGap is given back, since nothing stands there to be kept
        // apart from the button: 346 + 8 - 12 = 342 on the card of 400.
        out.textEnd = (sideBySide > 0 ? end - sideBySide : end + kBadgeGap) - kTextGap;
    } else {
        // A narrow card: the stock above the expiry, both ending at the same place.
        const int top = card.top() + (card.height() - 2 * kBadgeHeight - kBadgeStackGap) / 2;
        // In a card 76 high the pair takes 22 + 4 + 22 = 48, so it starts 14 below the card's top.
        out.stock = QRect(end - stockWidth, top, stockWidth, kBadgeHeight);
        out.expiry = QRect(end - expiryWidth, top + kBadgeHeight + kBadgeStackGap, expiryWidth, kBadgeHeight);
        out.textEnd = end - std::max(stockWidth, expiryWidth) - kTextGap;
    }
    return out;
}

void ProductRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Theme& theme = currentTheme();
    const StatusColors status = statusColors(option.widget);
    const Qt::LayoutDirection direction = option.direction;
    const QRect card = cardRect(option.rect);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(direction);
    paintCard(p, option, card, theme);

    // The count button at the end, muted when the product does not track stock.
    const bool tracks = index.data(ProductListModel::TracksStockRole).toBool();
    p->setFont(iconFont(22));
    p->setPen(tracks ? theme.primary : withOpacity(theme.onSurface, 0.3));
    p->drawText(countRect(option.rect, direction), Qt::AlignCenter, QStringLiteral("inventory"));

    // The badges before it, whole: the texts give way to them.
    const QFont badgeFont = ProductRowDelegate::badgeFont(option.font);
    const QString stock = index.data(ProductListModel::StockTextRole).toString();
    const QString expiry = index.data(ProductListModel::ExpiryTextRole).toString();
    const Badges placedBadges = badges(option.rect, stock, expiry, badgeFont);
    if (!stock.isEmpty()) {
        const auto tone = ProductBadgeTone(index.data(ProductListModel::StockToneRole).toInt());
        paintBadge(p, direction, card, placedBadges.stock, stock, toneColor(tone, status, theme), badgeFont);
    }
    if (!expiry.isEmpty()) {
        const auto tone = ProductBadgeTone(index.data(ProductListModel::ExpiryToneRole).toInt());
        paintBadge(p, direction, card, placedBadges.expiry, expiry, toneColor(tone, status, theme), badgeFont);
    }
    const int textEnd = placedBadges.textEnd;

    // The name with its Rx badge, then the description and the price line.
    const int textStart = card.left() + kPadStart;
    // On a very narrow card textEnd can lie before textStart; zero then keeps the widths below
    // from turning negative.
    const int textWidth = std::max(0, textEnd - textStart);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString description = index.data(ProductListModel::DescriptionRole).toString();
    const QString price = index.data(ProductListModel::PriceLineRole).toString();
    const QFont nameFont = cardFont(option.font, QFont::DemiBold, 15);
    const QFont subFont = cardFont(option.font, QFont::Normal, 13);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics subMetrics(subFont);
    // Must add up to what is drawn below, or the block would not be centred. With a name 20 high
    // and lower lines of 17, a description makes 20 + 17 + 2 + 17 = 56 and a start 10 below the
    // top of a card of 76; without one it is 39 and 18.
    const int lines = nameMetrics.height() + (description.isEmpty() ? 0 : subMetrics.height()) + 2 + subMetrics.height();
    int y = card.top() + (card.height() - lines) / 2;
    const Qt::Alignment align = startAlignment(direction);

    const bool rx = index.data(ProductListModel::RxRole).toBool();
    const QString rxText = QStringLiteral("Rx");
    const int rxWidth = rx ? QFontMetrics(badgeFont).horizontalAdvance(rxText) + 16 : 0;
    // The Rx badge and its gap are taken off before the name is shortened, so a long name cannot
    // push the badge out.
    const int nameRoom = std::max(0, textWidth - (rx ? rxWidth + 8 : 0));
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, nameRoom);
    // The width of the name as shown, so the badge directly follows a short name. The cap at
    // nameRoom keeps the badge within the text area: with a textWidth of 200 and a badge of 32,
    // 160 + 8 + 32 at most.
    const int nameWidth = std::min(nameRoom, nameMetrics.horizontalAdvance(shownName) + 1);
    p->setLayoutDirection(textDirection(name));
    p->setFont(nameFont);
    p->setPen(theme.onSurface);
    p->drawText(placed(direction, card, QRect(textStart, y, nameRoom, nameMetrics.height())), align | Qt::TextSingleLine,
                shownName);
    p->setLayoutDirection(direction);
    if (rx) {
        const QRect logical(textStart + nameWidth + 8, y + (nameMetrics.height() - 18) / 2, rxWidth, 18);
        paintPill(p, placed(direction, card, logical), rxText, status.bad, badgeFont);
    }
    y += nameMetrics.height() + 2;
    p->setFont(subFont);
    p->setPen(theme.outline);
    for (const QString& line : {description, price}) {
        // A missing description takes no height, matching the sum in lines, so the price line
        // moves up.
        if (line.isEmpty()) continue;
        p->setLayoutDirection(textDirection(line));
        p->drawText(placed(direction, card, QRect(textStart, y, textWidth, subMetrics.height())),
                    align | Qt::TextSingleLine, subMetrics.elidedText(line, Qt::ElideRight, textWidth));
        y += subMetrics.height();
    }
    p->restore();
}

// ---- view ----

ProductListView::ProductListView(QWidget* parent) : CardListView(QStringLiteral("productList"), parent) {
    setItemDelegate(new ProductRowDelegate(this));
    // Lets Qt measure one row for all of them, which holds only while the delegate gives each row
    // the same size.
    setUniformItemSizes(true);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void ProductListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    const QRect item = visualRect(index);
    // The gap between two cards belongs to an item too, but a click there asks for nothing.
    if (!ProductRowDelegate::cardRect(item).contains(at)) return;
    setCurrentIndex(index);
    // The button is tested before the rest of the card. For a product that does not track stock
    // the click ends here as well, so the muted button does not open the editor.
    if (ProductRowDelegate::countRect(item, layoutDirection()).contains(at)) {
        if (index.data(ProductListModel::TracksStockRole).toBool()) Q_EMIT countRequested(index.row());
        return;
    }
    Q_EMIT editRequested(index.row());
}

void ProductListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // Return and the keypad's Enter are separate keys in Qt. Without a current row, all three go
    // to the base class like any other key.
    if (index.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                            event->key() == Qt::Key_Space)) {
        Q_EMIT editRequested(index.row());
        return;
    }
    QListView::keyPressEvent(event);
}

bool ProductListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && ProductRowDelegate::countRect(visualRect(index), layoutDirection()).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), translate(QStringLiteral("Count stock")), viewport());
            return true;
        }
        // Off the button an earlier tip is taken away, and returning true keeps QListView from
        // answering the request itself.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QListView::viewportEvent(event);
}

}  // namespace calvera
