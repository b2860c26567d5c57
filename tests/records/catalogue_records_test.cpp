/*
 * Checks how catalogue records, settings, stock moves and ledger entries pass between JSON text
 * and memory, and the small calculations products and batches make on their own. Most tests hand a
 * JSON text to readRecord or rewrite and compare a field, a key order or the whole written text,
 * so the stored format is pinned down to the byte. The readers are mostly lenient, turning odd
 * values into a default or the nearest allowed one, while the currency reader throws on a wrong
 * type. Later tests cover the change stamp of the product catalogue and the sharing of repeated
 * texts. The tests keep no common state beyond the constant texts below.
 */
#include "records/app_data.h"
#include "records/catalogue_records.h"

#include "records/record_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

using namespace calvera;
using calvera::testing::expectBytesKept;
using calvera::testing::keysOf;
using calvera::testing::parseJson;
using calvera::testing::readRecord;
using calvera::testing::rewrite;

namespace {

// Flags, pack size and optional fields hold values other than their defaults, so a field the
// reader or writer forgets changes the bytes. The escaped quotes and the Cyrillic text cover
// string encoding, and the second batch covers an empty number with a null expiry. The text has to
// stay in the writer's own form: its key order, money as integers, quantities with a fraction such
// as 10.0.
const std::string kFullProduct =
    R"({"id":"a1b2c3d4e5","name":"Paracetamol \"Extra\" 500","sku":"PAR-500",)"
    R"("barcode":"8901234567890","category":"Pain relief","unit":"box","price":1250,"cost":800,)"
    R"("taxRate":7.5,"trackStock":false,"stock":12.5,"lowStockAt":3.0,"active":false,)"
    R"("generic":"Парацетамол","strength":"500 mg","form":"Tablet","packSize":10,)"
    R"("loosePrice":130,"rxOnly":true,"batches":[{"number":"B-1","expiry":"2026-01-31","qty":10.0},)"
    R"({"number":"","expiry":null,"qty":2.5}]})";

// The exact bytes of settings nobody has changed. Both a default-constructed Settings and one read
// from an empty object are compared with it, so a changed default has to be changed here as well.
const std::string kFreshSettings =
    R"({"storeName":"My Store","address":"","phone":"","taxId":"",)"
    R"("currency":{"code":"USD","symbol":"$","decimals":2,"symbolAfter":false},)"
    R"("taxMode":"exclusive","defaultTaxRate":0.0,"receiptFooter":"Thank you for shopping with us!",)"
    R"("receiptWidthMm":80,"lowStockDefault":5.0,"cashierName":"","setupDone":false,"language":"",)"
    R"("requireRx":true,"expiryWarnDays":90})";

// The order in which a product's keys are written, not just their set: the comparisons with keysOf
// fail when two keys swap places.
const std::vector<std::string> kProductKeys{
    "id",       "name",      "sku",        "barcode", "category", "unit",     "price",
    "cost",     "taxRate",   "trackStock", "stock",   "lowStockAt", "active", "generic",
    "strength", "form",      "packSize",   "loosePrice", "rxOnly", "batches"};

// Midnight unless an hour is given; the hour is there for tests showing that expiry ignores the
// time of day.
LocalTime day(int y, int m, int d, int h = 0) { return LocalTime::fromParts(y, m, d, h); }

// Leaves the number at its default, since the sums and expiry rules under test depend on quantity
// and date alone.
Batch batch(double qty, std::optional<LocalTime> expiry = std::nullopt) {
    Batch b;
    b.qty = qty;
    b.expiry = expiry;
    return b;
}

}  // namespace

