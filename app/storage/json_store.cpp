#include "storage/json_store.h"

#include "records/json_writer.h"
#include "records/record_io.h"
#include "records/values.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <limits>
#include <mutex>
#include <exception>
#include <functional>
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

// ---- period documents ----
// A record that a period document holds although its time lies in another period stays with the
// document it was read from: storedIn names that document's key, the saver of that period writes
// it back there and the saver of the record's own period leaves it out. So a save never drops a
// record it has read, and no record moves from one document to another.

// One day ("YYYY-MM-DD"), month ("YYYY-MM") or year ("YYYY") of the period documents.
struct Period {
    QString key;
    int year = 0;
    int month = 0;  // 0 for a year
    int day = 0;    // 0 for a month or a year
    bool valid = false;  // false for a key that no time gives: it holds no time

    bool holds(const LocalTime& t) const {
        return valid && t.year() == year && (month == 0 || t.month() == month) && (day == 0 || t.day() == day);
    }

    static Period dayOf(const LocalTime& t) { return {t.dayKey(), t.year(), t.month(), t.day(), true}; }
    static Period monthOf(const LocalTime& t) { return {t.monthKey(), t.year(), t.month(), 0, true}; }
    static Period yearOf(const LocalTime& t) { return {yearKey(t), t.year(), 0, 0, true}; }

