/*
 * Lays out the lines of a receipt for a given width and paints them, and frames them as a paper
 * card with a shadow. ReceiptView turns each line into positioned paragraphs in layoutFor; height
 * queries, lineRects and painting all read that result, so what is measured is what is drawn. One
 * result is cached, for one combination of width, direction, font and margins. ReceiptCard holds a
 * ReceiptView in a box layout and paints only the surroundings.
 */
#include "selling/screens/receipt_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace calvera {

namespace {

constexpr qreal kLineHeight = 1.35;  // times the font size
constexpr qreal kRowGap = 8;         // between a row's label and its value
constexpr qreal kDividerHeight = 16;
constexpr int kPreferredWidth = ReceiptCard::kCardWidth - 2 * 20;

int pixelSize(ReceiptStyle style) {
    switch (style) {
    case ReceiptStyle::big: return 16;
    case ReceiptStyle::secondary: return 11;
    default: return 13;
    }
}

QFont styleFont(const QFont& base, ReceiptStyle style) {
    QFont f = base;
    // makeParagraph takes the line height from pixelSize(), which is -1 for a font sized in
    // points, so its fonts must come through here.
    f.setPixelSize(pixelSize(style));
    switch (style) {
    case ReceiptStyle::bold:
    case ReceiptStyle::big: f.setWeight(QFont::Bold); break;
    case ReceiptStyle::item: f.setWeight(QFont::DemiBold); break;
    default: f.setWeight(QFont::Normal); break;
    }
    f.setItalic(false);
    f.setUnderline(false);
    return f;
}

QColor styleColor(ReceiptStyle style) {
    return style == ReceiptStyle::secondary ? kReceiptSecondary : kReceiptInk;
}

// A paragraph wrapped to width, each line kLineHeight times the font size tall with its glyphs
// centred in it.
struct Paragraph {
    std::unique_ptr<QTextLayout> layout;
    QPointF at;  // top left, in widget coordinates
    qreal height = 0;
};

// The reading direction of text's first strong character; fallback when it has none.
Qt::LayoutDirection readingDirection(const QString& text, Qt::LayoutDirection fallback) {
    // Digits, spaces and punctuation are not strong: "12.50" yields the fallback, while "12 kg"
    // reads left to right.
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL: return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL: return Qt::RightToLeft;
        default: break;
        }
    }
    return fallback;
}

// Each text takes its own reading direction (an English address stays readable on an Arabic
// receipt); its place in the box follows the receipt's direction.
Paragraph makeParagraph(const QString& text, const QFont& font, qreal width, Qt::Alignment align,
                        Qt::LayoutDirection direction) {
    Paragraph p;
    p.layout = std::make_unique<QTextLayout>(text, font);
    // align is already left or right as the receipt reads; AlignAbsolute stops Qt from swapping
    // the sides for right-to-left text.
    QTextOption option(align | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.layout->setTextOption(option);
    p.layout->setCacheEnabled(true);
    const qreal lineHeight = font.pixelSize() * kLineHeight;
    p.layout->beginLayout();
    for (;;) {
        QTextLine line = p.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(1, width));
        const qreal glyphs = line.ascent() + line.descent();
        // A 13 pixel font gets lines of 13 * 1.35 = 17.55, and glyphs 16 tall start 0.775 below
        // the line's top. Taller glyphs start above it; the spacing stays the same.
        line.setPosition(QPointF(0, p.height + (lineHeight - glyphs) / 2));
        p.height += lineHeight;
    }
    p.layout->endLayout();
    if (p.height == 0) p.height = lineHeight;  // an empty text still takes its line
    return p;
}

}  // namespace

// One laid-out document. width, direction, font and margins are the key layoutFor compares, height
// and items the result. Anything new that affects the layout must join the key or reset layout_.
struct ReceiptView::Layout {
    int width = -1;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QFont font;
    QMargins margins;
    int height = 0;

    struct Item {
        QRectF rect;
        ReceiptLine::Kind kind = ReceiptLine::Kind::text;
        QColor color;
        Paragraph label;
        Paragraph value;
    };
    std::vector<Item> items;
};

