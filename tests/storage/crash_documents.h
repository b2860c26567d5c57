#pragma once
// The documents that the crash helper writes and the crash test checks: document i of
// generation g holds its number, its generation and a filler whose length and letters depend on
// both, so a document cut short or mixed from two writes does not pass the check.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace calvera::crash {

inline constexpr int kDocuments = 6;

inline QString documentName(int i) { return QStringLiteral("crash-%1.json").arg(i); }

inline std::string filler(int i, int64_t g) {
    const size_t length = 200 + size_t((g * 7919 + i * 104729) % 100000);
    std::string out(length, 'a');
    for (size_t k = 0; k < length; k += 97) out[k] = char('a' + (g + i + int64_t(k)) % 26);
    return out;
}

inline std::string content(int i, int64_t g) {
    return "{\"doc\":" + std::to_string(i) + ",\"gen\":" + std::to_string(g) + ",\"fill\":\"" + filler(i, g) +
           "\"}";
}

}  // namespace calvera::crash