    // The period of a document's key, as the keys of record times are made.
    static Period ofDayKey(const QString& key) {
        const QDate d = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
        return checked(key, d.isValid() ? dayOf(LocalTime::fromDate(d)) : Period{});
    }
    static Period ofMonthKey(const QString& key) {
        const QDate d = QDate::fromString(key + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        return checked(key, d.isValid() ? monthOf(LocalTime::fromDate(d)) : Period{});
    }
    static Period ofYearKey(const QString& key) {
        bool ok = false;
        const int year = key.toInt(&ok);
        return checked(key, ok ? yearOf(LocalTime::fromParts(year, 1, 1)) : Period{});
    }

private:
    static Period checked(const QString& key, Period p) {
        if (p.key != key) p = Period{};
        p.key = key;
        return p;
    }
};

// Whether the record is written into the period's document.
template <typename R>
bool writtenIn(const R& r, const Period& period) {
    return r.storedIn.isEmpty() ? period.holds(r.time) : r.storedIn == period.key;
}

// The reader of the records of a period document: a record whose time lies outside the period
// is marked as stored in it.
template <typename R>
auto periodRecords(Period period) {
    return [period](const JsonObject& o) {
        R r = R::fromJson(o);
        if (!period.holds(r.time)) r.storedIn = period.key;
        return r;
    };
}

QFuture<void> failedFuture(std::exception_ptr e) {
    QPromise<void> p;
    p.start();
    p.setException(e);
    p.finish();
    return p.future();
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
// once per calendar day (checked at both ends of the day): converting every record's time through
// the time-zone rules would dominate the load.
class InstantKeys {
public:
    int64_t operator()(const LocalTime& t) {
        const int64_t wall = wallMicros(t);
        const int64_t day = floorDiv(wall, 86400LL * 1000000);
        auto it = offsets_.constFind(day);
        if (it == offsets_.cend()) {
            const LocalTime a = LocalTime::fromParts(t.year(), t.month(), t.day());
            const LocalTime b = LocalTime::fromParts(t.year(), t.month(), t.day(), 23, 59, 59, 999999);
            const int64_t oa = wallMicros(a) - a.toEpochMicros();
            const int64_t ob = wallMicros(b) - b.toEpochMicros();
            // The offset changes during this day (a daylight-saving change): convert each time of
            // the day exactly.
            it = offsets_.insert(day, oa == ob ? std::optional<int64_t>(oa) : std::nullopt);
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

// A set of tasks run on the application's thread pool and on the calling thread; a running task
// may add more. run() returns when all are done. The caller runs the tasks that no pool thread has
// started yet, so a group finishes even while the pool is busy with other work (a load that itself
// runs on the pool, for example). Tasks must not throw.
class TaskGroup {
public:
    void add(std::function<void()> task) {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->queue.push_back(std::move(task));
            ++shared_->pending;
        }
        shared_->changed.notify_all();
        // The pool's runnable holds the group's state: it may start after run() has returned.
        QThreadPool::globalInstance()->start([shared = shared_] { shared->runNext(); });
    }

    void run() {
        std::unique_lock lock(shared_->mutex);
        while (shared_->pending > 0) {
            if (!shared_->queue.empty()) shared_->runFront(lock);
            else shared_->changed.wait(lock);
        }
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;           // a task was added or finished
        std::deque<std::function<void()>> queue;   // added and not started
        size_t pending = 0;                        // added and not finished

        // Runs the next task not started yet, if there is one.
        void runNext() {
            std::unique_lock lock(mutex);
            if (!queue.empty()) runFront(lock);
        }
        // Runs the first queued task without the lock (held on entry and on return).
        void runFront(std::unique_lock<std::mutex>& lock) {
            std::function<void()> task = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            --pending;
            changed.notify_all();
        }
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Runs fn(0) .. fn(n - 1) on the pool and the calling thread; fn must not throw.
void parallelFor(size_t n, const std::function<void(size_t)>& fn) {
    if (n <= 1) {
        if (n == 1) fn(0);
        return;
    }
    TaskGroup group;
    for (size_t i = 0; i < n; ++i) group.add([&fn, i] { fn(i); });
    group.run();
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

// One decoded document, read by a task.
struct DocLoad {
    std::optional<JsonDocument> doc;
    JsonValue root() const { return doc ? doc->root() : JsonValue(); }
};

// The records of one list document, read by tasks: long lists in chunks on several threads.
template <typename R>
struct ListLoad {
    std::vector<std::optional<R>> records;
    std::vector<std::exception_ptr> errors;  // one per chunk, in element order
    // Set before the read: each chunk also adds up the bytes its records take when written.
    bool measure = false;
    std::vector<int64_t> written;  // one per chunk; int64 max for a record that cannot be written

    // The size of the list as the savers would write these records (brackets and commas
    // included), or int64 max; without measure, 0. Asked before take().
    int64_t writtenSize() const {
        if (!measure) return 0;
        int64_t size = 2 + (records.size() > 1 ? int64_t(records.size()) - 1 : 0);
        for (const int64_t w : written) {
            if (w > std::numeric_limits<int64_t>::max() - size) return std::numeric_limits<int64_t>::max();
            size += w;
        }
        return size;
    }

    // Raises the error of the first element that failed, as a sequential read would.
    void check() const {
        for (const auto& e : errors)
            if (e) std::rethrow_exception(e);
    }

    // The records in document order.
    std::vector<R> take() {
        check();
        std::vector<R> out;
        out.reserve(records.size());
        for (auto& r : records) out.push_back(std::move(*r));
        records.clear();
        return out;
    }
};

template <typename R>
const R& recordOf(const R& r) { return r; }
template <typename R>
const R& recordOf(const std::shared_ptr<R>& r) { return *r; }

// The bytes the records from..to-1 take when written, or int64 max when one cannot be written.
template <typename R>
int64_t writtenBytes(const std::vector<std::optional<R>>& records, size_t from, size_t to) {
    std::string buffer;
    int64_t total = 0;
    try {
        for (size_t i = from; i < to; ++i) {
            buffer.clear();
            JsonWriter w(buffer);
            recordOf(*records[i]).writeJson(w);
            total += int64_t(buffer.size());
        }
    } catch (...) {
        return std::numeric_limits<int64_t>::max();
    }
    return total;
}

template <typename Reader>
void scheduleDoc(TaskGroup& group, Reader& reader, const QString& name, DocLoad& out) {
    group.add([&reader, name, &out] {
        try {
            out.doc = reader(name);
        } catch (...) {
            out.doc.reset();  // out of memory: read as nothing
        }
    });
}

// Reads the document and each object of its list through `read` into `out`.
template <typename R, typename Reader, typename Read>
void scheduleList(TaskGroup& group, Reader& reader, const QString& name, ListLoad<R>& out, Read read) {
    group.add([&group, &reader, name, &out, read] {
        struct Source {
            JsonDocument doc;
            std::vector<JsonObject> objects;
        };
        std::shared_ptr<Source> src;
        try {
            std::optional<JsonDocument> doc = reader(name);
            if (!doc) return;
            src = std::make_shared<Source>(Source{std::move(*doc), {}});
            src->objects = calvera::asMapList(src->doc.root());
        } catch (...) {
            out.errors.assign(1, std::current_exception());
            return;
        }
        const size_t n = src->objects.size();
        const size_t chunks = (n + kChunk - 1) / kChunk;
        out.records.resize(n);
        out.errors.resize(chunks);
        if (out.measure) out.written.resize(chunks);
        for (size_t c = 0; c < chunks; ++c) {
            auto convert = [src, &out, read, c, n] {
                const size_t from = c * kChunk, to = std::min(n, (c + 1) * kChunk);
                try {
                    for (size_t i = from; i < to; ++i) out.records[i].emplace(read(src->objects[i]));
                } catch (...) {
                    out.errors[c] = std::current_exception();
                    return;
                }
                if (out.measure) out.written[c] = writtenBytes(out.records, from, to);
            };
            // The last chunk runs here; the others go to the free threads.
            if (c + 1 == chunks)
                convert();
            else
                group.add(std::move(convert));
        }
    });
}

// Appends the sales of each day's document in order, leaving out those whose id is already in
// memory (taken before each day's sales, so two sales with one id in one document both stay), and
// sorts the whole list by time.
void mergeSales(std::vector<Sale>& sales, std::deque<ListLoad<Sale>>& days) {
    size_t total = sales.size();
    for (ListLoad<Sale>& day : days) {
        day.check();
        total += day.records.size();
    }
    if (total == sales.size()) return;
    sales.reserve(total);
    QSet<QString> ids;
    ids.reserve(qsizetype(total));
    for (const Sale& s : sales) ids.insert(s.id);
    for (ListLoad<Sale>& day : days) {
        const size_t before = sales.size();
        for (std::optional<Sale>& s : day.records)
            if (!ids.contains(s->id)) sales.push_back(std::move(*s));
        day.records.clear();
        for (size_t i = before; i < sales.size(); ++i) ids.insert(sales[i].id);
    }
    sortSales(sales);
}

// Puts each period document's records in front of the list, in the order the documents were
// named (so the last named comes first), and sorts the whole list by time. No duplicates are
// removed.
template <typename R>
void mergePeriods(std::vector<R>& list, std::deque<ListLoad<R>>& periods) {
    size_t total = list.size();
    for (ListLoad<R>& p : periods) {
        p.check();
        total += p.records.size();
    }
    if (total == list.size()) return;
    std::vector<R> out;
    out.reserve(total);
    for (auto p = periods.rbegin(); p != periods.rend(); ++p) {
        for (std::optional<R>& r : p->records) out.push_back(std::move(*r));
        p->records.clear();
    }
    std::move(list.begin(), list.end(), std::back_inserter(out));
    list = std::move(out);
    sortByTime(list, [](const R& r) -> const LocalTime& { return r.time; });
}

// The keys not yet loaded (each once), now marked as loaded.
QStringList markNew(QSet<QString>& loaded, const QStringList& keys) {
    QStringList out;
    for (const QString& key : keys) {
        if (loaded.contains(key)) continue;
        loaded.insert(key);
        out.append(key);
    }
    return out;
}

}  // namespace

// What a document must hold for its reader to take all of it. A document of another shape still
// loads (the readers skip what they cannot take), but it is kept aside before it is replaced.
enum class Shape {
    Any,
    Object,           // settings.json
    ObjectOfNumbers,  // counters.json
    ListOfObjects,    // the record lists
    ListOfTexts,      // days.json
};

bool hasShape(const JsonValue& root, Shape shape) {
    switch (shape) {
    case Shape::Any: return true;
    case Shape::Object: return root.isObject();
    case Shape::ObjectOfNumbers:
        if (!root.isObject()) return false;
        for (const JsonField f : root.object())
            if (!f.value.isNumber()) return false;
        return true;
    case Shape::ListOfObjects:
    case Shape::ListOfTexts:
        if (!root.isList()) return false;
        for (const JsonValue e : root.list())
            if (shape == Shape::ListOfObjects ? !e.isObject() : !e.isText()) return false;
        return true;
    }
    return true;
}

// ---- state ----

struct JsonStore::State {
    explicit State(DataFolder f) : folder(f), writer(std::move(f)) {}

    DataFolder folder;
    DocumentWriter writer;
    QStringList days;
    QSet<QString> loadedDays, loadedMonths, loadedYears;
    std::atomic<bool> savesBlocked{false};
    // Documents whose last write failed or was skipped. A failed sale stays in memory, but its
    // day, its month, the days list or the customers may not be saved again for a long time (a
    // sale just before midnight, the next one paid in cash): the next sale's save writes them
    // too. Changed on the writer thread.
    struct Unsaved {
        std::mutex mutex;
        QSet<QString> names;
    };
    std::shared_ptr<Unsaved> unsaved = std::make_shared<Unsaved>();
    // Keeps the outcome of w in unsaved: a failure notes its document, a success clears it.
    void track(DocumentWrite& w) {
        w.done = [u = unsaved, name = w.name](bool ok) {
            std::lock_guard lock(u->mutex);
            if (ok)
                u->names.remove(name);
            else
                u->names.insert(name);
        };
    }
    bool isUnsaved(const QString& name) {
        std::lock_guard lock(unsaved->mutex);
        return unsaved->names.contains(name);
    }
    DocumentWrite customersWrite(const AppData& data);
    DocumentWrite salesWrite(AppData& data, LocalTime time);

    std::optional<JsonDocument> read(const QString& name, Shape shape = Shape::Any);
    auto reader(Shape shape) {
        return [this, shape](const QString& name) { return read(name, shape); };
    }

    template <typename Build>
    QFuture<void> save(Build build);

    void loadSalesDays(AppData& data, const QStringList& keys);
    template <typename R>
    void loadPeriods(std::vector<R>& list, QSet<QString>& loaded, const QStringList& keys,
                     QString (*nameOf)(const QString&), Period (*periodOf)(const QString&));

    // The sales document of the time's day and, when the day is new, "days.json"; the days list
    // that the writes hold goes to newDays, for the caller to keep once everything is encoded.
    std::vector<DocumentWrite> salesDayWrites(AppData& data, LocalTime time,
                                              std::optional<QStringList>& newDays);
    DocumentWrite movesWrite(AppData& data, LocalTime time);
    DocumentWrite entriesWrite(AppData& data, LocalTime date);
    // The document of one month of moves or year of entries, its records loaded first.
    template <typename R>
    DocumentWrite periodWrite(std::vector<R>& list, QSet<QString>& loaded, const Period& period,
                              QString (*nameOf)(const QString&), Period (*periodOf)(const QString&));
};

std::optional<JsonDocument> JsonStore::State::read(const QString& name, Shape shape) {
    writer.waitFor(name);
    // The JSON parser refuses invalid UTF-8 itself, which marks the document damaged below.
    DocumentBytes found = folder.readBytes(name, false);
    if (found.status == ReadStatus::Missing) return std::nullopt;
    if (found.status == ReadStatus::Unreadable) {
        writer.markDamaged(name);
        return std::nullopt;
    }
    if (found.bytes.isEmpty()) return std::nullopt;
    std::optional<JsonDocument> doc = JsonDocument::parse(found.bytes);
    if (!doc || !hasShape(doc->root(), shape)) writer.markDamaged(name);
    return doc;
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
    return state_->save([&] { return std::vector{state_->customersWrite(data)}; });
}

namespace {

std::string encodeSuppliers(const AppData& data) {
    return encodeList(data.suppliers.size(), [&](size_t i) -> const Supplier& { return data.suppliers.at(i).second; });
}

DocumentWrite suppliersWrite(const AppData& data) {
    return document(QStringLiteral("suppliers.json"), encodeSuppliers(data));
}

// Whether the document that encode gives fits under the cap; one that cannot be encoded does not.
template <typename Encode>
bool fitsWhenWritten(Encode encode) {
    try {
        return qint64(encode().size()) <= kDocumentCap;
    } catch (...) {
        return false;
    }
}

DocumentWrite shiftsWrite(const AppData& data) {
    // The last 200, and the open shift however long ago it was opened: dropping it would lose
    // the drawer's float and moves, and let a second shift open beside it.
    const size_t from = data.shifts.size() > kKeptShifts ? data.shifts.size() - kKeptShifts : 0;
    std::vector<const Shift*> kept;
    kept.reserve(data.shifts.size() - from + 1);
    const Shift* open = data.currentShift();
    if (open && open < &data.shifts[from]) kept.push_back(open);
    for (size_t i = from; i < data.shifts.size(); ++i) kept.push_back(&data.shifts[i]);
    return document(QStringLiteral("shifts.json"), encodeRecords(kept));
}

}  // namespace

QFuture<void> JsonStore::saveSuppliers(const AppData& data) {
    return state_->save([&] { return std::vector{suppliersWrite(data)}; });
}

QFuture<void> JsonStore::saveCounters(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("counters.json"), encodeCounters(data))}; });
}

QFuture<void> JsonStore::saveShifts(const AppData& data) {
    return state_->save([&] { return std::vector{shiftsWrite(data)}; });
}

QFuture<void> JsonStore::saveHeld(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("held.json"), encodeVector(data.held))}; });
}

