#pragma once
// The in-memory database: settings, the catalogue and account maps (in first-insertion order),
// the lists of sales, stock moves, ledger entries, shifts and held carts, and the document
// counters. A default-constructed AppData holds the values of a fresh install.

#include "records/catalogue_records.h"
#include "records/ordered_map.h"
#include "records/product_catalogue.h"
#include "records/sale_records.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace calvera {

struct AppData {
    Settings settings;
    // The records are shared so that a Cart and its lines can hold them; see ProductCatalogue for
    // how they may be changed.
    ProductCatalogue products;
    OrderedMap<QString, std::shared_ptr<Customer>> customers;
    OrderedMap<QString, Supplier> suppliers;
    std::vector<Sale> sales;  // kept sorted by time by the loaders
    std::vector<StockMove> moves;
    std::vector<LedgerEntry> entries;
    std::vector<Shift> shifts;  // oldest first
    std::vector<Cart> held;
    // The last number used for each document counter.
    OrderedMap<QString, int64_t> counters{{QStringLiteral("sale"), 0}, {QStringLiteral("refund"), 0}};

    // The open shift: the first of the shifts without closedAt, or nothing.
    Shift* currentShift() {
        for (Shift& s : shifts)
            if (!s.closedAt) return &s;
        return nullptr;
    }
    const Shift* currentShift() const { return const_cast<AppData*>(this)->currentShift(); }
};

}  // namespace calvera
