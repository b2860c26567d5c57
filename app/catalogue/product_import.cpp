#include "catalogue/product_import.h"

#include "catalogue/import_rows.h"
#include "catalogue/product_store.h"
#include "frame/app_state.h"
#include "storage/data_folder.h"

#include <QHash>

#include <memory>
#include <vector>

namespace calvera {

AppliedImport applyImport(AppState& state, const ImportTable& table) {
    state.checkCanSave();
    AppData& data = state.data();
    AppliedImport applied;
    applied.result = rowsToProducts(table, data.products, data.settings.currency);
    if (!catalogueHasRoom(data, applied.result.products)) throw ImportError(QString::fromLatin1(kCatalogueTooSmall));

    for (const Product& p : applied.result.products) data.products.insertOrAssign(p.id, std::make_shared<Product>(p));
    state.notify();
    applied.written = state.store().saveProducts(data);
    return applied;
}

}  // namespace calvera
