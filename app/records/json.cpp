#include "records/json.h"

#include "records/json_writer.h"

#include <limits>
#include <memory>
#include <vector>
#include <string>

namespace calvera {

// Parsed document state. simdjson rejects lone surrogate escapes, which a UTF-16 text can hold;
// such documents are re-read after a rewrite that carries each lone surrogate as two characters:
// the mark U+10FFFF and then U+100000 + (unit - 0xD800). A mark that the document itself holds is
// doubled, so text() and keyText() give back exactly the code units that the document spells.
namespace {

// A fresh parser's buffers page-fault on first use, which costs more than the parse itself; each
// thread keeps a few parsers of finished documents for the next ones.
class ParserPool {
public:
    std::unique_ptr<simdjson::dom::parser> take() {
        if (spare_.empty()) return std::make_unique<simdjson::dom::parser>();
        auto p = std::move(spare_.back());
        spare_.pop_back();
        return p;
    }
    void give(std::unique_ptr<simdjson::dom::parser> p) {
        if (!p || spare_.size() >= kMaxSpare || p->capacity() > kMaxCapacity) return;
        spare_.push_back(std::move(p));
    }

private:
    static constexpr size_t kMaxSpare = 4;
    static constexpr size_t kMaxCapacity = 16u << 20;
    std::vector<std::unique_ptr<simdjson::dom::parser>> spare_;
};

ParserPool& parserPool() {
    thread_local ParserPool pool;
    return pool;
}

}  // namespace

struct JsonDocState {
    JsonDocState() : parserPtr(parserPool().take()), parser(*parserPtr) {}
    ~JsonDocState() { parserPool().give(std::move(parserPtr)); }
    std::unique_ptr<simdjson::dom::parser> parserPtr;
    simdjson::dom::parser& parser;
    simdjson::dom::element root;
    bool surrogateMarks = false;
};

namespace {

constexpr char32_t kMarkBase = 0x100000;
constexpr char32_t kMark = 0x10FFFF;
constexpr std::string_view kMarkUtf8 = "\xF4\x8F\xBF\xBF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the four hex digits at p (p points after "\u"); -1 when they are not hex.
int readHex4(std::string_view s, size_t p) {
    if (p + 4 > s.size()) return -1;
    int v = 0;
    for (size_t i = 0; i < 4; ++i) {
        int h = hexValue(s[p + i]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

void appendUtf8(std::string& out, char32_t cp) {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
}

// Rewrites the strings of a document for the second parse: each lone surrogate escape becomes the
// mark and its carrier, each mark the document holds (in UTF-8 or as an escaped pair) two marks.
// Gives false when there was no lone surrogate to rewrite.
bool markLoneSurrogates(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size() + 64);
    bool changed = false;
    bool inString = false;
    size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (!inString) {
            if (c == '"') inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
            ++i;
            continue;
        }
        if (c == kMarkUtf8[0] && in.substr(i, 4) == kMarkUtf8) {
            out += kMarkUtf8;
            out += kMarkUtf8;
            i += 4;
            continue;
        }
        if (c != '\\' || i + 1 >= in.size()) {
            out += c;
            ++i;
            continue;
        }
        if (in[i + 1] != 'u') {
            out += c;
            out += in[i + 1];
            i += 2;
            continue;
        }
        int unit = readHex4(in, i + 2);
        if (unit < 0) {  // malformed; leave it for the parser to refuse
            out.append(in.substr(i, 2));
            i += 2;
            continue;
        }
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high) {
            int next = (i + 8 <= in.size() && in[i + 6] == '\\' && in[i + 7] == 'u') ? readHex4(in, i + 8) : -1;
            if (next >= 0xDC00 && next <= 0xDFFF) {  // a proper pair
                const bool mark = unit == 0xDBFF && next == 0xDFFF;
                out.append(in.substr(i, 12));
                if (mark) out.append(in.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (high || low) {
            appendUtf8(out, kMark);
            appendUtf8(out, kMarkBase + char32_t(unit - 0xD800));
            changed = true;
        } else {
            out.append(in.substr(i, 6));
        }
        i += 6;
    }
    return changed;
}

// The code units that a rewritten text stands for.
QString unmark(const QString& s) {
    QString r;
    r.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        // The mark is the pair DBFF DFFF; what follows it is a second mark or a carrier.
        if (i + 3 < n && s.at(i).unicode() == 0xDBFF && s.at(i + 1).unicode() == 0xDFFF) {
            const char32_t next = QChar::surrogateToUcs4(s.at(i + 2), s.at(i + 3));
            if (next == kMark) {
                r.append(s.at(i));
                r.append(s.at(i + 1));
            } else {
                r.append(QChar(char16_t(0xD800 + (next - kMarkBase))));
            }
            i += 3;
        } else {
            r.append(s.at(i));
        }
    }
    return r;
}

// UTF-8 to UTF-16 keeping a leading U+FEFF, which QString::fromUtf8 would drop as a byte-order mark.
QString fromUtf8Exact(std::string_view s) {
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    qsizetype boms = 0;
    while (s.substr(0, 3) == kBom) {
        s.remove_prefix(3);
        ++boms;
    }
    QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    if (boms > 0) q.prepend(QString(boms, QChar(0xFEFF)));
    return q;
}

QString decodeText(std::string_view s, const JsonDocState* st) {
    if (s.empty()) return QString();
    QString q = fromUtf8Exact(s);
    if (st && st->surrogateMarks) return unmark(q);
    return q;
}

}  // namespace

JsonType JsonValue::type() const {
    if (!valid_) return JsonType::Null;
    switch (el_.type()) {
    case simdjson::dom::element_type::ARRAY: return JsonType::List;
    case simdjson::dom::element_type::OBJECT: return JsonType::Object;
    case simdjson::dom::element_type::INT64: return JsonType::Int;
    case simdjson::dom::element_type::UINT64: return JsonType::Double;  // beyond int64
    case simdjson::dom::element_type::DOUBLE: return JsonType::Double;
    case simdjson::dom::element_type::STRING: return JsonType::Text;
    case simdjson::dom::element_type::BOOL: return JsonType::Bool;
    case simdjson::dom::element_type::NULL_VALUE: return JsonType::Null;
    }
    return JsonType::Null;
}

bool JsonValue::boolValue() const {
    if (!valid_) return false;
    bool b = false;
    if (el_.get_bool().get(b)) return false;
    return b;
}

int64_t JsonValue::intValue() const {
    if (!valid_) return 0;
    switch (el_.type()) {
    case simdjson::dom::element_type::INT64: {
        int64_t v = 0;
        if (el_.get_int64().get(v)) return 0;
        return v;
    }
    case simdjson::dom::element_type::UINT64: return std::numeric_limits<int64_t>::max();
    case simdjson::dom::element_type::DOUBLE: {
        double d = 0;
        if (el_.get_double().get(d)) return 0;
        if (!(d == d)) return 0;
        if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return int64_t(d);  // truncates toward zero
    }
    default: return 0;
    }
}

double JsonValue::doubleValue() const {
    if (!valid_) return 0;
    switch (el_.type()) {
    case simdjson::dom::element_type::INT64: {
        int64_t v = 0;
        if (el_.get_int64().get(v)) return 0;
        return double(v);
    }
    case simdjson::dom::element_type::UINT64: {
        uint64_t v = 0;
        if (el_.get_uint64().get(v)) return 0;
        return double(v);
    }
    case simdjson::dom::element_type::DOUBLE: {
        double d = 0;
        if (el_.get_double().get(d)) return 0;
        return d;
    }
    default: return 0;
    }
}

std::string_view JsonValue::textView() const {
    if (!valid_) return {};
    std::string_view s;
    if (el_.get_string().get(s)) return {};
    return s;
}

QString JsonValue::text() const { return decodeText(textView(), st_); }

QString JsonField::keyText() const { return decodeText(key, value.st_); }

JsonObject JsonValue::object() const {
    if (!valid_) return {};
    simdjson::dom::object o;
    if (el_.get_object().get(o)) return {};
    return JsonObject(o, st_);
}

JsonList JsonValue::list() const {
    if (!valid_) return {};
    simdjson::dom::array a;
    if (el_.get_array().get(a)) return {};
    return JsonList(a, st_);
}

bool JsonValue::textsAsTheyStand() const { return !st_ || !st_->surrogateMarks; }

// A text as it stands is valid UTF-8 that decodes to what text() gives, and textUtf8 escapes it as
// text() would be escaped: the same bytes, without the detour through UTF-16.
void writeJsonValue(JsonWriter& w, const JsonValue& v) {
    switch (v.type()) {
    case JsonType::Null: w.null(); break;
    case JsonType::Bool: w.boolean(v.boolValue()); break;
    case JsonType::Int: w.integer(v.intValue()); break;
    case JsonType::Double: w.number(v.doubleValue()); break;
    case JsonType::Text:
        if (v.textsAsTheyStand())
            w.textUtf8(v.textView());
        else
            w.text(v.text());
        break;
    case JsonType::List:
        w.beginList();
        for (JsonValue e : v.list()) writeJsonValue(w, e);
        w.endList();
        break;
    case JsonType::Object: {
        const bool asTheyStand = v.textsAsTheyStand();
        w.beginObject();
        for (JsonField f : v.object()) {
            if (asTheyStand)
                w.key(f.key);
            else
                w.key(f.keyText());
            writeJsonValue(w, f.value);
        }
        w.endObject();
        break;
    }
    }
}

std::string JsonValue::toJson() const {
    std::string out;
    JsonWriter w(out);
    writeJsonValue(w, *this);
    return out;
}

bool JsonObject::empty() const { return size() == 0; }

size_t JsonObject::size() const { return valid_ ? obj_.size() : 0; }

JsonValue JsonObject::get(std::string_view key) const {
    JsonValue found;
    if (!valid_) return found;
    for (auto field : obj_) {
        if (field.key == key) found = JsonValue(field.value, st_);
    }
    return found;
}

bool JsonObject::contains(std::string_view key) const {
    if (!valid_) return false;
    for (auto field : obj_) {
        if (field.key == key) return true;
    }
    return false;
}

JsonField JsonObject::iterator::operator*() const {
    auto kv = *it_;
    return JsonField{kv.key, JsonValue(kv.value, st_)};
}

JsonObject::iterator JsonObject::begin() const {
    if (!valid_) return iterator({}, nullptr);
    return iterator(obj_.begin(), st_);
}

JsonObject::iterator JsonObject::end() const {
    if (!valid_) return iterator({}, nullptr);
    return iterator(obj_.end(), st_);
}

size_t JsonList::size() const { return valid_ ? arr_.size() : 0; }

JsonList::iterator JsonList::begin() const {
    if (!valid_) return iterator({}, nullptr);
    return iterator(arr_.begin(), st_);
}

JsonList::iterator JsonList::end() const {
    if (!valid_) return iterator({}, nullptr);
    return iterator(arr_.end(), st_);
}

JsonDocument::JsonDocument() : st_(std::make_unique<JsonDocState>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

std::optional<JsonDocument> JsonDocument::parse(std::string_view bytes) { return parse(bytes, false); }

std::optional<JsonDocument> JsonDocument::parse(const QByteArray& bytes) {
    const bool padded = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    return parse(std::string_view(bytes.constData(), size_t(bytes.size())), padded);
}

std::optional<JsonDocument> JsonDocument::parse(std::string_view bytes, bool padded) {
    JsonDocument doc;
    auto err = doc.st_->parser.parse(bytes.data(), bytes.size(), !padded).get(doc.st_->root);
    if (!err) return doc;
    if (err != simdjson::STRING_ERROR && err != simdjson::UTF8_ERROR) return std::nullopt;
    std::string marked;
    if (!markLoneSurrogates(bytes, marked)) return std::nullopt;
    if (doc.st_->parser.parse(marked.data(), marked.size(), true).get(doc.st_->root)) return std::nullopt;
    doc.st_->surrogateMarks = true;
    return doc;
}

JsonValue JsonDocument::root() const { return JsonValue(st_->root, st_.get()); }

}  // namespace calvera
