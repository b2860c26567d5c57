#pragma once
// The supplier editor: a panel with the name, phone and email of a supplier, opened from the
// Suppliers tab and from receiving stock.

#include "records/catalogue_records.h"

#include <optional>

class QWidget;

namespace calvera {

class AppState;

// Opens the editor over the window of place for the stored supplier with this id, or for a new
// supplier when supplierId is empty, and waits until it closes. Gives a copy of the saved record
// (its id selects it in the AppData's suppliers map), or nothing when the panel was closed without
// a successful save. The save changes the live record's name, phone and email (never its
// balance) and closes the panel only once suppliers.json has been written; a failed write is shown
// and the panel stays open.
std::optional<Supplier> editSupplier(QWidget* place, AppState& state, const QString& supplierId = {});

}  // namespace calvera
