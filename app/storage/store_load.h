#pragma once
// Reading the store's documents on several threads: one decoded document, the records of a list
// document read in chunks, the shapes a document must have for its reader to take all of it, and
// the merging of period documents' records into the AppData's lists in time order.

#include "records/app_data.h"
#include "records/json.h"
#include "records/json_writer.h"
#include "records/local_time.h"
#include "records/values.h"
#include "storage/data_folder.h"
#include "storage/store_periods.h"
#include "storage/store_tasks.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace calvera::store {

// What a document must hold for its reader to take all of it. A document of another shape still
// loads (the readers skip what they cannot take), but it is kept aside before it is replaced.
enum class Shape {
    Any,
    Object,           // settings.json
    ObjectOfNumbers,  // counters.json
    ListOfObjects,    // the record lists
    ListOfTexts,      // days.json
};

bool hasShape(const JsonValue& root, Shape shape);

// ---- time order ----

// The instant of a local time, as LocalTime::toEpochMicros gives it, with the local offset found
// once per calendar day (checked at both ends of the day): converting every record's time through
// the time-zone rules would dominate the load.
class InstantKeys {
public:
    int64_t operator()(const LocalTime& t);

private:
    QHash<int64_t, std::optional<int64_t>> offsets_;
};

// The order that sorts records by the instant of their time, ascending, equal times keeping their
// order (order[k] is the position of the k-th record), or nothing when they are in that order.
template <typename R, typename TimeOf>
std::optional<std::vector<size_t>> timeOrder(const std::vector<R>& list, TimeOf timeOf) {
    InstantKeys instant;
    std::vector<std::pair<int64_t, size_t>> keys;
    keys.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) keys.emplace_back(instant(timeOf(list[i])), i);
    const bool sorted = std::is_sorted(keys.begin(), keys.end(),
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    if (sorted) return std::nullopt;
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> order;
    order.reserve(keys.size());
    for (const auto& k : keys) order.push_back(k.second);
    return order;
}

// Sorts records by the instant of their time, ascending; equal times keep their order.
template <typename R, typename TimeOf>
void sortByTime(std::vector<R>& list, TimeOf timeOf) {
    const std::optional<std::vector<size_t>> order = timeOrder(list, timeOf);
    if (!order) return;
    std::vector<R> out;
    out.reserve(list.size());
    for (size_t i : *order) out.push_back(std::move(list[i]));
    list = std::move(out);
}
template <typename R, typename TimeOf>
void sortByTime(RecordList<R>& list, TimeOf timeOf) {
    if (const std::optional<std::vector<size_t>> order = timeOrder(list.records(), timeOf)) list.reorder(*order);
}

void sortSales(std::vector<Sale>& v);

// ---- reading records ----

// The error that a read of the document raised other than by finding it missing or damaged (out
// of memory while parsing, say), as a StorageError naming the document; asked inside the catch.
// Such a document is never taken as absent: its load fails, so no saver replaces it.
std::exception_ptr readFailure(const QString& name);

// One decoded document, read by a task.
struct DocLoad {
    std::optional<JsonDocument> doc;
    std::exception_ptr error;  // the read failed (readFailure)
    // The document's value, null when it is missing or damaged; raises the read's failure.
    JsonValue root() const {
        if (error) std::rethrow_exception(error);
        return doc ? doc->root() : JsonValue();
    }
};

// Reads the document on this thread into a DocLoad, as a task of scheduleDoc does.
template <typename Reader>
DocLoad readDoc(Reader& reader, const QString& name) {
    DocLoad out;
    try {
        out.doc = reader(name);
    } catch (...) {
        out.error = readFailure(name);
    }
    return out;
}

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
// Nothing is kept of the texts (KeptText): keeping them would add their memory to the start-up,
// which the first save pays instead.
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
    group.add([&reader, name, &out] { out = readDoc(reader, name); });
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
            out.errors.assign(1, readFailure(name));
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

