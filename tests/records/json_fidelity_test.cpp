// What is read is written back unchanged: texts and keys with every kind of character, nesting of
// any depth the reader takes, times at the edges of the years the time text can say, and
// quantities far beyond what a shop holds.

#include "records/catalogue_records.h"
#include "records/json.h"
#include "records/json_writer.h"
#include "records/sale_records.h"
#include "records/values.h"
#include "record_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace calvera;
using calvera::testing::parseJson;
using calvera::testing::readRecord;

namespace {

// Every text and key of a decoded value, depth first, as UTF-16 code units.
void collectTexts(const JsonValue& v, std::vector<QString>& out) {
    if (v.isText()) out.push_back(v.text());
    if (v.isList())
        for (const JsonValue e : v.list()) collectTexts(e, out);
    if (v.isObject())
        for (const JsonField f : v.object()) {
            out.push_back(f.keyText());
            collectTexts(f.value, out);
        }
}

QString units(std::initializer_list<char16_t> u) {
    QString s;
    for (char16_t c : u) s.append(QChar(c));
    return s;
}

// Nested lists of the given depth with two numbers innermost: [[...[1,2]...]].
std::string nested(int depth) {
    return std::string(size_t(depth), '[') + "1,2" + std::string(size_t(depth), ']');
}

}  // namespace

TEST(JsonFidelity, TextsAndKeysReadWriteAndReadBackTheSame) {
    const QString plane16 = QString::fromUcs4(U"\U00100000");
    const QString lastChar = QString::fromUcs4(U"\U0010FFFF");
    struct Case {
        const char* json;
        std::vector<QString> texts;  // the texts and keys in document order
    };
    const Case cases[] = {
        // keys are escaped like texts
        {R"({"a\"b":1})", {QStringLiteral("a\"b")}},
        {R"({"\\":""})", {QStringLiteral("\\"), QString()}},
        {R"({"\\\\":""})", {QStringLiteral("\\\\"), QString()}},
        {R"({"\u0001\n\t":"x"})", {QStringLiteral("\x01\n\t"), QStringLiteral("x")}},
        // a leading U+FEFF is a character of the text
        {R"(["\ufeffA"])", {units({0xFEFF, 'A'})}},
        {"[\"\xEF\xBB\xBF\xEF\xBB\xBF" "B\",{\"\xEF\xBB\xBF\":1}]", {units({0xFEFF, 0xFEFF, 'B'}), units({0xFEFF})}},
        // lone surrogates beside characters of the planes that once carried them
        {R"(["\udbc0\udc00","\ud800"])", {plane16, units({0xD800})}},
        {"[\"\xF4\x80\x80\x80\",\"\\udc00\"]", {plane16, units({0xDC00})}},
        {R"({"\udA00":0})", {units({0xDA00})}},
        {R"({"\udA00":"\udbff\udfff"})", {units({0xDA00}), lastChar}},
        {"[\"\xF4\x8F\xBF\xBF\\udbc0\\udc00\",\"\\ud800\\ud800\",\"\\udfff\\udbff\"]",
         {lastChar + plane16, units({0xD800, 0xD800}), units({0xDFFF, 0xDBFF})}},
        {R"(["\udbff\udfff\udbff\udfff","\udbff"])", {lastChar + lastChar, units({0xDBFF})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto doc = JsonDocument::parse(std::string_view(c.json));
        ASSERT_TRUE(doc);
        std::vector<QString> texts;
        collectTexts(doc->root(), texts);
        EXPECT_EQ(texts, c.texts);

        // Written, the document parses and holds the same texts; written again, the same bytes.
        const std::string written = doc->root().toJson();
        auto back = JsonDocument::parse(written);
        ASSERT_TRUE(back) << written;
        std::vector<QString> again;
        collectTexts(back->root(), again);
        EXPECT_EQ(again, c.texts);
        EXPECT_EQ(back->root().toJson(), written);
    }
}

TEST(JsonFidelity, RecordTextsKeepALeadingByteOrderMark) {
    const std::string json = "{\"name\":\"\xEF\xBB\xBF" "Aspirin\",\"unit\":\"box\",\"price\":100}";
    const Product p = readRecord<Product>(json);
    EXPECT_EQ(p.name, units({0xFEFF}) + QStringLiteral("Aspirin"));
    const Product again = readRecord<Product>(p.toJson());
    EXPECT_EQ(again.name, p.name);
}

TEST(JsonFidelity, NestingRoundTripsToTheReadersDepthAndIsRefusedBeyond) {
    struct Case {
        int depth;
        bool readable;
    };
    for (const Case c : {Case{63, true}, Case{64, true}, Case{65, true}, Case{1000, true}, Case{kMaxJsonDepth, true},
                         Case{kMaxJsonDepth + 1, false}}) {
        SCOPED_TRACE(c.depth);
        const std::string text = nested(c.depth);
        auto doc = JsonDocument::parse(text);
        ASSERT_EQ(doc.has_value(), c.readable);
        if (doc) {
            EXPECT_EQ(doc->root().toJson(), text);
        }

        // The writer, driven directly, gives the same text, or refuses the level past the limit.
        std::string out;
        JsonWriter w(out);
        auto write = [&] {
            for (int i = 0; i < c.depth; ++i) w.beginList();
            w.integer(1);
            w.integer(2);
            for (int i = 0; i < c.depth; ++i) w.endList();
        };
        if (c.readable) {
            write();
            EXPECT_EQ(out, text);
        } else {
            EXPECT_THROW(write(), std::domain_error);
        }
    }

    // Siblings at every level, in objects and lists, around the 64th level.
    std::string out;
    JsonWriter w(out);
    std::string want;
    for (int i = 0; i < 70; ++i) {
        w.beginObject();
        w.field("n", i);
        w.key("k");
        w.beginList();
        w.integer(i);
        want += "{\"n\":" + std::to_string(i) + ",\"k\":[" + std::to_string(i) + ",";
    }
    w.null();
    want += "null";
    for (int i = 69; i >= 0; --i) {
        w.endList();
        w.field("after", i);
        w.endObject();
        want += "],\"after\":" + std::to_string(i) + "}";
    }
    EXPECT_EQ(out, want);
    auto doc = JsonDocument::parse(out);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root().toJson(), want);
}

