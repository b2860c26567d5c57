#pragma once
// How the store encodes its documents: the compact JSON of each fixed document from the AppData,
// long lists in chunks on several threads (the text is the same as a sequential encoding).

#include "records/app_data.h"
#include "records/json_writer.h"
#include "storage/data_folder.h"
#include "storage/document_writer.h"
#include "storage/store_tasks.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <string>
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

// Escaped JSON text of s, quotes included.
std::string jsonText(const QString& s);

// The write of an encoded document; throws StorageError("document too large") over the cap.
DocumentWrite document(const QString& name, std::string bytes);

std::string encodeSettings(const AppData& data);
std::string encodeProducts(const AppData& data);
std::string encodeCustomers(const AppData& data);
std::string encodeSuppliers(const AppData& data);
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

}  // namespace calvera::store
