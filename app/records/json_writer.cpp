/*
 * Builds compact JSON by appending to one output string, with no tree in between. Values and
 * opening brackets go through separate(), which decides on the comma from two flags; a key goes
 * through it as a text and then marks that its value comes next. open() and close() save and
 * restore the comma flag of the enclosing level, so calls must be properly nested. The two text
 * writers, one for UTF-16 and one for UTF-8, escape the same characters, so equal texts give equal
 * bytes.
 */
#include "records/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace calvera {

// Lays out the shortest digits by where the point falls: 100 gives "100.0", 1234.5 "1234.5",
// 0.00001 "0.00001", 1e21 "1e+21" and 1e-7 "1e-7".
void appendNumber(std::string& out, double x) {
    if (!std::isfinite(x)) throw std::domain_error("a number that is not finite cannot be written");
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]xx
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[32];
    int k = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[k++] = *p;
        ++p;
    }
    int exp10 = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over first.
    if (p < end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp10);
    int n = exp10 + 1;  // the point sits after n digits
    // A whole number keeps ".0" so that JsonValue reads it back as Double, not Int. For 100, k is
    // 1 and n is 3, so two zeros are added.
    if (k <= n && n <= 21) {
        out.append(digits, size_t(k));
        out.append(size_t(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out.append(digits, size_t(n));
        out += '.';
        out.append(digits + n, size_t(k - n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(size_t(-n), '0');
        out.append(digits, size_t(k));
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits + 1, size_t(k - 1));
        }
        int e = n - 1;
        out += e < 0 ? "e-" : "e+";
        char eb[8];
        auto r = std::to_chars(eb, eb + sizeof eb, e < 0 ? -e : e);
        out.append(eb, r.ptr);
    }
}

std::string numberText(double x) {
    std::string s;
    appendNumber(s, x);
    return s;
}

QString numberQText(double x) { return QString::fromLatin1(numberText(x)); }

// A value right after its key takes no comma. needComma_ is still true from the key itself, so the
// next key in that object gets one. At depth 0 no comma is ever due.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (needComma_) out_ += ',';
    needComma_ = depth_ > 0;
}

void JsonWriter::open(char bracket) {
    // Checked before separate(), so a refused bracket leaves the output and the flags unchanged.
    if (depth_ >= kMaxJsonDepth) throw std::domain_error("a document nested this deep cannot be written");
    separate();
    out_ += bracket;
    // The enclosing level's flag moves into the stack; the new level starts without a comma.
    if (depth_ >= 64) deep_.push_back(char(outer_ >> 63));
    // outer_ is a stack of one-bit flags with the nearest enclosing level in bit 0. From depth 64
    // on, the shift would lose bit 63, so that bit is saved in deep_ first.
    outer_ = (outer_ << 1) | uint64_t(needComma_);
    needComma_ = false;
    ++depth_;
}

