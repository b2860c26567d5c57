#include "catalogue/import_rows.h"

#include "support/print_to.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ostream>
#include <random>

namespace calvera {
namespace {

// A table as the file reader gives it; keys are the lower-cased letters and digits of each header.
ImportTable table(const QStringList& headers, const std::vector<QStringList>& rows) {
    ImportTable t;
    t.headers = headers;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        QString key;
        for (QChar c : headers[i].toLower())
            if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) key += c;
        t.keys << (key.isEmpty() ? QStringLiteral("column%1").arg(i + 1) : key);
    }
    int number = 2;
    for (const QStringList& r : rows) t.rows.emplace_back(number++, r);
    return t;
}

StoredProducts store(std::vector<Product> products) {
    StoredProducts s;
    for (Product& p : products) {
        const QString id = p.id;
        s.insertOrAssign(id, std::make_shared<Product>(std::move(p)));
    }
    return s;
}

Product stored(const QString& name, const QString& barcode, const QString& sku = {}) {
    Product p(name, QStringLiteral("box"), 900);
    p.barcode = barcode;
    p.sku = sku;
    p.category = QStringLiteral("Pain");
    p.cost = 400;
    return p;
}

ImportResult run(const ImportTable& t, const StoredProducts& s = {}) { return rowsToProducts(t, s, Currency{}); }

QStringList problemTexts(const ImportResult& r) {
    QStringList out;
    for (const auto& [message, args] : r.problems) out << fillPlaceholders(message, args);
    return out;
}

QString batchesOf(const Product& p) {
    QStringList out;
    for (const Batch& b : p.batches)
        out << QStringLiteral("%1:%2:%3").arg(b.number, b.expiry ? b.expiry->toIso().left(10) : QStringLiteral("-"),
                                              QString::number(b.qty));
    return out.join(QLatin1Char(' '));
}

TEST(ImportColumns, HeadersMapToTheirFieldsLeftmostFirst) {
    struct Case {
        QStringList headers;
        QStringList expected;  // field=key pairs that must be present
    };
    const std::vector<Case> cases{
        {{"Product", "Selling Price", "Qty"}, {"name=product", "price=sellingprice", "stock=qty"}},
        {{"Name", "Price", "MRP"}, {"name=name", "price=price"}},
        {{"Name", "MRP", "Price"}, {"price=mrp"}},
        {{"Item_Name", "Unit-Price", "Tax %", "Batch No.", "Exp. Date", "Pack (Size)"},
         {"name=itemname", "price=unitprice", "tax=tax", "batch=batchno", "expiry=expdate", "pack=packsize"}},
        {{"Drug", "Retail Price", "", "Rx Only"}, {"name=drug", "price=retailprice", "rx=rxonly"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers.join(QLatin1Char('|')).toStdString());
        const QHash<QString, QString> map = mapColumns(table(c.headers, {}));
        for (const QString& pair : c.expected) {
            const QString field = pair.section(QLatin1Char('='), 0, 0);
            EXPECT_EQ(map.value(field), pair.section(QLatin1Char('='), 1)) << field.toStdString();
        }
    }
    // An empty header is compared by its key: a third column keyed "column3" is no field.
    EXPECT_EQ(mapColumns(table({"Name", "Price", ""}, {})).size(), 2);
    // Eighteen fields, no synonym shared.
    QSet<QString> all;
    int count = 0;
    for (const auto& [field, synonyms] : headerSynonyms()) {
        count += int(synonyms.size());
        for (const QString& s : synonyms) all.insert(s);
    }
    EXPECT_EQ(headerSynonyms().size(), 18u);
    EXPECT_EQ(count, 103);
    EXPECT_EQ(all.size(), 103);
}

TEST(ImportRows, WithoutNameOrPriceColumnNothingIsRead) {
    for (const QStringList& headers : {QStringList{"Name", "Cost"}, QStringList{"SKU", "Price"}}) {
        const ImportResult r = run(table(headers, {{"A", "1"}}));
        EXPECT_TRUE(r.products.empty());
        EXPECT_EQ(problemTexts(r), QStringList{"The file needs at least a name column and a price column."});
    }
}

TEST(ImportRows, NameAndPriceOnlyGiveNewProductsWithDefaults) {
    const ImportResult r = run(table({"Name", "Price"}, {{"Feverfen", "2.50"}, {"", "3"}, {"Coughex", "4"}}));
    ASSERT_EQ(r.products.size(), 2u);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.updated, 0);
    const Product& p = r.products[0];
    EXPECT_EQ(p.name, "Feverfen");
    EXPECT_EQ(p.price, 250);
    EXPECT_EQ(p.unit, "pack");
    EXPECT_EQ(p.cost, 0);
    EXPECT_EQ(p.stock, 0);
    EXPECT_TRUE(p.trackStock);
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.packSize, 1);
    EXPECT_FALSE(p.taxRate || p.lowStockAt || p.loosePrice);
    EXPECT_EQ(p.id.size(), 10);
    EXPECT_NE(p.id, r.products[1].id);
}

