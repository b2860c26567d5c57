// The summary and every-sale CSV exports: rows and cells, plain money, negative refunds and the
// formula guard.

#include "reports/report_csv.h"
#include "reports/report_summary.h"

#include <gtest/gtest.h>

#include "support/language.h"
#include "support/print_to.h"

#include <vector>


using namespace Qt::Literals::StringLiterals;

namespace calvera {
namespace {

// Builds sales and refunds by hand and compares the exported CSV text with literal rows.
// summaryCsv is fed by summarize, or by a bare ReportSummary for an empty period, while salesCsv
// takes pointers to the sales and writes one row per sale line. Both outputs start with kBom,
// before the header. Money is in minor units, so 123456 is written 1234.56 in a currency of two
// decimals.
const QString kBom = QString(QChar(0xFEFF));

LocalTime at(int y, int m, int d, int h = 0, int min = 0) { return LocalTime::fromParts(y, m, d, h, min); }

// The total is taken as given and not worked out from qty and unitPrice, so callers pass figures
// that agree, such as 2 * 61728 = 123456. No discount is set, and gross equals total.
SaleLine line(const QString& id, const QString& name, double qty, Money unitPrice, Money total, Money tax = 0) {
    SaleLine l;
    l.productId = id;
    l.name = name;
    l.sku = u"SKU-"_s + id;
    l.qty = qty;
    l.unitPrice = unitPrice;
    l.total = total;
    l.gross = total;
    l.tax = tax;
    return l;
}

// The end of a period is excluded, so one ending at 11 March 00:00 shows 10 March as its To date.
// Without payments there are no Paid by rows, while the product header is still written.
TEST(ReportCsvTest, AnEmptyPeriod) {
    ReportSummary r;
    r.start = at(2025, 3, 10);
    r.end = at(2025, 3, 11);
    const QString expected = kBom +
                             u"Item,Value\n"
                             "From,2025-03-10\n"
                             "To,2025-03-10\n"
                             "Sales,0\n"
                             "Refunds,0\n"
                             "Gross sales,0.00\n"
                             "Discounts,0.00\n"
                             "Refunded,0.00\n"
                             "Net sales (excl. tax),0.00\n"
                             "Tax,0.00\n"
                             "Total collected,0.00\n"
                             "Cost of goods,0.00\n"
                             "Gross profit,0.00\n"
                             "\n"
                             "Product,Qty sold,Net sales,Profit\n"_s;
    EXPECT_EQ(summaryCsv(r, Currency()), expected);
    EXPECT_EQ(salesCsv({}, Currency()),
              kBom + u"Number,Type,Date,Time,Customer,Item,SKU,Qty,Unit price,Discount,Tax,Line total,Payments,Cashier\n"_s);
}

TEST(ReportCsvTest, SummaryOfAWeek) {
    SaleLine a = line(u"a"_s, u"=Amoxicillin, 500 mg"_s, 2, 61728, 123456, 10000);
    a.unitCost = 100;
    SaleLine b = line(u"b"_s, u"Bandage \"XL\""_s, 1.5, 1000, 1500);
    Sale s;
    s.time = at(2025, 3, 6, 10, 15);
    s.lines = {a, b};
    s.payments = {{PayMethod::cash, 100000}, {PayMethod::mobile, 24956}};
    Sale refund;
    refund.kind = SaleKind::refund;
    refund.time = at(2025, 3, 7, 9, 0);
    refund.lines = {line(u"b"_s, u"Bandage \"XL\""_s, 1.5, 1000, 1500)};
    refund.payments = {{PayMethod::cash, 1500}};
    // Gross is 123456 + 1500 = 124956, and the refund brings collected to 123456. Taking off tax
    // of 10000 leaves net 113456, and the cost of 2 * 100 leaves a profit of 113256. Cash is
    // 100000 - 1500 = 98500. The bandage keeps its row, with zeros, though its whole sale was
    // refunded.
    const ReportSummary r = summarize({s, refund}, at(2025, 3, 4), at(2025, 3, 11));
    // A name starting with = gets an apostrophe in front so that a spreadsheet reads it as text;
    // the comma then puts the cell in quotes, and quotes inside a name are doubled.
    const QString expected = kBom +
                             u"Item,Value\n"
                             "From,2025-03-04\n"
                             "To,2025-03-10\n"
                             "Sales,1\n"
                             "Refunds,1\n"
                             "Gross sales,1249.56\n"
                             "Discounts,0.00\n"
                             "Refunded,15.00\n"
                             "Net sales (excl. tax),1134.56\n"
                             "Tax,100.00\n"
                             "Total collected,1234.56\n"
                             "Cost of goods,2.00\n"
                             "Gross profit,1132.56\n"
                             "Paid by Cash,985.00\n"
                             "Paid by Mobile wallet,249.56\n"
                             "\n"
                             "Product,Qty sold,Net sales,Profit\n"
                             "\"'=Amoxicillin, 500 mg\",2,1134.56,1132.56\n"
                             "\"Bandage \"\"XL\"\"\",0,0.00,0.00\n"_s;
    EXPECT_EQ(summaryCsv(r, Currency()), expected);
}

TEST(ReportCsvTest, EverySaleRows) {
    const Currency usd;
    Sale s;
    s.number = u"S-000042"_s;
    s.time = at(2025, 3, 6, 9, 5);
    s.customerName = u"Haddad, Amal"_s;
    s.cashier = u"Ann"_s;
    SaleLine l = line(u"a"_s, u"+Vitamin C"_s, 3, 50000, 123456, 1200);
    // 3 * 50000 - 26544 = 123456, the line total.
    l.discount = 26544;
    s.lines = {l, line(u"b"_s, u"Gauze"_s, 1, 250, 250)};
    s.payments = {{PayMethod::cash, 100000}, {PayMethod::credit, 23706}};

    Sale r;
    r.number = u"R-000007"_s;
    r.kind = SaleKind::refund;
    r.time = at(2025, 3, 6, 17, 45);
    r.cashier = u"Ben"_s;
    SaleLine back = line(u"a"_s, u"Vitamin C"_s, 2, 750, 1500, 100);
    back.sku = u"#0"_s;
    back.discount = 30;
    r.lines = {back};
    r.payments = {{PayMethod::cash, 1500}};

    Sale empty;  // a sale without lines gives no row
    empty.number = u"S-000043"_s;

    EXPECT_EQ(salesCsvRow(r, back, usd).size(), 14u);
    const QString text = salesCsv({&s, &empty, &r}, usd);
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 5);  // header, three rows, and the empty text after the last line feed
    // Payments belong to the sale and are repeated on each of its rows, so adding up that column
    // would count them twice here.
    EXPECT_EQ(lines[1], u"S-000042,Sale,2025-03-06,09:05,\"Haddad, Amal\",'+Vitamin C,SKU-a,3,500.00,265.44,12.00,"
                        "1234.56,Cash 1000.00; Customer account 237.06,Ann"_s);
    EXPECT_EQ(lines[2], u"S-000042,Sale,2025-03-06,09:05,\"Haddad, Amal\",Gauze,SKU-b,1,2.50,0.00,0.00,2.50,"
                        "Cash 1000.00; Customer account 237.06,Ann"_s);
    // A refund's quantity, discount, tax and total turn negative, while the unit price and the
    // payments stay positive. The number -2 gets no apostrophe, unlike text with a leading +. The
    // sku #0 comes out as an empty cell.
    EXPECT_EQ(lines[3], u"R-000007,Refund,2025-03-06,17:45,,Vitamin C,,-2,7.50,-0.30,-1.00,-15.00,Cash 15.00,Ben"_s);
    EXPECT_EQ(lines[4], QString());
}

// The exports are files, never display text: refunds' negative amounts and quantities are written
// the same way in every language of the interface (no direction marks in Arabic or Urdu).
TEST(ReportCsvTest, TheSameInEveryLanguage) {
    Sale s;
    s.number = u"S-000001"_s;
    s.time = at(2025, 3, 6, 9, 5);
    s.lines = {line(u"a"_s, u"Gauze"_s, 2, 250, 500)};
    s.payments = {{PayMethod::cash, 500}};
    Sale r;
    r.number = u"R-000001"_s;
    r.kind = SaleKind::refund;
    r.time = at(2025, 3, 6, 10, 0);
    r.lines = {line(u"a"_s, u"Gauze"_s, 1, 250, 250)};
    r.payments = {{PayMethod::cash, 250}};
    const ReportSummary summary = summarize({s, r}, at(2025, 3, 6), at(2025, 3, 7));
    // Writes both exports anew at each call, so each call runs under the language set at that
    // moment.
    const auto both = [&] { return summaryCsv(summary, Currency()) + salesCsv({&s, &r}, Currency()); };
    const QString english = both();
    // Makes sure the text holds a negative row; otherwise the comparison below could pass without
    // testing one.
    ASSERT_TRUE(english.contains(u",-1,2.50,0.00,0.00,-2.50,"_s));
    for (const char* code : {"ar", "ur", "de"}) {
        SCOPED_TRACE(code);
        const test::LanguageScope language(QString::fromLatin1(code));
        EXPECT_EQ(both(), english);
    }
}

TEST(ReportCsvTest, AmountsFollowTheCurrencysDecimals) {
    Currency yen;
    yen.code = u"JPY"_s;
    yen.symbol = u"¥"_s;
    yen.decimals = 0;
    Sale s;
    s.time = at(2025, 3, 6);
    s.lines = {line(u"a"_s, u"A"_s, 1, 1234567, 1234567)};
    const std::vector<CsvValue> row = salesCsvRow(s, s.lines[0], yen);
    // Cell 11 is the line total. With no decimals the amount is written whole and without
    // grouping; two decimals would make it 12345.67.
    EXPECT_EQ(csvCell(row[11]), u"1234567"_s);
}

TEST(ReportCsvTest, SaleInRangeComparesInstantsWithTheEndExcluded) {
    Sale s;
    s.time = at(2025, 3, 10);
    EXPECT_TRUE(saleInRange(s, at(2025, 3, 10), at(2025, 3, 11)));
    // The sale falls exactly on the excluded end, so of two periods that meet at midnight just the
    // later one counts it.
    EXPECT_FALSE(saleInRange(s, at(2025, 3, 9), at(2025, 3, 10)));
    s.time = LocalTime::fromParts(2025, 3, 10, 23, 59, 59, 999999);
    EXPECT_TRUE(saleInRange(s, at(2025, 3, 10), at(2025, 3, 11)));
}

}  // namespace
}  // namespace calvera
