#pragma once
// Long lists shown as rounded cards, one painted per row (products, accounts, sales). The delegate
// base knows where a row's card stands, places the card's parts for the layout direction and
// paints what every card shares: the surface with its soft outline, the hover tint, the focus ring
// and pill badges. The view base shows the cards on the window's own background, one current row
// at a time and no editing. Each list derives its own delegate and view from these.

#include <QListView>
#include <QStyledItemDelegate>

class QLabel;

namespace calvera {

struct Theme;

class CardRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardGap = 8;  // between two cards: half above and half below each card

    // A delegate whose rows are rowHeight tall (the card and the gap).
    explicit CardRowDelegate(int rowHeight, QObject* parent = nullptr);

    // The card inside a row's rectangle: the row less half the gap above and below.
    static QRect cardRect(const QRect& itemRect);
    // A rectangle laid out from the card's left edge, placed for the direction inside the card.
    static QRect placed(Qt::LayoutDirection direction, const QRect& card, const QRect& logical);
    // A square of size at the end of the row's card, pad from its edge, centred across the card.
    static QRect endSquare(const QRect& itemRect, Qt::LayoutDirection direction, int pad, int size);

    // As wide as the view (320 before the view has a width) and rowHeight tall.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // As wide as the view (320 before the view has a width) and height tall.
    static QSize rowSize(const QStyleOptionViewItem& option, int height);
    // The alignment of a text at the start of the interface's line, vertically centred.
    static Qt::Alignment startAlignment(Qt::LayoutDirection direction);
    // base in weight, and at pixelSize when it is above 0.
    static QFont cardFont(const QFont& base, QFont::Weight weight, int pixelSize = 0);
    // The direction of a text of its own (a number or a Latin name keeps its order in a
    // right-to-left interface).
    static Qt::LayoutDirection textDirection(const QString& text);

    // The card: the surface with a soft outline, tinted under the mouse, ringed when it has the
    // keyboard focus.
    static void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QRect& card, const Theme& theme);
    // A pill of color at 12 % with text centred in it in color, in the painter's layout direction.
    static void paintPill(QPainter* painter, const QRect& box, const QString& text, const QColor& color,
                          const QFont& font);

private:
    int rowHeight_;
};

class CardListView : public QListView {
    Q_OBJECT
public:
    // A list named objectName (its style sheet keeps it transparent and without a border) that
    // scrolls by pixels, never sideways, with one current row and no editing.
    explicit CardListView(const QString& objectName, QWidget* parent = nullptr);
};

// The muted note that stands in place of an empty list: plain text, wrapped, centred at the top
// of the room the list would take.
QLabel* makeEmptyListNote(const QString& objectName, QWidget* parent);

}  // namespace calvera
