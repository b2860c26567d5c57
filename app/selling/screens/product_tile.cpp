/*
 * Draws one product as a tile and turns presses on it into requests to add a pack or a loose unit.
 * Painting reads the model's roles only, lays the tile out from the left and mirrors each rect for
 * right-to-left layouts. The card drawing, the broken lines and the prepared texts are kept in a
 * cache shared by the tiles, which is trimmed at the start of a paint. The loose button's rect
 * comes from one method for both drawing and hit testing, so the two agree. A signal is sent on
 * release, and only when press and release met the same part of the same tile.
 */
#include "selling/screens/product_tile.h"

#include "catalogue/stock_rules.h"
#include "frame/title_bar/fonts.h"
#include "frame/formatters.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "selling/screens/product_grid.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace calvera {


namespace {

constexpr int kPad = 10;
constexpr int kLooseHeight = 26;
constexpr int kPriceHeight = 22;
constexpr int kBadgeHeight = 20;
constexpr int kIconSize = 16;

// A negative weight keeps the weight the font already has.
QFont withPixelSize(QFont font, int px, int weight = -1) {
    font.setPixelSize(px);
    if (weight >= 0) font.setWeight(QFont::Weight(weight));
    return font;
}

const QString kSeparator = QStringLiteral("\u00B7");

// A line cut at a " · " between two parts of a text keeps neither the separator at its end nor the
// next line's at its start.
QString withoutSeparatorAt(QString line, bool atStart, bool atEnd) {
    // For example, "Tablet · 500 mg" broken after the dot shows as "Tablet" and "500 mg", without
    // the dot on either line.
    if (atStart && line.startsWith(kSeparator)) line = line.mid(kSeparator.size()).trimmed();
    if (atEnd && line.endsWith(kSeparator)) line = line.chopped(kSeparator.size()).trimmed();
    return line;
}

// Up to maxLines lines of text broken to width; the last one cut with an ellipsis when text goes on.
QStringList breakLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Prefers word boundaries but may break inside a word, so a long word without spaces still
    // stays within width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const bool first = lines.isEmpty();
        // The last permitted line takes the whole rest of the text, not just what the layout would
        // put on it, so elidedText can tell whether an ellipsis is needed. With maxLines 1 this
        // happens on the first pass, and a text that fits comes back uncut.
        if (lines.size() == maxLines - 1) {
            const QString rest = withoutSeparatorAt(text.mid(start).simplified(), !first, false);
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // When the text ends on this line, a separator at its end belongs to the text and is kept.
        const bool last = start + line.textLength() >= text.size();
        lines << withoutSeparatorAt(text.mid(start, line.textLength()).trimmed(), !first, !last);
    }
    layout.endLayout();
    return lines;
}

// Drawn texts and broken lines, kept between paints: the same tiles are painted again and again
// (scrolling, hovering, each keystroke), and shaping text is the dearest part of a tile.
struct TextCache {
    QHash<QString, QStaticText> texts;
    QHash<QString, QStringList> lines;

    // Holds everything the cached result depends on. Broken lines pass width and line limit as a
    // and b, because the same text breaks differently at 120 and 150 pixels; drawn texts pass the
    // direction as a.
    static QString key(const QFont& font, const QString& text, int a = 0, int b = 0) {
        return font.key() + QLatin1Char('\x1f') + QString::number(a) + QLatin1Char('\x1f') + QString::number(b) +
               QLatin1Char('\x1f') + text;
    }
    // Empties a whole table once it passes 4000 entries, which bounds memory while searches bring
    // in new texts. Call it only when no reference from linesFor is in use, since clearing
    // destroys the lists.
    void trim() {
        if (texts.size() > 4000) texts.clear();
        if (lines.size() > 4000) lines.clear();
    }
    // The returned reference points into the hash and holds only until lines is next added to or
    // cleared. Loops over it may call draw, which adds to texts alone; otherwise copy the list.
    const QStringList& linesFor(const QString& text, const QFont& font, int width, int maxLines) {
        const QString k = key(font, text, width, maxLines);
        auto it = lines.constFind(k);
        if (it == lines.constEnd()) it = lines.insert(k, breakLines(text, font, width, maxLines));
        return *it;
    }
    // text on one line in r, at the start, the end or the centre of r and centred vertically.
    void draw(QPainter* p, const QRect& r, Qt::Alignment align, const QString& text, const QFont& font,
              Qt::LayoutDirection direction) {
        // The colour is not in the key, because static text is drawn with the painter's current
        // pen. Callers must therefore set the pen before calling draw.
        const QString k = key(font, text, int(direction));
        auto it = texts.find(k);
        if (it == texts.end()) {
            QStaticText st(text);
            st.setTextFormat(Qt::PlainText);
            QTextOption option;
            option.setTextDirection(direction);
            option.setWrapMode(QTextOption::NoWrap);
            st.setTextOption(option);
            st.setPerformanceHint(QStaticText::AggressiveCaching);
            // Lays the text out in this font now, so that size() below is the real size used for
            // alignment.
            st.prepare(QTransform(), font);
            it = texts.insert(k, st);
        }
        const QSizeF size = it->size();
        qreal x = r.left();
        // QRect::right() is the last pixel inside, hence the 1. A rect from 10 with width 100 has
        // right() 109, so a text 30 wide starts at 110 - 30 = 80.
        if (align & Qt::AlignRight) x = r.right() + 1 - size.width();
        else if (align & Qt::AlignHCenter) x = r.left() + (r.width() - size.width()) / 2;
        const qreal y = r.top() + (r.height() - size.height()) / 2;
        p->setFont(font);
        p->drawStaticText(QPointF(x, y), *it);
    }
};