TEST(JsonFidelity, TimesTheReadersTakeAreWrittenAndReadBackTheSame) {
    // Whatever the local zone, the first two fall before the year 1 and the last two after 9999.
    const char* texts[] = {
        "0001-01-01T00:00:00+23:59", "0001-01-01T00:30:00+01:00", "0001-01-01T00:00:00.000",
        "0001-01-01", "0000-12-31T23:00:00.000", "9999-12-31T23:59:59.999999", "9999-12-31T23:30:00-01:00",
        "9999-12-31T23:59:00-23:59", "2024-05-06T09:07:03.250017Z", "2024-02-29T12:00:00+05:30",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::optional<LocalTime> t = parseDateOrNull(std::string_view(text));
        if (!t) continue;
        EXPECT_GE(t->year(), 1);
        EXPECT_LE(t->year(), 9999);
        EXPECT_EQ(parseDateOrNull(t->toIso()), t) << t->toIso().toStdString();
    }
    EXPECT_FALSE(parseDateOrNull(std::string_view("0001-01-01T00:00:00+23:59")));
    EXPECT_FALSE(parseDateOrNull(std::string_view("9999-12-31T23:59:00-23:59")));
    EXPECT_FALSE(parseDateOrNull(std::string_view("0000-12-31T23:00:00.000")));
    EXPECT_EQ(parseDateOrNull(std::string_view("0001-01-01"))->toIso(), QStringLiteral("0001-01-01T00:00:00.000"));

    // A move at such a time reads with the epoch fallback, and is written and read back as that.
    const std::string move = R"({"productId":"p","delta":1.0,"time":"0001-01-01T00:00:00+23:59"})";
    const StockMove m = readRecord<StockMove>(move);
    EXPECT_EQ(m.time, LocalTime::epoch());
    const std::string written = m.toJson();
    EXPECT_EQ(readRecord<StockMove>(written).toJson(), written);
}

TEST(JsonFidelity, QuantitiesStayFiniteAndWithinTheLimit) {
    EXPECT_EQ(roundQty(1e303), kQuantityLimit);
    EXPECT_EQ(roundQty(-1e303), -kQuantityLimit);
    EXPECT_EQ(roundQty(std::numeric_limits<double>::infinity()), kQuantityLimit);
    EXPECT_EQ(roundQty(std::nan("")), 0.0);
    EXPECT_EQ(roundQty(kQuantityLimit - 0.0000004), kQuantityLimit);
    EXPECT_EQ(roundQty(123456789.1234565), 123456789.123457);

    // A batch far beyond the limit: read within it, the stock recomputed stays writable.
    const std::string json =
        R"({"id":"p1","name":"Zinnol","unit":"box","price":100,"stock":1e300,"lowStockAt":-1e300,)"
        R"("batches":[{"number":"A","expiry":null,"qty":1e303},{"number":"B","expiry":null,"qty":1e303}]})";
    Product p = readRecord<Product>(json);
    EXPECT_EQ(p.batches[0].qty, kQuantityLimit);
    EXPECT_EQ(p.stock, kQuantityLimit);
    EXPECT_EQ(p.lowStockAt, -kQuantityLimit);
    p.recomputeStock();
    EXPECT_TRUE(std::isfinite(p.stock));
    p.batches[0].qty = roundQty(p.batches[0].qty - 5);
    p.recomputeStock();
    const std::string written = p.toJson();
    const Product back = readRecord<Product>(written);
    EXPECT_EQ(back.toJson(), written);

    // Sale lines, takes, moves and held cart lines read their quantities within the limit too.
    const Sale s = readRecord<Sale>(
        R"({"lines":[{"qty":1e305,"perPack":-1e305,"batches":[{"number":"A","qty":1e305}]}]})");
    EXPECT_EQ(s.lines[0].qty, kQuantityLimit);
    EXPECT_EQ(s.lines[0].perPack, -kQuantityLimit);
    EXPECT_EQ(s.lines[0].batches[0].qty, kQuantityLimit);
    EXPECT_EQ(readRecord<StockMove>(R"({"delta":-1e305})").delta,
              -kQuantityLimit);
    const auto held = parseJson(R"({"lines":[{"product":{"name":"x","price":1},"qty":1e305}]})");
    const Cart cart = Cart::fromJson(held.object(), [] { return LocalTime::epoch(); });
    EXPECT_EQ(cart.lines[0].qty, kQuantityLimit);
}
