#include "storage/store_encode.h"

#include "records/record_io.h"

namespace calvera::store {

std::string jsonText(const QString& s) {
    std::string out;
    JsonWriter w(out);
    w.text(s);
    return out;
}

DocumentWrite document(const QString& name, std::string bytes) {
    if (qint64(bytes.size()) > kDocumentCap) throw StorageError("document too large");
    return DocumentWrite(name, std::move(bytes));
}

std::string encodeSettings(const AppData& data) { return encodeJson(data.settings); }

std::string encodeProducts(const AppData& data) {
    return encodeList(data.products.size(), [&](size_t i) -> const Product& { return *data.products.at(i).second; });
}

std::string encodeCustomers(const AppData& data) {
    return encodeList(data.customers.size(), [&](size_t i) -> const Customer& { return *data.customers.at(i).second; });
}

std::string encodeSuppliers(const AppData& data) {
    return encodeList(data.suppliers.size(), [&](size_t i) -> const Supplier& { return data.suppliers.at(i).second; });
}

std::string encodeCounters(const AppData& data) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : data.counters) {
        if (!first) out += ',';
        first = false;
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
    kept.reserve(data.shifts.size() - from + 1);
    const Shift* open = data.currentShift();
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

}  // namespace calvera::store
