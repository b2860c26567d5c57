#include "storage/json_store.h"

#include "records/json_writer.h"
#include "records/record_io.h"
#include "records/values.h"

#include <QDate>
#include <QHash>
#include <QPromise>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace calvera {

namespace {

// 92 days of 24 hours: how far back start-up loads sales.
constexpr int64_t kRecentSalesSecs = 92LL * 24 * 3600;
// "shifts.json" keeps the last this many shifts.
constexpr size_t kKeptShifts = 200;
// Lists longer than this are encoded or read in chunks on several threads.
constexpr size_t kChunk = 2048;

QString salesName(const QString& day) { return QStringLiteral("sales-") + day + QStringLiteral(".json"); }
QString movesName(const QString& month) { return QStringLiteral("moves-") + month + QStringLiteral(".json"); }
QString entriesName(const QString& year) { return QStringLiteral("entries-") + year + QStringLiteral(".json"); }
QString yearKey(const LocalTime& t) { return QString::number(t.year()); }

QFuture<void> failedFuture(std::exception_ptr e) {
    QPromise<void> p;
    p.start();
    p.setException(e);
    p.finish();
    return p.future();
}

// Runs fn(0) .. fn(n - 1) on up to the machine's number of threads; fn must not throw.
void parallelFor(size_t n, const std::function<void(size_t)>& fn) {
    const size_t threads = std::min<size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
    if (threads <= 1) {
        for (size_t i = 0; i < n; ++i) fn(i);
        return;
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) fn(i);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

// Encodes items 0..n-1 (get(i) gives a record) as one JSON list; long lists in chunks on several
// threads, joined in order, so the text is the same as a sequential encoding.
template <typename Get>
std::string encodeList(size_t n, Get get) {
    auto encodeRange = [&](size_t from, size_t to, std::string& out) {
        JsonWriter w(out);
        w.beginList();
        for (size_t i = from; i < to; ++i) get(i).writeJson(w);
        w.endList();
    };
    std::string out;
    if (n <= kChunk) {
        encodeRange(0, n, out);
        return out;
    }
    const size_t chunks = (n + kChunk - 1) / kChunk;
    std::vector<std::string> parts(chunks);
    std::vector<std::exception_ptr> errors(chunks);
    parallelFor(chunks, [&](size_t c) {
        try {
            encodeRange(c * kChunk, std::min(n, (c + 1) * kChunk), parts[c]);
        } catch (...) {
            errors[c] = std::current_exception();
        }
    });
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
    size_t total = 2;
    for (const auto& p : parts) total += p.size();
    out.reserve(total);
    out += '[';
    for (size_t c = 0; c < chunks; ++c) {
        if (c > 0) out += ',';
        out.append(parts[c], 1, parts[c].size() - 2);  // without the brackets of the chunk
    }
    out += ']';
    return out;
}

template <typename R>
std::string encodeVector(const std::vector<R>& v) {
    return encodeList(v.size(), [&](size_t i) -> const R& { return v[i]; });
}

template <typename R>
std::string encodeRecords(const std::vector<const R*>& v) {
    return encodeList(v.size(), [&](size_t i) -> const R& { return *v[i]; });
}

template <typename R>
std::string encodeObject(const R& r) {
    std::string out;
    JsonWriter w(out);
    r.writeJson(w);
    return out;
}

// Escaped JSON text of s, quotes included.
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

// ---- time order ----

int64_t wallMicros(const LocalTime& t) {
    constexpr qint64 kEpochJulianDay = 2440588;  // 1970-01-01
    const qint64 days = QDate(t.year(), t.month(), t.day()).toJulianDay() - kEpochJulianDay;
    return (((days * 24 + t.hour()) * 60 + t.minute()) * 60 + t.second()) * 1000000 + t.micro();
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The instant of a local time, as LocalTime::toEpochMicros gives it, with the local offset found
// once per hour of the calendar: converting every record's time through the time-zone rules would
// dominate the load.
class InstantKeys {
public:
    int64_t operator()(const LocalTime& t) {
        const int64_t wall = wallMicros(t);
        const int64_t hour = floorDiv(wall, 3600LL * 1000000);
        auto it = offsets_.constFind(hour);
        if (it == offsets_.cend()) {
            const LocalTime a = LocalTime::fromParts(t.year(), t.month(), t.day(), t.hour());
            const LocalTime b = LocalTime::fromParts(t.year(), t.month(), t.day(), t.hour(), 59, 59, 999999);
            const int64_t oa = wallMicros(a) - a.toEpochMicros();
            const int64_t ob = wallMicros(b) - b.toEpochMicros();
            // The offset changes within this hour: convert each time of it exactly.
            it = offsets_.insert(hour, oa == ob ? std::optional<int64_t>(oa) : std::nullopt);
        }
        return *it ? wall - **it : t.toEpochMicros();
    }

private:
    QHash<int64_t, std::optional<int64_t>> offsets_;
};

// Sorts records by the instant of their time, ascending; equal times keep their order.
template <typename R, typename TimeOf>
void sortByTime(std::vector<R>& list, TimeOf timeOf) {
    InstantKeys instant;
    std::vector<std::pair<int64_t, size_t>> keys;
    keys.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) keys.emplace_back(instant(timeOf(list[i])), i);
    const bool sorted = std::is_sorted(keys.begin(), keys.end(),
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    if (sorted) return;
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<R> out;
    out.reserve(list.size());
    for (const auto& k : keys) out.push_back(std::move(list[k.second]));
    list = std::move(out);
}

void sortSales(std::vector<Sale>& v) { sortByTime(v, [](const Sale& s) -> const LocalTime& { return s.time; }); }

// ---- reading records ----

// The records of a list document, read on several threads for long lists. Each element is read
// by `read`; errors are rethrown in element order, so the first bad element's error wins as in a
// sequential read.
template <typename R, typename Read>
std::vector<R> readList(const std::vector<JsonObject>& objects, Read read) {
    const size_t n = objects.size();
    std::vector<std::optional<R>> slots(n);
    const size_t chunks = (n + kChunk - 1) / kChunk;
    std::vector<std::exception_ptr> errors(chunks);
    parallelFor(chunks, [&](size_t c) {
        try {
            for (size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) slots[i].emplace(read(objects[i]));
        } catch (...) {
            errors[c] = std::current_exception();
        }
    });
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
    std::vector<R> out;
    out.reserve(n);
    for (auto& s : slots) out.push_back(std::move(*s));
    return out;
}

}  // namespace

// ---- state ----

struct JsonStore::State {
    explicit State(DataFolder f) : folder(f), writer(std::move(f)) {}

    DataFolder folder;
    DocumentWriter writer;
    QStringList days;
    QSet<QString> loadedDays, loadedMonths, loadedYears;
    std::atomic<bool> savesBlocked{false};
    // Set when the last write of "days.json" failed or was skipped: the next sales save rewrites it.
    std::shared_ptr<std::atomic<bool>> daysUnsaved = std::make_shared<std::atomic<bool>>(false);

    std::optional<JsonDocument> read(const QString& name);
    std::vector<std::optional<JsonDocument>> readAll(const QStringList& names);

    template <typename Build>
    QFuture<void> save(Build build);

    void loadSalesDays(AppData& data, const QStringList& keys);
    template <typename R>
    void loadPeriods(std::vector<R>& list, QSet<QString>& loaded, const QStringList& keys,
                     QString (*nameOf)(const QString&));

    // The sales document of the time's day and, when the day is new, "days.json"; the days list
    // that the writes hold goes to newDays, for the caller to keep once everything is encoded.
    std::vector<DocumentWrite> salesDayWrites(AppData& data, const LocalTime& time,
                                              std::optional<QStringList>& newDays);
    DocumentWrite movesWrite(AppData& data, const LocalTime& time);
};

std::optional<JsonDocument> JsonStore::State::read(const QString& name) {
    writer.waitFor(name);
    DocumentBytes found = folder.readBytes(name);
    if (found.status == ReadStatus::Missing) return std::nullopt;
    if (found.status == ReadStatus::Unreadable) {
        writer.markDamaged(name);
        return std::nullopt;
    }
    if (found.bytes.isEmpty()) return std::nullopt;
    std::optional<JsonDocument> doc = JsonDocument::parse(found.bytes);
    if (!doc) writer.markDamaged(name);
    return doc;
}

std::vector<std::optional<JsonDocument>> JsonStore::State::readAll(const QStringList& names) {
    std::vector<std::optional<JsonDocument>> docs(size_t(names.size()));
    parallelFor(docs.size(), [&](size_t i) { docs[i] = read(names[qsizetype(i)]); });
    return docs;
}

template <typename Build>
QFuture<void> JsonStore::State::save(Build build) {
    if (savesBlocked) return failedFuture(std::make_exception_ptr(AppError(QString::fromUtf8(kSavedDataUnreadable))));
    try {
        return writer.enqueue(build());
    } catch (...) {
        return failedFuture(std::current_exception());
    }
}

JsonStore::JsonStore(DataFolder folder) : state_(std::make_unique<State>(std::move(folder))) {}

JsonStore::~JsonStore() = default;  // the writer finishes its queue when it is destroyed

const DataFolder& JsonStore::folder() const { return state_->folder; }

std::optional<JsonDocument> JsonStore::readJson(const QString& name) { return state_->read(name); }

QFuture<void> JsonStore::writeJson(const QString& name, const JsonValue& value) {
    try {
        return state_->writer.enqueue({document(name, value.toJson())});
    } catch (...) {
        return failedFuture(std::current_exception());
    }
}

QFuture<void> JsonStore::writeDocuments(std::vector<DocumentWrite> documents) {
    try {
        for (const DocumentWrite& d : documents)
            if (qint64(d.bytes.size()) > kDocumentCap) throw StorageError("document too large");
        return state_->writer.enqueue(std::move(documents));
    } catch (...) {
        return failedFuture(std::current_exception());
    }
}

std::vector<JsonObject> JsonStore::asMapList(const JsonValue& value) { return calvera::asMapList(value); }

QStringList JsonStore::days() const { return state_->days; }
QSet<QString> JsonStore::loadedDays() const { return state_->loadedDays; }
QSet<QString> JsonStore::loadedMonths() const { return state_->loadedMonths; }
QSet<QString> JsonStore::loadedYears() const { return state_->loadedYears; }
bool JsonStore::savesBlocked() const { return state_->savesBlocked; }
void JsonStore::drain() { state_->writer.drain(); }

void JsonStore::clearLoadedPeriods() {
    state_->loadedDays.clear();
    state_->loadedMonths.clear();
    state_->loadedYears.clear();
}

// ---- savers ----

QFuture<void> JsonStore::saveSettings(const AppData& data) {
    return state_->save([&] {
        return std::vector{document(QStringLiteral("settings.json"), encodeObject(data.settings))};
    });
}

namespace {

std::string encodeProducts(const AppData& data) {
    return encodeList(data.products.size(), [&](size_t i) -> const Product& { return *data.products.at(i).second; });
}

std::string encodeCustomers(const AppData& data) {
    return encodeList(data.customers.size(), [&](size_t i) -> const Customer& { return *data.customers.at(i).second; });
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

}  // namespace

QFuture<void> JsonStore::saveProducts(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("products.json"), encodeProducts(data))}; });
}

