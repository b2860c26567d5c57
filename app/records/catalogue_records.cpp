/*
 * Reads and writes the catalogue, account, settings, stock move and ledger records as JSON, and
 * works out the figures derived from a product's price and batches. Each fromJson starts from
 * default values and walks the object's fields once, so the keys may come in any order, unknown
 * keys are skipped and a repeated key ends with its last value. Ids and texts that must not be
 * empty are filled in after that walk. The writers use the same key names, so a key must be
 * changed in the reader and the writer together. Most odd values are settled while reading, but a
 * wrongly typed currency field throws.
 */
#include "records/catalogue_records.h"

#include <algorithm>
#include <stdexcept>

namespace calvera {

using namespace recordio;

// ---- Batch ----

bool Batch::isExpiredOn(const LocalTime& day) const {
    // A batch without an expiry never counts as expired. Otherwise only the dates are compared and
    // the expiry day itself counts: a batch dated 10 March is expired on 10 March, whatever the
    // time of day.
    if (!expiry) return false;
    return expiry->date() <= day.date();
}

Batch Batch::fromJson(const JsonObject& o) {
    Batch b;
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        if (k == "number")
            b.number = asText(f.value);
        else if (k == "expiry")
            b.expiry = readOptionalTime(f.value);
        else if (k == "qty")
            b.qty = readQty(f.value);
    }
    return b;
}

void Batch::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("number", number);
    writeDateOrNull(w, "expiry", expiry);
    w.field("qty", qty);
    w.endObject();
}

// ---- Product ----

Product::Product() : id(newId()) {}

// A product built in code gets a new id of its own; one read through fromJson keeps the id stored
// in the document.
Product::Product(QString name_, QString unit_, Money price_)
    : id(newId()), name(std::move(name_)), unit(std::move(unit_)), price(price_) {}

// An explicit loose price wins, even when it is 0. Otherwise the pack price is divided by the pack
// size and rounded to the nearest unit, halves away from zero: price 1010 with packSize 20 gives q
// 50, r 10 and twice 20, so the result is 51, and price -1010 gives -51.
Money Product::loosePriceOrDefault() const {
    if (loosePrice) return *loosePrice;
    // Integer division with the remainder deciding the half, so large prices stay exact.
    const int64_t n = std::max(packSize, 1);
    // n is at least 1, so a pack size of 0 cannot divide by zero. The division cuts towards zero
    // and r takes the sign of the price.
    int64_t q = price / n;
    const int64_t r = price % n;
    // Comparing twice the remainder with n avoids halving an odd pack size: price 100 with
    // packSize 3 leaves r 1, and 2 < 3 keeps q at 33.
    const int64_t twice = r < 0 ? -2 * r : 2 * r;
    if (twice >= n) q += price < 0 ? -1 : 1;
    return q;
}

// The copy is rebuilt from the product's own JSON, so it has the same id and holds just what
// writeJson writes and fromJson reads. A new member must be added to both, or copies lose it.
// Values that the reader adjusts come out adjusted: an empty unit becomes "pc" in the copy.
Product Product::copy() const {
    const auto doc = JsonDocument::parse(toJson());
    if (!doc) throw std::logic_error("a product's own JSON did not parse");
    return fromJson(doc->root().object());
}

void Product::recomputeStock() {
    // Without batches the stock is a figure of its own and must stay. With batches it is replaced
    // by their sum, expired ones included, so this has to run after batch quantities change.
    if (batches.empty()) return;
    double sum = 0;
    for (const Batch& b : batches) sum += b.qty;
    stock = roundQty(sum);
}

// The result may lie in the past, because batches that have already expired take part as long as
// they hold stock.
std::optional<LocalTime> Product::earliestExpiry() const {
    std::optional<LocalTime> best;
    for (const Batch& b : batches) {
        // The small tolerance keeps a leftover of floating-point arithmetic from counting as
        // stock. Written as a negated comparison, the test also passes over a quantity that is not
        // a number.
        if (!b.expiry || !(b.qty > 1e-9)) continue;
        // Local wall-clock order is the order of the instants (the fields compare in order).
        if (!best || *b.expiry < *best) best = b.expiry;
    }
    return best;
}

// Quantities below zero are left out rather than subtracted: expired batches of 5 and -2 give 5,
// not 3.
double Product::expiredQty(const LocalTime& day) const {
    double sum = 0;
    for (const Batch& b : batches)
        if (b.qty > 0 && b.isExpiredOn(day)) sum += b.qty;
    return sum;
}

