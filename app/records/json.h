#pragma once
// Read facade over simdjson. A JsonDocument owns the parsed bytes; JsonValue, JsonObject and
// JsonList are cheap views that stay valid while their document lives.
//
// Numbers keep their kind: an integer literal that fits int64 is Int, anything else is Double.
// Objects keep their order; a key that appears twice is seen at each occurrence when iterating, and
// JsonObject::get returns the last value (a later field overrides an earlier one).
// A lone UTF-16 surrogate escape ("\ud800") is accepted and comes back in text() and keyText() as
// that code unit; a leading U+FEFF is kept as a character.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

namespace calvera {

enum class JsonType { Null, Bool, Int, Double, Text, List, Object };

class JsonObject;
class JsonList;
class JsonWriter;
struct JsonDocState;

class JsonValue {
public:
    JsonValue() = default;  // a null value

    JsonType type() const;
    bool isNull() const { return type() == JsonType::Null; }
    bool isBool() const { return type() == JsonType::Bool; }
    bool isInt() const { return type() == JsonType::Int; }
    bool isDouble() const { return type() == JsonType::Double; }
    bool isNumber() const { auto t = type(); return t == JsonType::Int || t == JsonType::Double; }
    bool isText() const { return type() == JsonType::Text; }
    bool isList() const { return type() == JsonType::List; }
    bool isObject() const { return type() == JsonType::Object; }

    // Typed access; each gives a neutral value (false, 0, "", empty) when the kind differs.
    bool boolValue() const;
    int64_t intValue() const;      // Int as is; Double truncated toward zero (saturating)
    double doubleValue() const;    // Int or Double as a double
    std::string_view textView() const;  // raw UTF-8 (a lone surrogate appears in its internal form)
    QString text() const;               // the text as UTF-16
    JsonObject object() const;
    JsonList list() const;

    // The value re-encoded as compact JSON (for embedding a decoded value unchanged).
    std::string toJson() const;

private:
    // Whether the document's texts are in UTF-8 as they stand (no lone surrogate in them), so that
    // they are written without decoding them first.
    bool textsAsTheyStand() const;
    friend void writeJsonValue(JsonWriter& w, const JsonValue& v);
    friend class JsonObject;
    friend class JsonList;
    friend class JsonDocument;
    friend struct JsonField;
    JsonValue(simdjson::dom::element e, const JsonDocState* s) : el_(e), st_(s), valid_(true) {}
    simdjson::dom::element el_;
    const JsonDocState* st_ = nullptr;
    bool valid_ = false;
};

struct JsonField {
    std::string_view key;  // raw UTF-8, for comparing with the names the records use
    JsonValue value;
    // The key as UTF-16, exactly as the document spells it (lone surrogates included).
    QString keyText() const;
};

class JsonObject {
public:
    JsonObject() = default;
    bool empty() const;
    size_t size() const;
    // The last value stored under key, or a null JsonValue when missing.
    JsonValue get(std::string_view key) const;
    bool contains(std::string_view key) const;
    // True when the key is present and its value is not null.
    bool has(std::string_view key) const { return !get(key).isNull(); }

    class iterator {
    public:
        JsonField operator*() const;
        iterator& operator++() { ++it_; return *this; }
        bool operator!=(const iterator& o) const { return it_ != o.it_; }
    private:
        friend class JsonObject;
        iterator(simdjson::dom::object::iterator it, const JsonDocState* s) : it_(it), st_(s) {}
        simdjson::dom::object::iterator it_;
        const JsonDocState* st_;
    };
    iterator begin() const;
    iterator end() const;

private:
    friend class JsonValue;
    JsonObject(simdjson::dom::object o, const JsonDocState* s) : obj_(o), st_(s), valid_(true) {}
    simdjson::dom::object obj_;
    const JsonDocState* st_ = nullptr;
    bool valid_ = false;
};

class JsonList {
public:
    JsonList() = default;
    size_t size() const;
    bool empty() const { return size() == 0; }

    class iterator {
    public:
        JsonValue operator*() const { return JsonValue(*it_, st_); }
        iterator& operator++() { ++it_; return *this; }
        bool operator!=(const iterator& o) const { return it_ != o.it_; }
    private:
        friend class JsonList;
        iterator(simdjson::dom::array::iterator it, const JsonDocState* s) : it_(it), st_(s) {}
        simdjson::dom::array::iterator it_;
        const JsonDocState* st_;
    };
    iterator begin() const;
    iterator end() const;

private:
    friend class JsonValue;
    JsonList(simdjson::dom::array a, const JsonDocState* s) : arr_(a), st_(s), valid_(true) {}
    simdjson::dom::array arr_;
    const JsonDocState* st_ = nullptr;
    bool valid_ = false;
};

// A parsed document. Movable, not copyable.
class JsonDocument {
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;

    // Parses UTF-8 JSON. Gives nothing for bytes that are not one valid JSON value in valid UTF-8.
    static std::optional<JsonDocument> parse(std::string_view bytes);
    // Bytes with SIMDJSON_PADDING bytes of spare capacity are read in place, others copied first.
    static std::optional<JsonDocument> parse(const QByteArray& bytes);
    JsonValue root() const;

private:
    static std::optional<JsonDocument> parse(std::string_view bytes, bool padded);
    std::unique_ptr<JsonDocState> st_;
};

}  // namespace calvera