// A rect of a tile laid out from the left, placed from the right in a right-to-left layout.
QRect place(const QRect& tile, QRect r, Qt::LayoutDirection direction) {
    // Keeps the distance to the edge but swaps the side. In a tile from 0 to 199, a rect from 10
    // to 29 moves to 0 + 199 - 29 = 170 and ends at 189, again 10 pixels from the edge.
    if (direction == Qt::RightToLeft) r.moveLeft(tile.left() + tile.right() - r.right());
    return r;
}

void drawBadge(QPainter* p, TextCache& cache, const QRect& r, const QString& text, const QColor& color,
               const QFont& font, Qt::LayoutDirection direction) {
    p->setPen(Qt::NoPen);
    p->setBrush(withOpacity(color, 0.12));
    p->drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p->setPen(color);
    cache.draw(p, r, Qt::AlignCenter, text, font, direction);
}

// Adds 8 pixels on each side of the text, which drawBadge centres.
int badgeWidth(const QString& text, const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(text) + 16;
}

}  // namespace

ProductTile::ProductTile(QObject* parent) : QStyledItemDelegate(parent), cache_(std::make_unique<Cache>()) {}

// Goes straight to breakLines without the cache, and gives the same lines that paint would draw
// for these arguments.
QStringList ProductTile::tileLines(const QString& text, const QFont& font, int width, int maxLines) {
    return breakLines(text, font, width, maxLines);
}

bool ProductTile::hasLooseButton(const Product& product) {
    return product.packSize > 1 && product.loosePrice.has_value();
}

QString ProductTile::looseLabel(const Product& product, const Currency& currency) {
    // The fallback of 0 matters only for a product without a loose price; the model asks
    // hasLooseButton first, so it never requests a label for one.
    return translate(QStringLiteral("1 unit · {price}"),
                     {{QStringLiteral("price"), moneyText(product.loosePrice.value_or(0), currency)}});
}

// Without a label the rect is empty and contains no point, so editorEvent needs no separate test
// for tiles that lack the button.
QRect ProductTile::looseButtonRect(const QRect& rect, const QModelIndex& index,
                                   Qt::LayoutDirection direction) const {
    const QString label = index.data(ProductGridModel::LooseLabelRole).toString();
    if (label.isEmpty()) return {};
    QFont font = withPixelSize(QFont(), 13, 600);
    // The 20 is 6 pixels of padding on each side, 4 between icon and label, and 4 spare: a label
    // 70 wide gives a button of 106. The cap leaves 6 pixels free on both sides of the tile, so a
    // tile of 200 allows at most 188.
    const int width = std::min(rect.width() - 2 * kPad + 8,
                               QFontMetrics(font).horizontalAdvance(label) + kIconSize + 20);
    const QRect r(rect.left() + kPad - 4, rect.bottom() - kPad - kLooseHeight + 4, width, kLooseHeight);
    return place(rect, r, direction);
}

// The two colours record what card was drawn with, so cardPixmap can tell when a theme change has
// made it stale.
struct ProductTile::Cache {
    QPixmap card;
    QColor cardFill, cardBorder;
    TextCache text;
};

// Defined below Cache because destroying the cache needs its complete type.
ProductTile::~ProductTile() = default;

const QPixmap& ProductTile::cardPixmap(QSize size, const Theme& theme, qreal ratio) const {
    const QColor fill = theme.surface;
    const QColor border = withOpacity(theme.outlineVariant, 0.8);
    QPixmap& card_ = cache_->card;
    QColor& cardFill_ = cache_->cardFill;
    QColor& cardBorder_ = cache_->cardBorder;
    // Compares in device pixels: a tile of 200 by 150 at ratio 1.5 needs a pixmap of 300 by 225.
    // Only one card is kept, so a new size or colour replaces it.
    if (card_.size() != size * ratio || cardFill_ != fill || cardBorder_ != border) {
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        // The half-pixel inset puts the centre of the 1-pixel border on pixel centres, so its
        // straight edges stay sharp and none of it is cut off.
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // Finishes the drawing before card_ comes to share the pixmap.
        painter.end();
        card_ = pixmap;
        cardFill_ = fill;
        cardBorder_ = border;
    }
    return card_;
}