Product Product::fromJson(const JsonObject& o) {
    Product p{NoId{}};
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        // Keys grouped by length: one size test rules most of them out.
        switch (k.size()) {
        // Each key must stand under the case of its own length, as "id" does under 2; under
        // another case it would never match.
        case 2:
            if (k == "id") p.id = asText(v);
            break;
        case 3:
            if (k == "sku") p.sku = asText(v);
            break;
        case 4:
            if (k == "name") p.name = asText(v);
            else if (k == "unit") p.unit = readSharedText(v);
            else if (k == "cost") p.cost = asInt(v);
            else if (k == "form") p.form = readSharedText(v);
            break;
        case 5:
            if (k == "price") p.price = asInt(v);
            else if (k == "stock") p.stock = readQty(v);
            break;
        case 6:
            if (k == "active") p.active = readTrueUnlessFalse(v);
            else if (k == "rxOnly") p.rxOnly = readTrueOnlyIfTrue(v);
            break;
        case 7:
            if (k == "barcode") p.barcode = asText(v);
            else if (k == "taxRate") p.taxRate = readOptionalDouble(v);
            else if (k == "generic") p.generic = readSharedText(v);
            else if (k == "batches") {
                // Clearing first lets a repeated key replace the batches instead of adding to
                // them. A value that is not a list leaves the product without batches, and list
                // entries that are not objects are dropped.
                p.batches.clear();
                if (v.isList()) {
                    const JsonList list = v.list();
                    p.batches.reserve(list.size());
                    for (const JsonValue e : list)
                        if (e.isObject()) p.batches.push_back(Batch::fromJson(e.object()));
                }
            }
            break;
        // The pack size is clamped while still 64 bits wide, before it is narrowed to int: 0
        // becomes 1 and 250000 becomes 100000.
        case 8:
            if (k == "category") p.category = readSharedText(v);
            else if (k == "strength") p.strength = readSharedText(v);
            else if (k == "packSize")
                p.packSize = int(std::clamp<int64_t>(asInt(v), 1, 100000));
            break;
        case 10:
            if (k == "trackStock") p.trackStock = readTrueUnlessFalse(v);
            else if (k == "lowStockAt") p.lowStockAt = readOptionalQty(v);
            else if (k == "loosePrice") p.loosePrice = readOptionalInt(v);
            break;
        default:
            break;
        }
    }
    // Tested after the loop because the id may come last or be given as an empty text. An id made
    // here is stored only when the product is next written.
    if (p.id.isEmpty()) p.id = newId();
    if (p.unit.isEmpty()) p.unit = QStringLiteral("pc");
    // The stock stays as its own key gave it, even when there are batches; recomputeStock is what
    // brings the two in line.
    return p;
}

void Product::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", id);
    w.field("name", name);
    w.field("sku", sku);
    w.field("barcode", barcode);
    w.field("category", category);
    w.field("unit", unit);
    w.field("price", price);
    w.field("cost", cost);
    // An unset rate is written as null rather than 0, which keeps it apart from a rate of zero.
    // The low stock level and the loose price are treated the same way.
    w.fieldOrNull("taxRate", taxRate);
    w.field("trackStock", trackStock);
    w.field("stock", stock);
    w.fieldOrNull("lowStockAt", lowStockAt);
    w.field("active", active);
    w.field("generic", generic);
    w.field("strength", strength);
    w.field("form", form);
    w.field("packSize", int64_t(packSize));
    w.fieldOrNull("loosePrice", loosePrice);
    w.field("rxOnly", rxOnly);
    w.key("batches");
    w.beginList();
    for (const Batch& b : batches) b.writeJson(w);
    w.endList();
    w.endObject();
}

// ---- Customer and Supplier ----

Customer::Customer(QString name_, QString id_, QString phone_, QString email_, QString note_,
                   Money balance_)
    : id(std::move(id_)), name(std::move(name_)), phone(std::move(phone_)),
      email(std::move(email_)), note(std::move(note_)), balance(balance_) {}