QFuture<void> JsonStore::saveCustomers(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("customers.json"), encodeCustomers(data))}; });
}

QFuture<void> JsonStore::saveSuppliers(const AppData& data) {
    return state_->save([&] {
        std::string json = encodeList(data.suppliers.size(),
                                      [&](size_t i) -> const Supplier& { return data.suppliers.at(i).second; });
        return std::vector{document(QStringLiteral("suppliers.json"), std::move(json))};
    });
}

QFuture<void> JsonStore::saveCounters(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("counters.json"), encodeCounters(data))}; });
}

QFuture<void> JsonStore::saveShifts(const AppData& data) {
    return state_->save([&] {
        const size_t from = data.shifts.size() > kKeptShifts ? data.shifts.size() - kKeptShifts : 0;
        std::string json = encodeList(data.shifts.size() - from,
                                      [&](size_t i) -> const Shift& { return data.shifts[from + i]; });
        return std::vector{document(QStringLiteral("shifts.json"), std::move(json))};
    });
}

QFuture<void> JsonStore::saveHeld(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("held.json"), encodeVector(data.held))}; });
}

QFuture<void> JsonStore::saveEntries(AppData& data, const LocalTime& date) {
    return state_->save([&] {
        const QString year = yearKey(date);
        if (!state_->loadedYears.contains(year)) loadEntries(data, year);
        std::vector<const LedgerEntry*> of;
        for (const LedgerEntry& e : data.entries)
            if (e.time.year() == date.year()) of.push_back(&e);
        return std::vector{document(entriesName(year), encodeRecords(of))};
    });
}

