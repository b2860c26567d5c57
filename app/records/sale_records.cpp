/*
 * Reads and writes sales, held carts and cashier shifts as JSON objects, and adds up the amounts
 * of a sale. Each fromJson walks the object's fields once, so their order does not matter and
 * unknown keys are skipped. Sales and shifts are read leniently, with fallbacks for damaged
 * values, while discounts, cart lines and carts throw JsonTypeError for most values of the wrong
 * type. Nested records go through their own fromJson and writeJson, by way of readList and
 * writeList where they stand in a list.
 */
#include "records/sale_records.h"

#include <QRandomGenerator>

#include <stdexcept>

namespace calvera {

using namespace recordio;

namespace {

// Random, so that no counter has to be shared; 0 is kept for "no line".
CartLineId newLineId() {
    // Nothing checks the id against those in use: uniqueness rests on the 64 random bits alone.
    // The global generator may be called from several threads.
    CartLineId id = 0;
    while (id == 0) id = QRandomGenerator::global()->generate64();
    return id;
}

// Being noreturn, it can end an else-if chain without a value to return. The message reads like:
// discount field "percent" is not a number.
[[noreturn]] void typeError(const char* record, std::string_view key, const char* expected) {
    throw JsonTypeError(std::string(record) + " field \"" + std::string(key) + "\" is not " +
                        expected);
}

std::optional<Prescription> readOptionalPrescription(const JsonValue& v) {
    // Null, a text or a list all count as no prescription and raise no error, in held carts too.
    // An empty object still gives a prescription.
    if (!v.isObject()) return std::nullopt;
    return Prescription::fromJson(v.object());
}

template <typename R>
void writeList(JsonWriter& w, std::string_view key, const std::vector<R>& items) {
    // The key is written even for an empty list, as []; a caller that wants the field left out
    // tests for that first.
    w.key(key);
    w.beginList();
    for (const R& r : items) r.writeJson(w);
    w.endList();
}

// Each object element of a list through its reader; other elements are skipped.
template <typename R>
std::vector<R> readList(const JsonValue& v) {
    std::vector<R> out;
    if (!v.isList()) return out;
    const JsonList list = v.list();
    // An upper bound: elements that are not objects are counted here but not added.
    out.reserve(list.size());
    for (const JsonValue e : list)
        if (e.isObject()) out.push_back(R::fromJson(e.object()));
    return out;
}

// A list of quantities, each through readQty. Anything but a list of numbers gives the empty list:
// a quantity read as 0 in place of a damaged value would claim less than was there.
std::vector<double> readQtyList(const JsonValue& v) {
    std::vector<double> out;
    if (!v.isList()) return out;
    const JsonList list = v.list();
    out.reserve(list.size());
    for (const JsonValue e : list) {
        // One bad element also drops the quantities already read: [2, null, 3] gives the empty
        // list, not 2 and 3.
        if (!e.isNumber()) return {};
        out.push_back(readQty(e));
    }
    return out;
}

}  // namespace

// ---- BatchTake ----

BatchTake BatchTake::fromJson(const JsonObject& o) {
    BatchTake b;
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        if (k == "number") b.number = asText(f.value);
        else if (k == "expiry") b.expiry = readOptionalTime(f.value);
        else if (k == "qty") b.qty = readQty(f.value);
    }
    return b;
}

void BatchTake::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("number", number);
    // Only the date is written, so a time of day in expiry does not survive being stored and read
    // again.
    writeDateOrNull(w, "expiry", expiry);
    w.field("qty", qty);
    w.endObject();
}

// ---- SaleLine ----

