#include "catalogue/import_rows.h"

#include "catalogue/import_file.h"
#include "catalogue/xlsx_builder.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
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
        {{"A", "1", " 1e2 "}, "exponent", [](const Product& p) { return p.stock == 100; }},
        {{"A", "1", "", "5%"}, "tax with a percent", [](const Product& p) { return p.taxRate == 5.0; }},
        {{"A", "1", "", "", "7"}, "low stock", [](const Product& p) { return p.lowStockAt == 7.0; }},
        {{"A", "1", "", "", "", "10 x 10"}, "pack digits", [](const Product& p) { return p.packSize == 1010; }},
        {{"A", "1", "", "", "", "", "", "", ""}, "empty cells keep the defaults",
         [](const Product& p) { return p.stock == 0 && !p.taxRate && !p.lowStockAt && p.packSize == 1 && !p.loosePrice; }},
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

// Fault 4 of issue 54: a cell its field cannot take was read as 0 or dropped without a word. Now
// such a row is left out with one problem naming it, and changes nothing: neither the product of an
// earlier row nor a stored one. An empty cell keeps the field's default.
TEST(ImportRows, ACellItsFieldCannotTakeLeavesTheRowOut) {
    Product p = stored(QStringLiteral("Feverfen"), QStringLiteral("111"));
    p.taxRate = 8;
    p.packSize = 12;
    p.stock = 4;
    p.lowStockAt = 3;
    p.loosePrice = 50;
    const StoredProducts s = store({p});
    const QStringList headers{"Name", "Price", "Barcode", "Cost", "Stock", "Tax", "Reorder", "Pack", "Loose price",
                              "Batch", "Expiry"};
    struct Case {
        QStringList row;  // under the headers, for the stored product
        const char* problem;
    };
    const std::vector<Case> cases{
        {{"Feverfen", "abc"}, "Row 2: \"Feverfen\" has no valid price."},
        {{"Feverfen", "2", "111", "n/a"}, "Row 2: the cost \"n/a\" is not an amount of 0 or more; the row was not imported."},
        {{"Feverfen", "2", "111", "-1.50"}, "Row 2: the cost \"-1.50\" is not an amount of 0 or more; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "many"}, "Row 2: the stock \"many\" is not a number; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "1e300"}, "Row 2: the stock \"1e300\" is too large; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "1.234,5"},
         "Row 2: the tax rate \"1.234,5\" is not a number from 0 to 100; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "nan"}, "Row 2: the tax rate \"nan\" is not a number from 0 to 100; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "150"}, "Row 2: the tax rate \"150\" is not a number from 0 to 100; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "-1%"}, "Row 2: the tax rate \"-1%\" is not a number from 0 to 100; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "7,5,1"}, "Row 2: the tax rate \"7,5,1\" is not a number from 0 to 100; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "5", "soon"}, "Row 2: the low-stock level \"soon\" is not a number; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "5", "1e10"}, "Row 2: the low-stock level \"1e10\" is too large; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "5", "2", "box"},
         "Row 2: the pack size \"box\" is not a number from 1 to 100000; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "5", "2", "0"}, "Row 2: the pack size \"0\" is not a number from 1 to 100000; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "5", "2", "200000"},
         "Row 2: the pack size \"200000\" is not a number from 1 to 100000; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "5", "2", "10", "free"},
         "Row 2: the loose price \"free\" is not an amount above 0; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "5", "2", "10", "0"}, "Row 2: the loose price \"0\" is not an amount above 0; the row was not imported."},
        {{"Feverfen", "2", "111", "1", "5", "5", "2", "10", "0.2", "L1", "soon"},
         "Row 2: the expiry \"soon\" is not a date; the row was not imported."},
        // The first cell its field cannot take names the row's problem.
        {{"Feverfen", "2", "111", "x", "y", "z"}, "Row 2: the cost \"x\" is not an amount of 0 or more; the row was not imported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        // Alone, the row changes the stored product; after an earlier row, that row's copy.
        for (const bool afterAnother : {false, true}) {
            std::vector<QStringList> rows;
            if (afterAnother) rows.push_back({"Feverfen", "3", "111", "2", "6", "5", "1", "6", "0.75"});
            rows.push_back(c.row);
            const ImportResult r = run(table(headers, rows), s);
            QStringList expected{QString::fromUtf8(c.problem)};
            if (afterAnother) expected[0].replace(QStringLiteral("Row 2"), QStringLiteral("Row 3"));
            EXPECT_EQ(problemTexts(r), expected);
            if (!afterAnother) {
                EXPECT_TRUE(r.products.empty());
                EXPECT_EQ(r.added + r.updated, 0);
                continue;
            }
            ASSERT_EQ(r.products.size(), 1u);
            const Product& q = r.products[0];
            EXPECT_EQ(q.price, 300);
            EXPECT_EQ(q.cost, 200);
            EXPECT_EQ(q.stock, 6);
            EXPECT_EQ(q.taxRate, 5.0);
            EXPECT_EQ(q.lowStockAt, 1.0);
            EXPECT_EQ(q.packSize, 6);
            EXPECT_EQ(q.loosePrice, Money(75));
        }
    }
    // Without a stock column the expiry is not read, so it cannot be a problem.
    const ImportResult noStock = run(table({"Name", "Price", "Barcode", "Expiry"}, {{"Feverfen", "2", "111", "soon"}}), s);
    EXPECT_TRUE(noStock.problems.empty());
    EXPECT_EQ(noStock.updated, 1);
    // Empty cells keep their defaults: cost 0, stock 0, the product's own rate, level, pack
    // and loose price.
    const ImportResult empty = run(table(headers, {{"Feverfen", "2", "111"}}), s);
    EXPECT_TRUE(empty.problems.empty());
    ASSERT_EQ(empty.products.size(), 1u);
    EXPECT_EQ(empty.products[0].cost, 0);
    EXPECT_EQ(empty.products[0].stock, 0);
    EXPECT_EQ(empty.products[0].taxRate, 8.0);
    EXPECT_EQ(empty.products[0].lowStockAt, 3.0);
    EXPECT_EQ(empty.products[0].packSize, 12);
    EXPECT_EQ(empty.products[0].loosePrice, Money(50));
    // The bounds themselves are taken.
    const ImportResult edge = run(table({"Name", "Price", "Tax", "Pack", "Stock", "Reorder"},
                                        {{"A", "1", "100", "100000", "1000000000", "-1000000000"}, {"B", "1", "0", "1", "-1e9", ""}}));
    EXPECT_TRUE(edge.problems.empty());
    ASSERT_EQ(edge.products.size(), 2u);
    EXPECT_EQ(edge.products[0].taxRate, 100.0);
    EXPECT_EQ(edge.products[0].packSize, 100000);
    EXPECT_EQ(edge.products[0].stock, 1e9);
    EXPECT_EQ(edge.products[0].lowStockAt, -1e9);
    EXPECT_EQ(edge.products[1].taxRate, 0.0);
    EXPECT_EQ(edge.products[1].stock, -1e9);
}

// A batch that would take its product's batches past the quantity limit leaves its row out: the
// batches stay as the rows before made them.
TEST(ImportRows, BatchesPastTheQuantityLimitLeaveTheRowOut) {
    const ImportResult r = run(table({"Name", "Price", "Barcode", "Stock", "Batch"},
                                     {{"Other", "2", "222", "999999999", "L1"},
                                      {"Other", "3", "222", "2", "L2"},
                                      {"Other", "4", "222", "1", "L1"},
                                      {"Third", "2", "333", "1000000000", "L1"}}));
    ASSERT_EQ(r.products.size(), 2u);
    EXPECT_EQ(batchesOf(r.products[0]), "L1:-:1");
    EXPECT_EQ(r.products[0].stock, 1);
    EXPECT_EQ(r.products[0].price, 400);
    EXPECT_EQ(r.products[1].stock, 1e9);
    EXPECT_EQ(problemTexts(r), QStringList{"Row 3: the stock \"2\" is too large; the row was not imported."});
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
    ASSERT_EQ(r.products.size(), 4u);
    EXPECT_EQ(r.products[0].price, 550);
    EXPECT_EQ(r.products[0].cost, 225);
    EXPECT_EQ(r.products[0].taxRate, 7.5);
    EXPECT_EQ(r.products[1].taxRate, 7.5);
    EXPECT_EQ(r.products[2].taxRate, 19.0);
    EXPECT_EQ(r.products[3].taxRate, 0.25);
    // Two commas make no rate at all, not 751: the row is left out.
    EXPECT_EQ(problemTexts(r),
              QStringList{"Row 6: the tax rate \"7,5,1\" is not a number from 0 to 100; the row was not imported."});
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
         {{"N", "1", "4", "L", "03/2027"}, {"N", "1", "9", "L", ""}}, 0, 9, "L:2027-03-31:9"},
        {"a row with an expiry that is not a date is left out",
         {"Name", "Price", "Stock", "Batch", "Expiry"},
         {{"N", "1", "4", "L", "03/2027"}, {"N", "1", "9", "L", "junk"}}, 0, 4, "L:2027-03-31:4"},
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

// The processor time this thread has used, in seconds: what a step costs, whoever else shares the
// machine.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Fault 3 of issue 54: every row walked every batch of its product several times, so a CSV of
// 50,000 batch rows of one product took 15 s (150,000 rows over 2 minutes). Batches are found by
// product and number, so each row costs the same whatever came before.
TEST(ImportRows, ManyBatchesOfOneProductCostTheSameARow) {
    const int rows = 50000;
    QByteArray csv = "Name,Price,Stock,Batch,Expiry\n";
    for (int i = 0; i < rows; ++i)
        csv += "Feverfen,2.50," + QByteArray::number(i % 7 + 1) + ",L" + QByteArray::number(i) + ",03/2027\n";
    // And every batch once more, replaced: the second half finds each by its number.
    for (int i = 0; i < rows; ++i) csv += "Feverfen,2.50,1,L" + QByteArray::number(i) + ",\n";
    ImportTable t = parseImportFile(csv, QStringLiteral("list.csv"));
    const double start = threadSeconds();
    const ImportResult r = rowsToProducts(std::move(t), {}, Currency{});
    const double seconds = threadSeconds() - start;
    ASSERT_EQ(r.products.size(), 1u);
    EXPECT_EQ(r.added, 1);
    EXPECT_TRUE(r.problems.empty());
    const Product& p = r.products[0];
    ASSERT_EQ(p.batches.size(), size_t(rows));
    EXPECT_EQ(p.batches.front().number, "L0");
    EXPECT_EQ(p.batches.back().number, QStringLiteral("L%1").arg(rows - 1));
    EXPECT_TRUE(p.batches.back().expiry);
    EXPECT_EQ(p.stock, double(rows));
    // A tenth of a second on one core in a release build; the sanitizers' build takes a few.
    EXPECT_LT(seconds, 10.0);
}

// Rows of a few products over many batch numbers, some past the limit, against the import's rule
// followed literally: batches and stock come out the same as when every row walks the batches.
TEST(ImportRows, PropertyIndexedBatchesGiveThePartsResult) {
    std::mt19937 rng(54);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 20; ++round) {
        std::vector<QStringList> rows;
        const int count = 200 + pick(400);
        for (int i = 0; i < count; ++i) {
            const int qty = pick(10) == 0 ? 400000000 + pick(3) : pick(50);
            rows.push_back({QStringLiteral("P%1").arg(pick(3)), QStringLiteral("1"), QString::number(qty) + QStringLiteral(".25"),
                            pick(8) ? QStringLiteral("B%1").arg(pick(60)) : QString()});
        }
        const ImportResult r = run(table({"Name", "Price", "Stock", "Batch"}, rows));
        // The import's rule, row by row, with a row past the limit left out.
        std::map<QString, Product> expected;
        QStringList expectedProblems;
        for (size_t i = 0; i < rows.size(); ++i) {
            const QStringList& row = rows[i];
            const bool isNew = !expected.count(row[0]);
            Product& p = expected[row[0]];
            const double stock = row[2].toDouble();
            if (row[3].isEmpty()) {
                if (p.batches.empty()) p.stock = stock;
                continue;
            }
            std::vector<Batch> batches = p.batches;
            if (batches.empty() && !isNew && std::fabs(p.stock) > 1e-9) batches.push_back(Batch{QString(), std::nullopt, p.stock});
            auto found = std::find_if(batches.begin(), batches.end(), [&](const Batch& b) { return b.number == row[3]; });
            if (found == batches.end()) batches.push_back(Batch{row[3], std::nullopt, stock});
            else found->qty = stock;
            double sum = 0;
            for (const Batch& b : batches) sum += b.qty;
            if (std::fabs(sum) > kQuantityLimit) {
                expectedProblems << QStringLiteral("Row %1: the stock \"%2\" is too large; the row was not imported.")
                                        .arg(i + 2)
                                        .arg(row[2]);
                continue;
            }
            p.batches = batches;
            p.recomputeStock();
        }
        EXPECT_EQ(problemTexts(r), expectedProblems) << "round " << round;
        for (const Product& p : r.products) {
            const Product& e = expected.at(p.name);
            EXPECT_EQ(batchesOf(p), batchesOf(e)) << "round " << round << " " << p.name.toStdString();
            EXPECT_EQ(p.stock, e.stock) << "round " << round << " " << p.name.toStdString();
        }
    }
}