// Stored documents must survive a load and a save byte for byte.
TEST(CatalogueRecords, ReadThenWriteKeepsTheBytes) {
    // Each text is already in the form the writer gives, otherwise a correct load and save would
    // still differ. Some values are picked for their precision: the supplier balance
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so money must stay an integer all
    // the way. The times show that microseconds are written as six digits when present (.250017)
    // and as three otherwise (.250), and a move without a batch has no batch key at all.
    expectBytesKept({
        {"full product", kFullProduct, rewrite<Product>},
        {"product with nulls",
         R"({"id":"zz00000001","name":"Gauze","sku":"","barcode":"","category":"","unit":"pc",)"
         R"("price":0,"cost":0,"taxRate":null,"trackStock":true,"stock":-1e-7,"lowStockAt":null,)"
         R"("active":true,"generic":"","strength":"","form":"","packSize":1,"loosePrice":null,)"
         R"("rxOnly":false,"batches":[]})",
         rewrite<Product>},
        {"batch", R"({"number":"L-77","expiry":"2025-12-01","qty":0.333333})", rewrite<Batch>},
        {"customer",
         R"({"id":"c000000001","name":"Ana Ruiz","phone":"+1 555","email":"a@b.c","note":"tab\tline\n","balance":-2500})",
         rewrite<Customer>},
        {"supplier", R"({"id":"s000000001","name":"Medico Ltd","phone":"","email":"","balance":9007199254740993})",
         rewrite<Supplier>},
        {"fresh settings", kFreshSettings, rewrite<Settings>},
        {"settings",
         R"({"storeName":"Farmacia Sol","address":"1 Main St","phone":"555","taxId":"TX-9",)"
         R"("currency":{"code":"EUR","symbol":"€","decimals":3,"symbolAfter":true},)"
         R"("taxMode":"inclusive","defaultTaxRate":16.0,"receiptFooter":"","receiptWidthMm":58,)"
         R"("lowStockDefault":0.5,"cashierName":"Li","setupDone":true,"language":"ar",)"
         R"("requireRx":false,"expiryWarnDays":730})",
         rewrite<Settings>},
        {"stock move",
         R"({"productId":"p1","productName":"Aspirin","delta":-1.5,"reason":"sale",)"
         R"("time":"2024-05-06T09:07:03.250017","ref":"S-000001","note":"","unitCost":40,"batch":"B-1, B-2"})",
         rewrite<StockMove>},
        {"stock move without batch",
         R"({"productId":"p1","productName":"Aspirin","delta":24.0,"reason":"receive",)"
         R"("time":"2024-05-06T09:07:03.250","ref":"INV-7","note":"Medico Ltd","unitCost":35})",
         rewrite<StockMove>},
        {"ledger entry",
         R"({"id":"e000000001","party":"supplier","partyId":"s1","partyName":"Medico Ltd",)"
         R"("amount":120000,"method":"mobile","time":"2025-01-02T00:00:00.000","note":"March"})",
         rewrite<LedgerEntry>},
    });
}

// Starts from records built in code rather than from text, so it also catches values that a
// hand-written document would hardly contain.
TEST(CatalogueRecords, WriteReadWriteOfBuiltRecords) {
    Product p(QStringLiteral("Amoxicillin"), QStringLiteral("strip"), 990);
    p.taxRate = 0.1;
    p.packSize = 8;
    // 0.1 + 0.2 is 0.30000000000000004 as a double. The comparison with p below holds only if the
    // writer gives enough digits and neither side rounds a batch quantity; 1.5e-7 does the same
    // for the exponent form.
    p.batches = {batch(0.1 + 0.2, day(2025, 3, 7)), batch(1.5e-7)};
    const std::string once = p.toJson();
    EXPECT_EQ(rewrite<Product>(once), once);
    EXPECT_EQ(readRecord<Product>(once), p);

    // A method other than the cash fallback and a time with a tiny fraction of a second: losing
    // either on the way would make the records unequal.
    LedgerEntry e;
    e.id = newId();
    e.method = PayMethod::credit;
    e.time = LocalTime::fromParts(2025, 6, 1, 10, 0, 0, 17);
    EXPECT_EQ(readRecord<LedgerEntry>(e.toJson()), e);
}

// An empty unit counts as missing and becomes "pc", and a product without an id is given a new one
// of ten characters while it is read.
TEST(CatalogueRecords, MinimalProductReadsDefaultsAndWritesAllKeys) {
    const Product p = readRecord<Product>(R"({"name":"Aspirin","price":250,"unit":""})");
    EXPECT_EQ(p.unit, "pc");
    EXPECT_EQ(p.id.size(), 10);
    EXPECT_EQ(p.packSize, 1);
    EXPECT_TRUE(p.trackStock);
    EXPECT_TRUE(p.active);
    EXPECT_FALSE(p.rxOnly);
    EXPECT_FALSE(p.taxRate);
    EXPECT_FALSE(p.lowStockAt);
    EXPECT_FALSE(p.loosePrice);
    EXPECT_TRUE(p.batches.empty());
    // The id is spliced into the expected text because it is new on each run. Unset optional
    // values are written as null rather than left out, and a zero stock is written as 0.0 while a
    // zero cost is written as 0.
    EXPECT_EQ(p.toJson(),
              R"({"id":")" + p.id.toStdString() +
                  R"(","name":"Aspirin","sku":"","barcode":"","category":"","unit":"pc","price":250,)"
                  R"("cost":0,"taxRate":null,"trackStock":true,"stock":0.0,"lowStockAt":null,)"
                  R"("active":true,"generic":"","strength":"","form":"","packSize":1,)"
                  R"("loosePrice":null,"rxOnly":false,"batches":[]})");
    EXPECT_EQ(keysOf(p.toJson()), kProductKeys);
    // The new id is kept from then on.
    EXPECT_EQ(readRecord<Product>(p.toJson()).id, p.id);
}

