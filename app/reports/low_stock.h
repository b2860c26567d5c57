#pragma once
// The products of the Reports page's low-stock card: every stored product at or below its
// low-stock level, lowest stock first.

#include "records/catalogue_records.h"
#include "records/product_catalogue.h"

#include <memory>
#include <vector>

namespace calvera {

// a before b when a's stock is lower.
bool lowStockOrder(const Product& a, const Product& b);

// The products of the catalogue that pass isLowStock, sorted by lowStockOrder (equal stocks keep
// the catalogue's order).
std::vector<std::shared_ptr<const Product>> lowStockProducts(const ProductCatalogue& products,
                                                             const Settings& settings);

}  // namespace calvera
