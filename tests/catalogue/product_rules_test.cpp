/*
 * Runs the catalogue's product texts and stock rules against tables of cases: descriptions, stock
 * amounts, expiry, low stock, stock value and typed quantities. Most tests follow one path: a
 * table row fills a fresh Product or the plain arguments, one function is called, and its result
 * is compared with the row's expectation, with the row's inputs usually printed on failure.
 * "Today" is passed in as a value, so the expiry results do not depend on the day of the run. The
 * language, the translation folder and the TZ variable belong to the whole process, so the tests
 * that change them set them back before they end.
 */
#include "catalogue/product_text.h"
#include "catalogue/stock_rules.h"

#include "frame/translations.h"
#include "records/app_data.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace calvera;

namespace {

// Decodes the literals as UTF-8, so "·", "Á" or a no-break space arrives as one character rather
// than as its separate bytes.
QString u(const char* s) { return QString::fromUtf8(s); }

// The key is taken from the record itself, so the two cannot disagree.
void add(AppData& data, std::shared_ptr<const Product> p) { data.products.insertOrAssign(p->id, p); }

}  // namespace

// The expected text is generic and strength joined by a space, then " · " and the form. A part the
// name already states is dropped along with its separator, and when nothing is left the result is
// empty rather than a stray dot.
TEST(ProductDescription, LeavesOutWhatTheNameSays) {
    struct Case {
        const char* name;
        const char* generic;
        const char* strength;
        const char* form;
        const char* expected;
    };
    // A strength counts as named when its first number stands alone in the name. "Amoxil 2500"
    // does not state 500 mg, because 500 is only the tail of a longer number. In "V1.500" and
    // "V500,1" the point or comma joins digits on both sides, so 500 is part of another number,
    // while the hyphen in "X-500" joins nothing. "Caps 10" is enough for "mg 10 / 5": the 5 is not
    // looked for. Point and comma are not interchangeable either, so "Gel 1.5" leaves "1,5 g" in
    // place.
    const Case cases[] = {
        {"Panadol", "Paracetamol", "500 mg", "Tablet", "Paracetamol 500 mg · Tablet"},
        {"Paracetamol 500 mg", "Paracetamol", "500 mg", "Tablet", "Tablet"},
        {"PARACETAMOL tabs", "paracetamol", "", "", ""},
        // The strength's number standing as a number of its own in the name.
        {"Paracetamol 500", "Paracetamol", "500 mg", "Tablet", "Tablet"},
        {"Amoxil 2500", "Amoxicillin", "500 mg", "Capsule", "Amoxicillin 500 mg · Capsule"},
        {"500 Tabs", "", "500 mg", "", ""},
        {"Tabs 500", "", "500 mg", "", ""},
        {"X-500", "", "500 mg", "", ""},
        {"V1.500", "", "500 mg", "", "500 mg"},
        {"V500,1", "", "500 mg", "", "500 mg"},
        {"Syrup 2.5", "", "2.5 ml", "Syrup", "Syrup"},
        {"Syrup 12.5", "", "2.5 ml", "Syrup", "2.5 ml · Syrup"},
        {"Syrup 2.55", "", "2.5 ml", "", "2.5 ml"},
        {"Gel 1,5", "", "1,5 g", "Gel", "Gel"},
        {"Gel 1.5", "", "1,5 g", "", "1,5 g"},
        {"Tabs 5 + 500", "", "500 mg", "", ""},
        {"Caps 10", "", "mg 10 / 5", "", ""},
        // A strength without digits is dropped only when the name contains it.
        {"Calpol Forte", "", "forte", "", ""},
        {"Calpol", "", "Forte", "Syrup", "Forte · Syrup"},
        // Non-ASCII names are lower-cased too.
        {"ÁCIDO FÓLICO 5 mg", "Ácido fólico", "5 mg", "", ""},
        {"Folsäure", "Ácido fólico", "", "", "Ácido fólico"},
        {"Name", "", "", "", ""},
        {"Name", "Generic", "", "", "Generic"},
        {"Name", "", "", "Drops", "Drops"},
        {"Name", "", "10 mg", "", "10 mg"},
    };
    for (const Case& c : cases) {
        Product p(u(c.name), QStringLiteral("pc"), 0);
        p.generic = u(c.generic);
        p.strength = u(c.strength);
        p.form = u(c.form);
        EXPECT_EQ(productDescription(p).toStdString(), c.expected) << c.name << " / " << c.strength;
    }
}

