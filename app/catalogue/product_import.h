#pragma once
// Storing an imported table in the catalogue: its rows become products (rowsToProducts) that
// replace the stored ones of their ids or join the end of the catalogue, then the AppState
// notifies and the products document is written. No stock moves are recorded for imported stock.

#include "catalogue/import_types.h"

#include <QFuture>

namespace calvera {

class AppState;

struct AppliedImport {
    ImportResult result;
    // The write of the products document; its failure leaves the imported products in memory, so
    // the next save of the products writes them.
    QFuture<void> written;
};

inline constexpr const char* kCatalogueTooSmall =
    "These products do not fit in the catalogue: the products document would pass its size limit.";

// Checks first, with nothing changed: ImportError kCatalogueTooSmall when the products would make
// the products document larger than its cap. Then memory, the notification and the write.
AppliedImport applyImport(AppState& state, const ImportTable& table);

}  // namespace calvera