// Pins what the product reader makes of values of the wrong type or out of range: none of these
// cases may throw, since one odd field should not cost the whole record.
TEST(CatalogueRecords, ProductFieldRules) {
    struct Case {
        const char* fields;  // inside {"name":"x",...}
        std::function<bool(const Product&)> check;
    };
    // Pack sizes are cut to an integer and held within 1 to 100000, so 12.7 gives 12, -4 gives 1
    // and 1e30 gives 100000 without overflowing. Flags move off their default only on a real JSON
    // boolean: "false" and 0 leave trackStock on, "true" and 1 leave rxOnly off. Numbers inside
    // strings are read, money drops its fraction (99.9 gives 99), and an unreadable lowStockAt
    // becomes 0.0 rather than unset. Elements of the batch list that are not objects are skipped,
    // which leaves two of the six.
    const Case cases[] = {
        {R"("packSize":0)", [](const Product& p) { return p.packSize == 1; }},
        {R"("packSize":250000)", [](const Product& p) { return p.packSize == 100000; }},
        {R"("packSize":12.7)", [](const Product& p) { return p.packSize == 12; }},
        {R"("packSize":null)", [](const Product& p) { return p.packSize == 1; }},
        {R"("packSize":"6")", [](const Product& p) { return p.packSize == 6; }},
        {R"("packSize":-4)", [](const Product& p) { return p.packSize == 1; }},
        {R"("packSize":1e30)", [](const Product& p) { return p.packSize == 100000; }},
        {R"("trackStock":"false")", [](const Product& p) { return p.trackStock; }},
        {R"("trackStock":0)", [](const Product& p) { return p.trackStock; }},
        {R"("trackStock":null)", [](const Product& p) { return p.trackStock; }},
        {R"("trackStock":false)", [](const Product& p) { return !p.trackStock; }},
        {R"("active":false)", [](const Product& p) { return !p.active; }},
        {R"("active":"no")", [](const Product& p) { return p.active; }},
        {R"("rxOnly":1)", [](const Product& p) { return !p.rxOnly; }},
        {R"("rxOnly":"true")", [](const Product& p) { return !p.rxOnly; }},
        {R"("rxOnly":true)", [](const Product& p) { return p.rxOnly; }},
        {R"("taxRate":0)", [](const Product& p) { return p.taxRate == 0.0; }},
        {R"("taxRate":"12.5")", [](const Product& p) { return p.taxRate == 12.5; }},
        {R"("taxRate":null)", [](const Product& p) { return !p.taxRate; }},
        {R"("lowStockAt":"x")", [](const Product& p) { return p.lowStockAt == 0.0; }},
        {R"("loosePrice":12.9)", [](const Product& p) { return p.loosePrice == 12; }},
        {R"("price":"1250","cost":99.9)", [](const Product& p) { return p.price == 1250 && p.cost == 99; }},
        {R"("stock":5)", [](const Product& p) { return p.stock == 5.0 && p.toJson().find(R"("stock":5.0,)") != std::string::npos; }},
        {R"("id":"")", [](const Product& p) { return p.id.size() == 10; }},
        {R"("id":12)", [](const Product& p) { return p.id == "12"; }},
        {R"("sku":5,"barcode":null)", [](const Product& p) { return p.sku == "5" && p.barcode.isEmpty(); }},
        // A key that appears twice: the last value wins.
        {R"("unit":"box","unit":"")", [](const Product& p) { return p.unit == "pc"; }},
        {R"("id":"keepthis01","id":"")", [](const Product& p) { return p.id != "keepthis01" && p.id.size() == 10; }},
        {R"("batches":[{"qty":1}],"batches":"none")", [](const Product& p) { return p.batches.empty(); }},
        {R"("batches":[{"qty":1},5,"x",null,[],{"qty":2}])",
         [](const Product& p) { return p.batches.size() == 2 && p.batches[1].qty == 2.0; }},
        {R"("batches":{"qty":1})", [](const Product& p) { return p.batches.empty(); }},
    };
    for (const Case& c : cases) {
        // The fields follow a comma, so a case must hold at least one field for the text to be
        // valid JSON.
        const std::string json = std::string(R"({"name":"x",)") + c.fields + "}";
        EXPECT_TRUE(c.check(readRecord<Product>(json))) << json;
    }
}

TEST(CatalogueRecords, WriterKeepsKeyOrderWhateverTheStoredOrder) {
    // The input differs from the written form in three ways: the product's keys and the batch's
    // keys are out of order, the quantity is a bare 1, and there is a key the product does not
    // know.
    const std::string shuffled =
        R"({"batches":[{"qty":1,"expiry":"2025-01-02","number":"N"}],"rxOnly":true,"name":"B",)"
        R"("id":"abcdefghij","price":3,"unit":"box","extra":"ignored"})";
    const std::string out = rewrite<Product>(shuffled);
    EXPECT_EQ(keysOf(out), kProductKeys);
    // The order is restored inside nested batches too, and the quantity 1 comes out as 1.0.
    EXPECT_NE(out.find(R"("batches":[{"number":"N","expiry":"2025-01-02","qty":1.0}])"),
              std::string::npos)
        << out;
    // Unknown keys are not carried along, so loading and saving a document drops them.
    EXPECT_EQ(out.find("extra"), std::string::npos);
}