QFuture<void> JsonStore::saveEntries(AppData& data, const LocalTime& date) {
    return state_->save([&] { return std::vector{state_->entriesWrite(data, date)}; });
}

template <typename R>
DocumentWrite JsonStore::State::periodWrite(std::vector<R>& list, QSet<QString>& loaded, const Period& period,
                                            QString (*nameOf)(const QString&), Period (*periodOf)(const QString&)) {
    loadPeriods(list, loaded, {period.key}, nameOf, periodOf);
    std::vector<const R*> of;
    for (const R& r : list)
        if (writtenIn(r, period)) of.push_back(&r);
    return document(nameOf(period.key), encodeRecords(of));
}

DocumentWrite JsonStore::State::entriesWrite(AppData& data, LocalTime date) {
    // date is a copy: the caller's time may live in a list that the load reorders.
    return periodWrite(data.entries, loadedYears, Period::yearOf(date), entriesName, &Period::ofYearKey);
}

DocumentWrite JsonStore::State::movesWrite(AppData& data, LocalTime time) {
    DocumentWrite w = periodWrite(data.moves, loadedMonths, Period::monthOf(time), movesName, &Period::ofMonthKey);
    track(w);
    return w;
}

DocumentWrite JsonStore::State::customersWrite(const AppData& data) {
    DocumentWrite w = document(QStringLiteral("customers.json"), encodeCustomers(data));
    track(w);
    return w;
}

