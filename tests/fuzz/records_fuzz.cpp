// Every record kind: each object of the input (the input itself, or the objects of its list) read
// by the record's reader, written, read and written again gives the same bytes; what the writer
// gives always parses; a product stays writable after its stock is recomputed and sold from.

#include "fuzz_target.h"

#include "records/catalogue_records.h"
#include "records/json.h"
#include "records/record_io.h"
#include "records/sale_records.h"
#include "records/values.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

using namespace calvera;

namespace {

const LocalTime kNow = LocalTime::fromParts(2025, 6, 30, 20, 0);

// Reads o as R, writes it, reads and writes that again: the two writings must agree. A strict
// reader may refuse the first reading; it must not refuse its own writing.
template <typename R, typename Read>
void roundTrip(const JsonObject& o, Read read, const char* kind) {
    std::optional<R> first;
    try {
        first.emplace(read(o));
    } catch (const JsonTypeError&) {
        return;
    }
    std::string written;
    try {
        written = first->toJson();
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string(kind) + " read from a document cannot be written: " + e.what());
    }
    const std::optional<JsonDocument> doc = JsonDocument::parse(written);
    FUZZ_CHECK(doc && doc->root().isObject(), std::string(kind) + " written does not parse: " + written);
    std::string again;
    try {
        again = read(doc->root().object()).toJson();
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string(kind) + " written cannot be read back: " + e.what() + ": " + written);
    }
    FUZZ_CHECK(again == written, std::string(kind) + " changes on a second round: " + written + " -> " + again);
}

// The stock operations' arithmetic on a product read from a document: its stock recomputed from the
// batches, a pack sold from the first batch and from the stock, and the product written.
void sellFrom(const JsonObject& o) {
    Product p = Product::fromJson(o);
    p.recomputeStock();
    if (!p.batches.empty()) p.batches.front().qty = roundQty(p.batches.front().qty - 1);
    p.recomputeStock();
    p.stock = roundQty(p.stock - 1);
    FUZZ_CHECK(std::isfinite(p.stock), "a stock became infinite");
    try {
        const std::string written = p.toJson();
        FUZZ_CHECK(JsonDocument::parse(written).has_value(), "a sold product does not parse: " + written);
        (void)p.copy();
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string("a product sold from cannot be written: ") + e.what());
    }
}

void everyKind(const JsonObject& o) {
    roundTrip<Product>(o, [](const JsonObject& x) { return Product::fromJson(x); }, "a product");
    roundTrip<Customer>(o, [](const JsonObject& x) { return Customer::fromJson(x); }, "a customer");
    roundTrip<Supplier>(o, [](const JsonObject& x) { return Supplier::fromJson(x); }, "a supplier");
    roundTrip<Settings>(o, [](const JsonObject& x) { return Settings::fromJson(x); }, "settings");
    roundTrip<StockMove>(o, [](const JsonObject& x) { return StockMove::fromJson(x); }, "a stock move");
    roundTrip<LedgerEntry>(o, [](const JsonObject& x) { return LedgerEntry::fromJson(x); }, "a ledger entry");
    roundTrip<Sale>(o, [](const JsonObject& x) { return Sale::fromJson(x); }, "a sale");
    roundTrip<Shift>(o, [](const JsonObject& x) { return Shift::fromJson(x); }, "a shift");
    roundTrip<Cart>(o, [](const JsonObject& x) { return Cart::fromJson(x, [] { return kNow; }); }, "a held cart");
    sellFrom(o);
}

}  // namespace

CALVERA_FUZZ_TARGET(records) {
    const std::optional<JsonDocument> doc =
        JsonDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc) return;
    const JsonValue root = doc->root();
    if (root.isObject()) everyKind(root.object());
    for (const JsonObject& o : asMapList(root)) everyKind(o);
}
