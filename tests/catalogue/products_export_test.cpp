/*
 * Pins down the CSV that productsCsv writes for given products and that catalogueCsv writes for
 * the stored catalogue. The first tests compare whole texts, so they fix the header, column order,
 * quoting and line ends; the later ones parse the text with readCsv and pick cells by column
 * index, so a moved column means changing those indexes too. The last test goes through a real
 * file and walks products and rows in step, which also fixes the row order.
 */
#include "catalogue/products_export.h"

#include "catalogue/example_products.h"
#include "support/language.h"
#include "support/state_test.h"

#include <QFile>

#include <vector>

namespace calvera {
namespace {

using test::settle;

// Reads CSV text as the export writes it: LF line ends, cells quoted with doubled quotes inside.
std::vector<QStringList> readCsv(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Checked before the closing quote: inside quotes, two quotes in a row stand for one,
            // so "say ""hi""" reads as say "hi". The bound keeps a quote at the very end of the
            // text from looking past it.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                // Closing the quotes does not end the cell; the comma or line feed that follows
                // stores it.
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\n') {
            row << cell;
            cell.clear();
            rows.push_back(row);
            row.clear();
        } else {
            cell += c;
        }
    }
    // A row is stored only at its line feed, so a last line without one is left out and the row
    // counts below would come up short.
    return rows;
}

Currency currencyOf(int decimals) {
    Currency c;
    c.decimals = decimals;
    return c;
}

// A product with its optional fields filled in and two batches, the second without an expiry.
// Amounts are in the currency's smallest unit, so 250 is written as 2.50 with two decimals.
Product feverfen() {
    Product p(QStringLiteral("Feverfen 200 mg"), QStringLiteral("pack"), 250);
    p.generic = QStringLiteral("Ibuprofen");
    p.strength = QStringLiteral("200 mg");
    p.form = QStringLiteral("Tablet");
    p.packSize = 24;
    p.sku = QStringLiteral("FV-200");
    p.barcode = QStringLiteral("5012345678900");
    p.category = QStringLiteral("Pain relief");
    p.loosePrice = 15;
    p.cost = 120;
    p.taxRate = 5;
    p.rxOnly = true;
    p.lowStockAt = 3;
    // Each batch's own quantity fills the stock cell of its row: 6 for the first, and 2.0625
    // rounded to 2.063 for the second.
    p.batches = {Batch{QStringLiteral("FV1"), LocalTime::fromParts(2026, 1, 31), 6},
                 Batch{QStringLiteral("FV2"), std::nullopt, 2.0625}};
    p.recomputeStock();
    return p;
}

TEST(ProductsCsv, OneRowPerBatchAndOneForAProductWithout) {
    const Product a = feverfen();
    // The opposite case: no batches, and texts that start with =, -, + or @ or hold commas and
    // quotes. The strength needs both treatments, an apostrophe in front and quotes around its
    // comma.
    Product b(QStringLiteral("=SUM(A1)"), QStringLiteral("pc"), -300);
    b.generic = QStringLiteral("Cough, cold");
    b.strength = QStringLiteral("-x, y");
    b.form = QStringLiteral("say \"hi\"");
    b.sku = QStringLiteral("-12.5");
    b.barcode = QStringLiteral("+44");
    b.category = QStringLiteral("@risk");
    // With no batches the stock cell takes this figure, and the batch and expiry cells stay empty.
    b.stock = 4.5;
    b.active = false;

    const QString text = productsCsv({&a, &b}, currencyOf(2));
    EXPECT_EQ(text,
              QString(QChar(0xFEFF)) +
                  "Name,Generic,Strength,Form,Pack size,SKU,Barcode,Category,Price,Loose price,Cost,Tax %,"
                  "Prescription,Batch,Expiry,Stock,Low stock at,Active\n"
                  "Feverfen 200 mg,Ibuprofen,200 mg,Tablet,24,FV-200,5012345678900,Pain relief,2.50,0.15,1.20,5.0,"
                  "yes,FV1,2026-01-31,6,3.0,yes\n"
                  "Feverfen 200 mg,Ibuprofen,200 mg,Tablet,24,FV-200,5012345678900,Pain relief,2.50,0.15,1.20,5.0,"
                  "yes,FV2,,2.063,3.0,yes\n"
                  // Texts a spreadsheet would run get an apostrophe; signed numbers stay as they are.
                  "'=SUM(A1),\"Cough, cold\",\"'-x, y\",\"say \"\"hi\"\"\",1,-12.5,+44,'@risk,-3.00,,0.00,,no,,,"
                  "4.5,,no\n");
    // An empty list still gives the byte order mark and the header line.
    EXPECT_EQ(productsCsv({}, currencyOf(2)), QString(QChar(0xFEFF)) + productsCsvHeader().join(u',') + u'\n');
}

// A file is never display text: a negative price is written the same way whatever the language of
// the interface (no direction marks in Arabic or Urdu).
TEST(ProductsCsv, TheSameInEveryLanguage) {
    const Product a = feverfen();
    const Product b(QStringLiteral("Refunded"), QStringLiteral("pc"), -300);
    const QString english = productsCsv({&a, &b}, currencyOf(2));
    // Makes sure the reference itself has a plain minus sign; otherwise the comparisons below
    // could pass with the same marks in every text.
    ASSERT_TRUE(english.contains(QStringLiteral(",-3.00,")));
    for (const char* code : {"ar", "ur", "de"}) {
        SCOPED_TRACE(code);
        const test::LanguageScope language(QString::fromLatin1(code));
        EXPECT_EQ(productsCsv({&a, &b}, currencyOf(2)), english);
    }
}

