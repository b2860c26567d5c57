#pragma once
// Storing an imported table in the catalogue: its rows become products (rowsToProducts) that
// replace the stored ones of their ids or join the end of the catalogue, then the AppState
// notifies and the products document is written. No stock moves are recorded for imported stock.

#include "catalogue/import_types.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace calvera {

class AppState;

// What the import replaced in the catalogue, to put it back after a failed write.
struct ImportUndo {
    // Each imported product's id with the stored record it replaced, or null for a new one.
    std::vector<std::pair<QString, std::shared_ptr<const Product>>> replaced;
    uint64_t stamp = 0;  // the catalogue's stamp right after the import
};

struct AppliedImport {
    ImportResult result;
    // The write of the products document. When it fails, putBackImport leaves the catalogue as
    // it was before the import.
    QFuture<void> written;
    ImportUndo undo;
};

inline constexpr const char* kCatalogueTooSmall =
    "These products do not fit in the catalogue: the products document would pass its size limit.";

// The table is consumed as its rows are read. Checks first, with nothing changed: ImportError kCatalogueTooSmall when the products would make
// the products document larger than its cap. Then memory, the notification and the write.
AppliedImport applyImport(AppState& state, ImportTable table);

// After the import's write failed: when nothing has changed the catalogue since the import (its
// stamp), the replaced records go back in their places and the new products leave, the listeners
// are notified, and true is given; memory is then what the disk still holds. When the catalogue
// has moved on, a later change has written (or will write) the products document with the
// imported products in it, so memory is kept as it is and false is given.
bool putBackImport(AppState& state, const ImportUndo& undo);

}  // namespace calvera