// Descriptions are remembered per record; every edit in place must show in the next one.
TEST(ProductDescription, FollowsEditsOfTheSameRecord) {
    Product p(u("Panadol"), QStringLiteral("pc"), 0);
    p.generic = u("Paracetamol");
    p.strength = u("500 mg");
    p.form = u("Tablet");
    ASSERT_EQ(productDescription(p), u("Paracetamol 500 mg · Tablet"));
    // The name becomes "Panadol 500" inside the same record. The 500 now stands in the name, so
    // the strength drops out while the generic stays.
    p.name.append(u(" 500"));
    EXPECT_EQ(productDescription(p), u("Paracetamol · Tablet"));
    // Changes one letter and keeps the length, so a remembered description checked by text length
    // alone would come back stale.
    p.generic[0] = QLatin1Char('p');
    EXPECT_EQ(productDescription(p), u("paracetamol · Tablet"));
    p.name = u("Paracetamol 500 mg");
    EXPECT_EQ(productDescription(p), u("Tablet"));
    p.strength = u("1 g");
    p.form.clear();
    EXPECT_EQ(productDescription(p), u("1 g"));
    // A record made in the same place with other texts.
    p.~Product();
    // The old record was destroyed just above, so its strings are released once and the end of the
    // scope destroys this new one. The address is unchanged, so a description remembered by
    // address alone would still read "1 g".
    new (&p) Product(u("Calpol"), QStringLiteral("pc"), 0);
    p.form = u("Syrup");
    EXPECT_EQ(productDescription(p), u("Syrup"));
}

// Stock is counted in packs, and its fraction is turned into loose units: 2.5 packs of 20 give 2
// whole packs and 0.5 * 20 = 10 units. The split goes toward zero, so both parts of a negative
// stock carry the sign, and -1.5 packs of 10 read "-1 + -5 units". With a pack size of 1 there are
// no loose units, and the number is shown with up to three decimals.
TEST(StockText, PacksAndLooseUnits) {
    struct Case {
        double stock;
        int packSize;
        const char* unit;
        const char* expected;
    };
    // Loose units are rounded after the split and not carried into the packs: 2.99 packs of 20
    // leave 0.99 * 20 = 19.8, shown as "2 + 20 units" and not as "3 pack". Likewise 0.05 * 10 =
    // 0.5 rounds up to 1 unit.
    const Case cases[] = {
        {2.5, 20, "pack", "2 + 10 units"},
        {3.0, 20, "pack", "3 pack"},
        {-1.5, 10, "pack", "-1 + -5 units"},
        {-0.5, 10, "box", "0 + -5 units"},
        {-3, 10, "box", "-3 box"},
        {7, 1, "pc", "7 pc"},
        {2.5, 1, "box", "2.5 box"},
        {-2.25, 1, "box", "-2.25 box"},
        {1.0 / 3.0, 1, "bottle", "0.333 bottle"},
        {0, 12, "strip", "0 strip"},
        {0, 0, "tube", "0 tube"},  // a pack size below 1 reads as 1
        // A millionth of a pack of binary error does not make a loose unit.
        {2.9999999, 20, "pack", "3 pack"},
        {-2.9999999, 20, "pack", "-3 pack"},
        {2.99, 20, "pack", "2 + 20 units"},
        {0.05, 10, "pack", "0 + 1 units"},
    };
    for (const Case& c : cases) {
        Product p(u("x"), u(c.unit), 0);
        p.stock = c.stock;
        p.packSize = c.packSize;
        EXPECT_EQ(stockText(p).toStdString(), c.expected) << c.stock << " / " << c.packSize;
    }
}

