#pragma once

#include "frame/title_bar/fonts.h"
// ProductTile: how one product of the sell grid is drawn and tapped. It is the grid's item
// delegate, so the grid keeps no widget per product and follows each keystroke cheaply.
//
// A tile shows the name (bold, two lines at most) with an "Rx" badge for prescription-only
// products, the description (two lines at most, muted), then a price line: the price in the
// primary colour, an expiry warning in the expiry's colour and, for tracked products, a stock
// badge ("Out" in the bad colour, else the stock text, warn when low, good otherwise). Products
// sold in packs of more than one unit with a loose price carry a "1 unit · {price}" button.
// Tapping the button adds one loose unit; tapping anywhere else on the tile adds one pack.
// It paints only from the option and the ProductGridModel's roles.

#include "records/catalogue_records.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

#include <memory>

namespace calvera {

struct Theme;


class ProductTile : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 230;
    static constexpr int kGap = 10;
    static constexpr int kWideHeight = 136;
    static constexpr int kNarrowHeight = 128;

    explicit ProductTile(QObject* parent = nullptr);
    ~ProductTile() override;

    // The size every tile is drawn at; the grid sets it from its width.
    void setTileSize(QSize size) { tileSize_ = size; }
    QSize tileSize() const { return tileSize_; }

    // Whether the product shows the loose-unit button: packs of more than one unit and a loose
    // price set.
    static bool hasLooseButton(const Product& product);
    // The loose-unit button's label.
    static QString looseLabel(const Product& product, const Currency& currency);
    // Where the loose-unit button of the tile of index, drawn in rect, lies (empty when its product
    // has none).
    QRect looseButtonRect(const QRect& rect, const QModelIndex& index, Qt::LayoutDirection direction) const;

    // The lines a tile draws text in: at most maxLines broken to width, the last one cut with an
    // ellipsis when the text goes on; a line broken at a " · " between parts holds no separator at
    // its start or end.
    static QStringList tileLines(const QString& text, const QFont& font, int width, int maxLines);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void addPack(std::shared_ptr<const Product> product);
    void addLoose(std::shared_ptr<const Product> product);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    const QPixmap& cardPixmap(QSize size, const Theme& theme, qreal ratio) const;

    struct Cache;
    std::unique_ptr<Cache> cache_;
    QSize tileSize_{kMaxWidth, kWideHeight};
    QPersistentModelIndex pressed_;
    bool pressedLoose_ = false;
};

}  // namespace calvera