SaleLine SaleLine::fromJson(const JsonObject& o) {
    SaleLine l;
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        // The first four texts tend to repeat from line to line and come from the shared cache;
        // detail is read on its own. A null perPack becomes 1.0 here, the value that writeJson
        // leaves out.
        if (k == "productId") l.productId = readSharedText(v);
        else if (k == "name") l.name = readSharedText(v);
        else if (k == "sku") l.sku = readSharedText(v);
        else if (k == "unit") l.unit = readSharedText(v);
        else if (k == "qty") l.qty = readQty(v);
        else if (k == "unitPrice") l.unitPrice = asInt(v);
        else if (k == "unitCost") l.unitCost = asInt(v);
        else if (k == "taxRate") l.taxRate = asDouble(v);
        else if (k == "gross") l.gross = asInt(v);
        else if (k == "discount") l.discount = asInt(v);
        else if (k == "tax") l.tax = asInt(v);
        else if (k == "total") l.total = asInt(v);
        else if (k == "perPack") l.perPack = v.isNull() ? 1.0 : readQty(v);
        else if (k == "batches") l.batches = readList<BatchTake>(v);
        else if (k == "detail") l.detail = asText(v);
        else if (k == "restocked") l.restocked = readQtyList(v);
    }
    // Done after the loop so that a missing unit and an empty one both end up as "pc".
    if (l.unit.isEmpty()) l.unit = QStringLiteral("pc");
    return l;
}

void SaleLine::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("productId", productId);
    w.field("name", name);
    w.field("sku", sku);
    w.field("unit", unit);
    w.field("qty", qty);
    w.field("unitPrice", unitPrice);
    w.field("unitCost", unitCost);
    w.field("taxRate", taxRate);
    w.field("gross", gross);
    w.field("discount", discount);
    w.field("tax", tax);
    w.field("total", total);
    // Fields with their usual value are left out from here on. Reading such a line back leaves the
    // member's default, so the default of perPack has to stay 1.0 for the round trip to hold.
    if (perPack != 1.0) w.field("perPack", perPack);
    if (!batches.empty()) writeList(w, "batches", batches);
    if (!detail.isEmpty()) w.field("detail", detail);
    if (!restocked.empty()) {
        // Written by hand because writeList needs elements with a writeJson member, and these are
        // plain numbers.
        w.key("restocked");
        w.beginList();
        for (double qty : restocked) w.number(qty);
        w.endList();
    }
    w.endObject();
}

// ---- Payment and Prescription ----

Payment Payment::fromJson(const JsonObject& o) {
    Payment p;
    // Set before the loop for an object with no "method" at all, so that a missing method and an
    // unknown one read the same.
    p.method = PayMethod::other;
    for (const JsonField f : o) {
        if (f.key == "method") p.method = readPayMethod(f.value, PayMethod::other);
        else if (f.key == "amount") p.amount = asInt(f.value);
    }
    return p;
}

void Payment::writeJson(JsonWriter& w) const {
    w.beginObject();
    writeName(w, "method", enumName(method));
    w.field("amount", amount);
    w.endObject();
}

Prescription Prescription::fromJson(const JsonObject& o) {
    Prescription p;
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        if (k == "patient") p.patient = asText(f.value);
        else if (k == "doctor") p.doctor = asText(f.value);
        else if (k == "number") p.number = asText(f.value);
        else if (k == "note") p.note = asText(f.value);
    }
    return p;
}

void Prescription::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("patient", patient);
    w.field("doctor", doctor);
    w.field("number", number);
    w.field("note", note);
    w.endObject();
}

// ---- Sale ----

Sale::Sale() : id(newId()) {}

Money Sale::total() const {
    Money s = 0;
    // The bound is applied at each step. Once the sum has reached it, a later amount of the
    // opposite sign counts from the bound, so the result then depends on the order of the lines.
    for (const SaleLine& l : lines) s = saturatingAdd(s, l.total);
    return s;
}

Money Sale::taxTotal() const {
    Money s = 0;
    for (const SaleLine& l : lines) s = saturatingAdd(s, l.tax);
    return s;
}

Money Sale::discountTotal() const {
    Money s = 0;
    for (const SaleLine& l : lines) s = saturatingAdd(s, l.discount);
    return s;
}

