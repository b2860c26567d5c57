// The JSON read facade and the writer: whatever the facade reads, the writer writes as a document
// that the facade reads back as the same values and writes again as the same bytes, and that Qt's
// own JSON parser reads as the same values.

#include "fuzz_target.h"

#include "records/json.h"
#include "records/json_writer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>

#include <cstring>
#include <string>
#include <string_view>

using namespace calvera;

namespace {

std::string show(const QString& s) { return s.toStdString(); }

// The same kinds and values, keys in the same order.
void expectSame(const JsonValue& a, const JsonValue& b) {
    FUZZ_CHECK(a.type() == b.type(), "kinds differ after a round trip");
    switch (a.type()) {
    case JsonType::Null: break;
    case JsonType::Bool: FUZZ_CHECK(a.boolValue() == b.boolValue(), "a boolean changed"); break;
    case JsonType::Int: FUZZ_CHECK(a.intValue() == b.intValue(), "an integer changed"); break;
    case JsonType::Double: {
        const double x = a.doubleValue(), y = b.doubleValue();
        FUZZ_CHECK(std::memcmp(&x, &y, sizeof x) == 0 || (x == 0 && y == 0), "a number changed");
        break;
    }
    case JsonType::Text: FUZZ_CHECK(a.text() == b.text(), "a text changed: " + show(a.text())); break;
    case JsonType::List: {
        const JsonList la = a.list(), lb = b.list();
        FUZZ_CHECK(la.size() == lb.size(), "a list changed its length");
        auto ib = lb.begin();
        for (const JsonValue e : la) {
            expectSame(e, *ib);
            ++ib;
        }
        break;
    }
    case JsonType::Object: {
        const JsonObject oa = a.object(), ob = b.object();
        FUZZ_CHECK(oa.size() == ob.size(), "an object changed its size");
        auto ib = ob.begin();
        for (const JsonField f : oa) {
            const JsonField g = *ib;
            FUZZ_CHECK(f.keyText() == g.keyText(), "a key changed: " + show(f.keyText()));
            expectSame(f.value, g.value);
            ++ib;
        }
        break;
    }
    }
}

// The facade's value as Qt's parser reads the same document: objects as maps in which a later key
// replaces an earlier one, numbers as doubles.
void expectSameAsQt(const JsonValue& a, const QJsonValue& q) {
    switch (a.type()) {
    case JsonType::Null: FUZZ_CHECK(q.isNull(), "Qt reads another kind than null"); break;
    case JsonType::Bool: FUZZ_CHECK(q.isBool() && q.toBool() == a.boolValue(), "Qt reads another boolean"); break;
    case JsonType::Int:
    case JsonType::Double:
        FUZZ_CHECK(q.isDouble() && q.toDouble() == a.doubleValue(), "Qt reads another number");
        break;
    case JsonType::Text: FUZZ_CHECK(q.isString() && q.toString() == a.text(), "Qt reads another text"); break;
    case JsonType::List: {
        FUZZ_CHECK(q.isArray(), "Qt reads another kind than a list");
        const QJsonArray arr = q.toArray();
        FUZZ_CHECK(size_t(arr.size()) == a.list().size(), "Qt reads a list of another length");
        qsizetype i = 0;
        for (const JsonValue e : a.list()) expectSameAsQt(e, arr.at(i++));
        break;
    }
    case JsonType::Object: {
        FUZZ_CHECK(q.isObject(), "Qt reads another kind than an object");
        const QJsonObject obj = q.toObject();
        QMap<QString, JsonValue> last;
        for (const JsonField f : a.object()) last.insert(f.keyText(), f.value);
        FUZZ_CHECK(obj.size() == last.size(), "Qt reads an object with other keys");
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            FUZZ_CHECK(obj.contains(it.key()), "Qt misses a key: " + show(it.key()));
            expectSameAsQt(it.value(), obj.value(it.key()));
        }
        break;
    }
    }
}

}  // namespace

CALVERA_FUZZ_TARGET(json) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<JsonDocument> doc = JsonDocument::parse(input);
    if (!doc) return;

    const std::string written = doc->root().toJson();
    const std::optional<JsonDocument> back = JsonDocument::parse(written);
    FUZZ_CHECK(back.has_value(), "the writer's output does not parse: " + written);
    expectSame(doc->root(), back->root());
    FUZZ_CHECK(back->root().toJson() == written, "writing again gives other bytes: " + written);

    // Qt's parser as a second reader of the written document (in a list, as Qt reads no bare
    // scalars). Its nesting limit is its own.
    const QByteArray listed = '[' + QByteArray::fromStdString(written) + ']';
    QJsonParseError error;
    const QJsonDocument qt = QJsonDocument::fromJson(listed, &error);
    if (error.error == QJsonParseError::DeepNesting) return;
    FUZZ_CHECK(error.error == QJsonParseError::NoError && qt.isArray() && qt.array().size() == 1,
               "Qt refuses the writer's output (" + show(error.errorString()) + "): " + written);
    expectSameAsQt(doc->root(), qt.array().at(0));
}
