#pragma once
// A list model of products in a given order, one row each (the Products list and the sell grid).
// Showing the same products in the same order again only reports every row changed, so the view
// repaints in place and keeps its scroll position and current row; other products reset it.
// Derived models give the rows' roles.

#include "records/catalogue_records.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

namespace calvera {

class ProductRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    const std::vector<std::shared_ptr<const Product>>& products() const { return products_; }
    // The product of a row; null for a row that is not there.
    std::shared_ptr<const Product> product(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;

protected:
    // Shows products in this order.
    void showProducts(std::vector<std::shared_ptr<const Product>> products);
    // The product of the index's row, without taking a share of it; null for a row not there.
    const Product* productAt(const QModelIndex& index) const;

private:
    std::vector<std::shared_ptr<const Product>> products_;
};

}  // namespace calvera
