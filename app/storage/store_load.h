#pragma once
// Reading the store's documents on several threads: one decoded document, the records of a list
// document read in chunks, the shapes a document must have for its reader to take all of it, and
// the merging of period documents' records into the AppData's lists in time order.

#include "records/app_data.h"
#include "records/json.h"
#include "records/json_writer.h"
#include "records/local_time.h"
#include "records/values.h"
#include "storage/store_tasks.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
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

void sortSales(std::vector<Sale>& v);

// ---- reading records ----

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
void mergeSales(std::vector<Sale>& sales, std::deque<ListLoad<Sale>>& days);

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

}  // namespace calvera::store
