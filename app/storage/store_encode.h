#pragma once
// How the store encodes its documents: the compact JSON of each document from the AppData.
//
// The long lists (products, customers, suppliers, and the records of a month of stock moves or a
// year of ledger entries) are joined from the texts kept with their records (records/kept_text.h):
// only the records changed since their text was made are encoded, many of them in chunks on
// several threads, and the document is the kept texts joined in order into a buffer of the exact
// size. The other documents (settings, counters, days, shifts, held carts, a day of sales) are
// small and are encoded whole, long lists in chunks on several threads. Either way the bytes are
// exactly those of a fresh sequential encoding of every record: the *Fresh encoders give that,
// and the tests (and, at every write, the test and sanitizer builds: checksKeptTexts) compare.
//
// Threads: a document is encoded on the store's thread; the chunks run on the application's thread
// pool and the caller waits for them, so each record's kept text is made by one thread and read
// after the join.

#include "records/app_data.h"
#include "records/json_writer.h"
#include "records/kept_text.h"
#include "storage/data_folder.h"
#include "storage/document_writer.h"
#include "storage/store_tasks.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace calvera::store {

// "shifts.json" keeps the last this many shifts (and the open one).
inline constexpr size_t kKeptShifts = 200;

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

// The items of a list document as keepTexts and joinKept reach them: size(); kept(i), whether item
// i's text is kept at its record's present mark; text(i), that text, made now when it is not;
// key(i), what tells records apart (an item listed twice is one record); prepare(), called on the
// caller's thread before any task asks for a text.
//
// Records that carry their text (the catalogue's and the accounts'), get(i) giving item i:
template <typename Get>
struct RecordItems {
    size_t n;
    Get get;
    size_t size() const { return n; }
    void prepare() const {}
    bool kept(size_t i) const { return get(i).kept.kept(); }
    const std::string& text(size_t i) const { return keptText(get(i)); }
    const void* key(size_t i) const { return &get(i); }
};
template <typename Get>
RecordItems<Get> recordItems(size_t n, Get get) {
    return {n, std::move(get)};
}
// The records of a period list at the positions given, in their order, their texts beside them:
template <typename R>
struct ListItems {
    const RecordList<R>& list;
    const std::vector<size_t>& at;
    size_t size() const { return at.size(); }
    void prepare() const { list.prepareTexts(); }
    bool kept(size_t i) const { return list.kept(at[i]); }
    const std::string& text(size_t i) const { return list.keptText(at[i]); }
    size_t key(size_t i) const { return at[i]; }
};

// Makes the kept text of every item that has none at its record's present mark, many of them in
// chunks on several threads (each record by one task, however often it is listed), and gives the
// sum of the sizes of all the items' texts. The first item in list order that cannot be encoded
// raises its error, as a sequential encoding would.
template <typename Items>
size_t keepTexts(const Items& items) {
    items.prepare();
    const size_t n = items.size();
    std::vector<size_t> missing;
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        if (items.kept(i))
            total += items.text(i).size();
        else
            missing.push_back(i);
    }
    if (missing.size() > kChunk) {
        // Each record once, the first time it is listed.
        std::vector<size_t> once;
        using Key = decltype(items.key(0));
        std::vector<Key> keys;
        keys.reserve(missing.size());
        for (size_t i : missing) keys.push_back(items.key(i));
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
            std::unordered_set<Key> taken;
            taken.reserve(missing.size());
            for (size_t i : missing)
                if (taken.insert(items.key(i)).second) once.push_back(i);
        } else {
            once = missing;
        }
        const size_t chunks = (once.size() + kChunk - 1) / kChunk;
        std::vector<std::exception_ptr> errors(chunks);
        parallelFor(chunks, [&](size_t c) {
            try {
                for (size_t k = c * kChunk; k < std::min(once.size(), (c + 1) * kChunk); ++k) items.text(once[k]);
            } catch (...) {
                errors[c] = std::current_exception();
            }
        });
        for (const auto& e : errors)
            if (e) std::rethrow_exception(e);
    }
    for (size_t i : missing) total += items.text(i).size();
    return total;
}

// The items as one JSON list into out, emptied first (its capacity serves again, grown at most
// once, to the exact size): their kept texts joined in order, those missing made first
// (keepTexts).
template <typename Items>
void joinKept(std::string& out, const Items& items) {
    const size_t n = items.size();
    const size_t total = 2 + (n > 1 ? n - 1 : 0) + keepTexts(items);
    out.clear();
    out.reserve(total);
    out += '[';
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        out += items.text(i);
    }
    out += ']';
}

// The records of list at the positions given (a period document), joined into out; and the same
// encoded afresh, every record now.
template <typename R>
void joinRecords(std::string& out, const RecordList<R>& list, const std::vector<size_t>& at) {
    joinKept(out, ListItems<R>{list, at});
}
template <typename R>
std::string encodeRecords(const RecordList<R>& list, const std::vector<size_t>& at) {
    return encodeList(at.size(), [&](size_t i) -> const R& { return list[at[i]]; });
}

// Escaped JSON text of s, quotes included.
std::string jsonText(const QString& s);

// The write of an encoded document; throws StorageError("document too large") over the cap.
DocumentWrite document(const QString& name, std::string bytes);

std::string encodeSettings(const AppData& data);
// The lists of the catalogue and the accounts, joined from the kept texts into out (emptied first).
void encodeProducts(const AppData& data, std::string& out);
void encodeCustomers(const AppData& data, std::string& out);
void encodeSuppliers(const AppData& data, std::string& out);
std::string encodeProducts(const AppData& data);
std::string encodeCustomers(const AppData& data);
std::string encodeSuppliers(const AppData& data);
// The same documents with every record encoded now, whatever is kept (what the joined ones must
// equal).
std::string encodeProductsFresh(const AppData& data);
std::string encodeCustomersFresh(const AppData& data);
std::string encodeSuppliersFresh(const AppData& data);
std::string encodeCounters(const AppData& data);
// The last kKeptShifts shifts, and the open shift however long ago it was opened.
std::string encodeShifts(const AppData& data);
std::string encodeHeld(const AppData& data);
// The list of sales days ("days.json").
std::string encodeDays(const QStringList& days);

// Whether the document that encode gives fits under the cap; one that cannot be encoded does not.
template <typename Encode>
bool fitsWhenWritten(Encode encode) {
    try {
        return qint64(encode().size()) <= kDocumentCap;
    } catch (...) {
        return false;
    }
}

// Whether every joined document is compared with a fresh encoding before it is written, the
// program stopping on a difference: always in the sanitizer build, otherwise when the environment
// sets CALVERA_CHECK_KEPT_TEXTS (the test programs do).
bool checksKeptTexts();
// Stops the program when joined, the document name as joined from the kept texts, differs from
// fresh, its fresh encoding.
void checkKeptText(const QString& name, const std::string& joined, const std::string& fresh);

// The output buffers of the documents, kept between writes: the writer gives each back once its
// bytes are written (DocumentWrite::giveBack), and the next encoding of a document of that kind
// writes into it, so a long document neither grows its buffer nor touches new memory. At most one
// buffer a kind ("products.json", "moves-", ...). Used from the store's thread and the writer's.
class BufferShelf {
public:
    // The buffer last given back for documents of name's kind (empty, its capacity kept), else a
    // new one.
    std::string take(const QString& name);
    // What a write of the document name calls with its bytes once they are written.
    std::function<void(std::string)> giveBackFor(const QString& name);

private:
    struct Shared {
        std::mutex mutex;
        QHash<QString, std::string> spare;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace calvera::store
