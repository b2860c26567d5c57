#include "catalogue/product_import.h"

#include "catalogue/import_rows.h"
#include "frame/app_state.h"
#include "storage/data_folder.h"

#include <QHash>

#include <memory>
#include <vector>

namespace calvera {

namespace {

// The bytes of the products document once products are stored: each replaces the stored product
// of its id or joins the end. The document is a compact list of the records' JSON.
int64_t productsDocumentSize(const AppData& data, const std::vector<Product>& products) {
    QHash<QString, const Product*> byId;
    byId.reserve(qsizetype(products.size()));
    for (const Product& p : products) byId.insert(p.id, &p);
    int64_t size = 2;
    int64_t count = 0;
    for (const auto& [id, stored] : data.products) {
        const Product* replaced = byId.value(id, nullptr);
        size += int64_t((replaced ? *replaced : *stored).toJson().size());
        ++count;
    }
    for (const Product& p : products)
        if (!data.products.contains(p.id)) {
            size += int64_t(p.toJson().size());
            ++count;
        }
    return size + (count > 1 ? count - 1 : 0);
}

}  // namespace

AppliedImport applyImport(AppState& state, ImportTable table) {
    AppData& data = state.data();
    AppliedImport applied;
    applied.result = rowsToProducts(std::move(table), data.products, data.settings.currency);
    if (productsDocumentSize(data, applied.result.products) > kDocumentCap) throw ImportError(QString::fromLatin1(kCatalogueTooSmall));

    applied.undo.replaced.reserve(applied.result.products.size());
    for (const Product& p : applied.result.products) {
        applied.undo.replaced.emplace_back(p.id, data.products.value(p.id));
        data.products.insertOrAssign(p.id, std::make_shared<Product>(p));
    }
    applied.undo.stamp = data.products.stamp();
    state.notify();
    applied.written = state.store().saveProducts(data);
    return applied;
}

bool putBackImport(AppState& state, const ImportUndo& undo) {
    ProductCatalogue& products = state.data().products;
    if (products.stamp() != undo.stamp) return false;
    for (const auto& [id, before] : undo.replaced) {
        if (before) products.insertOrAssign(id, before);
        else products.erase(id);
    }
    state.notify();
    return true;
}

}  // namespace calvera