QFuture<void> JsonStore::saveMoves(AppData& data, const LocalTime& time) {
    return state_->save([&] { return std::vector{state_->movesWrite(data, time)}; });
}

DocumentWrite JsonStore::State::salesWrite(AppData& data, LocalTime time) {
    const Period day = Period::dayOf(time);
    if (!loadedDays.contains(day.key)) loadSalesDays(data, {day.key});
    std::vector<const Sale*> of;
    for (const Sale& s : data.sales)
        if (writtenIn(s, day)) of.push_back(&s);
    DocumentWrite w = document(salesName(day.key), encodeRecords(of));
    track(w);
    return w;
}

std::vector<DocumentWrite> JsonStore::State::salesDayWrites(AppData& data, LocalTime time,
                                                            std::optional<QStringList>& newDays) {
    const QString day = time.dayKey();
    std::vector<DocumentWrite> writes;
    writes.push_back(salesWrite(data, time));

    const bool newDay = !days.contains(day);
    if (newDay || isUnsaved(QStringLiteral("days.json"))) {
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
        track(w);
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

        // What an earlier failed save left unwritten, unless this save writes it anyway.
        QStringList left;
        {
            std::lock_guard lock(state_->unsaved->mutex);
            left = QStringList(state_->unsaved->names.begin(), state_->unsaved->names.end());
        }
        left.sort();
        bool customers = withCustomers;
        for (const QString& name : left) {
            auto written = [&](const DocumentWrite& w) { return w.name == name; };
            if (std::any_of(writes.begin(), writes.end(), written)) continue;
            const QDate day = QDate::fromString(name, QStringLiteral("'sales-'yyyy-MM-dd'.json'"));
            const QDate month = QDate::fromString(name, QStringLiteral("'moves-'yyyy-MM'.json'"));
            if (day.isValid())
                writes.push_back(state_->salesWrite(data, LocalTime::fromDate(day)));
            else if (month.isValid())
                writes.push_back(state_->movesWrite(data, LocalTime::fromDate(month)));
            else if (name == QLatin1String("customers.json"))
                customers = true;
        }
        if (customers) writes.push_back(state_->customersWrite(data));
        if (newDays) state_->days = std::move(*newDays);
        return writes;
    });
}

