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
#include <atomic>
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
// The shape the readers of the document of this name take whole.
Shape shapeOf(const QString& documentName);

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

// The lists whose records are kept by id (the later of two with one id replaces the earlier, in
// its place): a repeated id takes no more room, neither in memory nor written.
template <typename R>
inline constexpr bool kKeyedList = false;
template <>
inline constexpr bool kKeyedList<std::shared_ptr<const Product>> = true;
template <>
inline constexpr bool kKeyedList<std::shared_ptr<const Customer>> = true;
template <>
inline constexpr bool kKeyedList<Supplier> = true;

template <typename R>
const R& recordOf(const R& r) { return r; }
template <typename R>
const R& recordOf(const std::shared_ptr<R>& r) { return *r; }

// The records of one list document, read by tasks: long lists in chunks on several threads.
//
// Memory is bounded by what the list would take written: the readers complete every missing field,
// so a record can take far more room made whole than it took in the document ("{}" as a sale).
// Each record's written size is counted as it is read, and a list whose records would be over
// kDocumentCap once written stops being read there: it reads as nothing, as a document over the
// cap does (overCap(); its loader marks it damaged). So no list holds more records than one
// document written at the cap, whatever the document.
template <typename R>
struct ListLoad {
    // The records in document order, gathered from the chunks by check(): empty places where a
    // keyed record was replaced.
    std::vector<std::optional<R>> records;
    // Per chunk, the records it read: made only when the chunk is read, so that the records of a
    // list over the cap that are never read take no room (a place for every element, made at
    // once, took over a gigabyte for the 2.8 million elements of 8 MiB of "{}" as sales).
    std::vector<std::vector<std::optional<R>>> chunks;
    std::vector<std::exception_ptr> errors;  // one per chunk, in element order
    std::vector<int64_t> written;            // per chunk: the bytes its records take written
    size_t count = 0;                        // the elements of the document's list
    std::shared_ptr<std::atomic<int64_t>> budget;  // the bytes of the whole list counted so far

    // The size of the list as the savers would write these records (brackets and commas
    // included, a repeated id within a chunk once), or more than kDocumentCap once over it.
    int64_t writtenSize() const {
        int64_t size = 2 + (count > 1 ? int64_t(count) - 1 : 0);
        for (const int64_t w : written) {
            if (w > std::numeric_limits<int64_t>::max() - size) return std::numeric_limits<int64_t>::max();
            size += w;
        }
        return size;
    }
    bool overCap() const { return writtenSize() > kDocumentCap; }

    // Raises the error of the first element that failed, as a sequential read would; a list over
    // the cap then holds nothing. Otherwise gathers the chunks' records into records.
    void check() {
        for (const auto& e : errors)
            if (e) std::rethrow_exception(e);
        if (overCap()) {
            records = {};
            chunks = {};
            return;
        }
        if (chunks.empty()) return;
        size_t total = records.size();
        for (const auto& c : chunks) total += c.size();
        records.reserve(total);
        for (auto& c : chunks) {
            std::move(c.begin(), c.end(), std::back_inserter(records));
            c = {};
        }
        chunks = {};
    }

    // The records in document order.
    std::vector<R> take() {
        check();
        std::vector<R> out;
        out.reserve(records.size());
        for (auto& r : records)
            if (r) out.push_back(std::move(*r));
        records = {};
        return out;
    }
};

// The bytes a record takes written, or int64 max when it cannot be written.
template <typename R>
int64_t writtenBytes(const R& record, std::string& buffer) {
    try {
        buffer.clear();
        JsonWriter w(buffer);
        recordOf(record).writeJson(w);
        return int64_t(buffer.size());
    } catch (...) {
        return std::numeric_limits<int64_t>::max();
    }
}

