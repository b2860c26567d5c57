/*
 * Turns the AppData into the bytes of each stored document. The joined and the Fresh encoders
 * reach products, customers and suppliers through the same accessors, so both list the same
 * records in the same order and checkKeptText() can compare them byte for byte. BufferShelf lends
 * the output strings: take() hands one out and the function from giveBackFor() returns it, so its
 * state is shared and locked.
 */
#include "storage/store_encode.h"

#include "records/record_io.h"

#include <QtGlobal>

#include <cstdio>

namespace calvera::store {

std::string jsonText(const QString& s) {
    std::string out;
    JsonWriter w(out);
    w.text(s);
    return out;
}

DocumentWrite document(const QString& name, std::string bytes) {
    // Checked before the bytes become a write, so an oversized document is refused before it can
    // be queued. A size equal to the cap passes, as in fitsWhenWritten().
    if (qint64(bytes.size()) > kDocumentCap) throw StorageError("document too large");
    return DocumentWrite(name, std::move(bytes));
}

std::string encodeSettings(const AppData& data) { return encodeJson(data.settings); }

namespace {

const Product& productAt(const AppData& data, size_t i) { return *data.products.at(i).second; }
const Customer& customerAt(const AppData& data, size_t i) { return *data.customers.at(i).second; }
const Supplier& supplierAt(const AppData& data, size_t i) { return data.suppliers.at(i).second; }

template <typename String>
std::string joined(String encode) {
    std::string out;
    encode(out);
    return out;
}

}  // namespace

void encodeProducts(const AppData& data, std::string& out) {
    // The explicit reference return type matters: a plain lambda would return a copy, and the kept
    // text would be made on that copy and lost.
    const auto get = [&](size_t i) -> const Product& { return productAt(data, i); };
    joinKept(out, recordItems(data.products.size(), get));
}

void encodeCustomers(const AppData& data, std::string& out) {
    const auto get = [&](size_t i) -> const Customer& { return customerAt(data, i); };
    joinKept(out, recordItems(data.customers.size(), get));
}

void encodeSuppliers(const AppData& data, std::string& out) {
    const auto get = [&](size_t i) -> const Supplier& { return supplierAt(data, i); };
    joinKept(out, recordItems(data.suppliers.size(), get));
}

std::string encodeProducts(const AppData& data) {
    return joined([&](std::string& out) { encodeProducts(data, out); });
}

std::string encodeCustomers(const AppData& data) {
    return joined([&](std::string& out) { encodeCustomers(data, out); });
}

std::string encodeSuppliers(const AppData& data) {
    return joined([&](std::string& out) { encodeSuppliers(data, out); });
}

std::string encodeProductsFresh(const AppData& data) {
    // Calls writeJson on every record instead of asking for its kept text, so a stale kept text
    // cannot hide in the result.
    return encodeList(data.products.size(), [&](size_t i) -> const Product& { return productAt(data, i); });
}

std::string encodeCustomersFresh(const AppData& data) {
    return encodeList(data.customers.size(), [&](size_t i) -> const Customer& { return customerAt(data, i); });
}

std::string encodeSuppliersFresh(const AppData& data) {
    return encodeList(data.suppliers.size(), [&](size_t i) -> const Supplier& { return supplierAt(data, i); });
}

std::string encodeCounters(const AppData& data) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : data.counters) {
        if (!first) out += ',';
        first = false;
        // Keys go through jsonText() because they may need escaping; values are plain integers.
        // Counters a = 1 and b = 2 give {"a":1,"b":2}, and no counters give {}.
        out += jsonText(key);
        out += ':';
        out += std::to_string(value);
    }
    out += '}';
    return out;
}

std::string encodeShifts(const AppData& data) {
    // Dropping the open shift would lose the drawer's float and moves, and let a second shift
    // open beside it.
    const size_t from = data.shifts.size() > kKeptShifts ? data.shifts.size() - kKeptShifts : 0;
    std::vector<const Shift*> kept;
    // One place more than the tail, for an open shift older than it.
    kept.reserve(data.shifts.size() - from + 1);
    const Shift* open = data.currentShift();
    // With 250 shifts the tail starts at index 50: an open shift at 10 is put in front, keeping
    // list order, while one at 120 is left to the loop, which would otherwise list it twice. The
    // null test comes first so that shifts[from] is not evaluated when no shift is open.
    if (open && open < &data.shifts[from]) kept.push_back(open);
    for (size_t i = from; i < data.shifts.size(); ++i) kept.push_back(&data.shifts[i]);
    return encodeRecords(kept);
}

std::string encodeHeld(const AppData& data) { return encodeVector(data.held); }

std::string encodeDays(const QStringList& days) {
    std::string json = "[";
    for (qsizetype i = 0; i < days.size(); ++i) {
        if (i > 0) json += ',';
        json += jsonText(days[i]);
    }
    json += ']';
    return json;
}

bool checksKeptTexts() {
#ifdef CALVERA_SANITIZE
    return true;
#else
    // An unset variable or one that is not an integer reads as 0, so "1" turns the check on but
    // "true" does not.
    return qEnvironmentVariableIntValue("CALVERA_CHECK_KEPT_TEXTS") != 0;
#endif
}

void checkKeptText(const QString& name, const std::string& joined, const std::string& fresh) {
    if (joined == fresh) return;
    size_t at = 0;
    while (at < joined.size() && at < fresh.size() && joined[at] == fresh[at]) ++at;
    // Shows up to 80 bytes before the difference: at byte 500 the excerpt covers 420 to 659. When
    // one text is a prefix of the other, the difference is at the shorter one's end, so substr
    // still starts within both.
    const size_t from = at > 80 ? at - 80 : 0;
    std::fprintf(stderr, "The kept texts of %s differ from a fresh encoding at byte %zu:\n  joined: %s\n  fresh:  %s\n",
                 qPrintable(name), at, joined.substr(from, 240).c_str(), fresh.substr(from, 240).c_str());
    qFatal("A record was changed without moving its change mark (records/kept_text.h)");
}

namespace {

// The kind of a document for the shelf: its prefix for the period documents, else its name.
QString shelfKind(const QString& name) {
    for (const char* prefix : {"sales-", "moves-", "entries-"})
        if (name.startsWith(QLatin1String(prefix))) return QString::fromLatin1(prefix);
    return name;
}

}  // namespace

std::string BufferShelf::take(const QString& name) {
    std::string out;
    {
        std::lock_guard lock(shared_->mutex);
        auto it = shared_->spare.find(shelfKind(name));
        if (it != shared_->spare.end()) {
            out = std::move(*it);
            // The entry leaves the shelf with its buffer, so two documents of one kind encoded at
            // the same time never share one.
            shared_->spare.erase(it);
        }
    }
    out.clear();
    return out;
}

std::function<void(std::string)> BufferShelf::giveBackFor(const QString& name) {
    // The kind is worked out now and the state is held by shared pointer, so the call needs
    // neither the name nor the shelf to be alive later.
    return [shared = shared_, kind = shelfKind(name)](std::string bytes) {
        std::lock_guard lock(shared->mutex);
        std::string& spare = shared->spare[kind];
        // Of two buffers returned for one kind the one with more capacity stays; the other is
        // freed.
        if (bytes.capacity() > spare.capacity()) spare = std::move(bytes);
    };
}

}  // namespace calvera::store
