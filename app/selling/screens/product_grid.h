#pragma once
// The sell screen's product grid: a list model of the products a search found and a wrapping
// view of tiles drawn by ProductTile. A new search replaces the model's rows without creating a
// widget; the same products found again (after a cart change, for example) only repaint, so the
// scroll position and the current tile stay.

#include "catalogue/screens/product_rows_model.h"

#include <QListView>

#include <memory>
#include <vector>

namespace calvera {

class AppState;
class ProductTile;

// What a tile shows, as roles: the product's own texts, and the texts and tones that depend on the
// settings and today's date, computed here from the AppState so that the delegate reads only roles.
class ProductGridModel : public ProductRowsModel {
    Q_OBJECT
public:
    enum Role {
        RxOnlyRole = Qt::UserRole + 1,  // bool
        DescriptionRole,                // QString, may be empty
        PriceTextRole,                  // QString: the price in the shop's currency
        ExpiryToneRole,                 // int: an ExpiryTone of the earliest expiry today
        StockTextRole,                  // QString: "Out" or the stock text; empty when not tracked
        StockToneRole,                  // int: a StockTone
        LooseLabelRole,                 // QString: the loose-unit button's label; empty when none
    };
    enum class StockTone { Good, Warn, Bad };

    explicit ProductGridModel(AppState& state, QObject* parent = nullptr);

    // Shows products in this order. The same products in the same order repaint in place.
    void setProducts(std::vector<std::shared_ptr<const Product>> products) { showProducts(std::move(products)); }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    AppState& state_;
};

// Tiles at most ProductTile::kMaxWidth wide, as many to a row as fit, kGap apart, all of one
// height (taller in the wide layout). Enter or Space on the current tile adds one pack; every tap
// adds one, however quickly it follows the one before.
class ProductGrid : public QListView {
    Q_OBJECT
public:
    ProductGrid(AppState& state, QWidget* parent = nullptr);

    ProductGridModel* gridModel() const { return model_; }
    ProductTile* tiles() const { return tiles_; }

    void setTileHeight(int height);
    QSize tileSize() const;
    // The tile's rect in the viewport, for row.
    QRect tileRect(int row) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A second quick tap is a tap of its own, not half of a double click.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void fitTiles();

    ProductGridModel* model_;
    ProductTile* tiles_;
    int tileHeight_;
};

}  // namespace calvera