// An expiry that cannot be read means no expiry, not a failure. The impossible 2026-02-30 must not
// roll over into March, and the bare number 20260228 is not taken for a date although its digits
// look like one.
TEST(CatalogueRecords, BatchExpiryReading) {
    struct Case {
        const char* expiry;
        std::optional<QDate> want;
    };
    const Case cases[] = {
        {R"("2026-02-28")", QDate(2026, 2, 28)},
        {R"("2026-02-28T15:30:00.000")", QDate(2026, 2, 28)},
        {R"("soon")", std::nullopt},
        {R"(20260228)", std::nullopt},
        {R"("2026-02-30")", std::nullopt},
        {R"(null)", std::nullopt},
        {R"(true)", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"number":"1","qty":1,"expiry":)") + c.expiry + "}";
        const Batch b = readRecord<Batch>(json);
        EXPECT_EQ(b.expiry.has_value(), c.want.has_value()) << json;
        // A failed EXPECT does not end the test, so both values are checked before they are
        // dereferenced; the mismatch itself was already reported by the line above.
        if (b.expiry && c.want) {
            EXPECT_EQ(b.expiry->date(), *c.want) << json;
        }
    }
    // A read time of day is dropped on writing: the expiry is a date.
    EXPECT_EQ(rewrite<Batch>(R"({"number":"1","expiry":"2026-02-28T15:30:00.000","qty":1.0})"),
              R"({"number":"1","expiry":"2026-02-28","qty":1.0})");
    // Even an empty object gives a complete batch, written with all its keys.
    EXPECT_EQ(rewrite<Batch>(R"({})"), R"({"number":"","expiry":null,"qty":0.0})");
}

