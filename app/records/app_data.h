#pragma once
// The in-memory database: settings, the catalogue and account maps (in first-insertion order),
// the lists of sales, stock moves, ledger entries, shifts and held carts, and the document
// counters. A default-constructed AppData holds the values of a fresh install.

#include "records/catalogue_records.h"
#include "records/ordered_map.h"
#include "records/sale_records.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace calvera {

// A mark of one state of something that is changed in place. Every value is new in the process:
// touch() draws one, and so does a copy or an assignment, so two stamps are equal only when
// nothing was touched or copied in between.
class ChangeStamp {
public:
    ChangeStamp() : value_(next()) {}
    ChangeStamp(const ChangeStamp&) : value_(next()) {}
    ChangeStamp& operator=(const ChangeStamp&) {
        value_ = next();
        return *this;
    }
    void touch() { value_ = next(); }
    uint64_t value() const { return value_; }

private:
    static uint64_t next() {
        static std::atomic<uint64_t> counter{0};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    uint64_t value_;
};

struct AppData {
    Settings settings;
    // Shared so that a Cart and its lines can hold the stored records themselves.
    OrderedMap<QString, std::shared_ptr<Product>> products;
    // Moves whenever products are added, removed or replaced, or a product's name, generic name,
    // SKU, barcode, category or active flag is changed in place: the product search keeps its
    // lower-cased fields until it moves. Stock, prices and batches need no touch.
    ChangeStamp productsStamp;
    void touchProducts() { productsStamp.touch(); }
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