// In Arabic and Urdu each number of a stock text is one left-to-right piece, so a negative stock
// shows its minus sign in front of the digits inside the right-to-left line.
TEST(StockText, NumbersKeepTheirSignInRightToLeftLanguages) {
    QTemporaryDir noTables;  // units and texts stay as stored
    ASSERT_TRUE(noTables.isValid());
    // Read before the first change so it can be put back at the end. The ASSERT stands above it
    // because a failing ASSERT leaves the test at once and would skip the restoring.
    const QString previous = translationSource();
    setTranslationSource(noTables.path() + QLatin1Char('/'));
    // U+2066 opens a left-to-right isolate and U+2069 closes it. They are part of the returned
    // text, so the expected strings must contain them around each number, while the unit and the
    // plus sign stay outside.
    const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
    const struct {
        double stock;
        int packSize;
        const char* unit;
        QString arabic;
    } cases[] = {
        {-3, 10, "box", lri + u("-3") + pdi + u(" box")},
        {-1.5, 10, "pack", lri + u("-1") + pdi + u(" + ") + lri + u("-5") + pdi + u(" units")},
        {-2.25, 1, "box", lri + u("-2.25") + pdi + u(" box")},
        {7, 1, "pc", lri + u("7") + pdi + u(" pc")},
    };
    for (const char* code : {"ar", "ur"}) {
        setLanguage(QString::fromLatin1(code));
        for (const auto& c : cases) {
            Product p(u("x"), u(c.unit), 0);
            p.stock = c.stock;
            p.packSize = c.packSize;
            EXPECT_EQ(stockText(p), c.arabic) << code << " " << c.stock;
        }
    }
    // Later tests in this process expect English texts, such as "units", so the language is reset
    // along with the folder.
    setLanguage(QStringLiteral("en"));
    setTranslationSource(previous);
}

