#include "reports/low_stock.h"

#include "catalogue/stock_rules.h"

#include <algorithm>

namespace calvera {

bool lowStockOrder(const Product& a, const Product& b) { return a.stock < b.stock; }

std::vector<std::shared_ptr<const Product>> lowStockProducts(const ProductCatalogue& products,
                                                             const Settings& settings) {
    std::vector<std::shared_ptr<const Product>> low;
    for (const auto& [id, product] : products)
        if (isLowStock(*product, settings)) low.push_back(product);
    // isLowStock leaves out stocks that are not numbers, so the order is strict weak.
    std::stable_sort(low.begin(), low.end(), [](const auto& a, const auto& b) { return lowStockOrder(*a, *b); });
    return low;
}

}  // namespace calvera