// The same size for every index; ProductGrid::fitTiles chooses it.
QSize ProductTile::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return tileSize_; }

// Works down from the top with y for the name, then fixes the price row from the bottom, and gives
// the description what is left between them. Changing a height constant therefore shrinks or grows
// the description's room first.
void ProductTile::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid()) return;
    const QString name = index.data(Qt::DisplayRole).toString();
    const bool rxOnly = index.data(ProductGridModel::RxOnlyRole).toBool();
    const QString looseText = index.data(ProductGridModel::LooseLabelRole).toString();
    const Theme& theme = currentTheme();
    const StatusColors status = statusColors(option.widget);
    const Qt::LayoutDirection dir = option.direction;
    const QRect tile = option.rect;
    const QFont base = option.font;

    // Paired with the restore at the end. The only early return comes before it, so the painter's
    // state stays balanced for the next tile.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(dir);

    // The card: every tile has the same size, so one drawing serves them all.
    const QRectF card = QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5);
    p->drawPixmap(tile.topLeft(), cardPixmap(tile.size(), theme, p->device()->devicePixelRatioF()));
    if (option.state & QStyle::State_MouseOver) {
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(theme.onSurface, 0.04));
        p->drawRoundedRect(card, 12, 12);
    }
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(theme.primary, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
    }

    // Already resolved to left or right for the direction, because TextCache::draw looks only at
    // the plain alignment flags.
    const Qt::Alignment start = QStyle::visualAlignment(dir, Qt::AlignLeft) | Qt::AlignVCenter;
    const int inner = tile.width() - 2 * kPad;
    int y = tile.top() + kPad;

    // Name, with the Rx badge at its end.
    const QFont badgeFont = withPixelSize(base, 11, 700);
    const QString rx = QStringLiteral("Rx");
    const int rxWidth = rxOnly ? badgeWidth(rx, badgeFont) : 0;
    const QFont nameFont = withPixelSize(base, 14, 700);
    const int nameLine = QFontMetrics(nameFont).height();
    TextCache& text = cache_->text;
    // Must come before the first linesFor of this paint, whose references a later trim could
    // destroy.
    text.trim();
    // Both name lines give way to the badge, not just the first, since they are broken to one
    // width.
    const int nameWidth = inner - (rxWidth ? rxWidth + 6 : 0);
    p->setPen(theme.onSurface);
    for (const QString& line : text.linesFor(name, nameFont, nameWidth, 2)) {
        text.draw(p, place(tile, QRect(tile.left() + kPad, y, nameWidth, nameLine), dir), start, line, nameFont, dir);
        y += nameLine;
    }
    if (rxOnly) {
        const QRect r(tile.right() - kPad - rxWidth + 1, tile.top() + kPad, rxWidth, kBadgeHeight - 2);
        drawBadge(p, text, place(tile, r, dir), rx, status.bad, badgeFont, dir);
    }
    y += 2;

    // The bottom rows first, so the description takes only the room between.
    const bool loose = !looseText.isEmpty();
    // With a loose button the price row's last pixel is 36 above tile.bottom() and the button
    // starts 32 above it, which leaves 3 free rows between them.
    const int bottom = tile.bottom() - kPad + 1 - (loose ? kLooseHeight : 0);
    const QRect priceRow(tile.left() + kPad, bottom - kPriceHeight, inner, kPriceHeight);

    const QString description = index.data(ProductGridModel::DescriptionRole).toString();
    if (!description.isEmpty()) {
        const QFont descFont = withPixelSize(base, 12);
        const int descLine = QFontMetrics(descFont).height();
        // Whole lines only: 20 free pixels and a line height of 15 give one line, 40 give two. No
        // room or a negative one gives 0, for which breakLines returns nothing.
        const int room = std::clamp((priceRow.top() - 2 - y) / descLine, 0, 2);
        p->setPen(theme.outline);
        for (const QString& line : text.linesFor(description, descFont, inner, room)) {
            text.draw(p, place(tile, QRect(tile.left() + kPad, y, inner, descLine), dir), start, line, descFont, dir);
            y += descLine;
        }
    }

    // Price, expiry warning, stock badge.
    const QFont priceFont = withPixelSize(base, 15, 700);
    const QString price = index.data(ProductGridModel::PriceTextRole).toString();
    // Runs along the price row from the left even in a right-to-left layout; place mirrors each
    // piece as it is drawn. Price, warning and badge must keep this order, as each starts where
    // the one before ended.
    int x = priceRow.left();
    const int priceWidth = std::min(QFontMetrics(priceFont).horizontalAdvance(price) + 2, inner);
    p->setPen(theme.primary);
    text.draw(p, place(tile, QRect(x, priceRow.top(), priceWidth, kPriceHeight), dir), start, price, priceFont, dir);
    x += priceWidth + 6;
    const auto expiry = ExpiryTone(index.data(ProductGridModel::ExpiryToneRole).toInt());
    // The warning is left out when it would run past the row, and the badge may then use its
    // place.
    if (expiry != ExpiryTone::none && x + kIconSize <= priceRow.right()) {
        p->setPen(expiry == ExpiryTone::bad ? status.bad : status.warn);
        // The icon's name is drawn left to right in both layouts; only its rect is mirrored.
        text.draw(p, place(tile, QRect(x, priceRow.top() + (kPriceHeight - kIconSize) / 2, kIconSize, kIconSize), dir),
                  Qt::AlignCenter, QStringLiteral("warning"), iconFont(kIconSize), Qt::LeftToRight);
        x += kIconSize + 6;
    }
    if (const QString stock = index.data(ProductGridModel::StockTextRole).toString(); !stock.isEmpty()) {
        using StockTone = ProductGridModel::StockTone;
        const auto tone = StockTone(index.data(ProductGridModel::StockToneRole).toInt());
        const QColor color = tone == StockTone::Bad ? status.bad : tone == StockTone::Warn ? status.warn : status.good;
        // The badge shrinks to the room left and disappears at 24 pixels or less. A text 40 wide
        // wants a badge of 56; with 30 left, the badge is 30 and its text is cut to 18.
        const int width = std::min(badgeWidth(stock, badgeFont), priceRow.right() + 1 - x);
        if (width > 24) {
            const QStringList shown = text.linesFor(stock, badgeFont, width - 12, 1);
            const QRect r(x, priceRow.top() + (kPriceHeight - kBadgeHeight) / 2, width, kBadgeHeight);
            drawBadge(p, text, place(tile, r, dir), shown.value(0), color, badgeFont, dir);
        }
    }

    // The loose-unit button.
    if (loose) {
        const QRect r = looseButtonRect(tile, index, dir);
        // Checks the hovered tile first, so the cursor is looked up for that one alone. Tile rects
        // are in viewport coordinates, which match the widget's own because ProductGrid has no
        // frame.
        const bool over = (option.state & QStyle::State_MouseOver) && option.widget &&
                          r.contains(option.widget->mapFromGlobal(QCursor::pos()));
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(theme.primary, over ? 0.14 : 0.08));
        p->drawRoundedRect(r, 8, 8);
        const QRect inside = r.adjusted(6, 0, -6, 0);
        // Mirrored within r, not the tile, because looseButtonRect has already placed r for the
        // direction.
        const QRect icon = place(r, QRect(inside.left(), r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize), dir);
        p->setPen(theme.primary);
        text.draw(p, icon, Qt::AlignCenter, QStringLiteral("add"), iconFont(kIconSize), Qt::LeftToRight);
        const QFont looseFont = withPixelSize(base, 13, 600);
        const QRect textRect = place(r, QRect(inside.left() + kIconSize + 4, r.top(),
                                              inside.width() - kIconSize - 4, r.height()), dir);
        const QStringList label = text.linesFor(looseText, looseFont, textRect.width(), 1);
        text.draw(p, textRect, start, label.value(0), looseFont, dir);
    }
    p->restore();
}