TEST(StockText, TranslatesTheUnitAndTheLooseText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile table(dir.filePath(QStringLiteral("de.json")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // The key is the whole English text with its placeholders, and the translation repeats them,
    // so the numbers are filled in after the lookup.
    table.write(R"({"pack": "Packung", "{packs} + {units} units": "{packs} + {units} Stück"})");
    // QFile buffers its writes, so the table has to be closed before anything reads it from disk.
    table.close();
    const QString previous = translationSource();
    setTranslationSource(dir.path() + QLatin1Char('/'));
    setLanguage(QStringLiteral("de"));

    Product p(u("x"), u("pack"), 0);
    p.packSize = 20;
    p.stock = 3;
    EXPECT_EQ(stockText(p), u("3 Packung"));
    p.stock = 2.5;
    EXPECT_EQ(stockText(p), u("2 + 10 Stück"));
    p.unit = u("bottle");  // not in this table: shown as stored
    p.packSize = 1;
    EXPECT_EQ(stockText(p), u("2.5 bottle"));

    setLanguage(QStringLiteral("en"));
    setTranslationSource(previous);
}

// ---- dates ----

namespace {

// The time defaults to midnight, which lets the cases that only care about the date leave it out.
LocalTime at(int y, int m, int d, int h = 0, int min = 0) { return LocalTime::fromParts(y, m, d, h, min); }

// Sets the process's time zone for one test and puts the previous one back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        // Remembers whether TZ existed at all, because an empty TZ and a missing one mean
        // different zones to the C library: the destructor must unset it rather than store an
        // empty value.
        had_ = qEnvironmentVariableIsSet("TZ");
        previous_ = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library keeps the zone it last read, so changing the variable has no dependable
        // effect on local time until tzset() reads it again. The destructor needs the same call
        // after restoring.
        tzset();
    }
    ~ZoneGuard() {
        if (had_) qputenv("TZ", previous_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    QByteArray previous_;
};

}  // namespace

TEST(DaysToExpiry, CountsCalendarDays) {
    // Made before any LocalTime, so the whole table is built and compared in a zone whose days can
    // last 23 or 25 hours.
    const ZoneGuard zone("Europe/Berlin");
    struct Case {
        LocalTime date, today;
        int64_t expected;
    };
    // Dividing elapsed hours by 24 would fail here. From 29 March 23:30 to 31 March 00:15 only 23
    // h 45 min pass, yet the answer is 2, because two midnights lie between. The times of day do
    // not matter: 23:59 to 00:01 is already 1 day.
    const Case cases[] = {
        {at(2025, 6, 10), at(2025, 6, 10, 23, 59), 0},
        {at(2025, 6, 11, 0, 1), at(2025, 6, 10, 23, 59), 1},
        {at(2025, 6, 9, 23, 59), at(2025, 6, 10, 0, 0), -1},
        // Across the spring change (30 March 2025, a 23-hour day) and the autumn change
        // (26 October 2025, a 25-hour day).
        {at(2025, 3, 31, 0, 15), at(2025, 3, 29, 23, 30), 2},
        {at(2025, 3, 30, 23, 0), at(2025, 3, 30, 1, 0), 0},
        {at(2025, 10, 27, 0, 30), at(2025, 10, 25, 23, 30), 2},
        {at(2025, 10, 26, 23, 59), at(2025, 10, 26, 0, 0), 0},
        {at(2026, 3, 1), at(2025, 3, 1), 365},
        {at(2024, 3, 1), at(2024, 2, 28), 2},  // leap year
        {at(2024, 12, 31), at(2025, 1, 1), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(daysToExpiry(c.date, c.today), c.expected)
            << c.date.toIso().toStdString() << " from " << c.today.toIso().toStdString();
}

TEST(ExpiryTone, BadWarnOrNone) {
    const LocalTime today = at(2025, 6, 10, 15, 30);
    struct Case {
        std::optional<LocalTime> expiry;
        int warnDays;
        ExpiryTone expected;
    };
    // A product is bad from its expiry date on, even though today is 15:30 on that date. It warns
    // from 1 day left up to and including warnDays: with a window of 1, 11 June warns and 12 June,
    // 2 days away, does not.
    const Case cases[] = {
        {std::nullopt, 90, ExpiryTone::none},
        {at(2025, 6, 10), 90, ExpiryTone::bad},
        {at(2024, 1, 1), 90, ExpiryTone::bad},
        {at(2025, 6, 11), 1, ExpiryTone::warn},
        {at(2025, 6, 11), 730, ExpiryTone::warn},
        {at(2025, 6, 12), 1, ExpiryTone::none},
        {today.addDays(90), 90, ExpiryTone::warn},
        {today.addDays(91), 90, ExpiryTone::none},
    };
    for (const Case& c : cases) EXPECT_EQ(expiryTone(c.expiry, today, c.warnDays), c.expected);

    // Each colour has its own number, so the result shows which member was picked. A date without
    // a tone gives nullopt, not a default colour.
    struct Colors {
        int good = 1, bad = 2, warn = 3, info = 4;
    } colors;
    EXPECT_EQ(expiryColor(colors, at(2025, 6, 1), today, 90), 2);
    EXPECT_EQ(expiryColor(colors, at(2025, 7, 1), today, 90), 3);
    EXPECT_EQ(expiryColor(colors, std::nullopt, today, 90), std::nullopt);
}

TEST(StockRules, LowStock) {
    Settings settings;  // lowStockDefault 5
    struct Case {
        double stock;
        std::optional<double> own;
        bool track, active, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The threshold itself counts as low: 5 is low, 5.5 is not. A product's own threshold replaces
    // the default in both directions, and an own threshold of 0 is a real value, not a missing
    // one. NaN on either side is not low, and a NaN threshold does not fall back to 5, or a stock
    // of 1 would be low.
    const Case cases[] = {
        {5, std::nullopt, true, true, true},
        {5.5, std::nullopt, true, true, false},
        {-2, std::nullopt, true, true, true},
        {5, std::nullopt, false, true, false},
        {5, std::nullopt, true, false, false},
        {8, 10.0, true, true, true},
        {3, 2.0, true, true, false},
        {0, 0.0, true, true, true},
        {nan, std::nullopt, true, true, false},
        {1, nan, true, true, false},
    };
    for (const Case& c : cases) {
        Product p;
        p.stock = c.stock;
        p.lowStockAt = c.own;
        p.trackStock = c.track;
        p.active = c.active;
        EXPECT_EQ(isLowStock(p, settings), c.expected) << c.stock;
    }
}

// Zero, negative and NaN stock are bad before the threshold is considered, so NaN is bad here
// although isLowStock() says false for it. Above zero the threshold decides, inclusive: 5 warns
// and 5.001 is good.
TEST(StockRules, StockToneOfTheListAndTheGrid) {
    Settings settings;  // lowStockDefault 5
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double stock;
        std::optional<double> own;
        StockTone expected;
    } const cases[] = {
        {0, std::nullopt, StockTone::bad},        {-1, std::nullopt, StockTone::bad},
        {nan, std::nullopt, StockTone::bad},      {0.5, std::nullopt, StockTone::warn},
        {5, std::nullopt, StockTone::warn},       {5.001, std::nullopt, StockTone::good},
        {8, 10.0, StockTone::warn},               {3, 2.0, StockTone::good},
        {0.1, 0.0, StockTone::good},
    };
    for (const Case& c : cases) {
        Product p;
        p.stock = c.stock;
        p.lowStockAt = c.own;
        EXPECT_EQ(stockTone(p, settings), c.expected) << c.stock;
    }
}

TEST(StockRules, ExpiringSoon) {
    Settings settings;
    settings.expiryWarnDays = 30;
    const LocalTime today = at(2025, 6, 10, 12);
    auto batch = [](double qty, std::optional<LocalTime> expiry) {
        Batch b;
        b.qty = qty;
        b.expiry = expiry;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<Batch> batches;
        bool expected;
    };
    // The earliest expiry among batches that still hold something decides, and a quantity as small
    // as 1e-10 counts as empty. There is no lower limit, so a batch that expired years ago is
    // reported too.
    const Case cases[] = {
        {"no batches", {}, false},
        {"no expiry", {batch(5, std::nullopt)}, false},
        {"at the window", {batch(5, today.addDays(30))}, true},
        {"past the window", {batch(5, today.addDays(31))}, false},
        {"expired", {batch(5, at(2020, 1, 1))}, true},
        {"empty batch ignored", {batch(0, today), batch(5, today.addDays(60))}, false},
        {"tiny batch ignored", {batch(1e-10, today), batch(5, today.addDays(60))}, false},
        {"earliest of several", {batch(5, today.addDays(60)), batch(1, today.addDays(3))}, true},
    };
    for (const Case& c : cases) {
        Product p;
        p.batches = c.batches;
        EXPECT_EQ(isExpiringSoon(p, settings, today), c.expected) << c.what;
        // Unlike isLowStock(), this rule does not look at active or trackStock, so the answer must
        // stay the same after both are switched off.
        p.active = false;
        p.trackStock = false;
        EXPECT_EQ(isExpiringSoon(p, settings, today), c.expected) << c.what << " (hidden)";
    }
}

TEST(StockRules, StockValue) {
    auto item = [](double stock, Money cost, bool active = true, bool track = true) {
        auto p = std::make_shared<Product>();
        p->stock = stock;
        p->cost = cost;
        p->active = active;
        p->trackStock = track;
        return p;
    };
    // Each product rounded before adding: 252.5 -> 253 and 0.5 -> 1.
    EXPECT_EQ(stockValue({item(2.5, 101), item(0.5, 1)}), 254);
    // Negative stock, zero stock, an inactive product and an untracked one each add nothing, which
    // leaves 2.5 * 101 = 252.5, rounded to 253.
    EXPECT_EQ(stockValue({item(2.5, 101), item(-3, 100), item(0, 100), item(4, 100, false),
                          item(4, 100, true, false)}),
              253);
    EXPECT_EQ(stockValue(std::vector<std::shared_ptr<const Product>>{}), 0);
    // Halves round away from zero, so -252.5 becomes -253 and not -252.
    EXPECT_EQ(stockValue({item(2.5, -101)}), -253);
    // Sums that would pass the int64 range stay at its bounds.
    const Money big = std::numeric_limits<Money>::max() / 4;
    // Each product is worth about three quarters of the maximum and fits by itself; it is the
    // addition that passes the range.
    EXPECT_EQ(stockValue({item(3, big), item(3, big)}), std::numeric_limits<Money>::max());
    EXPECT_EQ(stockValue({item(1e300, 5)}), std::numeric_limits<Money>::max());
    // The limit applies at each addition, not once at the end: the first two items stop at the
    // minimum, and the third then adds its 10 to that.
    EXPECT_EQ(stockValue({item(3, -big), item(3, -big), item(1, 10)}), std::numeric_limits<Money>::min() + 10);

    AppData data;
    add(data, item(2.5, 101));
    add(data, item(1, 7, false));
    EXPECT_EQ(stockValue(data.products), 253);
}

TEST(ParseQuantity, ReadsTypedQuantities) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // The value must be above 0 and at most 1,000,000, and is then rounded to three decimals. So
    // 0.0004 passes and becomes 0, which means a successful result can still be zero, while
    // 1000000.5 is refused although 999999.9999 rounds up to 1000000. Comma and point both mark
    // decimals, so "1,000" is 1, and a second mark makes the text invalid.
    const Case cases[] = {
        {"2", 2},
        {"1,25", 1.25},
        {"0.0015", 0.002},
        {"0.0004", 0},  // the range test comes before the rounding
        {" 3 ", 3},
        {"\u00A03\u2003", 3},
        {"+4.5", 4.5},
        {".5", 0.5},
        {"1e3", 1000},
        {"1,000", 1},  // no thousands separators
        {"1000000", 1000000},
        {"999999.9999", 1000000},
        {"2.0625", 2.063},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"-0", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1000000.5", std::nullopt},
        {"1e7", std::nullopt},
        {"1e400", std::nullopt},
        {"inf", std::nullopt},
        {"NaN", std::nullopt},
        {"0x10", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,5,0", std::nullopt},
        {"2 packs", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseQuantity(u(c.text)), c.expected) << c.text;
}