DocumentWrite JsonStore::State::movesWrite(AppData& data, const LocalTime& time) {
    const QString month = time.monthKey();
    if (!loadedMonths.contains(month)) loadPeriods(data.moves, loadedMonths, {month}, movesName);
    std::vector<const StockMove*> of;
    for (const StockMove& m : data.moves)
        if (m.time.year() == time.year() && m.time.month() == time.month()) of.push_back(&m);
    return document(movesName(month), encodeRecords(of));
}

QFuture<void> JsonStore::saveMoves(AppData& data, const LocalTime& time) {
    return state_->save([&] { return std::vector{state_->movesWrite(data, time)}; });
}

std::vector<DocumentWrite> JsonStore::State::salesDayWrites(AppData& data, const LocalTime& time,
                                                            std::optional<QStringList>& newDays) {
    const QString day = time.dayKey();
    if (!loadedDays.contains(day)) loadSalesDays(data, {day});
    std::vector<const Sale*> of;
    for (const Sale& s : data.sales)
        if (s.time.year() == time.year() && s.time.month() == time.month() && s.time.day() == time.day())
            of.push_back(&s);
    std::vector<DocumentWrite> writes{document(salesName(day), encodeRecords(of))};

    const bool newDay = !days.contains(day);
    if (newDay || *daysUnsaved) {
        QStringList list = days;
        if (newDay) {
            list.append(day);
            list.sort();
        }
        std::string json = "[";
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0) json += ',';
            json += jsonText(list[i]);
        }
        json += ']';
        DocumentWrite w = document(QStringLiteral("days.json"), std::move(json));
        w.done = [flag = daysUnsaved](bool ok) { *flag = !ok; };
        writes.push_back(std::move(w));
        newDays = std::move(list);
    }
    return writes;
}

