#pragma once
// The customer editor: a panel with the name, phone, email and note of a customer, opened from
// the Customers tab and from the sell screen's customer picker.

#include "records/catalogue_records.h"

#include <memory>

class QWidget;

namespace calvera {

class AppState;

// Opens the editor over the window of place for customer (the stored record, edited in place),
// or for a new customer when customer is null, and waits until it closes. Gives the saved record
// as stored in the AppData's customers map, or null when the panel was closed without a
// successful save. "Save" refuses an empty name, and closes the panel only once customers.json
// has been written; a failed write is shown and the panel stays open (a retry saves the same
// record again, never a second new customer).
std::shared_ptr<const Customer> editCustomer(QWidget* place, AppState& state,
                                             std::shared_ptr<const Customer> customer = nullptr);

}  // namespace calvera