QFuture<void> JsonStore::saveTogether(AppData& data, const std::vector<SavedDocument>& documents) {
    return state_->save([&] {
        // Everything is encoded before anything is queued, so an encoding failure writes nothing.
        std::vector<DocumentWrite> writes;
        writes.reserve(documents.size());
        for (const SavedDocument& d : documents) {
            switch (d.kind) {
            case SavedDocument::Kind::settings:
                writes.push_back(document(QStringLiteral("settings.json"), encodeObject(data.settings)));
                break;
            case SavedDocument::Kind::products:
                writes.push_back(document(QStringLiteral("products.json"), encodeProducts(data)));
                break;
            case SavedDocument::Kind::customers: writes.push_back(state_->customersWrite(data)); break;
            case SavedDocument::Kind::suppliers: writes.push_back(suppliersWrite(data)); break;
            case SavedDocument::Kind::counters:
                writes.push_back(document(QStringLiteral("counters.json"), encodeCounters(data)));
                break;
            case SavedDocument::Kind::shifts: writes.push_back(shiftsWrite(data)); break;
            case SavedDocument::Kind::held:
                writes.push_back(document(QStringLiteral("held.json"), encodeVector(data.held)));
                break;
            case SavedDocument::Kind::moves: writes.push_back(state_->movesWrite(data, d.time)); break;
            case SavedDocument::Kind::entries: writes.push_back(state_->entriesWrite(data, d.time)); break;
            }
        }
        return writes;
    });
}

// ---- loading ----

void JsonStore::State::loadSalesDays(AppData& data, const QStringList& keys) {
    const QStringList days = markNew(loadedDays, keys);
    if (days.isEmpty()) return;
    TaskGroup group;
    auto readDoc = reader(Shape::ListOfObjects);
    std::deque<ListLoad<Sale>> loads(size_t(days.size()));
    for (qsizetype i = 0; i < days.size(); ++i)
        scheduleList(group, readDoc, salesName(days[i]), loads[size_t(i)],
                     periodRecords<Sale>(Period::ofDayKey(days[i])));
    group.run();
    mergeSales(data.sales, loads);
}

template <typename R>
void JsonStore::State::loadPeriods(std::vector<R>& list, QSet<QString>& loaded, const QStringList& keys,
                                   QString (*nameOf)(const QString&), Period (*periodOf)(const QString&)) {
    const QStringList periods = markNew(loaded, keys);
    if (periods.isEmpty()) return;
    TaskGroup group;
    auto readDoc = reader(Shape::ListOfObjects);
    std::deque<ListLoad<R>> loads(size_t(periods.size()));
    for (qsizetype i = 0; i < periods.size(); ++i)
        scheduleList(group, readDoc, nameOf(periods[i]), loads[size_t(i)], periodRecords<R>(periodOf(periods[i])));
    group.run();
    mergePeriods(list, loads);
}

