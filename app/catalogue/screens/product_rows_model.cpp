/*
 * Keeps the shown products as shared pointers and tells the view about each new list either as
 * changed rows or as a reset.
 */
#include "catalogue/screens/product_rows_model.h"

namespace calvera {

void ProductRowsModel::showProducts(std::vector<std::shared_ptr<const Product>> products) {
    // The comparison is of pointers, not contents: equal lists hold the very same objects in the
    // same order.
    if (products == products_) {
        if (!products_.empty()) Q_EMIT dataChanged(index(0), index(int(products_.size()) - 1));
        return;
    }
    beginResetModel();
    products_ = std::move(products);
    endResetModel();
}

std::shared_ptr<const Product> ProductRowsModel::product(int row) const {
    if (row < 0 || size_t(row) >= products_.size()) return nullptr;
    return products_[size_t(row)];
}

const Product* ProductRowsModel::productAt(const QModelIndex& index) const {
    if (!index.isValid() || size_t(index.row()) >= products_.size()) return nullptr;
    return products_[size_t(index.row())].get();
}

int ProductRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(products_.size());
}

}  // namespace calvera
