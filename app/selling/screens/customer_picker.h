#pragma once
// The customer picker: puts a stored customer on the current sale, takes the customer off, or
// creates a new customer on the way (through the customer editor).

#include "records/catalogue_records.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace calvera {

class AppState;
struct AppData;

// At most this many customers are listed.
inline constexpr std::size_t kPickerRows = 30;

// The customers the picker lists for a search text: those that match it (trimmed and
// lower-cased; name or phone), by compareByName, the first kPickerRows.
std::vector<std::shared_ptr<const Customer>> pickerCustomers(const AppData& data, const QString& searchText);

// Opens "Customer" over the window of place and waits for the answer: the stored customer
// chosen (or created with "New customer"); a null pointer for "Remove customer" (shown only
// while the current cart has a customer); nothing when the picker was dismissed.
std::optional<std::shared_ptr<const Customer>> showCustomerPicker(QWidget* place, AppState& state);

// Runs the picker and applies its answer to the current cart (AppState::setCustomer with the
// customer, or with none); a dismissed picker changes nothing. True when the cart changed.
bool chooseCustomer(QWidget* place, AppState& state);

}  // namespace calvera