TEST(ProductsCsv, NumberForms) {
    // One product without batches per case. The same price of 250 gives 2.50, 250 or 0.250 by the
    // currency's decimals. Tax and low stock keep at least one decimal, so 5 becomes 5.0, while
    // stock drops needless ones and rounds to three places, so 1.0004 becomes 1. An unset value
    // gives an empty cell.
    struct Case {
        int decimals;
        Money price;
        std::optional<double> taxRate, lowStockAt;
        double stock;
        QString priceCell, taxCell, lowCell, stockCell;
    } cases[] = {
        {2, 250, 5, 3, 12, "2.50", "5.0", "3.0", "12"},
        {0, 250, 7.5, 0.5, 2.5, "250", "7.5", "0.5", "2.5"},
        {3, 250, 0.1, std::nullopt, 1.0004, "0.250", "0.1", "", "1"},
        {3, 1234567, std::nullopt, 1e21, -0.75, "1234.567", "", "1e+21", "-0.75"},
        {2, 5, 1e-7, 0, 0.0004, "0.05", "1e-7", "0.0", "0"},
    };
    for (const Case& c : cases) {
        Product p(QStringLiteral("Feverfen"), QStringLiteral("pc"), c.price);
        p.taxRate = c.taxRate;
        p.lowStockAt = c.lowStockAt;
        p.stock = c.stock;
        const std::vector<QStringList> rows = readCsv(productsCsv({&p}, currencyOf(c.decimals)));
        ASSERT_EQ(rows.size(), 2u);
        const QStringList& row = rows[1];
        // The size is asserted first because the fixed indexes below would run past a shorter row.
        ASSERT_EQ(row.size(), 18);
        EXPECT_EQ(row[8], c.priceCell);
        EXPECT_EQ(row[11], c.taxCell);
        EXPECT_EQ(row[16], c.lowCell);
        EXPECT_EQ(row[15], c.stockCell);
    }
}

class ProductsExportTest : public test::StateTest {};

// The examples, exported and saved as the save dialog would, read back to what is stored.
TEST_F(ProductsExportTest, ExamplesExportedAndReadBack) {
    for (int decimals : {0, 2, 3}) {
        SCOPED_TRACE(decimals);
        // Each pass starts empty; examples left from the previous one would raise the row count
        // and could clash on their barcodes.
        data().products.clear();
        data().settings.currency = currencyOf(decimals);
        ASSERT_EQ(settle(addExampleProducts(*state)), nullptr);
        // Index 11 is the last of the twelve examples.
        data().products.setActive(data().products.at(11).first, false);  // hidden products are exported too

        const QString path = tmp.filePath(QStringLiteral("medicines.csv"));
        {
            // The inner scope closes the file, which flushes it, before it is opened again for
            // reading.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(catalogueCsv(data()).toUtf8());
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // These bytes are U+FEFF in UTF-8. They are cut off before parsing so that the first
        // header cell compares as plain text.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        const std::vector<QStringList> rows = readCsv(QString::fromUtf8(bytes.mid(3)));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], productsCsvHeader());

        // Starts after the header and runs on across products, one step per batch, or one for a
        // product without batches.
        size_t r = 1;
        for (const auto& [id, p] : data().products) {
            const size_t count = std::max<size_t>(1, p->batches.size());
            for (size_t b = 0; b < count; ++b, ++r) {
                ASSERT_LT(r, rows.size());
                const QStringList& row = rows[r];
                ASSERT_EQ(row.size(), 18);
                EXPECT_EQ(row[0], p->name);
                EXPECT_EQ(row[4].toInt(), p->packSize);
                EXPECT_EQ(row[5], p->sku);
                EXPECT_EQ(row[6], p->barcode);
                // Amounts are compared after parsing with the currency that wrote them; with other
                // decimals, 2.50 would not come back as 250.
                EXPECT_EQ(parseMoney(row[8], data().settings.currency), p->price);
                EXPECT_EQ(parseMoney(row[9], data().settings.currency), p->loosePrice);
                EXPECT_EQ(parseMoney(row[10], data().settings.currency), p->cost);
                EXPECT_EQ(row[12], p->rxOnly ? "yes" : "no");
                EXPECT_EQ(row[17], p->active ? "yes" : "no");
                if (p->batches.empty()) {
                    EXPECT_EQ(row[13], "");
                    EXPECT_EQ(parseDecimal(QStringView(row[15])), p->stock);
                } else {
                    const Batch& batch = p->batches[b];
                    EXPECT_EQ(row[13], batch.number);
                    EXPECT_EQ(parseDateOrNull(row[14]), batch.expiry);
                    EXPECT_EQ(parseDecimal(QStringView(row[15])), batch.qty);
                }
            }
        }
        // The loop only notices missing rows; this catches surplus ones.
        EXPECT_EQ(r, rows.size());
        EXPECT_EQ(rows.size(), 1u + 14u);  // two examples have two batches each
    }
}

}  // namespace
}  // namespace calvera
