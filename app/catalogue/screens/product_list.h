#pragma once
// The Products section's list: a model of the listed products whose roles carry every text and
// tone a row shows (derived from the settings and today's date it was given), a delegate that
// paints each row as a card (name with an Rx badge, description and price line, expiry and stock
// badges, the "Count stock" button) and a view that asks to edit or count a row's product. No
// widget is made per row, so lists of 100,000 products scroll and refill cheaply.

#include "catalogue/screens/product_rows_model.h"
#include "frame/screens/card_list.h"
#include "records/catalogue_records.h"
#include "records/local_time.h"

#include <memory>
#include <vector>

namespace calvera {

// The meaning of a badge's colour; the colour comes from the theme in force when it is painted.
enum class ProductBadgeTone { muted, good, warn, bad };

class ProductListModel : public ProductRowsModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RxRole,            // bool
        DescriptionRole,   // empty when the product has none
        PriceLineRole,     // price, "{n} per pack", category, joined by " · "
        ExpiryTextRole,    // "Exp {date}", empty without an expiry
        ExpiryToneRole,    // ProductBadgeTone
        StockTextRole,     // empty for a product that does not track stock
        StockToneRole,     // ProductBadgeTone
        TracksStockRole,   // bool: the count button is enabled
    };

    using ProductRowsModel::ProductRowsModel;

    // Shows products in this order, their rows derived from settings and today. The same products
    // in the same order only repaint, so the view keeps its place and its current row.
    void setProducts(std::vector<std::shared_ptr<const Product>> products, const Settings& settings,
                     const LocalTime& today);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Settings settings_;
    LocalTime today_;
};

class ProductRowDelegate : public CardRowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 84;  // a card of 76 and 8 between cards

    explicit ProductRowDelegate(QObject* parent = nullptr) : CardRowDelegate(kRowHeight, parent) {}

    // Where the "Count stock" button of a row stands, for the row's rectangle and direction.
    static QRect countRect(const QRect& itemRect, Qt::LayoutDirection direction);

    // Where a row's stock and expiry badges stand, as logical rectangles (laid out from the card's
    // left edge; empty for a badge without text), and where the texts before them end. A badge is
    // never cut: side by side while they leave the texts 40 % of the card, else stacked.
    struct Badges {
        QRect stock;
        QRect expiry;
        int textEnd = 0;
    };
    static Badges badges(const QRect& itemRect, const QString& stock, const QString& expiry, const QFont& font);
    // The badges' font for the view's font.
    static QFont badgeFont(const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ProductListView : public CardListView {
    Q_OBJECT
public:
    explicit ProductListView(QWidget* parent = nullptr);

Q_SIGNALS:
    // A card was clicked, or Enter or Space was pressed on the current row.
    void editRequested(int row);
    // The "Count stock" button of a row that tracks stock was clicked.
    void countRequested(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

}  // namespace calvera
