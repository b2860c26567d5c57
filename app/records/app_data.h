#pragma once
// The in-memory database: settings, the catalogue and account maps (in first-insertion order),
// the lists of sales, stock moves, ledger entries, shifts and held carts, and the document
// counters. A default-constructed AppData holds the values of a fresh install.
//
// The records of the long documents (products, customers, suppliers, stock moves, ledger entries)
// are held in containers that give them only as const; each changes a stored record in place only
// through its change(), which moves the record's change mark, so the text the store keeps of each
// record (records/kept_text.h) always is the record's. See ProductCatalogue and record_lists.h.

#include "records/catalogue_records.h"
#include "records/ordered_map.h"
#include "records/product_catalogue.h"
#include "records/record_lists.h"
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
    // Shared like the products: a cart holds its customer.
    RecordMap<std::shared_ptr<const Customer>> customers;
    RecordMap<Supplier> suppliers;
    std::vector<Sale> sales;  // kept sorted by time by the loaders
    RecordList<StockMove> moves;
    RecordList<LedgerEntry> entries;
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
