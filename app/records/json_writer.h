#pragma once
// Compact JSON writer. Keys are written in the order the caller gives them and escaped like texts;
// numbers in the forms of appendNumber; a lone UTF-16 surrogate in a QString, and U+FEFF (which
// readers may take for a byte-order mark), are written as \uXXXX escapes. Lists and objects nest to any depth up to kMaxJsonDepth, the deepest document the reader
// takes. number() throws std::domain_error for a non-finite double and beginList/beginObject for a
// level past kMaxJsonDepth: such values cannot be stored.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calvera {

// The deepest nesting of lists and objects that documents may hold: the reader refuses deeper ones.
inline constexpr int kMaxJsonDepth = 1023;

// Shortest decimal text that reads back as the same double: plain decimal with ".0" for whole
// values when 1e-6 <= |x| < 1e21, exponent form otherwise (1e-7, 1.5e-7, 1e+21). Throws
// std::domain_error for NaN and infinities.
void appendNumber(std::string& out, double x);
std::string numberText(double x);
QString numberQText(double x);

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void beginObject();
    void endObject();
    void beginList();
    void endList();
    // A key in valid UTF-8 (the names the records use), or any text; escaped like a text value.
    void key(std::string_view k);
    void key(const char* k) { key(std::string_view(k)); }
    void key(const QString& k);

    void null();
    void boolean(bool b);
    void integer(int64_t v);
    void number(double v);
    void text(const QString& s);
    void textUtf8(std::string_view s);  // valid UTF-8 text, escaped as needed
    // Inserts already encoded JSON as one value.
    void raw(std::string_view json);

    // key + value shorthands
    void field(std::string_view k, const QString& v) { key(k); text(v); }
    void field(std::string_view k, const char* v) { key(k); textUtf8(v); }
    void field(std::string_view k, int64_t v) { key(k); integer(v); }
    void field(std::string_view k, int v) { key(k); integer(v); }
    void field(std::string_view k, double v) { key(k); number(v); }
    void field(std::string_view k, bool v) { key(k); boolean(v); }
    void fieldOrNull(std::string_view k, const std::optional<double>& v) {
        key(k); if (v) number(*v); else null();
    }
    void fieldOrNull(std::string_view k, const std::optional<int64_t>& v) {
        key(k); if (v) integer(*v); else null();
    }
    void fieldOrNull(std::string_view k, const std::optional<QString>& v) {
        key(k); if (v) text(*v); else null();
    }

    int depth() const { return depth_; }

private:
    void separate();
    void open(char bracket);
    void close(char bracket);
    std::string& out_;
    // Whether the next element of the innermost list or object needs a leading comma; the flags of
    // the enclosing levels wait in outer_ (one bit a level, the innermost in bit 0), levels past 64
    // in deep_.
    bool needComma_ = false;
    uint64_t outer_ = 0;
    std::string deep_;
    int depth_ = 0;
    bool afterKey_ = false;
};

}  // namespace calvera