QFuture<void> JsonStore::saveSalesDay(AppData& data, const LocalTime& time) {
    return state_->save([&] {
        std::optional<QStringList> newDays;
        std::vector<DocumentWrite> writes = state_->salesDayWrites(data, time, newDays);
        if (newDays) state_->days = std::move(*newDays);
        return writes;
    });
}

QFuture<void> JsonStore::saveAfterSale(AppData& data, const Sale& sale, bool withCustomers) {
    return state_->save([&] {
        // Everything is encoded before anything is queued, so an encoding failure writes nothing.
        const LocalTime time = sale.time;  // the sale may move in the list when its day is loaded
        std::optional<QStringList> newDays;
        std::vector<DocumentWrite> sales = state_->salesDayWrites(data, time, newDays);
        DocumentWrite moves = state_->movesWrite(data, time);
        std::vector<DocumentWrite> writes = std::move(sales);
        writes.push_back(document(QStringLiteral("counters.json"), encodeCounters(data)));
        writes.push_back(document(QStringLiteral("products.json"), encodeProducts(data)));
        writes.push_back(std::move(moves));
        if (withCustomers) writes.push_back(document(QStringLiteral("customers.json"), encodeCustomers(data)));
        if (newDays) state_->days = std::move(*newDays);
        return writes;
    });
}

// ---- loading ----

void JsonStore::State::loadSalesDays(AppData& data, const QStringList& keys) {
    QStringList names, toLoad;
    for (const QString& day : keys) {
        if (loadedDays.contains(day)) continue;
        loadedDays.insert(day);
        toLoad.append(day);
        names.append(salesName(day));
    }
    if (toLoad.isEmpty()) return;
    std::vector<std::optional<JsonDocument>> docs = readAll(names);
    std::vector<std::vector<Sale>> read(docs.size());
    for (size_t i = 0; i < docs.size(); ++i)
        if (docs[i]) read[i] = readList<Sale>(calvera::asMapList(docs[i]->root()), &Sale::fromJson);

    QSet<QString> ids;
    ids.reserve(qsizetype(data.sales.size()));
    for (const Sale& s : data.sales) ids.insert(s.id);
    for (std::vector<Sale>& day : read) {
        const size_t before = data.sales.size();
        for (Sale& s : day)
            if (!ids.contains(s.id)) data.sales.push_back(std::move(s));
        // Ids taken before the day's sales, so two sales of one document with one id both stay.
        for (size_t i = before; i < data.sales.size(); ++i) ids.insert(data.sales[i].id);
    }
    sortSales(data.sales);
}