TEST(ImportRows, RowsWithoutAValidPriceAreProblems) {
    const ImportResult r = run(table({"Name", "Price"}, {{"A", "-5"}, {"B", ""}, {"C", "abc"}, {"D", "0"}}));
    EXPECT_EQ(problemTexts(r), (QStringList{"Row 2: \"A\" has no valid price.", "Row 3: \"B\" has no valid price.",
                                            "Row 4: \"C\" has no valid price."}));
    ASSERT_EQ(r.products.size(), 1u);
    EXPECT_EQ(r.products[0].name, "D");
}

TEST(ImportRows, CellsAreReadAsThePartsSay) {
    const QStringList headers{"Name", "Price", "Stock", "Tax", "Reorder", "Pack", "Loose Price", "Rx", "Barcode"};
    struct Case {
        QStringList row;
        const char* check;
        std::function<bool(const Product&)> holds;
    };
    const std::vector<Case> cases{
        {{"A", "1", "1,250"}, "stock with a thousands comma", [](const Product& p) { return p.stock == 1250; }},
        {{"A", "1", "12,5"}, "every comma groups", [](const Product& p) { return p.stock == 125; }},
        {{"A", "1", "many"}, "text stock", [](const Product& p) { return p.stock == 0; }},
        {{"A", "1", " 1e2 "}, "exponent", [](const Product& p) { return p.stock == 100; }},
        {{"A", "1", "", "5%"}, "tax with a percent", [](const Product& p) { return p.taxRate == 5.0; }},
        {{"A", "1", "", "nan"}, "tax not a number", [](const Product& p) { return !p.taxRate; }},
        {{"A", "1", "", "", "7"}, "low stock", [](const Product& p) { return p.lowStockAt == 7.0; }},
        {{"A", "1", "", "", "", "10 x 10"}, "pack digits", [](const Product& p) { return p.packSize == 1010; }},
        {{"A", "1", "", "", "", "0"}, "pack 0", [](const Product& p) { return p.packSize == 1; }},
        {{"A", "1", "", "", "", "box"}, "pack text", [](const Product& p) { return p.packSize == 1; }},
        {{"A", "1", "", "", "", "10", "0.15"}, "loose price",
         [](const Product& p) { return p.loosePrice == Money(15); }},
        {{"A", "1", "", "", "", "", "0.15"}, "loose price with pack 1", [](const Product& p) { return !p.loosePrice; }},
        {{"A", "1", "", "", "", "", "", "Yes"}, "rx yes", [](const Product& p) { return p.rxOnly; }},
        {{"A", "1", "", "", "", "", "", "X"}, "rx x", [](const Product& p) { return p.rxOnly; }},
        {{"A", "1", "", "", "", "", "", "POM"}, "rx pom", [](const Product& p) { return p.rxOnly; }},
        {{"A", "1", "", "", "", "", "", "No"}, "rx no", [](const Product& p) { return !p.rxOnly; }},
        {{"A", "1", "", "", "", "", "", "0"}, "rx 0", [](const Product& p) { return !p.rxOnly; }},
        {{"A", "1", "", "", "", "", "", "", "5012345678900.0"}, "barcode stored as a number",
         [](const Product& p) { return p.barcode == "5012345678900"; }},
        {{"A", "1", "", "", "", "", "", "", "5012345678900.00"}, "barcode .00",
         [](const Product& p) { return p.barcode == "5012345678900.00"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        const ImportResult r = run(table(headers, {c.row}));
        ASSERT_EQ(r.products.size(), 1u);
        EXPECT_TRUE(c.holds(r.products[0]));
        EXPECT_TRUE(r.problems.empty());
    }
}

TEST(ImportRows, OutOfRangeValuesStayUnchangedWithAProblem) {
    Product p = stored(QStringLiteral("Feverfen"), QStringLiteral("111"));
    p.taxRate = 8;
    p.packSize = 12;
    p.stock = 4;
    const StoredProducts s = store({p});
    const ImportResult r = run(table({"Name", "Price", "Barcode", "Tax", "Pack", "Stock"},
                                     {{"Feverfen", "2", "111", "150", "200000", "1e300"},
                                      {"Other", "2", "", "-1%", "99999999999999999999999", "5"}}),
                               s);
    ASSERT_EQ(r.products.size(), 2u);
    EXPECT_EQ(r.products[0].taxRate, 8.0);
    EXPECT_EQ(r.products[0].packSize, 12);
    EXPECT_EQ(r.products[0].stock, 4);
    EXPECT_EQ(r.products[0].price, 200);  // the rest of the row is imported
    EXPECT_FALSE(r.products[1].taxRate);
    EXPECT_EQ(r.products[1].packSize, 1);
    EXPECT_EQ(r.products[1].stock, 5);
    EXPECT_EQ(problemTexts(r),
              (QStringList{"Row 2: the stock \"1e300\" is too large and was not imported.",
                           "Row 2: the tax rate \"150\" is not between 0 and 100 and was not imported.",
                           "Row 2: the pack size \"200000\" is above 100000 and was not imported.",
                           "Row 3: the tax rate \"-1%\" is not between 0 and 100 and was not imported.",
                           "Row 3: the pack size \"99999999999999999999999\" is above 100000 and was not imported."}));
    // The bounds themselves are taken.
    const ImportResult edge = run(table({"Name", "Price", "Tax", "Pack"}, {{"A", "1", "100", "100000"}, {"B", "1", "0", ""}}));
    EXPECT_TRUE(edge.problems.empty());
    EXPECT_EQ(edge.products[0].taxRate, 100.0);
    EXPECT_EQ(edge.products[0].packSize, 100000);
    EXPECT_EQ(edge.products[1].taxRate, 0.0);
}

// Values that the product could not hold as written are refused with their row, never changed
// into other values; the rest of the row is imported.
TEST(ImportRows, ValuesBeyondTheRecordAreRefusedNotChanged) {
    Product p = stored(QStringLiteral("Feverfen"), QStringLiteral("111"));
    p.lowStockAt = 3;
    p.stock = 5;
    const StoredProducts s = store({p});
    const ImportResult r = run(table({"Name", "Price", "Barcode", "Cost", "Reorder", "Stock", "Batch"},
                                     {{"Feverfen", "2", "111", "-1.50", "1e10", "", ""},
                                      {"Other", "2", "222", "-0.01", "-2e9", "999999999", "L1"},
                                      {"Other", "2", "222", "1", "1000000000", "2", "L2"},
                                      {"Third", "2", "333", "0", "", "1000000000", "L1"}}),
                               s);
    ASSERT_EQ(r.products.size(), 3u);
    EXPECT_EQ(r.products[0].cost, 400);  // the stored cost stays
    EXPECT_EQ(r.products[0].lowStockAt, 3.0);
    EXPECT_EQ(r.products[0].price, 200);
    EXPECT_EQ(r.products[1].cost, 100);  // the second row's cost is taken
    EXPECT_EQ(r.products[1].lowStockAt, 1e9);
    ASSERT_EQ(r.products[1].batches.size(), 1u);  // L2 would take the sum past the limit
    EXPECT_EQ(r.products[1].batches[0].number, "L1");
    EXPECT_EQ(r.products[1].batches[0].qty, 999999999);
    EXPECT_EQ(r.products[1].stock, 999999999);
    EXPECT_EQ(r.products[2].stock, 1e9);
    EXPECT_EQ(problemTexts(r),
              (QStringList{"Row 2: the cost \"-1.50\" is below 0 and was not imported.",
                           "Row 2: the low-stock level \"1e10\" is too large and was not imported.",
                           "Row 3: the cost \"-0.01\" is below 0 and was not imported.",
                           "Row 3: the low-stock level \"-2e9\" is too large and was not imported.",
                           "Row 4: the stock \"2\" is too large and was not imported."}));
}

// A tax rate reads its decimal comma as the prices of the same file do.
TEST(ImportRows, TaxRatesReadADecimalComma) {
    const Currency euro{QStringLiteral("EUR"), QStringLiteral("€"), 2};
    const ImportResult r = rowsToProducts(table({"Name", "Price", "Cost", "VAT %"},
                                                {{"A", "5,50", "2,25", "7,5"},
                                                 {"B", "5,50", "", "7,5 %"},
                                                 {"C", "5,50", "", "19"},
                                                 {"D", "5,50", "", "0,25"},
                                                 {"E", "5,50", "", "7,5,1"}}),
                                          {}, euro);
    ASSERT_EQ(r.products.size(), 5u);
    EXPECT_EQ(r.products[0].price, 550);
    EXPECT_EQ(r.products[0].cost, 225);
    EXPECT_EQ(r.products[0].taxRate, 7.5);
    EXPECT_EQ(r.products[1].taxRate, 7.5);
    EXPECT_EQ(r.products[2].taxRate, 19.0);
    EXPECT_EQ(r.products[3].taxRate, 0.25);
    // Two commas make no rate at all, not 751.
    EXPECT_FALSE(r.products[4].taxRate);
    EXPECT_TRUE(r.problems.empty());
}

TEST(ImportRows, AStoredMatchIsACopyChangedByTheRow) {
    Product p = stored(QStringLiteral("Feverfen 200"), QStringLiteral("5012345678900"), QStringLiteral("FV-200"));
    p.stock = 3;
    const StoredProducts s = store({p});
    const ImportResult r = run(table({"Product", "Price", "Barcode"}, {{"Feverfen 200 mg", "2.75", "5012345678900.0"}}), s);
    ASSERT_EQ(r.products.size(), 1u);
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.added, 0);
    const Product& c = r.products[0];
    EXPECT_EQ(c.id, p.id);
    EXPECT_EQ(c.name, "Feverfen 200 mg");
    EXPECT_EQ(c.price, 275);
    EXPECT_EQ(c.cost, 0);  // no cost column: the copy's cost becomes 0
    EXPECT_EQ(c.category, "Pain");
    EXPECT_EQ(c.unit, "box");
    EXPECT_EQ(c.stock, 3);  // no stock column: stock untouched
    // The stored product itself is untouched.
    EXPECT_EQ(s.at(0).second->name, "Feverfen 200");
    EXPECT_EQ(s.at(0).second->cost, 400);
    // SKU matches ignoring case; a hidden product matches too; names never match stored products.
    Product hidden = stored(QStringLiteral("Old"), QString(), QStringLiteral("ab-1"));
    hidden.active = false;
    const StoredProducts s2 = store({hidden});
    const ImportResult bySku = run(table({"Name", "Price", "SKU"}, {{"New", "1", "AB-1"}}), s2);
    EXPECT_EQ(bySku.updated, 1);
    EXPECT_FALSE(bySku.products[0].active);
    const ImportResult byName = run(table({"Name", "Price"}, {{"Old", "1"}}), s2);
    EXPECT_EQ(byName.added, 1);
    EXPECT_NE(byName.products[0].id, hidden.id);
}

TEST(ImportRows, TheFirstStoredProductByCodeWins) {
    const Product a = stored(QStringLiteral("A"), QStringLiteral("222"), QStringLiteral("X"));
    const Product b = stored(QStringLiteral("B"), QStringLiteral("111"), QStringLiteral("Y"));
    const StoredProducts s = store({a, b});
    const StoreCodeIndex index(s);
    EXPECT_EQ(findStoreMatch(index, QStringLiteral("111"), QStringLiteral("x"))->id, a.id);
    EXPECT_EQ(findStoreMatch(index, QStringLiteral("111"), QString())->id, b.id);
    EXPECT_EQ(findStoreMatch(index, QString(), QStringLiteral("y"))->id, b.id);
    EXPECT_EQ(findStoreMatch(index, QString(), QString()), nullptr);
    EXPECT_EQ(findStoreMatch(index, QStringLiteral("333"), QStringLiteral("Z")), nullptr);
}

TEST(ImportRows, WithoutCodesRowsOfOneNameAreOneNewProduct) {
    const StoredProducts s = store({stored(QStringLiteral("Feverfen"), QStringLiteral("1"))});
    const ImportResult r = run(table({"Name", "Price"}, {{"Feverfen", "1"}, {"Coughex", "2"}, {"Feverfen", "3"}}), s);
    ASSERT_EQ(r.products.size(), 2u);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.products[0].price, 300);
    // Names match in the file only when the row has no codes.
    const ImportResult coded =
        run(table({"Name", "Price", "SKU"}, {{"Feverfen", "1", "A"}, {"Feverfen", "2", "B"}, {"Feverfen", "3", ""}}));
    EXPECT_EQ(coded.added, 2);
    EXPECT_EQ(coded.products[0].price, 300);
}