Money Sale::grossTotal() const {
    Money s = 0;
    for (const SaleLine& l : lines) s = saturatingAdd(s, l.gross);
    return s;
}

// Rounds each line before adding, so the result can differ from rounding the whole sum once: two
// lines of unitCost 333 and qty 0.5 cost 166.5 each, which rounds to 167, and give 334 rather than
// 333. The product is taken in double because qty may be a fraction.
Money Sale::costTotal() const {
    Money s = 0;
    for (const SaleLine& l : lines)
        s = saturatingAdd(s, roundHalfAway(double(l.unitCost) * l.qty));
    return s;
}

// Adds the quantities whatever their units: 2 of one line and 0.5 of another give 2.5.
double Sale::itemCount() const {
    double s = 0;
    for (const SaleLine& l : lines) s += l.qty;
    return s;
}

Sale Sale::fromJson(const JsonObject& o) {
    // The default constructor would draw a new id only to have it overwritten. With NoId, a stored
    // sale that lacks an id does not get a random one either.
    Sale s{NoId{}};
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        // For customerId and refundOf, null gives nothing while an empty text gives a present,
        // empty value; code that tests only for presence will see the difference.
        if (k == "id") s.id = asText(v);
        else if (k == "number") s.number = asText(v);
        else if (k == "kind") s.kind = readSaleKind(v);
        else if (k == "time") s.time = readTime(v);
        else if (k == "lines") s.lines = readList<SaleLine>(v);
        else if (k == "payments") s.payments = readList<Payment>(v);
        else if (k == "change") s.change = asInt(v);
        else if (k == "customerId") s.customerId = readOptionalText(v);
        else if (k == "customerName") s.customerName = asText(v);
        else if (k == "cashier") s.cashier = asText(v);
        else if (k == "refundOf") s.refundOf = readOptionalText(v);
        else if (k == "note") s.note = asText(v);
        else if (k == "taxMode") s.taxMode = readTaxMode(v);
        else if (k == "rx") s.rx = readOptionalPrescription(v);
    }
    return s;
}

void Sale::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", id);
    w.field("number", number);
    writeName(w, "kind", enumName(kind));
    writeTime(w, "time", time);
    writeList(w, "lines", lines);
    writeList(w, "payments", payments);
    w.field("change", change);
    w.fieldOrNull("customerId", customerId);
    w.field("customerName", customerName);
    w.field("cashier", cashier);
    w.fieldOrNull("refundOf", refundOf);
    w.field("note", note);
    writeName(w, "taxMode", enumName(taxMode));
    // An absent prescription leaves the key out, whereas customerId and refundOf are written as
    // null. The reader takes a missing key and null alike for rx.
    if (rx) {
        w.key("rx");
        rx->writeJson(w);
    }
    w.endObject();
}

// ---- Discount ----

Discount Discount::fromJson(const JsonObject& o) {
    // Both values are held back until the loop ends, because percent wins over amount whichever
    // comes first in the object.
    double percent = 0;
    Money amount = 0;
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        if (k == "percent") {
            if (v.isNull()) percent = 0;
            else if (v.isNumber()) percent = v.doubleValue();
            else typeError("discount", k, "a number");
        } else if (k == "amount") {
            if (v.isNull()) amount = 0;
            else if (v.isNumber()) amount = v.intValue();
            else typeError("discount", k, "a number");
        }
    }
    Discount d;
    // At most one of the two is set, and only when positive: percent 10 with amount 500 gives 10
    // percent and no amount, while percent -5 with amount 300 gives the amount of 300.
    if (percent > 0) d.percent = percent;
    else if (amount > 0) d.amount = amount;
    return d;
}

void Discount::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("percent", percent);
    w.field("amount", amount);
    w.endObject();
}

// ---- CartLine ----

