/*
 * Lays out figures as cards in a grid whose column count follows from the width. setTiles replaces
 * the data and rebuilds the cards, then arrange places them. heightForWidth runs the same arrange
 * without moving anything, so the height reported to a parent layout agrees with the placement.
 * Resizing and changes of direction, font or style arrange the existing cards again without
 * rebuilding them.
 */
#include "frame/screens/stat_tiles.h"

#include "frame/screens/controls.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace calvera {

namespace {

constexpr int kPadding = 12;

QFont smallFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

// The value on one line at the left edge (also in a right-to-left layout), scaled down as a whole
// when it is wider than the room (never scaled up).
class FittedValue : public QWidget {
public:
    FittedValue(const QString& text, const std::optional<QColor>& color, QWidget* parent)
        : QWidget(parent), text_(text), color_(color) {
        setObjectName(QStringLiteral("statValue"));
        QFont f = font();
        f.setPixelSize(20);
        f.setWeight(QFont::Bold);
        setFont(f);
        setAccessibleName(text);
        // The width is ignored so that a long value shrinks to fit the card instead of widening
        // it. sizeHint still gives the natural size, which scale and paintEvent rely on.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text_), fm.height()};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    // A value 200 wide in a room of 150 gives 0.75; one that fits gives 1.0.
    double scale() const {
        const int natural = sizeHint().width();
        return natural > width() && natural > 0 ? double(width()) / natural : 1.0;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(color_ ? *color_ : palette().color(QPalette::WindowText));
        const double s = scale();
        const QSize natural = sizeHint();
        // Scaled about the left edge, centred vertically in the line.
        painter.translate(0, (height() - natural.height() * s) / 2);
        painter.scale(s, s);
        painter.drawText(QRect(QPoint(0, 0), natural), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         text_);
    }

private:
    QString text_;
    std::optional<QColor> color_;
};

// Small text on one line, cut with an ellipsis.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setFont(smallFont(font()));
        setToolTip(text);
        setAccessibleName(text);
        alignToStart(this);
    }
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cut from full_ and not from the text on display, so the label regains its words when it
        // grows wider. The tool tip and accessible name keep the whole text.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// Small text wrapped onto at most two lines.
class TwoLineLabel : public QLabel {
public:
    TwoLineLabel(const QString& text, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(smallFont(font()));
        setText(text);
        // Taken after the font is set, since the line spacing depends on it. heightForWidth
        // applies the same limit, so the card's layout does not reserve room for a third line.
        setMaximumHeight(2 * fontMetrics().lineSpacing());
        setAlignment(Qt::AlignTop);
        alignToStart(this);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    int heightForWidth(int width) const override {
        return std::min(QLabel::heightForWidth(width), 2 * fontMetrics().lineSpacing());
    }
};

QWidget* buildCard(const StatTile& tile, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("statTile"));
    card->setProperty("role", QStringLiteral("card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    auto* label = new TwoLineLabel(tile.label, card);
    label->setObjectName(QStringLiteral("statLabel"));
    column->addWidget(label);
    column->addSpacing(4);
    column->addWidget(new FittedValue(tile.value, tile.color, card));
    if (tile.note) {
        auto* note = new ElidedLabel(*tile.note, card);
        note->setObjectName(QStringLiteral("statNote"));
        column->addWidget(note);
    }
    // Takes up the spare height when a neighbour makes the row taller, so the contents stay at the
    // top of the card.
    column->addStretch(1);
    return card;
}

// The wrapping label makes a card's height depend on its width, which the card answers through its
// layout.
int cardHeight(QWidget* card, int width) {
    return card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
}

}  // namespace

StatTiles::StatTiles(QList<StatTile> tiles, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statTiles"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setTiles(std::move(tiles));
}

// Exactly 700 counts as narrow. At 900, 8 tiles give 4 columns and 5 tiles give 3, in rows of 3
// and 2. The result is never 0, so arrange can divide by it.
int StatTiles::columnsFor(int width, int count) {
    if (width > kNarrowWidth) return count % 4 == 0 ? 4 : 3;
    return 2;
}

void StatTiles::setTiles(QList<StatTile> tiles) {
    tiles_ = std::move(tiles);
    rebuild();
}

void StatTiles::rebuild() {
    // The old cards are deleted at once, so pointers taken earlier from tileWidgets() must not be
    // used after setTiles.
    qDeleteAll(cards_);
    cards_.clear();
    for (const StatTile& tile : tiles_) {
        QWidget* card = buildCard(tile, this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
        cards_.append(card);
    }
    updateGeometry();
    // Needed here because new tiles at an unchanged size bring no resize event.
    arrange(width(), true);
}

// Each row is as high as its tallest card. With 8 tiles in 900, c is 4 and tileWidth is (900 - 24)
// / 4 = 219, so cards start at 0, 227, 454 and 681; two rows of 80 give 168. Pixels left over by
// the division stay free at the end of the row.
int StatTiles::arrange(int width, bool apply) const {
    if (cards_.isEmpty()) return 0;
    const int c = columnsFor(width, int(cards_.size()));
    const int tileWidth = std::max(0, (width - kGap * (c - 1)) / c);
    int y = 0;
    for (int start = 0; start < cards_.size(); start += c) {
        const int end = std::min<int>(start + c, int(cards_.size()));
        int rowHeight = 0;
        for (int i = start; i < end; ++i) rowHeight = std::max(rowHeight, cardHeight(cards_[i], tileWidth));
        if (apply) {
            for (int i = start; i < end; ++i) {
                const QRect logical((i - start) * (tileWidth + kGap), y, tileWidth, rowHeight);
                // Mirrors only the horizontal position: right to left, the first of those four
                // cards moves from 0 to 681. The height of the bounding rectangle has no effect on
                // the result.
                cards_[i]->setGeometry(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1 << 20), logical));
            }
        }
        y += rowHeight + (end < cards_.size() ? kGap : 0);
    }
    return y;
}

int StatTiles::heightForWidth(int width) const { return arrange(width, false); }

QSize StatTiles::sizeHint() const {
    // This is 744, above kNarrowWidth, so the hint describes the wide grid: cards of 180 in 4
    // columns or 242 in 3.
    const int width = 4 * 180 + 3 * kGap;
    return {width, heightForWidth(width)};
}

// Lets a parent make the grid narrower than its hint; the cards then shrink or drop to 2 columns.
QSize StatTiles::minimumSizeHint() const { return {0, 0}; }

void StatTiles::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width(), true);
}

// These changes can leave the size as it is, so resizeEvent would not react. Direction mirrors the
// cards, while font and style can alter their heights, which updateGeometry passes on to the
// parent layout.
bool StatTiles::event(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

}  // namespace calvera