// Reads the objects from..to-1 of the list (counting objects only, as asMapList does), the first
// of them at or after `element`, through read into out, counting each one's written size; stops,
// keeping none of them, once the whole list is over the cap.
template <typename R, typename Read>
void readChunk(ListLoad<R>& out, JsonList::iterator element, const Read& read, size_t c, size_t from, size_t to) {
    std::string buffer;
    int64_t& mine = out.written[c];
    std::vector<std::optional<R>>& records = out.chunks[c];
    records.resize(to - from);
    QHash<QString, size_t> at;  // keyed lists: where each id of this chunk stands in records
    const auto add = [&](int64_t bytes) {
        if (bytes > kDocumentCap) bytes = kDocumentCap + 1;
        mine += bytes;
        return out.budget->fetch_add(bytes, std::memory_order_relaxed) + bytes > kDocumentCap;
    };
    for (size_t i = from; i < to; ++i, ++element) {
        while (!(*element).isObject()) ++element;
        R record = read((*element).object());
        const int64_t bytes = writtenBytes(record, buffer);
        if constexpr (kKeyedList<R>) {
            const QString id = recordOf(record).id;
            const auto earlier = at.constFind(id);
            if (earlier != at.cend()) {
                // The later one takes the earlier one's place, and its room.
                const int64_t before = writtenBytes(*records[*earlier], buffer);
                records[*earlier].emplace(std::move(record));
                mine -= before;
                out.budget->fetch_sub(before, std::memory_order_relaxed);
            } else {
                at.insert(id, i - from);
                records[i - from].emplace(std::move(record));
            }
        } else {
            records[i - from].emplace(std::move(record));
        }
        const bool over = add(bytes);
        if (over) {
            records = {};
            mine = kDocumentCap + 1;
            return;
        }
    }
}

template <typename Reader>
void scheduleDoc(TaskGroup& group, Reader& reader, const QString& name, DocLoad& out) {
    group.add([&reader, name, &out] { out = readDoc(reader, name); });
}