ReceiptView::ReceiptView(ReceiptDoc doc, QWidget* parent) : QWidget(parent), doc_(std::move(doc)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setObjectName(QStringLiteral("receiptView"));
}

ReceiptView::~ReceiptView() = default;

// Returns the cached layout or replaces it. With room for one entry, a call with another width
// destroys what an earlier call returned, so finish with a reference before calling again. doc_ is
// not part of the key: changing it would need a reset of layout_.
const ReceiptView::Layout& ReceiptView::layoutFor(int width) const {
    const QMargins margins = contentsMargins();
    if (layout_ && layout_->width == width && layout_->direction == layoutDirection() &&
        layout_->font == font() && layout_->margins == margins) {
        return *layout_;
    }
    auto l = std::make_unique<Layout>();
    l->width = width;
    l->direction = layoutDirection();
    l->font = font();
    l->margins = margins;

    const bool rtl = l->direction == Qt::RightToLeft;
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;
    const qreal left = margins.left();
    const qreal contentWidth = std::max(1, width - margins.left() - margins.right());
    qreal y = margins.top();
    for (const ReceiptLine& line : doc_.lines) {
        Layout::Item item;
        item.kind = line.kind;
        item.color = styleColor(line.style);
        const QFont font = styleFont(l->font, line.style);
        qreal height = 0;
        switch (line.kind) {
        case ReceiptLine::Kind::gap: height = line.gap; break;
        case ReceiptLine::Kind::divider: height = kDividerHeight; break;
        case ReceiptLine::Kind::text: {
            const Qt::Alignment align = line.centred ? Qt::AlignHCenter : start;
            item.label = makeParagraph(line.label, font, contentWidth, align,
                                       readingDirection(line.label, l->direction));
            item.label.at = QPointF(left, y);
            height = item.label.height;
            break;
        }
        case ReceiptLine::Kind::row: {
            // The value keeps its natural width while the label keeps at least half the row.
            const QFontMetricsF metrics(font);
            const qreal free = std::max<qreal>(0, contentWidth - kRowGap);
            const qreal labelNatural = std::ceil(metrics.horizontalAdvance(line.label));
            const qreal valueNatural = std::ceil(metrics.horizontalAdvance(line.value));
            // The label is sure of its natural width up to half of free, the value takes what it
            // needs of the rest, and the label gets the remainder. With free 206, a label of 150
            // and a value of 60 get 146 and 60, so the label wraps; a label of 40 and a value of
            // 160 get 46 and 160; if both are 150, each gets 103.
            const qreal valueWidth = std::min(valueNatural, free - std::min(labelNatural, free / 2));
            const qreal labelWidth = free - valueWidth;
            // Amounts, numbers and dates without letters read left to right in every language.
            item.label = makeParagraph(line.label, font, labelWidth, start,
                                       readingDirection(line.label, l->direction));
            item.value = makeParagraph(line.value, font, valueWidth, end,
                                       readingDirection(line.value, Qt::LeftToRight));
            height = std::max(item.label.height, item.value.height);
            // Right to left the pair is mirrored: with left 8 and a value 60 wide, the label
            // starts at 8 + 60 + 8 = 76.
            const qreal labelX = rtl ? left + valueWidth + kRowGap : left;
            const qreal valueX = rtl ? left : left + labelWidth + kRowGap;
            // The shorter side is centred against the taller: beside a two-line label of 35.1, a
            // value of 17.55 moves down by 8.775.
            item.label.at = QPointF(labelX, y + (height - item.label.height) / 2);
            item.value.at = QPointF(valueX, y + (height - item.value.height) / 2);
            break;
        }
        }
        // Each rect starts where the last one ended. renderReceipt uses the bottoms as breaks,
        // which must ascend, so no line may have a negative height.
        item.rect = QRectF(left, y, contentWidth, height);
        y += height;
        l->items.push_back(std::move(item));
    }
    l->height = int(std::ceil(y)) + margins.bottom();
    layout_ = std::move(l);
    return *layout_;
}