void JsonStore::loadSalesDay(AppData& data, const QString& day) { state_->loadSalesDays(data, {day}); }

void JsonStore::loadMoves(AppData& data, const QString& month) {
    state_->loadPeriods(data.moves, state_->loadedMonths, {month}, movesName, &Period::ofMonthKey);
}

void JsonStore::loadEntries(AppData& data, const QString& year) {
    state_->loadPeriods(data.entries, state_->loadedYears, {year}, entriesName, &Period::ofYearKey);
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
    const QSet<QString> keptDays = s.loadedDays, keptMonths = s.loadedMonths, keptYears = s.loadedYears;
    try {
        // Every queued write done, and a group that a crash interrupted finished or discarded.
        s.writer.settle();
        // Every document is read and decoded at once, on several threads; the records are then
        // taken in the documented order, so the step that fails first is the one that raises.
        auto readDoc = s.reader(Shape::ListOfObjects);
        auto readSettings = s.reader(Shape::Object);
        auto readCounters = s.reader(Shape::ObjectOfNumbers);
        TaskGroup group;

        // The days list comes first: it names the sales documents to read.
        DocLoad daysDoc;
        daysDoc.doc = s.read(QStringLiteral("days.json"), Shape::ListOfTexts);
        const JsonValue daysValue = daysDoc.root();
        const bool daysOk = daysValue.isNull() || daysValue.isList();
        QStringList days;
        if (daysValue.isList())
            for (const JsonValue& d : daysValue.list())
                if (d.isText()) days.append(d.text());

        DocLoad settings, counters;
        ListLoad<std::shared_ptr<Product>> products;
        ListLoad<std::shared_ptr<Customer>> customers;
        ListLoad<Supplier> suppliers;
        // Records that the readers complete with defaults can take more room written than read.
        products.measure = customers.measure = suppliers.measure = true;
        ListLoad<Shift> shifts;
        ListLoad<Cart> held;

        // Recent sales: the listed days not before the day 92 days of 24 hours ago.
        const QString cutoff = now.addSecs(-kRecentSalesSecs).dayKey();
        QStringList recent;
        if (daysOk)
            for (const QString& d : days)
                if (d >= cutoff) recent.append(d);
        const QStringList saleDays = markNew(s.loadedDays, recent);
        std::deque<ListLoad<Sale>> sales(size_t(saleDays.size()));

        // Moves and entries of this month and the previous one (and of their years).
        const LocalTime prev = LocalTime::fromDate(QDate(now.year(), now.month(), 1).addMonths(-1));
        const QStringList months = daysOk ? markNew(s.loadedMonths, {now.monthKey(), prev.monthKey()}) : QStringList();
        const QStringList years = daysOk ? markNew(s.loadedYears, {yearKey(now), yearKey(prev)}) : QStringList();
        std::deque<ListLoad<StockMove>> moves(size_t(months.size()));
        std::deque<ListLoad<LedgerEntry>> entries(size_t(years.size()));

        // The large documents first, so that no thread starts one late.
        scheduleList(group, readDoc, QStringLiteral("products.json"), products,
                     [](const JsonObject& o) { return std::make_shared<Product>(Product::fromJson(o)); });
        for (qsizetype i = 0; i < months.size(); ++i)
            scheduleList(group, readDoc, movesName(months[i]), moves[size_t(i)],
                         periodRecords<StockMove>(Period::ofMonthKey(months[i])));
        scheduleList(group, readDoc, QStringLiteral("customers.json"), customers,
                     [](const JsonObject& o) { return std::make_shared<Customer>(Customer::fromJson(o)); });
        for (qsizetype i = 0; i < saleDays.size(); ++i)
            scheduleList(group, readDoc, salesName(saleDays[i]), sales[size_t(i)],
                         periodRecords<Sale>(Period::ofDayKey(saleDays[i])));
        for (qsizetype i = 0; i < years.size(); ++i)
            scheduleList(group, readDoc, entriesName(years[i]), entries[size_t(i)],
                         periodRecords<LedgerEntry>(Period::ofYearKey(years[i])));
        scheduleDoc(group, readSettings, QStringLiteral("settings.json"), settings);
        scheduleList(group, readDoc, QStringLiteral("suppliers.json"), suppliers, &Supplier::fromJson);
        scheduleDoc(group, readCounters, QStringLiteral("counters.json"), counters);
        scheduleList(group, readDoc, QStringLiteral("shifts.json"), shifts, &Shift::fromJson);
        scheduleList(group, readDoc, QStringLiteral("held.json"), held,
                     [now](const JsonObject& o) { return Cart::fromJson(o, [now] { return now; }); });

        group.run();

        // The period lists are merged on threads of their own while this one takes the fixed
        // documents; only the fixed documents and the days list can fail.
        AppData data;
        std::exception_ptr salesError, periodsError;
        TaskGroup merges;
        merges.add([&] {
            try {
                mergeSales(data.sales, sales);
            } catch (...) {
                salesError = std::current_exception();
            }
        });
        merges.add([&] {
            try {
                // The current month was named first, so the previous month's records come first.
                mergePeriods(data.moves, moves);
                mergePeriods(data.entries, entries);
            } catch (...) {
                periodsError = std::current_exception();
            }
        });
        std::exception_ptr fixedError;
        try {
            if (settings.root().isObject()) data.settings = Settings::fromJson(settings.root().object());
            const int64_t productsWritten = products.writtenSize(), customersWritten = customers.writtenSize(),
                          suppliersWritten = suppliers.writtenSize();
            std::vector<std::shared_ptr<Product>> productList = products.take();
            data.products.reserve(productList.size());
            for (auto& p : productList) {
                const QString id = p->id;
                data.products.insertOrAssign(id, std::move(p));
            }
            std::vector<std::shared_ptr<Customer>> customerList = customers.take();
            data.customers.reserve(customerList.size());
            for (auto& c : customerList) {
                const QString id = c->id;
                data.customers.insertOrAssign(id, std::move(c));
            }
            for (Supplier& sup : suppliers.take()) {
                const QString id = sup.id;
                data.suppliers.insertOrAssign(id, std::move(sup));
            }
            // A list that would be over the cap when written could never be saved again: it reads
            // as nothing, as a document over the cap does, and is kept aside before the first
            // write replaces it. The measured size is exact unless ids repeat (the map keeps one
            // of them); only when it is over is the map's document encoded to be sure.
            const auto refuseUnwritable = [&](auto& map, int64_t measured, const char* name, auto encode) {
                if (measured <= kDocumentCap || fitsWhenWritten(encode)) return;
                map.clear();
                s.writer.markDamaged(QString::fromLatin1(name));
            };
            refuseUnwritable(data.products, productsWritten, "products.json", [&] { return encodeProducts(data); });
            refuseUnwritable(data.customers, customersWritten, "customers.json", [&] { return encodeCustomers(data); });
            refuseUnwritable(data.suppliers, suppliersWritten, "suppliers.json", [&] { return encodeSuppliers(data); });
            if (counters.root().isObject())
                for (const JsonField& f : counters.root().object())
                    if (f.value.isNumber())
                        data.counters.insertOrAssign(f.keyText(), f.value.intValue());
            data.shifts = shifts.take();
            data.held = held.take();
            if (!daysOk) throw JsonTypeError("days.json: expected a list");
        } catch (...) {
            fixedError = std::current_exception();
        }
        merges.run();
        for (const std::exception_ptr& e : {fixedError, salesError, periodsError})
            if (e) std::rethrow_exception(e);

        s.days = std::move(days);
        s.savesBlocked = false;
        return data;
    } catch (...) {
        // Nothing of a failed load stays in memory.
        s.loadedDays = keptDays;
        s.loadedMonths = keptMonths;
        s.loadedYears = keptYears;
        s.savesBlocked = true;
        throw;
    }
}