// Fault 4 of issue 54, from a workbook: a cost or stock typed in a percent or date style came in
// as 0 without a word (the text "50%" read where a number is wanted), overwriting the stored cost
// of a matched product. Each field now reads the cell as it needs it: the number fields take the
// stored number, text fields and the tax rate the text the sheet shows.
TEST(ImportRows, StyledWorkbookCellsReadAsTheirFieldsNeed) {
    using namespace xlsx_test;
    Product feverfen = stored(QStringLiteral("Feverfen"), QStringLiteral("111"));
    const StoredProducts s = store({feverfen});
    // Style 1 shows a percentage, style 2 a date.
    const QStringList headers{"Name", "Barcode", "Price", "Cost", "Stock", "Tax", "Reorder", "Pack", "Loose price",
                              "Strength", "Batch", "Expiry"};
    std::vector<Cell> header;
    for (int c = 0; c < headers.size(); ++c) header.push_back(inlineText(QString(QChar(u'A' + c)) + QLatin1Char('1'), headers[c]));
    Workbook w = {};
    w.sheet = sheetXml({header,
                        {inlineText("A2", "Feverfen"), num("B2", "111"), num("C2", "2.5", "1"), num("D2", "0.5", "1"),
                         num("E2", "0.25", "1"), num("F2", "0.05", "1"), num("G2", "3", "2"), num("H2", "10", "2"),
                         num("I2", "0.3", "1"), num("J2", "0.01", "1"), inlineText("K2", "L1"), num("L2", "46477", "2")},
                        {inlineText("A3", "Coughex"), num("B3", "222"), num("C3", "4"), num("D3", "46000", "2"),
                         num("E3", "12"), num("F3", "45000", "2")}});
    w.styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"10\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const ImportResult r = rowsToProducts(parseImportFile(w.zip(), QStringLiteral("list.xlsx")), s, Currency{});
    // A tax rate shown as a date is not a rate: that row is left out, and nothing else.
    EXPECT_EQ(problemTexts(r),
              QStringList{"Row 3: the tax rate \"2023-03-15\" is not a number from 0 to 100; the row was not imported."});
    ASSERT_EQ(r.products.size(), 1u);
    EXPECT_EQ(r.updated, 1);
    const Product& p = r.products[0];
    EXPECT_EQ(p.id, feverfen.id);
    EXPECT_EQ(p.price, 250);    // the stored 2.5, not "250%"
    EXPECT_EQ(p.cost, 50);      // the stored 0.5, not 0 from "50%"
    EXPECT_EQ(p.taxRate, 5.0);  // "5%" as the sheet shows it
    EXPECT_EQ(p.lowStockAt, 3.0);
    EXPECT_EQ(p.packSize, 10);
    EXPECT_EQ(p.strength, "1%");
    EXPECT_EQ(batchesOf(p), "L1:2027-03-31:0.25");
    EXPECT_EQ(p.stock, 0.25);
    // Loose 0.3 needs a pack above 1: it is taken.
    EXPECT_EQ(p.loosePrice, Money(30));
}

}  // namespace
}  // namespace calvera
