#pragma once
// Small helpers for the record tests: decode a JSON text and run a record reader over it.

#include "records/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace calvera::testing {

// Keeps the decoded document alive alongside the object view handed to a reader.
struct Parsed {
    std::shared_ptr<JsonDocument> doc;
    JsonObject object() const { return doc->root().object(); }
    JsonValue root() const { return doc->root(); }
};

inline Parsed parseJson(const std::string& text) {
    auto doc = JsonDocument::parse(text);
    if (!doc) throw std::invalid_argument("test JSON does not parse: " + text);
    return Parsed{std::make_shared<JsonDocument>(std::move(*doc))};
}

template <typename R>
R readRecord(const std::string& text) {
    return R::fromJson(parseJson(text).object());
}

// The bytes a record's writer gives after reading text.
template <typename R>
std::string rewrite(const std::string& text) {
    return readRecord<R>(text).toJson();
}

// A stored text that a record's reader and writer (rewrite) must give back byte for byte.
struct RewriteCase {
    const char* what;
    std::string json;
    std::function<std::string(const std::string&)> rewrite;
};

inline void expectBytesKept(std::initializer_list<RewriteCase> cases) {
    for (const RewriteCase& c : cases) EXPECT_EQ(c.rewrite(c.json), c.json) << c.what;
}

// Keys of a JSON object text, in order.
inline std::vector<std::string> keysOf(const std::string& text) {
    std::vector<std::string> keys;
    const Parsed p = parseJson(text);
    for (const JsonField f : p.object()) keys.emplace_back(f.key);
    return keys;
}

}  // namespace calvera::testing