// Loads the documents of those keys that are not in `loaded` yet through the reader (the names from
// nameOf; a record outside its document's period stays with it, through periodOf) and hands their
// loads to merge, which raises the error of a read or record that failed. The keys count as loaded
// only when all of that succeeds: after a failure the next saver of such a period reads its
// document again rather than writing over it.
template <typename R, typename Reader, typename Merge>
void loadPeriodDocuments(QSet<QString>& loaded, const QStringList& keys, Reader& reader,
                         QString (*nameOf)(const QString&), Period (*periodOf)(const QString&), Merge merge) {
    const QStringList periods = markNew(loaded, keys);
    if (periods.isEmpty()) return;
    try {
        TaskGroup group;
        std::deque<ListLoad<R>> loads(size_t(periods.size()));
        for (qsizetype i = 0; i < periods.size(); ++i)
            scheduleList(group, reader, nameOf(periods[i]), loads[size_t(i)], periodRecords<R>(periodOf(periods[i])));
        group.run();
        merge(loads);
    } catch (...) {
        for (const QString& key : periods) loaded.remove(key);
        throw;
    }
}

// Appends the sales of each day's document in order, leaving out those whose id is already in
// memory (taken before each day's sales, so two sales with one id in one document both stay), and
// sorts the whole list by time.
void mergeSales(std::vector<Sale>& sales, std::deque<ListLoad<Sale>>& days);

// Puts each period document's records in front of the list, in the order the documents were
// named (so the last named comes first), and sorts the whole list by time. No duplicates are
// removed.
template <typename R>
std::vector<R> takePeriods(std::deque<ListLoad<R>>& periods) {
    size_t total = 0;
    for (ListLoad<R>& p : periods) {
        p.check();
        total += p.records.size();
    }
    std::vector<R> out;
    out.reserve(total);
    for (auto p = periods.rbegin(); p != periods.rend(); ++p) {
        for (std::optional<R>& r : p->records) out.push_back(std::move(*r));
        p->records.clear();
    }
    return out;
}
template <typename R>
void mergePeriods(std::vector<R>& list, std::deque<ListLoad<R>>& periods) {
    std::vector<R> out = takePeriods(periods);
    if (out.empty()) return;
    out.reserve(out.size() + list.size());
    std::move(list.begin(), list.end(), std::back_inserter(out));
    list = std::move(out);
    sortByTime(list, [](const R& r) -> const LocalTime& { return r.time; });
}
template <typename R>
void mergePeriods(RecordList<R>& list, std::deque<ListLoad<R>>& periods) {
    std::vector<R> out = takePeriods(periods);
    if (out.empty()) return;
    list.prepend(std::move(out));
    sortByTime(list, [](const R& r) -> const LocalTime& { return r.time; });
}

// ---- document numbers ----

// The counters that number sales and refunds: a number is the counter's prefix, "-" and the
// counter's value once raised for it, in at least six digits ("S-000042", "R-000007").
struct NumberedCounter {
    const char* key;
    char prefix;
};
inline constexpr NumberedCounter kNumberedCounters[] = {{"sale", 'S'}, {"refund", 'R'}};

// The highest value that the numbers seen carry, for each of kNumberedCounters (0 while none).
struct NumberHighs {
    int64_t high[std::size(kNumberedCounters)] = {};

    void add(QStringView number);
    void add(std::string_view number);  // UTF-8
    void add(const NumberHighs& other);
};

NumberHighs highestNumbers(const std::vector<Sale>& sales);
// The numbers of a sales document's value: the "number" texts of the objects of its list.
NumberHighs highestNumbers(const JsonValue& salesDocument);
// Raises each numbered counter that is below the highest number to it, so that no number already
// given is given again; true when one was raised.
bool raiseCounters(OrderedMap<QString, int64_t>& counters, const NumberHighs& highs);

// The highest numbers of one sales document, read by a task that keeps nothing else of it.
struct NumberLoad {
    NumberHighs highs;
    std::exception_ptr error;  // the read failed (readFailure)
};

template <typename Reader>
void scheduleNumbers(TaskGroup& group, Reader& reader, const QString& name, NumberLoad& out) {
    group.add([&reader, name, &out] {
        try {
            if (std::optional<JsonDocument> doc = reader(name)) out.highs = highestNumbers(doc->root());
        } catch (...) {
            out.error = readFailure(name);
        }
    });
}

// The day keys of the sales documents in the data folder, ascending, found by listing it (not
// from the days list). Throws StorageError when the folder cannot be listed.
QStringList salesDaysInFolder(const DataFolder& folder);

}  // namespace calvera::store