// A batch counts as expired from its expiry day on, that day included, and a batch without a date
// does not expire.
TEST(CatalogueRecords, BatchIsExpiredOnComparesCalendarDays) {
    struct Case {
        std::optional<LocalTime> expiry;
        LocalTime on;
        bool expired;
    };
    // In the third case the expiry is at 23:00 and the check at 01:00 of the same day: comparing
    // the full times would wrongly say not expired. The step from 31 December to 1 January fails
    // if day or month is compared before the year.
    const Case cases[] = {
        {day(2025, 3, 7), day(2025, 3, 7), true},             // expires today
        {day(2025, 3, 7), day(2025, 3, 7, 23), true},
        {day(2025, 3, 7, 23), day(2025, 3, 7, 1), true},      // the time of day does not matter
        {day(2025, 3, 7), day(2025, 3, 6, 23), false},
        {day(2025, 3, 7), day(2026, 1, 1), true},
        {day(2024, 12, 31), day(2025, 1, 1), true},
        {std::nullopt, day(2099, 1, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batch(1, c.expiry).isExpiredOn(c.on), c.expired) << c.on.toIso().toStdString();
}

TEST(CatalogueRecords, ProductBatchSums) {
    Product p(QStringLiteral("x"), QStringLiteral("pc"), 1);
    // Products that do not use batches keep their stock as a plain number, so recomputing must not
    // reset it to the empty sum of 0.
    p.stock = 7;
    p.recomputeStock();
    EXPECT_EQ(p.stock, 7.0) << "no batches leaves the stock alone";

    // The plain sum would be 0.30000000000000004; the exact comparison with 0.3 holds because the
    // recomputed stock is rounded.
    p.batches = {batch(0.1), batch(0.2)};
    p.recomputeStock();
    EXPECT_EQ(p.stock, 0.3);

    // A negative batch lowers the total: 5 - 2 + 0 = 3. Skipping it would give 5.
    p.batches = {batch(5), batch(-2), batch(0)};
    p.recomputeStock();
    EXPECT_EQ(p.stock, 3.0);

    // earliestExpiry skips batches without stock (0 and a crumb of 1e-10).
    p.batches = {batch(0, day(2025, 1, 1)), batch(1e-10, day(2025, 1, 2)), batch(1, day(2025, 6, 1)),
                 batch(2, day(2025, 3, 1)), batch(3)};
    // ASSERT rather than EXPECT, because the next line dereferences the result. Left with stock
    // are the batches of 1 June and 1 March and one without a date, so 1 March is the answer.
    ASSERT_TRUE(p.earliestExpiry());
    EXPECT_EQ(p.earliestExpiry()->date(), QDate(2025, 3, 1));
    // The one dated batch is empty and the one with stock has no date, so there is no expiry to
    // report.
    p.batches = {batch(0, day(2025, 1, 1)), batch(4)};
    EXPECT_FALSE(p.earliestExpiry());

    // expiredQty counts expired batches with stock, unrounded.
    p.batches = {batch(0.1, day(2025, 3, 7)), batch(0.2, day(2025, 3, 1)), batch(-1, day(2025, 1, 1)),
                 batch(5, day(2025, 3, 8)), batch(9)};
    // On 7 March the batch expiring that day (0.1) and the one of 1 March (0.2) count. The batch
    // of -1 is past its date but has no stock, the 5 expire a day later and the 9 have no date.
    // The expected value is written as a sum because 0.3 would be a different double.
    EXPECT_EQ(p.expiredQty(day(2025, 3, 7, 12)), 0.1 + 0.2);
    // By 1 February only the batch of -1 is past its date, and it must not make the result
    // negative.
    EXPECT_EQ(p.expiredQty(day(2025, 2, 1)), 0.0);
}

// Changing the copy's batches and name must not reach the product it came from; the last check
// compares all of the original's bytes, not just the two fields touched.
TEST(CatalogueRecords, ProductCopyIsDeepAndEqual) {
    Product p = readRecord<Product>(kFullProduct);
    Product c = p.copy();
    EXPECT_EQ(c, p);
    c.batches[0].qty = 99;
    c.name = QStringLiteral("changed");
    EXPECT_EQ(p.batches[0].qty, 10.0);
    EXPECT_EQ(p.toJson(), kFullProduct);
}

TEST(CatalogueRecords, LoosePriceOrDefault) {
    struct Case {
        Money price;
        int packSize;
        std::optional<Money> loosePrice;
        Money want;
    };
    // Without a loose price of its own, a unit costs the pack price divided by the pack size,
    // halves rounded away from zero: 1001 / 2 = 500.5 gives 501, and -1001 gives -501. A set loose
    // price wins over the division, so 400 stays 400 where 1000 / 3 would give 333. The last case
    // halves the largest 64-bit amount, so the rounding must not overflow.
    const Case cases[] = {
        {1000, 3, std::nullopt, 333}, {1000, 8, std::nullopt, 125}, {1000, 1, std::nullopt, 1000},
        {1001, 2, std::nullopt, 501}, {-1001, 2, std::nullopt, -501}, {1000, 3, 400, 400},
        {7, 100000, std::nullopt, 0},  {9223372036854775807LL, 2, std::nullopt, 4611686018427387904LL},
    };
    for (const Case& c : cases) {
        Product p(QStringLiteral("x"), QStringLiteral("pc"), c.price);
        p.packSize = c.packSize;
        p.loosePrice = c.loosePrice;
        EXPECT_EQ(p.loosePriceOrDefault(), c.want) << c.price << "/" << c.packSize;
    }
}

// Customers and suppliers are read as leniently as products: a balance in quotes becomes a number
// and a numeric phone becomes text.
TEST(CatalogueRecords, AccountReaders) {
    const Customer c = readRecord<Customer>(R"({"name":"Ana","balance":"150","phone":7})");
    EXPECT_EQ(c.id.size(), 10);
    EXPECT_EQ(c.balance, 150);
    EXPECT_EQ(c.phone, "7");
    EXPECT_EQ(keysOf(c.toJson()),
              (std::vector<std::string>{"id", "name", "phone", "email", "note", "balance"}));

    // An empty id is replaced like a missing one, and -3.7 is cut towards zero to -3. Suppliers
    // have no note, so the one given here does not show up among the written keys.
    const Supplier s = readRecord<Supplier>(R"({"id":"","name":"Med","balance":-3.7,"note":"x"})");
    EXPECT_EQ(s.id.size(), 10);
    EXPECT_EQ(s.balance, -3);
    EXPECT_EQ(keysOf(s.toJson()), (std::vector<std::string>{"id", "name", "phone", "email", "balance"}));

    // The id is made at construction, so two customers with the same name remain different
    // records.
    const Customer built(QStringLiteral("Bo"));
    EXPECT_EQ(built.id.size(), 10);
    EXPECT_NE(Customer(QStringLiteral("Bo")).id, built.id);
}

TEST(CatalogueRecords, SettingsFieldRules) {
    struct Case {
        const char* json;
        std::function<bool(const Settings&)> check;
    };
    // Missing and null are not the same here: expiryWarnDays is 90 when missing but 1 when null,
    // lowStockDefault is 5.0 or 0.0, and the footer is the standard text or empty. The store name
    // is the exception, falling back to "My Store" when null or empty. The receipt width is cut to
    // an integer first, so 58.9 gives 58, and anything but 58 in these cases gives 80. A currency
    // that is not an object is replaced whole, while an object lacking some keys gets just those
    // from the defaults.
    const Case cases[] = {
        {R"({"receiptWidthMm":57})", [](const Settings& s) { return s.receiptWidthMm == 80; }},
        {R"({"receiptWidthMm":58})", [](const Settings& s) { return s.receiptWidthMm == 58; }},
        {R"({"receiptWidthMm":58.9})", [](const Settings& s) { return s.receiptWidthMm == 58; }},
        {R"({"receiptWidthMm":60})", [](const Settings& s) { return s.receiptWidthMm == 80; }},
        {R"({"expiryWarnDays":0})", [](const Settings& s) { return s.expiryWarnDays == 1; }},
        {R"({"expiryWarnDays":1000})", [](const Settings& s) { return s.expiryWarnDays == 730; }},
        {R"({"expiryWarnDays":null})", [](const Settings& s) { return s.expiryWarnDays == 1; }},
        {R"({})", [](const Settings& s) { return s.expiryWarnDays == 90; }},
        {R"({"expiryWarnDays":30})", [](const Settings& s) { return s.expiryWarnDays == 30; }},
        {R"({"receiptFooter":""})", [](const Settings& s) { return s.receiptFooter.isEmpty(); }},
        {R"({"receiptFooter":null})", [](const Settings& s) { return s.receiptFooter.isEmpty(); }},
        {R"({})", [](const Settings& s) { return s.receiptFooter == "Thank you for shopping with us!"; }},
        {R"({"lowStockDefault":null})", [](const Settings& s) { return s.lowStockDefault == 0.0; }},
        {R"({})", [](const Settings& s) { return s.lowStockDefault == 5.0; }},
        {R"({"taxMode":"Inclusive"})", [](const Settings& s) { return s.taxMode == TaxMode::exclusive; }},
        {R"({"taxMode":"inclusive"})", [](const Settings& s) { return s.taxMode == TaxMode::inclusive; }},
        {R"({"storeName":""})", [](const Settings& s) { return s.storeName == "My Store"; }},
        {R"({"storeName":null})", [](const Settings& s) { return s.storeName == "My Store"; }},
        {R"({"setupDone":"true","requireRx":0})", [](const Settings& s) { return !s.setupDone && s.requireRx; }},
        {R"({"currency":"EUR"})", [](const Settings& s) { return s.currency == freshCurrency(); }},
        {R"({"currency":null})", [](const Settings& s) { return s.currency == freshCurrency(); }},
        {R"({"currency":{"code":"EUR"},"currency":[1]})", [](const Settings& s) { return s.currency == freshCurrency(); }},
        {R"({"currency":{"code":"KWD","decimals":3}})",
         [](const Settings& s) { return s.currency.code == "KWD" && s.currency.decimals == 3 && s.currency.symbol == "$"; }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.check(readRecord<Settings>(c.json))) << c.json;
    // Construction and reading an empty object are separate paths to the defaults; checking both
    // against one text keeps them from drifting apart.
    EXPECT_EQ(Settings().toJson(), kFreshSettings);
    EXPECT_EQ(readRecord<Settings>("{}").toJson(), kFreshSettings);
}

// Unlike the other settings, a currency field of the wrong type throws instead of falling back.
// Null still gives the field's default, and a number of decimals is cut to an integer and held
// within 0 to 3: 2.9 gives 2, 5 gives 3, -1 gives 0.
TEST(CatalogueRecords, CurrencyReaderIsStrict) {
    struct Case {
        const char* json;
        std::optional<Currency> want;  // nothing: the read fails
    };
    const Case cases[] = {
        {R"({"decimals":5})", Currency{"USD", "$", 3, false}},
        {R"({"decimals":-1})", Currency{"USD", "$", 0, false}},
        {R"({"decimals":2.9})", Currency{"USD", "$", 2, false}},
        {R"({"code":null,"symbol":null,"decimals":null,"symbolAfter":null})", Currency{}},
        {R"({"code":"SEK","symbol":"","decimals":2,"symbolAfter":true})", Currency{"SEK", "", 2, true}},
        {R"({"decimals":"2"})", std::nullopt},
        {R"({"code":5})", std::nullopt},
        {R"({"symbol":["$"]})", std::nullopt},
        {R"({"symbolAfter":"false"})", std::nullopt},
        {R"({"symbolAfter":0})", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.want) {
            EXPECT_EQ(currencyFromJson(parseJson(c.json).object()), *c.want) << c.json;
        } else {
            EXPECT_THROW(currencyFromJson(parseJson(c.json).object()), JsonTypeError) << c.json;
            // Through the settings the failure reaches the caller too.
            const std::string settings = std::string(R"({"currency":)") + c.json + "}";
            EXPECT_THROW(readRecord<Settings>(settings), JsonTypeError) << settings;
        }
    }
}

// Names are matched exactly, case included. An unknown or non-text reason reads as adjust and an
// unknown payment method as cash, so a document with a strange name still loads.
TEST(CatalogueRecords, EnumerationNamesAndFallbacks) {
    struct Case {
        const char* json;
        MoveReason reason;
    };
    const Case reasons[] = {
        {R"("sale")", MoveReason::sale},       {R"("refund")", MoveReason::refund},
        {R"("receive")", MoveReason::receive}, {R"("adjust")", MoveReason::adjust},
        {R"("count")", MoveReason::count},     {R"("expired")", MoveReason::expired},
        {R"("sold")", MoveReason::adjust},     {R"("Sale")", MoveReason::adjust},
        {R"(3)", MoveReason::adjust},          {R"(null)", MoveReason::adjust},
    };
    for (const Case& c : reasons) {
        const StockMove m = readRecord<StockMove>(std::string(R"({"reason":)") + c.json + "}");
        EXPECT_EQ(m.reason, c.reason) << c.json;
    }
    struct MethodCase {
        const char* json;
        PayMethod method;
    };
    const MethodCase methods[] = {
        {R"("card")", PayMethod::card},   {R"("credit")", PayMethod::credit},
        {R"("other")", PayMethod::other}, {R"("cheque")", PayMethod::cash},
        {R"("CARD")", PayMethod::cash},   {R"(1)", PayMethod::cash},
    };
    for (const MethodCase& c : methods) {
        const LedgerEntry e = readRecord<LedgerEntry>(std::string(R"({"method":)") + c.json + "}");
        EXPECT_EQ(e.method, c.method) << c.json;
    }
    // The labels stand in the order of kPayMethods and are looked up by the same index, so a new
    // payment method needs its label added here at the same position.
    const std::vector<const char*> labels{"Cash", "Card", "Mobile wallet", "Customer account", "Other"};
    for (size_t i = 0; i < kPayMethods.size(); ++i) {
        EXPECT_EQ(payMethodLabel(kPayMethods[i]), labels[i]);
        // Since unknown names fall back to cash, a method whose name the reader does not know
        // would come back as cash and fail here.
        EXPECT_EQ(payMethodFromName(enumName(kPayMethods[i])), kPayMethods[i]);
    }
    // enumText puts the type's name in front; documents hold the bare name, such as "cash".
    EXPECT_EQ(enumText(PayMethod::cash), "PayMethod.cash");
    EXPECT_EQ(enumText(MoveReason::expired), "MoveReason.expired");
}

// A time that is not text, not a date or out of range (month 13) gives the epoch instead of a
// failure, for moves and ledger entries alike.
TEST(CatalogueRecords, UnreadableTimesReadAsTheEpoch) {
    for (const char* t : {R"("yesterday")", "12", "null", R"("2024-13-01T00:00:00.000")"}) {
        const std::string json = std::string(R"({"time":)") + t + "}";
        EXPECT_EQ(readRecord<StockMove>(json).time, LocalTime::epoch()) << json;
        EXPECT_EQ(readRecord<LedgerEntry>(json).time, LocalTime::epoch()) << json;
    }
    EXPECT_EQ(readRecord<StockMove>("{}").time, LocalTime::epoch());
    // A bare date is a valid time, meaning midnight, and is written back in the long form, so the
    // bytes change on the first save.
    const StockMove m = readRecord<StockMove>(R"({"time":"2024-05-06"})");
    EXPECT_EQ(m.time, LocalTime::fromParts(2024, 5, 6));
    EXPECT_NE(m.toJson().find(R"("time":"2024-05-06T00:00:00.000")"), std::string::npos);
}

// An empty batch leaves the key out altogether instead of writing an empty string or null. When
// present it comes last, which keeps the order of the other keys unchanged.
TEST(CatalogueRecords, StockMoveWritesBatchOnlyWhenSet) {
    StockMove m;
    m.productId = QStringLiteral("p");
    m.time = day(2025, 1, 1);
    EXPECT_EQ(keysOf(m.toJson()), (std::vector<std::string>{"productId", "productName", "delta", "reason",
                                                           "time", "ref", "note", "unitCost"}));
    m.batch = QStringLiteral("B-1");
    EXPECT_EQ(keysOf(m.toJson()).back(), "batch");
    EXPECT_EQ(readRecord<StockMove>(R"({"batch":null})").batch, "");
}

// Both counters exist from the start, at zero and in this order.
TEST(CatalogueRecords, FreshAppData) {
    const AppData d;
    EXPECT_EQ(d.settings, Settings());
    EXPECT_TRUE(d.products.empty());
    EXPECT_TRUE(d.customers.empty());
    EXPECT_TRUE(d.suppliers.empty());
    EXPECT_TRUE(d.sales.empty() && d.moves.empty() && d.entries.empty() && d.shifts.empty() &&
                d.held.empty());
    ASSERT_EQ(d.counters.size(), 2u);
    EXPECT_EQ(d.counters.at(0), (std::pair<QString, int64_t>{"sale", 0}));
    EXPECT_EQ(d.counters.at(1), (std::pair<QString, int64_t>{"refund", 0}));
}

// Two catalogues never share a stamp, however they came to be, and every change through the
// catalogue moves it: an index keyed on it would otherwise take one catalogue for another after a
// load, or miss a change.
TEST(CatalogueRecords, EveryProductsStampIsNew) {
    AppData a, b;
    std::vector<uint64_t> seen{a.products.stamp(), b.products.stamp()};
    // Copying, moving and assigning are each tried, because a stamp taken over from the source
    // would turn up twice in seen.
    const AppData copied = a;
    seen.push_back(copied.products.stamp());
    AppData moved = std::move(b);
    seen.push_back(moved.products.stamp());
    moved = a;
    seen.push_back(moved.products.stamp());
    moved = AppData();
    seen.push_back(moved.products.stamp());
    auto p = std::make_shared<Product>(QStringLiteral("x"), QStringLiteral("pc"), 1);
    // The order matters, as each step works on what the previous one left. The second puts an
    // equal copy under the same id, and the last clears a catalogue that erase has already
    // emptied: both must still move the stamp.
    const std::vector<std::function<void()>> changes{
        [&] { a.products.insertOrAssign(p->id, p); },
        [&] { a.products.insertOrAssign(p->id, std::make_shared<Product>(*p)); },
        [&] { a.products.setActive(p->id, false); },
        [&] { a.products.setActive(p->id, true); },
        [&] { a.products.erase(p->id); },
        [&] { a.products.clear(); },
    };
    for (const auto& change : changes) {
        change();
        seen.push_back(a.products.stamp());
    }
    // Sorting brings equal stamps next to each other, so finding no adjacent pair proves that all
    // of them differ.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    // Reading leaves it.
    const uint64_t now = a.products.stamp();
    (void)a.products.find(p->id);
    (void)a.products.setActive(QStringLiteral("no such id"), false);
    // Asking to change a product that is not there changes nothing, so it must not make an index
    // rebuild.
    EXPECT_EQ(a.products.stamp(), now);
}

// JSON has no form for infinity, so writing throws rather than giving a text that could not be
// read back. copy() throws the same exception, so it too needs finite quantities.
TEST(CatalogueRecords, NonFiniteNumbersCannotBeWritten) {
    Product p(QStringLiteral("x"), QStringLiteral("pc"), 1);
    p.stock = std::numeric_limits<double>::infinity();
    EXPECT_THROW(p.toJson(), std::domain_error);
    EXPECT_THROW(p.copy(), std::domain_error);
}

// Repeated texts are shared between records; each record must still read its own value, whatever
// was read before it (cache slot collisions, lone surrogates, non-text values, long texts).
TEST(CatalogueRecords, SharedTextsReadTheirOwnValues) {
    // 1500 different categories, each read twice per round and so four times in all, are meant to
    // make texts compete for the same cache slots. A slot that returned its text without comparing
    // it would give one product another's category.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const std::string cat = "Category " + std::to_string(i % 1500);
            const Product p = readRecord<Product>(R"({"name":"x","category":")" + cat + R"("})");
            ASSERT_EQ(p.category.toStdString(), cat);
        }
    }
    const std::string longText(200, 'a');
    EXPECT_EQ(readRecord<Product>(R"({"form":")" + longText + R"("})").form.toStdString(), longText);
    // Values that are not text go through their text form: 12.5 reads as "12.5", and true as
    // "true" below.
    EXPECT_EQ(readRecord<Product>(R"({"unit":12.5,"form":null,"generic":true})").unit, "12.5");
    EXPECT_EQ(readRecord<Product>(R"({"form":null,"generic":true})").generic, "true");

    // A lone surrogate, then a real plane-16 character with the same internal bytes.
    const Product lone = readRecord<Product>(R"({"category":"\ud800x"})");
    // The unpaired surrogate has to survive as it is, not be replaced or dropped.
    EXPECT_EQ(lone.category, QString(QChar(0xD800)) + QLatin1Char('x'));
    const Product real = readRecord<Product>("{\"category\":\"\xF4\x80\x80\x80x\"}");
    EXPECT_EQ(real.category, QString::fromUcs4(U"\U00100000x"));
    // Reading the real character in between must not disturb the lone surrogate: it still reads
    // back as itself, and a further round gives the same bytes.
    EXPECT_EQ(readRecord<Product>(lone.toJson()).category, lone.category);
    EXPECT_EQ(rewrite<Product>(lone.toJson()), lone.toJson());
}

TEST(CatalogueRecords, ExpiryDatesAreWrittenAsFormatIsoDate) {
    // The years 1 and 999 need padding, 10000 has a fifth digit and 29 February exists only in
    // leap years. Comparing with formatIsoDate keeps the batch writer in step with it at these
    // edges.
    for (const QDate d : {QDate(2025, 3, 7), QDate(1, 1, 1), QDate(999, 12, 31), QDate(9999, 12, 31),
                          QDate(2024, 2, 29), QDate(10000, 1, 1)}) {
        Batch b;
        b.expiry = LocalTime::fromDate(d);
        EXPECT_EQ(b.toJson(), R"({"number":"","expiry":")" + formatIsoDate(d).toStdString() + R"(","qty":0.0})")
            << d.toString(Qt::ISODate).toStdString();
    }
}