void JsonWriter::close(char bracket) {
    out_ += bracket;
    if (depth_ == 0) return;
    --depth_;
    needComma_ = outer_ & 1;
    outer_ >>= 1;
    // Mirrors open(): the level that pushed a flag at depth 64 or more is back at that same depth
    // here, so pushes and pops pair up.
    if (depth_ >= 64) {
        outer_ |= uint64_t(deep_.back() != 0) << 63;
        deep_.pop_back();
    }
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginList() { open('['); }
void JsonWriter::endList() { close(']'); }

void JsonWriter::key(std::string_view k) {
    textUtf8(k);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::key(const QString& k) {
    text(k);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::null() {
    separate();
    out_ += "null";
}

void JsonWriter::boolean(bool b) {
    separate();
    out_ += b ? "true" : "false";
}

void JsonWriter::integer(int64_t v) {
    separate();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void JsonWriter::number(double v) {
    // appendNumber checks this too, but only after separate() would have written a comma and
    // changed the flags.
    if (!std::isfinite(v)) throw std::domain_error("a number that is not finite cannot be written");
    separate();
    appendNumber(out_, v);
}

namespace {
const char kHex[] = "0123456789abcdef";

// Writes six bytes without a bounds check; the caller must have left room. The returned pointer is
// the next free position.
inline char* escapeUnit(char* o, unsigned u) {
    *o++ = '\\';
    *o++ = 'u';
    *o++ = kHex[(u >> 12) & 15];
    *o++ = kHex[(u >> 8) & 15];
    *o++ = kHex[(u >> 4) & 15];
    *o++ = kHex[u & 15];
    return o;
}

inline char* escapeAscii(char* o, unsigned c) {
    switch (c) {
    case '"': *o++ = '\\'; *o++ = '"'; return o;
    case '\\': *o++ = '\\'; *o++ = '\\'; return o;
    case '\n': *o++ = '\\'; *o++ = 'n'; return o;
    case '\r': *o++ = '\\'; *o++ = 'r'; return o;
    case '\t': *o++ = '\\'; *o++ = 't'; return o;
    case '\b': *o++ = '\\'; *o++ = 'b'; return o;
    case '\f': *o++ = '\\'; *o++ = 'f'; return o;
    default: return escapeUnit(o, c);
    }
}
}  // namespace

void JsonWriter::text(const QString& s) {
    separate();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    // Most texts are ASCII with nothing to escape: that start is copied unit by unit, and only the
    // rest is given room for its longest form (six bytes a unit).
    qsizetype plain = 0;
    while (plain < n && p[plain] >= 0x20 && p[plain] < 0x80 && p[plain] != '"' && p[plain] != '\\') ++plain;
    const size_t start = out_.size();
    // The 2 is for the quotes. A surrogate pair takes four bytes for two units, so six a unit is
    // enough; the resize at the end cuts off what was not used.
    out_.resize(start + size_t(plain) + size_t(n - plain) * 6 + 2);
    char* o = out_.data() + start;
    *o++ = '"';
    for (qsizetype i = 0; i < plain; ++i) *o++ = char(p[i]);
    for (qsizetype i = plain; i < n; ++i) {
        unsigned c = p[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') *o++ = char(c);
            else o = escapeAscii(o, c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
                *o++ = char(0xF0 | (cp >> 18));
                *o++ = char(0x80 | ((cp >> 12) & 0x3F));
                *o++ = char(0x80 | ((cp >> 6) & 0x3F));
                *o++ = char(0x80 | (cp & 0x3F));
                ++i;
            } else {
                o = escapeUnit(o, c);  // a lone surrogate cannot be UTF-8
            }
        } else if (c == 0xFEFF) {
            o = escapeUnit(o, c);  // many UTF-8 readers drop it as a byte-order mark at a text's start
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    *o++ = '"';
    out_.resize(size_t(o - out_.data()));
}

namespace {

// Whether one of the eight bytes of v is one that textUtf8 must look at: below 0x20, a quote, a
// backslash, or 0xEF (the first byte of U+FEFF). Exact: no such byte is ever missed.
inline bool anyToLookAt(uint64_t v) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const auto zeroByte = [](uint64_t x) { return (x - ones) & ~x & highs; };
    // Subtracting sets a byte's high bit when it was below 0x20, and ~v rules out bytes that had
    // it already, such as those of non-ASCII characters. A borrow can wrongly flag a byte, but
    // only above a real hit, so the yes or no stays right.
    const uint64_t below20 = (v - ones * 0x20) & ~v & highs;
    // XOR turns a byte equal to the sought one into zero, which zeroByte then finds.
    return (below20 | zeroByte(v ^ (ones * uint64_t('"'))) | zeroByte(v ^ (ones * uint64_t('\\'))) |
            zeroByte(v ^ (ones * 0xEFu))) != 0;
}

}  // namespace

// Copies clean stretches whole: runStart marks the first byte not yet written, and each escape
// flushes the stretch before it. Other bytes pass through unchecked, so s must already be valid
// UTF-8.
void JsonWriter::textUtf8(std::string_view s) {
    separate();
    out_ += '"';
    const char* d = s.data();
    const size_t n = s.size();
    size_t runStart = 0;
    size_t i = 0;
    while (i < n) {
        // Eight bytes at a time while none of them needs a look.
        if (i + 8 <= n) {
            uint64_t v;
            // memcpy because i need not be aligned for a 64-bit read.
            std::memcpy(&v, d + i, 8);
            if (!anyToLookAt(v)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c < 0x20 || c == '"' || c == '\\') {
            out_.append(d + runStart, i - runStart);
            char buf[8];
            char* e = escapeAscii(buf, c);
            out_.append(buf, e);
            // Other characters starting with 0xEF, such as U+FF01, fail the three-byte test and
            // stay in the run.
            runStart = ++i;
        } else if (c == 0xEF && s.substr(i, 3) == "\xEF\xBB\xBF") {
            out_.append(d + runStart, i - runStart);
            out_ += "\\ufeff";
            i += 3;
            runStart = i;
        } else {
            ++i;
        }
    }
    out_.append(d + runStart, n - runStart);
    out_ += '"';
}

// Takes the place of one value, commas included; the text is not checked, so it must be one
// complete JSON value.
void JsonWriter::raw(std::string_view json) {
    separate();
    out_ += json;
}

}  // namespace calvera