Customer Customer::fromJson(const JsonObject& o) {
    Customer c{NoId{}};
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        if (k == "id") c.id = asText(f.value);
        else if (k == "name") c.name = asText(f.value);
        else if (k == "phone") c.phone = asText(f.value);
        else if (k == "email") c.email = asText(f.value);
        else if (k == "note") c.note = asText(f.value);
        else if (k == "balance") c.balance = asInt(f.value);
    }
    // A missing id and an empty one are treated alike, so no customer leaves here without an id.
    if (c.id.isEmpty()) c.id = newId();
    return c;
}

void Customer::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", id);
    w.field("name", name);
    w.field("phone", phone);
    w.field("email", email);
    w.field("note", note);
    w.field("balance", balance);
    w.endObject();
}

Supplier::Supplier(QString name_, QString id_, QString phone_, QString email_, Money balance_)
    : id(std::move(id_)), name(std::move(name_)), phone(std::move(phone_)),
      email(std::move(email_)), balance(balance_) {}

// Works as Customer::fromJson does, but a supplier has no note: such a key is skipped and is gone
// once the record is written again.
Supplier Supplier::fromJson(const JsonObject& o) {
    Supplier s{NoId{}};
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        if (k == "id") s.id = asText(f.value);
        else if (k == "name") s.name = asText(f.value);
        else if (k == "phone") s.phone = asText(f.value);
        else if (k == "email") s.email = asText(f.value);
        else if (k == "balance") s.balance = asInt(f.value);
    }
    if (s.id.isEmpty()) s.id = newId();
    return s;
}

void Supplier::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", id);
    w.field("name", name);
    w.field("phone", phone);
    w.field("email", email);
    w.field("balance", balance);
    w.endObject();
}

// ---- Currency ----

namespace {

// Never returns, so a branch that calls it leaves the currency reader at once. The message names
// the record and the key, as in: currency field "decimals" is not a number.
[[noreturn]] void typeError(const char* record, std::string_view key, const char* expected) {
    throw JsonTypeError(std::string(record) + " field \"" + std::string(key) + "\" is not " +
                        expected);
}

}  // namespace

// The member defaults of Currency are the fresh-install currency. One constant instance is shared,
// and callers that want to change it take a copy, as currencyFromJson does.
const Currency& freshCurrency() {
    static const Currency usd{};
    return usd;
}

// Stricter than the other readers here: a missing or null field gives its default, but a value of
// the wrong type throws JsonTypeError. Nothing in Settings::fromJson catches it, so one such field
// stops the reading of the whole settings object.
Currency currencyFromJson(const JsonObject& o) {
    Currency c = freshCurrency();
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        if (k == "code") {
            if (v.isNull()) c.code = freshCurrency().code;
            else if (v.isText()) c.code = v.text();
            else typeError("currency", k, "a text");
        } else if (k == "symbol") {
            if (v.isNull()) c.symbol = freshCurrency().symbol;
            else if (v.isText()) c.symbol = v.text();
            else typeError("currency", k, "a text");
        } else if (k == "decimals") {
            // A number is held between 0 and 3, so 7 becomes 3 and -1 becomes 0.
            if (v.isNull()) c.decimals = freshCurrency().decimals;
            else if (v.isNumber()) c.decimals = int(std::clamp<int64_t>(v.intValue(), 0, 3));
            else typeError("currency", k, "a number");
        } else if (k == "symbolAfter") {
            if (v.isNull()) c.symbolAfter = false;
            else if (v.isBool()) c.symbolAfter = v.boolValue();
            else typeError("currency", k, "true or false");
        }
    }
    return c;
}

void writeCurrencyJson(JsonWriter& w, const Currency& c) {
    w.beginObject();
    w.field("code", c.code);
    w.field("symbol", c.symbol);
    w.field("decimals", int64_t(c.decimals));
    w.field("symbolAfter", c.symbolAfter);
    w.endObject();
}

// ---- Settings ----