CartLine::CartLine(std::shared_ptr<const Product> product_, double qty_, bool loose_, Discount discount_,
                   std::optional<Money> unitPrice_)
    : product(std::move(product_)), qty(qty_), discount(discount_), loose(loose_), id(newLineId()) {
    // A price that was given wins, even 0. Otherwise the price comes from the product, by the pack
    // or loose; with neither, unitPrice keeps its default. The test is on the member product,
    // since the parameter product_ has already been moved from.
    if (unitPrice_) unitPrice = *unitPrice_;
    else if (product) unitPrice = loose ? product->loosePriceOrDefault() : product->price;
}

CartLine CartLine::fromJson(const JsonObject& o) {
    // Gathered in locals because the constructor needs them together: the default price depends on
    // both product and loose, which may come in any order.
    std::shared_ptr<const Product> product;
    double qty = 1;
    std::optional<Money> unitPrice;
    Discount discount;
    bool loose = false;
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        if (k == "product") {
            // The one field here for which null is refused as well: a line cannot do without its
            // product.
            if (!v.isObject()) typeError("cart line", k, "an object");
            // The line gets a product object of its own, built from the stored text, rather than
            // one looked up elsewhere.
            product = std::make_shared<Product>(Product::fromJson(v.object()));
        } else if (k == "qty") {
            if (v.isNull()) qty = 1;
            else if (v.isNumber()) qty = clampQty(v.doubleValue());
            else typeError("cart line", k, "a number");
        } else if (k == "unitPrice") {
            // Null counts as no price, so the constructor takes the product's price; a stored 0
            // stays 0.
            if (v.isNull()) unitPrice.reset();
            else if (v.isNumber()) unitPrice = v.intValue();
            else typeError("cart line", k, "a number");
        } else if (k == "discount") {
            if (v.isNull()) discount = Discount{};
            else if (v.isObject()) discount = Discount::fromJson(v.object());
            else typeError("cart line", k, "an object");
        } else if (k == "loose") {
            loose = readTrueOnlyIfTrue(v);
        }
    }
    // Checked after the loop, since only then is it certain that the key did not come.
    if (!product) throw JsonTypeError("cart line field \"product\" is missing");
    return CartLine(std::move(product), qty, loose, discount, unitPrice);
}

void CartLine::writeJson(JsonWriter& w) const {
    // Thrown before beginObject, so this line leaves no half-written object behind. What an
    // enclosing cart has already written stays in the writer.
    if (!product) throw std::invalid_argument("a cart line without a product cannot be written");
    w.beginObject();
    w.key("product");
    product->writeJson(w);
    w.field("qty", qty);
    w.field("unitPrice", unitPrice);
    w.key("discount");
    discount.writeJson(w);
    // Left out when false; the reader takes a missing key as false.
    if (loose) w.field("loose", true);
    w.endObject();
}

// ---- Cart ----

Cart::Cart() : Cart(LocalTime::now()) {}

// For a new cart, which always gets a fresh id. Stored carts are built through NoId in fromJson
// instead.
Cart::Cart(const LocalTime& createdAt_) : id(newId()), createdAt(createdAt_) {}

double Cart::itemCount() const {
    double s = 0;
    for (const CartLine& l : lines) s += l.qty;
    return s;
}