// ---- backup ----

namespace {

constexpr std::string_view kBackupFormat = "norvale-calvera-backup";
constexpr int kBackupVersion = 1;

const char* const kFixedDocuments[] = {"settings.json", "products.json", "customers.json", "suppliers.json", "counters.json",
                                       "shifts.json", "held.json", "days.json"};

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

}  // namespace

bool isBackupDocument(const QString& name) {
    static const QRegularExpression accepted(QStringLiteral(
        "^(settings|products|customers|suppliers|counters|shifts|held|days)\\.json$"
        "|^sales-[0-9]{4}-[0-9]{2}-[0-9]{2}\\.json$|^moves-[0-9]{4}-[0-9]{2}\\.json$|^entries-[0-9]{4}\\.json$"));
    return accepted.match(name).hasMatch();
}

std::string JsonStore::exportBackup(const LocalTime& now) {
    State& s = *state_;
    s.writer.drain();

    QStringList names;
    QSet<QString> named;
    auto add = [&](const QString& name) {
        if (!isBackupDocument(name) || named.contains(name)) return;
        named.insert(name);
        names.append(name);
    };
    for (const char* name : kFixedDocuments) add(QString::fromLatin1(name));
    // The listed days, their months (and the current one) and the years of those months.
    QStringList months, years;
    for (const QString& day : s.days) {
        add(salesName(day));
        if (!months.contains(day.left(7))) months.append(day.left(7));
    }
    if (!months.contains(now.monthKey())) months.append(now.monthKey());
    for (const QString& month : months) {
        add(movesName(month));
        if (!years.contains(month.left(4))) years.append(month.left(4));
    }
    for (const QString& year : years) add(entriesName(year));
    // Every other period document of the folder, so that no month of receipts or year of ledger
    // entries without a listed sales day is left behind.
    QStringList others;
    const QStringList files = QDir(s.folder.directory()).entryList({QStringLiteral("*.json.json")}, QDir::Files);
    for (const QString& file : files) {
        const QString name = file.chopped(5);
        if (isBackupDocument(name) && !named.contains(name)) others.append(name);
    }
    others.sort();
    for (const QString& name : others) add(name);

    // Each document read and re-encoded compactly on its own thread.
    const size_t n = size_t(names.size());
    std::vector<std::optional<std::string>> bodies(n);
    std::vector<std::exception_ptr> errors(n);
    parallelFor(n, [&](size_t i) {
        try {
            const QString& name = names.at(qsizetype(i));
            const DocumentBytes found = s.folder.readBytes(name);
            if (found.status != ReadStatus::Ok) return;  // missing or unreadable: left out
            std::optional<JsonDocument> doc = JsonDocument::parse(found.bytes);
            if (!doc) throw AppError(QStringLiteral("The saved document {name} is damaged, so no backup was made."),
                                     {{QStringLiteral("name"), name}});
            bodies[i] = doc->root().toJson();
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);

    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.field("format", kBackupFormat.data());
    w.field("version", kBackupVersion);
    w.key("exportedAt");
    w.text(now.toIso());
    w.key("docs");
    w.beginObject();
    for (size_t i = 0; i < n; ++i) {
        if (!bodies[i]) continue;
        const QByteArray key = names.at(qsizetype(i)).toUtf8();
        w.key(std::string_view(key.constData(), size_t(key.size())));
        w.raw(*bodies[i]);
        bodies[i].reset();
        if (qint64(out.size()) > kBackupCap)
            throw AppError(QStringLiteral("The data is larger than {size} MB, too large for one backup file."),
                           {{QStringLiteral("size"), megabytes(kBackupCap)}});
    }
    w.endObject();
    w.endObject();
    return out;
}

void JsonStore::restoreBackup(std::string_view text) {
    State& s = *state_;
    const QString notBackup = QStringLiteral("This file is not a Calvera backup.");
    if (qint64(text.size()) > kBackupCap)
        throw AppError(QStringLiteral("The backup is larger than {size} MB, too large to restore."),
                       {{QStringLiteral("size"), megabytes(kBackupCap)}});
    const std::optional<JsonDocument> doc = JsonDocument::parse(text);
    if (!doc || !doc->root().isObject()) throw AppError(notBackup);
    const JsonObject backup = doc->root().object();
    const JsonValue format = backup.get("format");
    if (!format.isText() || format.textView() != kBackupFormat || !backup.get("docs").isObject())
        throw AppError(notBackup);
    if (backup.contains("version")) {
        const JsonValue version = backup.get("version");
        if (!version.isNumber()) throw JsonTypeError("version: expected a number");
        if (version.doubleValue() > kBackupVersion)
            throw AppError(QStringLiteral("This backup was made by a newer version. Update the app first."));
    }

    // Every name, then every document encoded and within the cap, before anything is written.
    std::vector<std::pair<QString, JsonValue>> docs;
    for (const JsonField& f : backup.get("docs").object()) {
        const QString name = QString::fromUtf8(f.key.data(), qsizetype(f.key.size()));
        if (!isBackupDocument(name))
            throw AppError(QStringLiteral("The backup contains an unexpected file ({name})."),
                           {{QStringLiteral("name"), name}});
        docs.emplace_back(name, f.value);
    }
    std::vector<std::string> bodies(docs.size());
    std::vector<std::exception_ptr> errors(docs.size());
    parallelFor(docs.size(), [&](size_t i) {
        try {
            bodies[i] = docs[i].second.toJson();
            if (qint64(bodies[i].size()) > kDocumentCap)
                throw AppError(QStringLiteral("The backup contains a document that is too large ({name})."),
                               {{QStringLiteral("name"), docs[i].first}});
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
    std::vector<DocumentWrite> writes;
    writes.reserve(docs.size());
    for (size_t i = 0; i < docs.size(); ++i) writes.emplace_back(docs[i].first, std::move(bodies[i]));

    // From here memory no longer matches the disk: the savers stay refused until a loadAll.
    s.savesBlocked = true;
    if (!writes.empty()) s.writer.enqueue(std::move(writes)).waitForFinished();
    {
        // The restored documents replace whatever an earlier failed save left to write again.
        std::lock_guard lock(s.unsaved->mutex);
        s.unsaved->names.clear();
    }
    clearLoadedPeriods();
}

}  // namespace calvera
