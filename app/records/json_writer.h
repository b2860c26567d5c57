#pragma once
// Compact JSON writer. Keys are written in the order the caller gives them; numbers in the forms
// of appendNumber; a lone UTF-16 surrogate in a QString is written as a \uXXXX escape.
// number() throws std::domain_error for a non-finite double: such a value cannot be stored.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calvera {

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
    // Keys are plain ASCII names chosen by the code.
    void key(std::string_view k);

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

private:
    void separate();
    std::string& out_;
    // One bit per nesting level: whether the next element needs a leading comma.
    uint64_t needComma_ = 0;
    int depth_ = 0;
    bool afterKey_ = false;
};

}  // namespace calvera