// Press and release are matched through pressed_ and pressedLoose_. Another model type or a row
// without a product is ignored, as there would be nothing to pass to the signals.
bool ProductTile::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                              const QModelIndex& index) {
    const auto* grid = qobject_cast<const ProductGridModel*>(model);
    if (!grid) return false;
    const std::shared_ptr<const Product> product = grid->product(index.row());
    if (!product) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        // Held as a persistent index, which turns invalid when its row is removed or the model is
        // reset; the release then matches no tile and adds nothing.
        pressed_ = index;
        pressedLoose_ = looseButtonRect(option.rect, index, option.direction).contains(mouse->position().toPoint());
        return false;  // the view still makes the tile current
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || pressed_ != index) return false;
        // Cleared before the position checks, so a release outside the tile also ends the press
        // and cannot count later.
        pressed_ = QPersistentModelIndex();
        if (!option.rect.contains(mouse->position().toPoint())) return false;
        const bool loose =
            looseButtonRect(option.rect, index, option.direction).contains(mouse->position().toPoint());
        // Pressing the tile's body and sliding onto the loose button, or the reverse, adds
        // nothing.
        if (loose != pressedLoose_) return false;
        if (loose) Q_EMIT addLoose(product);
        else Q_EMIT addPack(product);
        return true;
    }
    default: return false;
    }
}

}  // namespace calvera