Settings Settings::fromJson(const JsonObject& o) {
    // Start from the fresh-install values: a missing key keeps them.
    Settings s;
    // Some values are forced into their range as they are read: a receipt width other than 58
    // becomes 80, and the expiry warning is held between 1 and 730 days, so 0 becomes 1. A
    // currency that is not an object, null included, is replaced by the fresh-install one.
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        if (k == "storeName") s.storeName = asText(v);
        else if (k == "address") s.address = asText(v);
        else if (k == "phone") s.phone = asText(v);
        else if (k == "taxId") s.taxId = asText(v);
        else if (k == "currency")
            s.currency = v.isObject() ? currencyFromJson(v.object()) : freshCurrency();
        else if (k == "taxMode") s.taxMode = readTaxMode(v);
        else if (k == "defaultTaxRate") s.defaultTaxRate = asDouble(v);
        else if (k == "receiptFooter") s.receiptFooter = asText(v);
        else if (k == "receiptWidthMm") s.receiptWidthMm = asInt(v) == 58 ? 58 : 80;
        else if (k == "lowStockDefault") s.lowStockDefault = readQty(v);
        else if (k == "cashierName") s.cashierName = asText(v);
        else if (k == "setupDone") s.setupDone = readTrueOnlyIfTrue(v);
        else if (k == "language") s.language = asText(v);
        else if (k == "requireRx") s.requireRx = readTrueUnlessFalse(v);
        else if (k == "expiryWarnDays")
            s.expiryWarnDays = int(std::clamp<int64_t>(asInt(v), 1, 730));
    }
    // Checked after the loop, so a name stored as an empty text gets the default too.
    if (s.storeName.isEmpty()) s.storeName = QStringLiteral("My Store");
    return s;
}

void Settings::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("storeName", storeName);
    w.field("address", address);
    w.field("phone", phone);
    w.field("taxId", taxId);
    w.key("currency");
    writeCurrencyJson(w, currency);
    // The tax mode is stored by name, which makes the names given by enumName part of the stored
    // format: renaming one changes how existing documents are read.
    writeName(w, "taxMode", enumName(taxMode));
    w.field("defaultTaxRate", defaultTaxRate);
    w.field("receiptFooter", receiptFooter);
    w.field("receiptWidthMm", int64_t(receiptWidthMm));
    w.field("lowStockDefault", lowStockDefault);
    w.field("cashierName", cashierName);
    w.field("setupDone", setupDone);
    w.field("language", language);
    w.field("requireRx", requireRx);
    w.field("expiryWarnDays", int64_t(expiryWarnDays));
    w.endObject();
}

// ---- StockMove ----

StockMove StockMove::fromJson(const JsonObject& o) {
    // Members whose key is missing keep their defaults. No id is made, since a move has none of
    // its own and refers to its product through productId.
    StockMove m;
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        if (k == "productId") m.productId = readSharedText(v);
        else if (k == "productName") m.productName = readSharedText(v);
        else if (k == "delta") m.delta = readQty(v);
        else if (k == "reason") m.reason = readMoveReason(v);
        else if (k == "time") m.time = readTime(v);
        else if (k == "ref") m.ref = asText(v);
        else if (k == "note") m.note = asText(v);
        else if (k == "unitCost") m.unitCost = asInt(v);
        else if (k == "batch") m.batch = asText(v);
    }
    return m;
}

void StockMove::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("productId", productId);
    w.field("productName", productName);
    w.field("delta", delta);
    writeName(w, "reason", enumName(reason));
    writeTime(w, "time", time);
    w.field("ref", ref);
    w.field("note", note);
    w.field("unitCost", unitCost);
    // The key is left out when there is no batch, and the reader then leaves the member at its
    // default.
    if (!batch.isEmpty()) w.field("batch", batch);
    w.endObject();
}

// ---- LedgerEntry ----

LedgerEntry LedgerEntry::fromJson(const JsonObject& o) {
    LedgerEntry e;
    // A payment method that cannot be recognised falls back to cash, the value handed to
    // readPayMethod.
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        if (k == "id") e.id = asText(v);
        else if (k == "party") e.party = asText(v);
        else if (k == "partyId") e.partyId = asText(v);
        else if (k == "partyName") e.partyName = asText(v);
        else if (k == "amount") e.amount = asInt(v);
        else if (k == "method") e.method = readPayMethod(v, PayMethod::cash);
        else if (k == "time") e.time = readTime(v);
        else if (k == "note") e.note = asText(v);
    }
    // Unlike customers and suppliers, an entry gets no new id here, so an empty id in the document
    // stays empty.
    return e;
}

void LedgerEntry::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", id);
    // The party is kept as plain text, so whatever was read is written back, whereas the method
    // passes through an enum and comes out as one of its names.
    w.field("party", party);
    w.field("partyId", partyId);
    w.field("partyName", partyName);
    w.field("amount", amount);
    writeName(w, "method", enumName(method));
    writeTime(w, "time", time);
    w.field("note", note);
    w.endObject();
}

}  // namespace calvera