// Reads the document and each object of its list through `read` into `out`.
template <typename R, typename Reader, typename Read>
void scheduleList(TaskGroup& group, Reader& reader, const QString& name, ListLoad<R>& out, Read read) {
    group.add([&group, &reader, name, &out, read] {
        // The document, and where each chunk's objects begin in its list, rather than a
        // JsonObject for every element (32 bytes each: 90 MB for 8 MiB of "{}").
        struct Source {
            JsonDocument doc;
            std::vector<JsonList::iterator> starts;
        };
        std::shared_ptr<Source> src;
        size_t n = 0;  // the objects of the list: those that are records
        try {
            std::optional<JsonDocument> doc = reader(name);
            if (!doc) return;
            src = std::make_shared<Source>(Source{std::move(*doc), {}});
            const JsonValue root = src->doc.root();
            if (root.isList()) {
                const JsonList list = root.list();
                for (auto it = list.begin(); it != list.end(); ++it) {
                    if (!(*it).isObject()) continue;
                    if (n % kChunk == 0) src->starts.push_back(it);
                    ++n;
                }
            }
        } catch (...) {
            out.errors.assign(1, readFailure(name));
            return;
        }
        const size_t chunks = (n + kChunk - 1) / kChunk;
        out.count = n;
        out.chunks.resize(chunks);
        out.errors.resize(chunks);
        out.written.assign(chunks, 0);
        out.budget = std::make_shared<std::atomic<int64_t>>(2 + (n > 1 ? int64_t(n) - 1 : 0));
        for (size_t c = 0; c < chunks; ++c) {
            auto convert = [src, &out, read, c, n] {
                const size_t from = c * kChunk, to = std::min(n, (c + 1) * kChunk);
                // A list already over the cap reads as nothing: no more of it is made.
                if (out.budget->load(std::memory_order_relaxed) > kDocumentCap) {
                    out.written[c] = kDocumentCap + 1;
                    return;
                }
                try {
                    readChunk(out, src->starts[c], read, c, from, to);
                } catch (...) {
                    out.errors[c] = std::current_exception();
                }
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
// document again rather than writing over it. A document over the cap once written is named to
// damaged (and read as nothing).
template <typename R, typename Reader, typename Merge, typename Damaged>
void loadPeriodDocuments(QSet<QString>& loaded, const QStringList& keys, Reader& reader,
                         QString (*nameOf)(const QString&), Period (*periodOf)(const QString&), Merge merge,
                         Damaged damaged) {
    const QStringList periods = markNew(loaded, keys);
    if (periods.isEmpty()) return;
    try {
        TaskGroup group;
        std::deque<ListLoad<R>> loads(size_t(periods.size()));
        for (qsizetype i = 0; i < periods.size(); ++i)
            scheduleList(group, reader, nameOf(periods[i]), loads[size_t(i)], periodRecords<R>(periodOf(periods[i])));
        group.run();
        for (qsizetype i = 0; i < periods.size(); ++i)
            if (loads[size_t(i)].overCap()) damaged(nameOf(periods[i]));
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

// The highest document number a shop can reach: twelve digits. A number beyond it (or a counter
// beyond it, or below 0) is none this program gave: it was damaged or made by hand, and counting on
// from it would soon stop every sale, so it raises no counter.
inline constexpr int64_t kMaxDocumentNumber = 999'999'999'999;

// Whether a counter's stored value can be counted on: a number from 0 to kMaxDocumentNumber.
bool isCountable(const JsonValue& counter);

// The highest value that the numbers seen carry, for each of kNumberedCounters (0 while none).
struct NumberHighs {
    int64_t high[std::size(kNumberedCounters)] = {};
    // A number of a counter's form was seen that cannot be counted on (over kMaxDocumentNumber).
    bool uncountable = false;

    void add(QStringView number);
    void add(std::string_view number);  // UTF-8
    void add(const NumberHighs& other);
};

// The numbers written in a text that may not be JSON at all (a damaged document or its kept copy):
// every quoted "S-…" or "R-…" number and, with counterKeys, every "sale": or "refund": value.
NumberHighs numbersInText(std::string_view text, bool counterKeys);

NumberHighs highestNumbers(const std::vector<Sale>& sales);
// The numbers of a sales document's value: the "number" texts of the objects of its list.
NumberHighs highestNumbers(const JsonValue& salesDocument);
// The numbered counters' values, as highs (those that cannot be counted on left out).
NumberHighs countersHighs(const OrderedMap<QString, int64_t>& counters);
// Raises each numbered counter that is below the highest number to it, so that no number already
// given is given again; true when one was raised.
bool raiseCounters(OrderedMap<QString, int64_t>& counters, const NumberHighs& highs);

// The highest numbers of one sales document, read by a task that keeps nothing else of it.
struct NumberLoad {
    NumberHighs highs;
    std::exception_ptr error;  // the read failed (readFailure)
};

// Reads the numbers of the document through numbersOf (a function of the name giving NumberHighs).
template <typename NumbersOf>
void scheduleNumbers(TaskGroup& group, NumbersOf& numbersOf, const QString& name, NumberLoad& out) {
    group.add([&numbersOf, name, &out] {
        try {
            out.highs = numbersOf(name);
        } catch (...) {
            out.error = readFailure(name);
        }
    });
}

// The day keys of the sales documents in the data folder, ascending, found by listing it (not
// from the days list). Throws StorageError when the folder cannot be listed.
QStringList salesDaysInFolder(const DataFolder& folder);

// The numbers that the data folder keeps outside its documents: the kept copies of damaged sales
// and counters documents ("<file>.damaged-<time>") and the sales and counters documents that
// restores moved into their "_replaced-…" folders, each read as text. Copies that cannot be read
// (over the cap, not a regular file) are passed over; never throws for one file.
NumberHighs numbersKeptAside(const DataFolder& folder);

}  // namespace calvera::store