// Reads a held cart strictly: a wrong type in most fields throws and the cart is not returned,
// while customer and rx fall back to none. The clock gives the creation time of a cart that has
// none; it may be empty, and then the local time is used.
Cart Cart::fromJson(const JsonObject& o, const Clock& clock) {
    Cart c{NoId{}};
    // Optionals, so that a missing or null field can be told from a stored one. An id stored as an
    // empty text counts as present and is kept.
    std::optional<QString> id;
    std::optional<LocalTime> createdAt;
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        if (k == "id") {
            if (v.isNull()) id.reset();
            else if (v.isText()) id = v.text();
            else typeError("held cart", k, "a text");
        } else if (k == "createdAt") {
            // Only the type is strict: a text that is not a readable date raises no error and
            // gives nothing, so the clock fills in below.
            if (v.isNull()) createdAt.reset();
            else if (v.isText()) createdAt = parseDateOrNull(v.textView());
            else typeError("held cart", k, "a text");
        } else if (k == "lines") {
            // Cleared first, so that a key that comes again replaces the lines instead of adding
            // to them.
            c.lines.clear();
            if (v.isNull()) continue;
            if (!v.isList()) typeError("held cart", k, "a list");
            for (const JsonValue e : v.list())
                if (e.isObject()) c.lines.push_back(CartLine::fromJson(e.object()));
        } else if (k == "discount") {
            if (v.isNull()) c.discount = Discount{};
            else if (v.isObject()) c.discount = Discount::fromJson(v.object());
            else typeError("held cart", k, "an object");
        } else if (k == "customer") {
            // More lenient than the fields around it: a customer of the wrong type gives a cart
            // without one instead of an error.
            c.customer = v.isObject() ? std::make_shared<Customer>(Customer::fromJson(v.object()))
                                      : nullptr;
        } else if (k == "note") {
            if (v.isNull()) c.note.clear();
            else if (v.isText()) c.note = v.text();
            else typeError("held cart", k, "a text");
        } else if (k == "rx") {
            c.rx = readOptionalPrescription(v);
        }
    }
    // Filled in after the loop, so an id is drawn only when needed. A cart stored without one gets
    // a different id at each reading until it is written back.
    c.id = id ? *id : newId();
    c.createdAt = createdAt ? *createdAt : (clock ? clock() : LocalTime::now());
    return c;
}

void Cart::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", id);
    writeTime(w, "createdAt", createdAt);
    writeList(w, "lines", lines);
    w.key("discount");
    discount.writeJson(w);
    // The key is always written, with null for no customer, while rx below is left out when
    // absent.
    w.key("customer");
    if (customer) customer->writeJson(w);
    else w.null();
    w.field("note", note);
    if (rx) {
        w.key("rx");
        rx->writeJson(w);
    }
    w.endObject();
}

// ---- Shift and CashMove ----

CashMove CashMove::fromJson(const JsonObject& o) {
    CashMove m;
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        // None of these readers throws JsonTypeError for a wrong type; an unreadable time becomes
        // the start of the epoch.
        if (k == "amount") m.amount = asInt(f.value);
        else if (k == "reason") m.reason = asText(f.value);
        else if (k == "time") m.time = readTime(f.value);
    }
    return m;
}

void CashMove::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("amount", amount);
    w.field("reason", reason);
    writeTime(w, "time", time);
    w.endObject();
}

Shift::Shift(QString cashier_, const LocalTime& openedAt_, Money openingFloat_)
    : id(newId()), openedAt(openedAt_), openingFloat(openingFloat_), cashier(std::move(cashier_)) {}

Shift Shift::fromJson(const JsonObject& o) {
    // As with sales, NoId avoids drawing an id that the stored one would replace.
    Shift s{NoId{}};
    for (const JsonField f : o) {
        const std::string_view k = f.key;
        const JsonValue& v = f.value;
        // An unreadable closedAt gives nothing, the same as a shift with no closing time. For
        // counted, null and a missing key mean no count, which stays distinct from a count of 0.
        if (k == "id") s.id = asText(v);
        else if (k == "openedAt") s.openedAt = readTime(v);
        else if (k == "openingFloat") s.openingFloat = asInt(v);
        else if (k == "cashier") s.cashier = asText(v);
        else if (k == "closedAt") s.closedAt = readOptionalTime(v);
        else if (k == "counted") s.counted = readOptionalInt(v);
        else if (k == "moves") s.moves = readList<CashMove>(v);
    }
    return s;
}

void Shift::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.field("id", id);
    writeTime(w, "openedAt", openedAt);
    w.field("openingFloat", openingFloat);
    w.field("cashier", cashier);
    // Both optional fields keep their key and hold null when there is no value.
    writeTimeOrNull(w, "closedAt", closedAt);
    w.fieldOrNull("counted", counted);
    writeList(w, "moves", moves);
    w.endObject();
}

}  // namespace calvera
