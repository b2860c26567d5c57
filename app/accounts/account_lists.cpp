/*
 * Reads the customers and suppliers of the AppData and changes neither. The customer search
 * reduces the typed text to one query, filters on it and sorts what is left; the suppliers are
 * copied and sorted without a filter. Both totals run their balances through the same helper, so
 * they treat credits alike.
 */
#include "accounts/account_lists.h"

#include "records/record_io.h"

#include "accounts/name_order.h"


namespace calvera {

namespace {

// Only amounts owed (above 0) count.
Money addOwed(Money total, Money balance) {
    // A credit on one account does not offset the debt of another: balances of 500, -200 and 300
    // give 800, not 600.
    return balance > 0 ? recordio::saturatingAdd(total, balance) : total;
}

}  // namespace

QString searchQuery(const QString& text) { return trimText(text).toLower(); }

bool customerMatches(const Customer& customer, const QString& query) {
    if (query.isEmpty()) return true;
    if (nameKey(customer.name).contains(query)) return true;
    return customer.phone.contains(query);
}

std::vector<std::shared_ptr<const Customer>> findCustomers(const AppData& data, const QString& searchText) {
    const QString query = searchQuery(searchText);
    std::vector<std::shared_ptr<const Customer>> shown;
    shown.reserve(data.customers.size());
    for (const auto& [id, customer] : data.customers) {
        // The null check must come first, as the match dereferences the pointer. The list shares
        // the stored records and copies none.
        if (customer && customerMatches(*customer, query)) shown.push_back(customer);
    }
    sortByName(shown, [](const std::shared_ptr<const Customer>& c) -> const QString& { return c->name; });
    return shown;
}

std::vector<Supplier> suppliersByName(const AppData& data) {
    std::vector<Supplier> list;
    list.reserve(data.suppliers.size());
    for (const auto& [id, supplier] : data.suppliers) list.push_back(supplier);
    sortByName(list, [](const Supplier& s) -> const QString& { return s.name; });
    return list;
}

Money customersOwed(const AppData& data) {
    Money total = 0;
    for (const auto& [id, customer] : data.customers)
        if (customer) total = addOwed(total, customer->balance);
    return total;
}

Money suppliersOwed(const AppData& data) {
    Money total = 0;
    for (const auto& [id, supplier] : data.suppliers) total = addOwed(total, supplier.balance);
    return total;
}

}  // namespace calvera
