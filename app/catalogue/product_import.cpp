/*
 * Puts imported products into the catalogue in memory, then starts the write, and can reverse the
 * memory change if that write fails. applyImport notes the record each product replaces and the
 * resulting stamp; putBackImport acts only while that stamp still holds.
 */
#include "catalogue/product_import.h"

#include "catalogue/import_rows.h"
#include "catalogue/product_store.h"
#include "frame/app_state.h"
#include "storage/data_folder.h"

#include <QHash>

#include <memory>
#include <utility>
#include <vector>

namespace calvera {

AppliedImport applyImport(AppState& state, ImportTable table) {
    state.checkCanSave();
    AppData& data = state.data();
    AppliedImport applied;
    applied.result = rowsToProducts(std::move(table), data.products, data.settings.currency);
    if (!catalogueHasRoom(data, applied.result.products)) throw ImportError(QString::fromLatin1(kCatalogueTooSmall));

    applied.undo.replaced.reserve(applied.result.products.size());
    for (const Product& p : applied.result.products) {
        // The old record must be noted before insertOrAssign replaces it.
        applied.undo.replaced.emplace_back(p.id, data.products.value(p.id));
        data.products.insertOrAssign(p.id, std::make_shared<Product>(p));
    }
    // Taken after the last insert but before notify, so a catalogue change made by a listener
    // already counts as a later one.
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