std::vector<QRectF> ReceiptView::lineRects() const {
    std::vector<QRectF> rects;
    for (const Layout::Item& item : layoutFor(width()).items) rects.push_back(item.rect);
    return rects;
}

int ReceiptView::heightForWidth(int width) const { return layoutFor(width).height; }

QSize ReceiptView::sizeHint() const {
    const int width = kPreferredWidth + contentsMargins().left() + contentsMargins().right();
    return {width, heightForWidth(width)};
}

// A height taken at this narrow width would include the extra wrapping and bind wider views too,
// so it is left at 0 and heightForWidth gives the real need.
QSize ReceiptView::minimumSizeHint() const {
    const int width = 120 + contentsMargins().left() + contentsMargins().right();
    return {width, 0};
}

void ReceiptView::paintEvent(QPaintEvent* event) {
    const Layout& l = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), kReceiptPaper);
    const QRectF area = event->rect();
    for (const Layout::Item& item : l.items) {
        // When renderToPng asks for one piece of a long receipt, lines outside it are skipped; a
        // line crossing the edge is drawn in both pieces.
        if (item.rect.bottom() < area.top() || item.rect.top() > area.bottom()) continue;
        switch (item.kind) {
        case ReceiptLine::Kind::gap: break;
        case ReceiptLine::Kind::divider:
            // The rule sits on a whole pixel row so that it stays sharp: a rect centred at 39.55
            // draws it at 39.
            painter.fillRect(QRectF(item.rect.left(), std::floor(item.rect.center().y()), item.rect.width(), 1),
                             kReceiptSecondary);
            break;
        case ReceiptLine::Kind::row:
            painter.setPen(item.color);
            item.value.layout->draw(&painter, item.value.at);
            [[fallthrough]];
        case ReceiptLine::Kind::text:
            painter.setPen(item.color);
            item.label.layout->draw(&painter, item.label.at);
            break;
        }
    }
}

void ReceiptView::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::StyleChange:
        // layoutFor would notice a new font or direction by itself, but not a new style.
        // updateGeometry makes the parent layout ask for the height again.
        layout_.reset();
        updateGeometry();
        update();
        break;
    default: break;
    }
    QWidget::changeEvent(event);
}

ReceiptCard::ReceiptCard(ReceiptDoc doc, QWidget* parent)
    : QWidget(parent), view_(new ReceiptView(std::move(doc))) {
    setObjectName(QStringLiteral("receiptCard"));
    auto* layout = new QVBoxLayout(this);
    // kShadow is added on each side because the widget is larger than the card by the shadow's
    // room.
    layout->setContentsMargins(20 + kShadow, 18 + kShadow, 20 + kShadow, 18 + kShadow);
    // view_ was created without a parent; adding it here makes the card its parent and owner.
    layout->addWidget(view_);
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(kCardWidth + 2 * kShadow);
}

QRect ReceiptCard::cardRect() const {
    return rect().adjusted(kShadow, kShadow, -kShadow, -kShadow);
}

QSize ReceiptCard::sizeHint() const {
    const int width = kCardWidth + 2 * kShadow;
    return {width, heightForWidth(width)};
}

QSize ReceiptCard::minimumSizeHint() const {
    const int width = 200 + 2 * kShadow;
    return {width, heightForWidth(width)};
}

void ReceiptCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the 1 pixel border covers whole pixels.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    constexpr qreal kRadius = 6;
    // A soft shadow: rings of fading darkness, a little lower than the card.
    for (int i = kShadow; i >= 1; --i) {
        // The rings are filled shapes drawn from the outermost in, so their darkness adds up
        // toward the card. With a kShadow of 9, alpha would be 22 * 0.9 * 0.9, about 18, at i = 1
        // and 0 at i = 9.
        const qreal t = 1.0 - qreal(i) / (kShadow + 1);
        QColor shade(0, 0, 0, int(std::round(22 * t * t)));
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
        painter.fillPath(ring, shade);
    }
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    painter.fillPath(path, kReceiptPaper);
    painter.setPen(QPen(kReceiptCardBorder, 1));
    painter.drawPath(path);
}

}  // namespace calvera
