/*
 * Pins down the basic value layer that records are built on: money text, ids, rounding, local
 * times, JSON reading and writing, number grammars and error texts. Most tests run a table of
 * inputs through one function and compare exact results, including at the int64 limits and on
 * malformed text. The JSON tests work in both directions, so that parsed values, their coercions
 * and the bytes written back agree with each other.
 */
#include "records/json.h"
#include "records/json_writer.h"
#include "records/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace calvera;

namespace {

// The cases depend on the default currency having the code USD, a dollar sign in front and two
// decimals.
Currency usd() { return Currency{}; }
Currency cur(const char* code, const QString& symbol, int decimals, bool after = false) {
    return Currency{QString::fromUtf8(code), symbol, decimals, after};
}

}  // namespace

TEST(FormatMoney, Cases) {
    struct Case { Money amount; Currency c; bool grouping; bool symbol; const char* want; };
    // The minus sign goes before everything, including a leading symbol. A leading symbol that
    // ends in a letter is set off by a space, "Rs 12.34", but "US$12.34" is not. A trailing symbol
    // always gets the space, which remains even when the symbol is empty: "1.00 ". The smallest
    // int64 is included because its magnitude does not fit in an int64, so plain negation would
    // overflow.
    const Case cases[] = {
        {123456, usd(), true, true, "$1,234.56"},
        {0, usd(), true, true, "$0.00"},
        {-5, usd(), true, true, "-$0.05"},
        {123456789, usd(), true, true, "$1,234,567.89"},
        {-123456, usd(), false, false, "-1234.56"},
        {1234, cur("INR", "Rs", 2), true, true, "Rs 12.34"},
        {1234, cur("USD", "US$", 2), true, true, "US$12.34"},
        {1234, cur("SEK", "kr", 2, true), true, true, "12.34 kr"},
        {-1234, cur("SEK", "kr", 2, true), true, true, "-12.34 kr"},
        {1234, cur("JPY", QString::fromUtf8("¥"), 0), true, true, "¥1,234"},
        {1500, cur("KWD", "KD", 3), true, true, "KD 1.500"},
        {1500, cur("XXX", "", 2), true, true, "15.00"},
        {100, cur("ABC", "", 2, true), true, true, "1.00 "},
        {std::numeric_limits<int64_t>::min(), usd(), true, true, "-$92,233,720,368,547,758.08"},
        {std::numeric_limits<int64_t>::max(), usd(), false, false, "92233720368547758.07"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(formatMoney(k.amount, k.c, k.grouping, k.symbol), QString::fromUtf8(k.want)) << k.want;
}

TEST(ParseMoney, Cases) {
    struct Case { const char* text; Currency c; std::optional<Money> want; };
    // The code is taken off only in its exact case, so "usd 12" is refused. Digits beyond the
    // currency's decimals round half away from zero: 2.5 yen gives 3, -2.5 gives -3, and 0.0005
    // with three decimals is half a unit and gives 1. One million million is the largest amount
    // accepted here; half a dollar more is refused.
    const Case cases[] = {
        {"$1,234.5", usd(), 123450},
        {"  ", usd(), std::nullopt},
        {"USD 12", usd(), 1200},
        {"usd 12", usd(), std::nullopt},
        {"1e3", usd(), 100000},
        {"abc", usd(), std::nullopt},
        {"1000000000000", usd(), 100000000000000},
        {"1000000000000.5", usd(), std::nullopt},
        {"2.5", cur("JPY", "Y", 0), 3},
        {"-2.5", cur("JPY", "Y", 0), -3},
        {"0.0005", cur("KWD", "KD", 3), 1},
        {"NaN", usd(), std::nullopt},
        {"Infinity", usd(), std::nullopt},
        {"1e400", usd(), std::nullopt},
        {"0x10", usd(), std::nullopt},
        {"12", cur("", "", 2), 1200},          // empty symbol and code: still terminates
        {"kr 7", cur("", "kr", 2, true), 700},
        {"\xC2\xA0" "5" "\xE2\x80\x83", usd(), 500},  // Unicode blanks around
    };
    for (const auto& k : cases) EXPECT_EQ(parseMoney(QString::fromUtf8(k.text), k.c), k.want) << k.text;
}

// A comma is the decimal mark only when it is the one comma, no full stop is typed and one to
// `decimals` digits follow it; otherwise commas group thousands.
TEST(ParseMoney, DecimalComma) {
    const Currency eur = cur("EUR", QString::fromUtf8("\u20AC"), 2, true);
    const Currency jpy = cur("JPY", QString::fromUtf8("\u00A5"), 0);
    const Currency kwd = cur("KWD", "KD", 3);
    struct Case { const char* text; Currency c; std::optional<Money> want; };
    // The same text changes meaning with the currency. "1,234" has three digits after the comma:
    // too many for two decimals, so it is 1234.00 or 123400, but right for three, so it is 1.234
    // or 1234. With no decimals, a comma can only group, and "5,50" is 550.
    const Case cases[] = {
        {"5,50", eur, 550},
        {"12,5", eur, 1250},
        {"0,05", eur, 5},
        {"1,234", eur, 123400},
        {"1,2,3", eur, 12300},
        {"5,50", jpy, 550},
        {"12,5", jpy, 125},
        {"0,05", jpy, 5},
        {"1,234", jpy, 1234},
        {"1,2,3", jpy, 123},
        {"5,50 \u20AC", eur, 550},     // the symbol after the amount is not a digit after the comma
        {"EUR 5,50", eur, 550},
        {"-5,50", eur, -550},
        {",5", eur, 50},
        {"5,", eur, 500},             // no digit after it: grouping
        {"1,234.5", eur, 123450},     // a full stop makes every comma grouping
        {"1,23.5", eur, 12350},
        {"5,5x", eur, std::nullopt},  // grouping, and then not a number
        {"5,5e1", eur, 55000},        // grouping: 55e1
        {",", eur, std::nullopt},
        {"1,234", kwd, 1234},         // three decimals: 1.234
        {"1,2345", kwd, 12345000},
        {"5,50", usd(), 550},
        {"$1,234", usd(), 123400},
    };
    for (const auto& k : cases) {
        // Several texts occur under more than one currency, so a failure needs both to be traced.
        SCOPED_TRACE(std::string(k.text) + " in " + k.c.code.toStdString());
        EXPECT_EQ(parseMoney(QString::fromUtf8(k.text), k.c), k.want);
    }
}

TEST(Values, IdsAreTenCharactersFromTheAlphabet) {
    std::set<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        QString id = newId();
        // Stops at the first bad id, so a broken generator does not report up to 2000 failures.
        ASSERT_EQ(id.size(), 10);
        for (QChar c : id) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << id.toStdString();
        seen.insert(id);
    }
    // The set drops repeats, so a smaller size means that two ids were equal.
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(Values, RoundingAndPadding) {
    // Quantities are rounded to six decimals, which removes binary noise: 0.1 + 0.2 is
    // 0.30000000000000004 as a double and must come back as exactly the double 0.3. That is why
    // plain equality is used.
    EXPECT_EQ(roundQty(0.1 + 0.2), 0.3);
    EXPECT_EQ(roundQty(1.0000004), 1.0);
    EXPECT_EQ(roundQty(2.0000016), 2.000002);
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_EQ(roundHalfAway(499.5), 500);
    // Converting a double outside the int64 range is undefined in C++, so the function has to
    // clamp large values and handle NaN before it converts.
    EXPECT_EQ(roundHalfAway(1e30), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(roundHalfAway(std::nan("")), 0);
    EXPECT_EQ(pad2(7), "07");
    EXPECT_EQ(pad2(12), "12");
    // Years are padded to four digits; without that, date texts would not sort in time order.
    EXPECT_EQ(formatIsoDate(QDate(987, 3, 4)), "0987-03-04");
}

TEST(Values, TimesWriteMillisecondsAndMicroseconds) {
    // The last argument is in microseconds. 250000 is a whole number of milliseconds and prints as
    // three digits, while 250017 needs all six.
    LocalTime t = LocalTime::fromParts(2024, 5, 6, 9, 7, 3, 250000);
    EXPECT_EQ(t.toIso(), "2024-05-06T09:07:03.250");
    LocalTime u = LocalTime::fromParts(2024, 5, 6, 9, 7, 3, 250017);
    EXPECT_EQ(u.toIso(), "2024-05-06T09:07:03.250017");
    EXPECT_EQ(dayKey(u), "2024-05-06");
    EXPECT_EQ(monthKey(u), "2024-05");
    EXPECT_EQ(parseDateOrNull(u.toIso()), u);
    EXPECT_EQ(parseDateOrNull(QStringLiteral("2024-05-06")), LocalTime::fromParts(2024, 5, 6));
    // Impossible dates are refused, not carried over: February 30 does not become March 1. The
    // compact form without dashes and any trailing characters are refused as well.
    for (const char* bad : {"", "never", "2024-13-01", "2024-02-30", "2024-05-06T25:00", "20240506", "2024-05-06X"})
        EXPECT_FALSE(parseDateOrNull(QString::fromLatin1(bad)).has_value()) << bad;
    // A time with a zone is the same instant in local time.
    auto z = parseDateOrNull(QStringLiteral("2024-05-06T09:07:03.250Z"));
    ASSERT_TRUE(z);
    // The value counts from the epoch in UTC, so the check holds in whatever time zone the tests
    // run.
    EXPECT_EQ(z->toEpochMicros(), 1714986423250000LL);
}

TEST(Values, EpochFallbackIsLocal) {
    LocalTime e = LocalTime::epoch();
    // The fallback is the instant zero, not midnight of 1 January 1970 on the local clock, which
    // would differ outside UTC.
    EXPECT_EQ(e.toEpochMicros(), 0);
}

TEST(JsonCoercions, Cases) {
    auto doc = JsonDocument::parse(std::string_view(
        R"([2.9, -2.9, "42", "4.2", true, null, "1.5", "x", 12, 2.5, 2.0, "NaN", "Infinity", " 7 ", 1e400])"));
    // 1e400 is not a readable number: the whole document is refused.
    EXPECT_FALSE(doc.has_value());
    doc = JsonDocument::parse(std::string_view(
        R"([2.9, -2.9, "42", "4.2", true, null, "1.5", "x", 12, 2.5, 2.0, "NaN", "Infinity", " 7 ", "-inf"])"));
    ASSERT_TRUE(doc);
    std::vector<JsonValue> v;
    // Copies the elements out so that the checks can use their positions in the text, counted from
    // 0.
    for (JsonValue e : doc->root().list()) v.push_back(e);
    // Numbers are cut toward zero, so -2.9 gives -2. Text must be a whole number, with blanks
    // around it allowed: "4.2" gives 0, not 4. Booleans and null also give 0.
    EXPECT_EQ(asInt(v[0]), 2);
    EXPECT_EQ(asInt(v[1]), -2);
    EXPECT_EQ(asInt(v[2]), 42);
    EXPECT_EQ(asInt(v[3]), 0);
    EXPECT_EQ(asInt(v[4]), 0);
    EXPECT_EQ(asInt(v[5]), 0);
    EXPECT_EQ(asInt(v[13]), 7);
    EXPECT_EQ(asDouble(v[6]), 1.5);
    EXPECT_EQ(asDouble(v[7]), 0);
    EXPECT_EQ(asDouble(v[11]), 0);  // no reader may produce a non-finite number
    EXPECT_EQ(asDouble(v[12]), 0);
    EXPECT_EQ(asDouble(v[14]), 0);
    EXPECT_EQ(asText(v[5]), "");
    EXPECT_EQ(asText(v[8]), "12");
    EXPECT_EQ(asText(v[9]), "2.5");
    // A double keeps its decimal part as text, so 2.0 does not turn into the "2" an integer would
    // give.
    EXPECT_EQ(asText(v[10]), "2.0");
    EXPECT_EQ(asText(v[4]), "true");
}

TEST(JsonCoercions, MapListKeepsObjectsInOrder) {
    auto doc = JsonDocument::parse(std::string_view(R"([[{"a":1}, 5, "t", {"b":2}], {"a":1}, null])"));
    ASSERT_TRUE(doc);
    std::vector<JsonValue> v;
    for (JsonValue e : doc->root().list()) v.push_back(e);
    // Only the elements that are objects remain, closed up in order, so the object at position 3
    // becomes entry 1. A value that is not a list, even a single object, gives an empty result.
    auto objs = asMapList(v[0]);
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0].get("a").intValue(), 1);
    EXPECT_EQ(objs[1].get("b").intValue(), 2);
    EXPECT_TRUE(asMapList(v[1]).empty());
    EXPECT_TRUE(asMapList(v[2]).empty());
}

TEST(Json, DuplicateKeyGivesLastValueAndKindsAreKept) {
    auto doc = JsonDocument::parse(std::string_view(R"({"a":1,"b":2.0,"a":3,"big":18446744073709551615})"));
    ASSERT_TRUE(doc);
    JsonObject o = doc->root().object();
    // Lookup returns the last of two equal keys, yet iteration further down still shows both in
    // their written places. Code that walks the fields must therefore expect repeats.
    EXPECT_EQ(o.get("a").intValue(), 3);
    EXPECT_TRUE(o.get("a").isInt());
    EXPECT_TRUE(o.get("b").isDouble());
    // 18446744073709551615 is 2^64 - 1, beyond int64, so it is held as a double and loses its
    // exact value.
    EXPECT_TRUE(o.get("big").isDouble());
    EXPECT_TRUE(o.get("missing").isNull());
    EXPECT_FALSE(o.contains("missing"));
    std::vector<std::string> keys;
    for (JsonField f : o) keys.emplace_back(f.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a", "big"}));
}

TEST(Json, LoneSurrogateEscapesReadAndWriteBack) {
    auto doc = JsonDocument::parse(std::string_view(R"({"n":"a\ud800b","p":"\ud83d\ude00","l":"\udc00"})"));
    ASSERT_TRUE(doc);
    JsonObject o = doc->root().object();
    QString n = o.get("n").text();
    // An unpaired surrogate must stay a single UTF-16 unit between "a" and "b", not be dropped or
    // replaced.
    ASSERT_EQ(n.size(), 3);
    EXPECT_EQ(n.at(1).unicode(), 0xD800);
    EXPECT_EQ(o.get("p").text(), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(o.get("l").text().at(0).unicode(), 0xDC00);
    std::string out;
    JsonWriter w(out);
    w.text(n);
    // UTF-8 has no valid form for a lone surrogate, so it has to be written as an escape. The
    // proper pair in the next check is one character and comes out as plain UTF-8.
    EXPECT_EQ(out, "\"a\\ud800b\"");
    EXPECT_EQ(doc->root().toJson(), R"({"n":"a\ud800b","p":"😀","l":"\udc00"})");
}

TEST(Json, RefusesWhatIsNotJson) {
    // Besides syntax errors, the reader must refuse invalid UTF-8: the byte C3 opens a two-byte
    // sequence that 28 cannot complete.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\xFF\xFE{}", "{\"a\":\"\xC3\x28\"}"})
        EXPECT_FALSE(JsonDocument::parse(std::string_view(bad)).has_value()) << bad;
}

TEST(JsonWriter, NumberForms) {
    struct Case { double x; const char* want; };
    // Whole doubles keep ".0" so that they read back as doubles, not integers. Plain notation runs
    // from 0.000001 up to below 1e21; outside that range an exponent is used, with a plus sign
    // when it is positive. 0.1 + 0.2 prints all its digits, because fewer would read back as a
    // different double.
    const Case cases[] = {
        {2.0, "2.0"}, {0.1, "0.1"}, {1e15, "1000000000000000.0"}, {0.000001, "0.000001"},
        {1e-7, "1e-7"}, {1.5e-7, "1.5e-7"}, {1e21, "1e+21"}, {1.25e22, "1.25e+22"}, {0.0, "0.0"},
        {-2.5, "-2.5"}, {123456.789, "123456.789"}, {1e20, "100000000000000000000.0"},
        {0.1 + 0.2, "0.30000000000000004"}, {5.0, "5.0"}, {-0.000123, "-0.000123"},
    };
    for (const auto& k : cases) EXPECT_EQ(numberText(k.x), k.want) << k.want;
    // JSON has no form for NaN or infinity, so the writer throws before it can produce a text that
    // no reader would take.
    EXPECT_THROW(numberText(std::nan("")), std::domain_error);
    EXPECT_THROW(numberText(INFINITY), std::domain_error);
}

TEST(JsonWriter, ObjectsListsAndEscapes) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.field("s", QString::fromUtf8("q\"\\\n\x01é中"));
    // A key call leaves the value to whichever call comes next, here a whole list. The writer
    // places the commas itself, also after nested containers that stay empty.
    w.key("l");
    w.beginList();
    w.integer(1);
    w.null();
    w.beginObject();
    w.endObject();
    w.beginList();
    w.endList();
    w.endList();
    w.field("b", false);
    w.fieldOrNull("o", std::optional<double>());
    w.endObject();
    EXPECT_EQ(out, "{\"s\":\"q\\\"\\\\\\n\\u0001é中\",\"l\":[1,null,{},[]],\"b\":false,\"o\":null}");
    auto back = JsonDocument::parse(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->root().toJson(), out);
}

// UTF-8 texts are escaped as the same texts in UTF-16 are, wherever the byte to escape stands
// (the scan looks at eight bytes at a time).
TEST(JsonWriter, Utf8TextsAreEscapedAsTheirUtf16Form) {
    // Covers what must be escaped, including both ends of the tested control range, 01 and 1f,
    // next to bytes that must pass unchanged, such as 7F and multi-byte characters.
    const char* const specials[] = {"\"", "\\", "\n", "\x01", "\x1f", "\xEF\xBB\xBF", "\xC3\xA9", "\x7F",
                                    "\xE4\xB8\xAD", "\xF0\x9F\x92\x8A", " "};
    for (const char* special : specials) {
        // Seventeen letters are two blocks of eight and one more, so the special text stands at
        // every offset within a block, across the borders and in the remainder.
        for (size_t at = 0; at <= 17; ++at) {
            std::string s(17, 'a');
            s.insert(at, special);
            if (at % 3 == 0) s += special;  // and once more at the end
            SCOPED_TRACE(testing::Message() << "special " << int(static_cast<unsigned char>(special[0])) << " at " << at);
            std::string viaUtf8, viaUtf16;
            JsonWriter(viaUtf8).textUtf8(s);
            // Decoding would drop a U+FEFF at the very start as a byte order mark. The "x" in
            // front prevents that and is cut off again afterwards.
            JsonWriter(viaUtf16).text(QString::fromUtf8("x" + s).mid(1));  // a leading U+FEFF kept
            EXPECT_EQ(viaUtf8, viaUtf16);
        }
    }
}

// A parsed document is written again with the bytes that writing its decoded texts gives.
TEST(JsonWriter, ParsedValuesAreWrittenAsTheirDecodedTexts) {
    const char* const docs[] = {
        "{\"a\\\"b\":\"x\\ny\",\"\xC3\xA9\":[\"\xEF\xBB\xBF" "B\",\"\\u0001\",\"\xF4\x8F\xBF\xBF\"]}",
        "[\"\\ud800\",{\"\\udA00\":\"\xE4\xB8\xAD\"}]",
        "{\"k\":\"plain text of some length, more than eight bytes\",\"n\":[1,2.5,-0.0]}",
    };
    // Rebuilds the document only from decoded values and texts, giving an independent result to
    // compare with toJson. A lambda cannot call itself by name, so it receives itself as its first
    // argument.
    const auto reference = [](const auto& self, JsonWriter& w, const JsonValue& v) -> void {
        switch (v.type()) {
        case JsonType::Null: w.null(); break;
        case JsonType::Bool: w.boolean(v.boolValue()); break;
        case JsonType::Int: w.integer(v.intValue()); break;
        case JsonType::Double: w.number(v.doubleValue()); break;
        case JsonType::Text: w.text(v.text()); break;
        case JsonType::List:
            w.beginList();
            for (const JsonValue e : v.list()) self(self, w, e);
            w.endList();
            break;
        case JsonType::Object:
            w.beginObject();
            for (const JsonField f : v.object()) {
                // Keys are decoded too, since an escaped quote or a lone surrogate can stand in a
                // key as well as in a value.
                w.key(f.keyText());
                self(self, w, f.value);
            }
            w.endObject();
            break;
        }
    };
    for (const char* doc : docs) {
        SCOPED_TRACE(doc);
        const auto parsed = JsonDocument::parse(std::string_view(doc));
        ASSERT_TRUE(parsed);
        std::string expected;
        JsonWriter w(expected);
        reference(reference, w, parsed->root());
        EXPECT_EQ(parsed->root().toJson(), expected);
    }
}

TEST(Values, DecimalAndWholeNumberGrammar) {
    struct Case { const char* text; std::optional<double> dec; std::optional<int64_t> whole; };
    // The decimal grammar takes a sign, outer blanks, ".5", "5." and a complete exponent; the
    // whole grammar takes only digits with an optional sign. 9223372036854775808 is one above the
    // int64 maximum, so it is a valid decimal but no whole number. A comma and the word "inf" fail
    // in both.
    const Case cases[] = {
        {"12", 12.0, 12}, {"-3", -3.0, -3}, {"+4", 4.0, 4}, {" 5 ", 5.0, 5}, {".5", 0.5, std::nullopt},
        {"5.", 5.0, std::nullopt}, {"1e3", 1000.0, std::nullopt}, {"1e", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt}, {"-", std::nullopt, std::nullopt}, {"1,5", std::nullopt, std::nullopt},
        {"9223372036854775808", 9223372036854775808.0, std::nullopt}, {"inf", std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(parseDecimal(QStringView(QString::fromLatin1(k.text))), k.dec) << k.text;
        EXPECT_EQ(parseWholeNumber(QStringView(QString::fromLatin1(k.text))), k.whole) << k.text;
    }
}

TEST(AppErrorText, FillsPlaceholdersInOrder) {
    AppError e(QStringLiteral("Only {qty} of {name} can still be refunded."),
               {{QStringLiteral("qty"), plainText(int64_t(2))}, {QStringLiteral("name"), QStringLiteral("Aspirin")}});
    EXPECT_EQ(e.text(), "Only 2 of Aspirin can still be refunded.");
    EXPECT_STREQ(e.what(), "Only 2 of Aspirin can still be refunded.");
    // Replacements run in the given order over the whole text: {a} turns into {b}, and then both
    // are filled with x. In the reverse order the result would be "{b} x".
    AppError chained(QStringLiteral("{a} {b}"), {{QStringLiteral("a"), QStringLiteral("{b}")}, {QStringLiteral("b"), QStringLiteral("x")}});
    EXPECT_EQ(chained.text(), "x x");
    // A placeholder without a value stays visible in the message and does not cause another error.
    EXPECT_EQ(AppError(QStringLiteral("{missing}")).text(), "{missing}");
}