template <typename R>
void JsonStore::State::loadPeriods(std::vector<R>& list, QSet<QString>& loaded, const QStringList& keys,
                                   QString (*nameOf)(const QString&)) {
    QStringList names;
    for (const QString& key : keys) {
        if (loaded.contains(key)) continue;
        loaded.insert(key);
        names.append(nameOf(key));
    }
    if (names.isEmpty()) return;
    std::vector<std::optional<JsonDocument>> docs = readAll(names);
    // Each document's records go in front of the list, as when the periods are loaded one by one.
    for (auto& doc : docs) {
        if (!doc) continue;
        std::vector<R> records = readList<R>(calvera::asMapList(doc->root()), &R::fromJson);
        list.insert(list.begin(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    }
    sortByTime(list, [](const R& r) -> const LocalTime& { return r.time; });
}

void JsonStore::loadSalesDay(AppData& data, const QString& day) { state_->loadSalesDays(data, {day}); }

void JsonStore::loadMoves(AppData& data, const QString& month) {
    state_->loadPeriods(data.moves, state_->loadedMonths, {month}, movesName);
}

void JsonStore::loadEntries(AppData& data, const QString& year) {
    state_->loadPeriods(data.entries, state_->loadedYears, {year}, entriesName);
}

void JsonStore::loadSalesRange(AppData& data, const LocalTime& start, const LocalTime& end) {
    const QString first = start.dayKey();
    const QString last = end.dayKey();
    QStringList keys;
    for (const QString& day : state_->days)
        if (day >= first && day <= last) keys.append(day);
    state_->loadSalesDays(data, keys);
}

AppData JsonStore::loadAll(const LocalTime& now) {
    State& s = *state_;
    s.writer.drain();
    try {
        // The fixed documents, and the period documents that do not depend on the days list, are
        // read and parsed together; the records are then taken in the documented order, so the
        // first failing step is the one that raises.
        const LocalTime prev = LocalTime::fromDate(QDate(now.year(), now.month(), 1).addMonths(-1));
        const QStringList fixed = {"settings.json", "products.json", "customers.json", "suppliers.json",
                                   "counters.json", "shifts.json",   "held.json",     "days.json"};
        std::vector<std::optional<JsonDocument>> docs = s.readAll(fixed);
        auto root = [&](int i) { return docs[size_t(i)] ? docs[size_t(i)]->root() : JsonValue(); };

        AppData data;
        const JsonValue settings = root(0);
        if (settings.isObject()) data.settings = Settings::fromJson(settings.object());

        auto products = readList<std::shared_ptr<Product>>(
            calvera::asMapList(root(1)), [](const JsonObject& o) { return std::make_shared<Product>(Product::fromJson(o)); });
        data.products.reserve(products.size());
        for (auto& p : products) {
            const QString id = p->id;
            data.products.insertOrAssign(id, std::move(p));
        }
        auto customers = readList<std::shared_ptr<Customer>>(
            calvera::asMapList(root(2)), [](const JsonObject& o) { return std::make_shared<Customer>(Customer::fromJson(o)); });
        data.customers.reserve(customers.size());
        for (auto& c : customers) {
            const QString id = c->id;
            data.customers.insertOrAssign(id, std::move(c));
        }
        for (Supplier& sup : readList<Supplier>(calvera::asMapList(root(3)), &Supplier::fromJson)) {
            const QString id = sup.id;
            data.suppliers.insertOrAssign(id, std::move(sup));
        }

        const JsonValue counters = root(4);
        if (counters.isObject())
            for (const JsonField& f : counters.object())
                if (f.value.isNumber()) data.counters.insertOrAssign(QString::fromUtf8(f.key.data(), qsizetype(f.key.size())), f.value.intValue());

        data.shifts = readList<Shift>(calvera::asMapList(root(5)), &Shift::fromJson);
        const Clock clock = [now] { return now; };
        data.held = readList<Cart>(calvera::asMapList(root(6)), [&](const JsonObject& o) { return Cart::fromJson(o, clock); });

        const JsonValue daysValue = root(7);
        if (!daysValue.isNull() && !daysValue.isList()) throw JsonTypeError("days.json: expected a list");
        QStringList days;
        if (daysValue.isList())
            for (const JsonValue& d : daysValue.list())
                if (d.isText()) days.append(d.text());

        // The period documents go through the same loaders as later loads, on a copy of the
        // loaded sets that becomes the store's only when the whole load has succeeded.
        const QSet<QString> keptDays = s.loadedDays, keptMonths = s.loadedMonths, keptYears = s.loadedYears;
        try {
            const QString cutoff = now.addSecs(-kRecentSalesSecs).dayKey();
            QStringList recent;
            for (const QString& d : days)
                if (d >= cutoff) recent.append(d);
            s.loadSalesDays(data, recent);
            s.loadPeriods(data.moves, s.loadedMonths, {now.monthKey(), prev.monthKey()}, movesName);
            s.loadPeriods(data.entries, s.loadedYears, {yearKey(now), yearKey(prev)}, entriesName);
        } catch (...) {
            s.loadedDays = keptDays;
            s.loadedMonths = keptMonths;
            s.loadedYears = keptYears;
            throw;
        }
        s.days = std::move(days);
        s.savesBlocked = false;
        return data;
    } catch (...) {
        s.savesBlocked = true;
        throw;
    }
}

}  // namespace calvera