// A stored product met twice: the first row matches it by SKU and gives it a new barcode; a later
// row finds it by the old barcode in the store. The result holds one copy with both changes.
TEST(ImportRows, AStoredProductMetTwiceIsOneCopy) {
    const Product p = stored(QStringLiteral("Feverfen"), QStringLiteral("OLD"), QStringLiteral("FV"));
    const StoredProducts s = store({p});
    const ImportResult r = run(table({"Name", "Price", "SKU", "Barcode", "Category"},
                                     {{"Feverfen", "1", "FV", "NEW", ""}, {"Feverfen", "2", "", "OLD", "Cold"}}),
                               s);
    ASSERT_EQ(r.products.size(), 1u);
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.products[0].id, p.id);
    EXPECT_EQ(r.products[0].barcode, "OLD");
    EXPECT_EQ(r.products[0].sku, "FV");
    EXPECT_EQ(r.products[0].category, "Cold");
    EXPECT_EQ(r.products[0].price, 200);
}

TEST(ImportRows, StockAndBatches) {
    Product withBatches = stored(QStringLiteral("B"), QStringLiteral("B1"));
    withBatches.batches = {Batch{QStringLiteral("K9"), std::nullopt, 4}};
    withBatches.stock = 4;
    Product plain = stored(QStringLiteral("P"), QStringLiteral("P1"));
    plain.stock = 5;
    const StoredProducts s = store({withBatches, plain});
    struct Case {
        const char* what;
        QStringList headers;
        std::vector<QStringList> rows;
        int product;
        double stock;
        const char* batches;
    };
    const std::vector<Case> cases{
        {"stock without batch", {"Name", "Price", "Barcode", "Stock"}, {{"P", "1", "P1", "12"}}, 0, 12, ""},
        {"stock of a product with batches", {"Name", "Price", "Barcode", "Stock"}, {{"B", "1", "B1", "12"}}, 0, 4, "K9:-:4"},
        {"a batch for a product with stock",
         {"Name", "Price", "Barcode", "Stock", "Batch"}, {{"P", "1", "P1", "3", "L1"}}, 0, 8, ":-:5 L1:-:3"},
        {"one row per batch",
         {"Name", "Price", "Stock", "Batch", "Expiry"},
         {{"N", "1", "10", "A1", "2027-01-31"}, {"N", "1", "6", "A2", "06/2027"}, {"N", "1", "7", "A1", ""}},
         0, 13, "A1:2027-01-31:7 A2:2027-06-30:6"},
        {"an expiry without batch number",
         {"Name", "Price", "Stock", "Expiry"}, {{"N", "1", "4", "03/2027"}}, 0, 4, "EXP 2027-03:2027-03-31:4"},
        {"a replaced batch keeps its expiry when the row has none",
         {"Name", "Price", "Stock", "Batch", "Expiry"},
         {{"N", "1", "4", "L", "03/2027"}, {"N", "1", "9", "L", "junk"}}, 0, 9, "L:2027-03-31:9"},
        {"without a stock column batches are ignored",
         {"Name", "Price", "Barcode", "Batch", "Expiry"}, {{"P", "1", "P1", "L1", "03/2027"}}, 0, 5, ""},
        {"a new product of an earlier row gets an unnamed batch",
         {"Name", "Price", "Stock", "Batch"}, {{"N", "1", "2", ""}, {"N", "1", "3", "L"}}, 0, 5, ":-:2 L:-:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult r = run(table(c.headers, c.rows), s);
        ASSERT_GT(r.products.size(), size_t(c.product));
        const Product& p = r.products[size_t(c.product)];
        EXPECT_EQ(p.stock, c.stock);
        EXPECT_EQ(batchesOf(p), QString::fromLatin1(c.batches));
        EXPECT_EQ(r.added + r.updated, int(r.products.size()));
    }
}

TEST(ImportRows, ImportingAFileWithoutCodesTwiceAddsTwice) {
    const ImportTable t = table({"Name", "Price"}, {{"A", "1"}, {"B", "2"}});
    const ImportResult first = run(t);
    StoredProducts s = store(first.products);
    const ImportResult second = run(t, s);
    EXPECT_EQ(second.added, 2);
    EXPECT_EQ(second.updated, 0);
}

// Random tables mixing matches by barcode, SKU and name, against a store: every id appears once
// and the counts add up to the products returned.
TEST(ImportRows, PropertyOneProductPerIdAndCountsAddUp) {
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto code = [&](const char* prefix, int n) {
        return pick(3) == 0 ? QString() : QString::fromLatin1(prefix) + QString::number(pick(n));
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<Product> products;
        for (int i = 0; i < 30; ++i) {
            Product p = stored(QStringLiteral("S%1").arg(pick(20)), code("b", 40), code("s", 40));
            if (pick(2)) p.sku = p.sku.toUpper();
            products.push_back(p);
        }
        const StoredProducts s = store(products);
        std::vector<QStringList> rows;
        const int count = 100 + pick(300);
        for (int i = 0; i < count; ++i) {
            const QString sku = code("S", 40);
            rows.push_back({QStringLiteral("S%1").arg(pick(20)), pick(10) ? QStringLiteral("1") : QString(),
                            code("b", 40), pick(2) ? sku : sku.toLower(), QString::number(pick(9)),
                            pick(4) ? QString() : QStringLiteral("L%1").arg(pick(3))});
        }
        const ImportResult r = run(table({"Name", "Price", "Barcode", "SKU", "Stock", "Batch"}, rows), s);
        QSet<QString> ids;
        for (const Product& p : r.products) {
            EXPECT_FALSE(ids.contains(p.id)) << "round " << round;
            ids.insert(p.id);
        }
        EXPECT_EQ(r.added + r.updated, int(r.products.size())) << "round " << round;
        int storedIds = 0;
        for (const Product& p : r.products) storedIds += s.contains(p.id) ? 1 : 0;
        EXPECT_EQ(storedIds, r.updated) << "round " << round;
    }
}

}  // namespace
}  // namespace calvera
