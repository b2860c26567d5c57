#pragma once
// What the account lists show: the customer search, the name order of both lists and what
// customers and suppliers are owed in total.

#include "records/app_data.h"
#include "records/values.h"

#include <QString>

#include <memory>
#include <vector>

namespace calvera {

// The search text as the customer search matches it: trimmed and lower-cased.
QString searchQuery(const QString& text);

// True when query (already trimmed and lower-cased) is empty, is contained in the customer's
// lower-cased name, or is contained in the phone as stored. Email and note are never searched.
bool customerMatches(const Customer& customer, const QString& query);

// The stored customers that match the search text, in compareByName order.
std::vector<std::shared_ptr<const Customer>> findCustomers(const AppData& data, const QString& searchText);

// Every stored supplier, in compareByName order (copies of the records).
std::vector<Supplier> suppliersByName(const AppData& data);

// The sum of the balances above 0: what customers owe the shop, and what the shop owes suppliers.
// Saturates at the largest Money instead of overflowing.
Money customersOwed(const AppData& data);
Money suppliersOwed(const AppData& data);

}  // namespace calvera
