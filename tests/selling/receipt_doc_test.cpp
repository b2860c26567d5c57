/*
 * Pins down how a ReceiptDoc lays out a Sale under given Settings, as an ordered list of
 * ReceiptLine values, together with its title, payment rows and paper width. Small helpers build
 * the sales and the expected lines, so a test can compare whole lines by position or look one up
 * by its label. Amounts are integers in hundredths, so 1000 prints as $10.00. The layout tests
 * expect English labels, while the fixture at the end switches the process-wide language and
 * translation source and must put both back.
 */
#include "selling/receipt_doc.h"

#include "frame/translations.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

namespace calvera {
namespace {

using Kind = ReceiptLine::Kind;

// Total starts equal to gross, so a test that adds a discount and checks the total has to set the
// total itself.
SaleLine packLine(const QString& name, double qty, Money unitPrice) {
    SaleLine l;
    l.productId = QStringLiteral("p-") + name;
    l.name = name;
    l.qty = qty;
    l.unitPrice = unitPrice;
    // Adding 0.5 before the truncating cast rounds to the nearest unit: 0.3333333 × 900 is
    // 299.99997, which becomes 300 instead of 299. This holds for amounts that are not negative,
    // as used here.
    l.gross = Money(qty * double(unitPrice) + 0.5);
    l.total = l.gross;
    return l;
}

// Nothing here checks that the payments cover the lines, so a test may pass no payments or
// unrelated amounts when it looks at one part of the receipt. The number and time are fixed
// because expected rows spell them out.
Sale makeSale(std::vector<SaleLine> lines, std::vector<Payment> payments, Money change = 0,
              SaleKind kind = SaleKind::sale) {
    Sale s;
    s.number = kind == SaleKind::refund ? QStringLiteral("R-000003") : QStringLiteral("S-000042");
    s.kind = kind;
    s.time = LocalTime::fromParts(2025, 1, 5, 9, 7);
    s.lines = std::move(lines);
    s.payments = std::move(payments);
    s.change = change;
    return s;
}

// These builders fill ReceiptLine by position: kind, style, label, value, centred, gap. A change
// to the field order has to be followed in each of them. Labels given as plain literals are
// converted to QString as UTF-8, which the × sign in the expected rows depends on.
ReceiptLine row(const QString& label, const QString& value, ReceiptStyle style = ReceiptStyle::normal) {
    return {Kind::row, style, label, value, false, 0};
}
ReceiptLine text(const QString& label, ReceiptStyle style) { return {Kind::text, style, label, {}, false, 0}; }
ReceiptLine centred(const QString& label, ReceiptStyle style = ReceiptStyle::normal) {
    return {Kind::text, style, label, {}, true, 0};
}
ReceiptLine gap(int height) { return {Kind::gap, ReceiptStyle::normal, {}, {}, false, height}; }
ReceiptLine divider() { return {Kind::divider, ReceiptStyle::normal, {}, {}, false, 0}; }

// The rows of the receipt with this label (rows and texts alike).
std::vector<ReceiptLine> linesLabelled(const ReceiptDoc& doc, const QString& label) {
    std::vector<ReceiptLine> found;
    for (const ReceiptLine& l : doc.lines)
        if (l.label == label) found.push_back(l);
    return found;
}

// Gives nothing both when the label is missing and when it occurs more than once. A test that
// asserts a result therefore also proves that the line is printed exactly once.
std::optional<ReceiptLine> lineLabelled(const ReceiptDoc& doc, const QString& label) {
    const auto found = linesLabelled(doc, label);
    if (found.size() != 1) return std::nullopt;
    return found.front();
}

// Spells out a line for failure messages, with kind and style as their enum numbers, so that a
// mismatch can be read without a debugger.
std::string show(const ReceiptLine& l) {
    return "kind " + std::to_string(int(l.kind)) + " style " + std::to_string(int(l.style)) + " [" +
           l.label.toStdString() + "] [" + l.value.toStdString() + "]" + (l.centred ? " centred" : "") +
           " gap " + std::to_string(l.gap);
}

TEST(ReceiptDocTest, LaysOutAFullSaleTopToBottom) {
    Settings settings;
    settings.storeName = QStringLiteral("Cedar Pharmacy");
    settings.address = QStringLiteral("12 Hill Road");
    settings.phone = QStringLiteral("555-0100");
    settings.taxId = QStringLiteral("TX-9");
    settings.receiptFooter = QStringLiteral("Get well soon");

    // The amounts of this sale fit together. The pack is 2 × 1000 = 2000 less 150, so 1850; the
    // loose line is 3 × 25 = 75. That gives a subtotal of 2075, a total of 1925 and tax of 120 + 5
    // = 125, which the inclusive mode does not add on top.
    SaleLine pack = packLine(QStringLiteral("Amoxil 500"), 2, 1000);
    pack.detail = QStringLiteral("Amoxicillin 500 mg capsule");
    pack.discount = 150;
    pack.tax = 120;
    pack.total = 1850;
    SaleLine loose = packLine(QStringLiteral("Panadol"), 3, 25);
    loose.unit = QStringLiteral("unit");
    // A perPack below 1 marks a loose line: three units of a tenth of a pack each, which is why
    // the batch take below is 0.3 packs.
    loose.perPack = 0.1;
    loose.tax = 5;
    loose.batches = {{QStringLiteral("B7"), LocalTime::fromParts(2026, 3, 31), 0.3}};

    // The payments add up to the total of 1925, with the cash stored net of change. The receipt
    // adds the 75 back, so cash prints as $10.00 and the change as $0.75.
    Sale sale = makeSale({pack, loose}, {{PayMethod::card, 1000}, {PayMethod::cash, 925}}, 75);
    sale.cashier = QStringLiteral("Nadia");
    sale.customerName = QStringLiteral("Omar Said");
    sale.taxMode = TaxMode::inclusive;
    sale.rx = Prescription{QStringLiteral("Omar Said"), QStringLiteral("Dr Lane"), QStringLiteral("RX-1"),
                           QStringLiteral("never printed")};

    const ReceiptDoc doc(sale, settings);
    // The order matters as much as the texts, since the comparison is by position. Three leading
    // spaces mark the rows that belong to the item above them.
    const std::vector<ReceiptLine> expected = {
        centred("Cedar Pharmacy", ReceiptStyle::big),
        centred("12 Hill Road"),
        centred("555-0100"),
        centred("Tax ID: TX-9"),
        gap(10),
        centred("TAX INVOICE", ReceiptStyle::bold),
        row("S-000042", "5 Jan 2025, 09:07"),
        row("Cashier", "Nadia"),
        row("Customer", "Omar Said"),
        row("Patient", "Omar Said"),
        row("Prescriber", "Dr Lane"),
        row("Prescription no.", "RX-1"),
        divider(),
        text("Amoxil 500", ReceiptStyle::item),
        text("   Amoxicillin 500 mg capsule", ReceiptStyle::secondary),
        row("   2 × $10.00", "$20.00"),
        row("   Discount", "-$1.50"),
        text("Panadol", ReceiptStyle::item),
        row("   3 units × $0.25/unit", "$0.75"),
        text("   Batch B7 Exp Mar 2026", ReceiptStyle::secondary),
        divider(),
        row("Subtotal", "$20.75"),
        row("Discounts", "-$1.50"),
        row("Tax included", "$1.25"),
        row("TOTAL", "$19.25", ReceiptStyle::big),
        gap(6),
        row("Card", "$10.00"),
        row("Cash", "$10.00"),
        row("Change", "$0.75", ReceiptStyle::bold),
        gap(12),
        centred("Get well soon"),
    };
    // The sizes must match before the loop, which would otherwise read past the end of the shorter
    // list.
    ASSERT_EQ(doc.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(doc.lines[i], expected[i]) << i << ": " << show(doc.lines[i]);
    // No paper width was set above, so this is the width that default settings give.
    EXPECT_EQ(doc.paperMm(), 80);
}

TEST(ReceiptDocTest, LeavesOutEmptyShopAndSaleFields) {
    Settings settings;
    // Default settings carry a footer text, so it has to be cleared to see the receipt without
    // one. The gap of 12 before the footer goes with it. The default store name stays, which is
    // why the heading is still expected.
    settings.receiptFooter.clear();
    const ReceiptDoc doc(makeSale({packLine(QStringLiteral("Zinc"), 1, 500)}, {{PayMethod::cash, 500}}), settings);
    const std::vector<ReceiptLine> expected = {
        centred("My Store", ReceiptStyle::big), gap(10), centred("RECEIPT", ReceiptStyle::bold),
        row("S-000042", "5 Jan 2025, 09:07"), divider(), text("Zinc", ReceiptStyle::item),
        row("   1 × $5.00", "$5.00"), divider(), row("Subtotal", "$5.00"),
        row("TOTAL", "$5.00", ReceiptStyle::big), gap(6), row("Cash", "$5.00"),
    };
    ASSERT_EQ(doc.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(doc.lines[i], expected[i]) << i << ": " << show(doc.lines[i]);
}

TEST(ReceiptDocTest, TitleFollowsKindAndTaxId) {
    struct Case {
        SaleKind kind;
        const char* taxId;
        const char* title;
        const char* totalLabel;
    };
    // The kind is decided first: a refund is titled REFUND with or without a tax ID. For a sale,
    // the tax ID chooses between RECEIPT and TAX INVOICE, and it is not trimmed, so a single space
    // counts as filled in.
    const Case cases[] = {
        {SaleKind::sale, "", "RECEIPT", "TOTAL"},
        {SaleKind::sale, "123", "TAX INVOICE", "TOTAL"},
        {SaleKind::sale, " ", "TAX INVOICE", "TOTAL"},  // any non-empty text
        {SaleKind::refund, "", "REFUND", "REFUNDED"},
        {SaleKind::refund, "123", "REFUND", "REFUNDED"},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.taxId = QString::fromUtf8(c.taxId);
        const ReceiptDoc doc(makeSale({packLine(QStringLiteral("Zinc"), 1, 500)}, {{PayMethod::card, 500}}, 0, c.kind),
                             settings);
        EXPECT_EQ(doc.title, QString::fromUtf8(c.title)) << c.title;
        const auto title = lineLabelled(doc, doc.title);
        ASSERT_TRUE(title) << c.title;
        EXPECT_TRUE(title->centred);
        EXPECT_EQ(title->style, ReceiptStyle::bold);
        const auto total = lineLabelled(doc, QString::fromUtf8(c.totalLabel));
        ASSERT_TRUE(total) << c.title;
        EXPECT_EQ(total->value, QStringLiteral("$5.00"));
        EXPECT_EQ(total->style, ReceiptStyle::big);
        // The tax ID row does not depend on the title, so a refund with the ID 123 still shows it.
        // The std::string is needed because comparing two char pointers with == would compare
        // addresses, not text.
        EXPECT_EQ(lineLabelled(doc, QStringLiteral("Tax ID: 123")).has_value(), std::string(c.taxId) == "123");
    }
}

// Stored cash payments are net of change, while the receipt shows what was handed over: 1750
// stored and 250 change print as Cash 2000.
TEST(ReceiptDocTest, PaymentRowsAddTheChangeBackToTheLastCashRow) {
    struct Case {
        const char* name;
        SaleKind kind;
        std::vector<Payment> payments;
        Money change;
        std::vector<ReceiptPaymentRow> rows;
    };
    // With two cash payments only the later one takes the change: 300 + 200 = 500, while the first
    // stays at 500. Without a cash payment the change is added to no row, yet the Change row
    // itself still appears, even when there are no payments at all.
    const Case cases[] = {
        {"cash with change", SaleKind::sale, {{PayMethod::cash, 1750}}, 250, {{"Cash", 2000}}},
        // All the cash went to the change: no cash payment is stored and no row takes it.
        {"card, cash all change", SaleKind::sale, {{PayMethod::card, 2000}}, 500, {{"Card", 2000}}},
        {"last cash row", SaleKind::sale,
         {{PayMethod::cash, 500}, {PayMethod::card, 1000}, {PayMethod::cash, 300}, {PayMethod::mobile, 100}},
         200,
         {{"Cash", 500}, {"Card", 1000}, {"Cash", 500}, {"Mobile wallet", 100}}},
        {"no change", SaleKind::sale, {{PayMethod::cash, 900}, {PayMethod::credit, 100}}, 0,
         {{"Cash", 900}, {"Customer account", 100}}},
        {"other", SaleKind::sale, {{PayMethod::other, 1000}}, 0, {{"Other", 1000}}},
        {"refund in cash", SaleKind::refund, {{PayMethod::cash, 1000}}, 0, {{"Cash refunded", 1000}}},
        {"refund to card", SaleKind::refund, {{PayMethod::card, 1000}}, 0, {{"Card", 1000}}},
        {"no payments", SaleKind::sale, {}, 300, {}},
    };
    for (const Case& c : cases) {
        // The line is worth 500 in each case, whatever was paid, so the payment rows must come
        // from the payments and the change and not from the total.
        const Sale sale = makeSale({packLine(QStringLiteral("Zinc"), 1, 500)}, c.payments, c.change, c.kind);
        const ReceiptDoc doc(sale, Settings());
        EXPECT_EQ(doc.paymentRows, c.rows) << c.name;
        // The stored sale is not touched.
        EXPECT_EQ(doc.sale.payments, c.payments) << c.name;
        EXPECT_EQ(doc.sale, sale) << c.name;

        // The rows follow the gap of 6 after the total, then the change in bold when there is one.
        const auto afterGap = std::find(doc.lines.begin(), doc.lines.end(), gap(6));
        // The header gap is 10 and the footer gap 12, so a height of 6 finds the one after the
        // total. Stepping past it is valid only once it has been found.
        ASSERT_NE(afterGap, doc.lines.end()) << c.name;
        auto it = afterGap + 1;
        for (const ReceiptPaymentRow& p : c.rows) {
            ASSERT_NE(it, doc.lines.end()) << c.name;
            EXPECT_EQ(*it, row(p.label, doc.money(p.amount))) << c.name;
            ++it;
        }
        const auto changeRow = lineLabelled(doc, QStringLiteral("Change"));
        EXPECT_EQ(changeRow.has_value(), c.change > 0) << c.name;
        if (changeRow) {
            EXPECT_EQ(*changeRow, row("Change", doc.money(c.change), ReceiptStyle::bold)) << c.name;
        }
    }
}

TEST(ReceiptDocTest, QuantityAndUnitPriceTexts) {
    struct Case {
        double qty;
        double perPack;
        const char* unit;
        Money unitPrice;
        const char* label;
    };
    // Three forms are covered. A whole-pack line sold by "pc" names no unit, another unit such as
    // "pack" is added after the price, and a loose line also has "units" after the quantity.
    // Quantities show at most three decimals here, so 0.3333333 prints as 0.333.
    const Case cases[] = {
        {2, 1, "pc", 1000, "   2 × $10.00"},
        {1.5, 1, "pack", 1000, "   1.5 × $10.00/pack"},
        {3, 0.1, "unit", 125, "   3 units × $1.25/unit"},
        {1, 0.5, "unit", 300, "   1 units × $3.00/unit"},
        {0.3333333, 1, "pc", 900, "   0.333 × $9.00"},
        {4, 2, "pc", 100, "   4 × $1.00"},  // perPack above 1 is no loose line
    };
    for (const Case& c : cases) {
        SaleLine line = packLine(QStringLiteral("Item"), c.qty, c.unitPrice);
        line.perPack = c.perPack;
        line.unit = QString::fromUtf8(c.unit);
        const ReceiptDoc doc(makeSale({line}, {}), Settings());
        const auto found = lineLabelled(doc, QString::fromUtf8(c.label));
        ASSERT_TRUE(found) << c.label;
        EXPECT_EQ(found->kind, Kind::row);
        // The amount comes from the stored gross, not from the shortened quantity: 0.3333333 × 900
        // gives $3.00, whereas 0.333 × 900 would give 299.7.
        EXPECT_EQ(found->value, doc.money(line.gross)) << c.label;
    }
}

TEST(ReceiptDocTest, BatchTakesShowOnOneSecondaryLine) {
    struct Case {
        std::vector<BatchTake> takes;
        const char* text;  // empty: no batch line
    };
    // Only month and year of the expiry are printed, so the day is lost. A missing number becomes
    // a dash, a missing expiry drops the Exp part, and several takes are joined with semicolons in
    // their stored order.
    const Case cases[] = {
        {{}, ""},
        {{{QStringLiteral("A1"), LocalTime::fromParts(2026, 3, 1), 1}}, "   Batch A1 Exp Mar 2026"},
        {{{QString(), std::nullopt, 1}}, "   Batch -"},
        {{{QStringLiteral("A1"), LocalTime::fromParts(2025, 12, 9), 1}, {QString(), LocalTime::fromParts(2027, 1, 1), 1},
          {QStringLiteral("C3"), std::nullopt, 1}},
         "   Batch A1 Exp Dec 2025; Batch - Exp Jan 2027; Batch C3"},
    };
    for (const Case& c : cases) {
        SaleLine line = packLine(QStringLiteral("Item"), 3, 100);
        line.batches = c.takes;
        const ReceiptDoc doc(makeSale({line}, {}), Settings());
        // Item details use the secondary style too, but packLine leaves them empty, so what is
        // collected here can only be the batch line.
        std::vector<ReceiptLine> secondary;
        for (const ReceiptLine& l : doc.lines)
            if (l.style == ReceiptStyle::secondary) secondary.push_back(l);
        if (std::string(c.text).empty()) {
            EXPECT_TRUE(secondary.empty());
            continue;
        }
        ASSERT_EQ(secondary.size(), 1u) << c.text;
        EXPECT_EQ(secondary[0], text(QString::fromUtf8(c.text), ReceiptStyle::secondary));
        // Right after the line's quantity row.
        const auto at = std::find(doc.lines.begin(), doc.lines.end(), secondary[0]);
        EXPECT_EQ((at - 1)->label, QStringLiteral("   3 × $1.00"));
    }
}

TEST(ReceiptDocTest, PrescriptionRows) {
    struct Case {
        std::optional<Prescription> rx;
        std::vector<std::pair<const char*, const char*>> rows;
    };
    // Having a prescription at all brings the Patient row, even with an empty name. The prescriber
    // and the number each need a text of their own to get a row.
    const Case cases[] = {
        {std::nullopt, {}},
        // An empty patient still shows its row; the note never prints.
        {Prescription{QString(), QString(), QString(), QStringLiteral("keep cool")}, {{"Patient", ""}}},
        {Prescription{QStringLiteral("Lina"), QStringLiteral("Dr Park"), QString(), QString()},
         {{"Patient", "Lina"}, {"Prescriber", "Dr Park"}}},
        {Prescription{QString(), QString(), QStringLiteral("RX-77"), QString()},
         {{"Patient", ""}, {"Prescription no.", "RX-77"}}},
    };
    const QStringList labels = {QStringLiteral("Patient"), QStringLiteral("Prescriber"),
                                QStringLiteral("Prescription no.")};
    for (const Case& c : cases) {
        Sale sale = makeSale({packLine(QStringLiteral("Item"), 1, 100)}, {});
        sale.rx = c.rx;
        const ReceiptDoc doc(sale, Settings());
        std::vector<ReceiptLine> found;
        for (const ReceiptLine& l : doc.lines) {
            if (labels.contains(l.label)) found.push_back(l);
            // Checked on each line of the receipt, not just the prescription rows, so the note
            // cannot slip in under another label.
            EXPECT_FALSE(l.label.contains(u"keep cool") || l.value.contains(u"keep cool"));
        }
        ASSERT_EQ(found.size(), c.rows.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], row(c.rows[i].first, c.rows[i].second));
        // Between the sale's number row and the divider.
        if (!found.empty()) {
            // The sale has no cashier or customer name, whose rows would otherwise stand between
            // the number row and the patient.
            const auto first = std::find(doc.lines.begin(), doc.lines.end(), found.front());
            EXPECT_EQ((first - 1)->label, sale.number);
            EXPECT_EQ((first + long(found.size()))->kind, Kind::divider);
        }
    }
}

TEST(ReceiptDocTest, TotalsRowsShowOnlyWhatIsNotZero) {
    struct Case {
        Money discount;
        Money tax;
        TaxMode mode;
        std::vector<std::pair<const char*, const char*>> rows;
    };
    const Case cases[] = {
        {0, 0, TaxMode::exclusive, {{"Subtotal", "$10.00"}}},
        {200, 0, TaxMode::exclusive, {{"Subtotal", "$10.00"}, {"Discounts", "-$2.00"}}},
        {0, 90, TaxMode::exclusive, {{"Subtotal", "$10.00"}, {"Tax", "$0.90"}}},
        // The sale's own tax mode names the row, whatever the settings say now.
        {50, 90, TaxMode::inclusive, {{"Subtotal", "$10.00"}, {"Discounts", "-$0.50"}, {"Tax included", "$0.90"}}},
    };
    for (const Case& c : cases) {
        // The line's total is left at the gross, so it does not reflect the discount or tax. That
        // is why the TOTAL row below is checked by its label and not its amount.
        SaleLine line = packLine(QStringLiteral("Item"), 1, 1000);
        line.discount = c.discount;
        line.tax = c.tax;
        Sale sale = makeSale({line}, {});
        sale.taxMode = c.mode;
        Settings settings;
        // The settings get the opposite mode on purpose: a receipt that read them instead of the
        // sale would name the tax row wrongly.
        settings.taxMode = c.mode == TaxMode::inclusive ? TaxMode::exclusive : TaxMode::inclusive;
        const ReceiptDoc doc(sale, settings);
        const auto subtotal = std::find(doc.lines.begin(), doc.lines.end(), row("Subtotal", "$10.00"));
        ASSERT_NE(subtotal, doc.lines.end());
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(*(subtotal + long(i)), row(c.rows[i].first, c.rows[i].second));
        // Finding TOTAL straight after the expected rows proves that zero amounts got no row. In
        // the first case it must directly follow Subtotal.
        EXPECT_EQ((subtotal + long(c.rows.size()))->label, QStringLiteral("TOTAL"));
    }
}

// Texts of the receipt in the current language, from a table written for the test.
class ReceiptDocLanguageTest : public ::testing::Test {
protected:
    // The table is deliberately incomplete: it has no entry for "Cash", so the test can see an
    // untranslated label stay in English. Keys keep their placeholders in braces, which are filled
    // in after the translation.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile table(dir_.filePath(QStringLiteral("de.json")));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(R"({
            "Thank you for shopping with us!": "Danke für Ihren Einkauf!",
            "RECEIPT": "BELEG",
            "{n} units": "{n} Stück",
            "unit": "Stk.",
            "Batch {number}": "Charge {number}",
            "Exp {date}": "Abl. {date}",
            "Mar": "Mär",
            "Cash refunded": "Bar erstattet",
            "Change": "Rückgeld"
        })");
        // Closing flushes the buffered text to disk, so the table is complete before the language
        // switch needs it.
        table.close();
        previous_ = translationSource();
        setTranslationSource(dir_.path() + u'/');
        setLanguage(QStringLiteral("de"));
    }
    // The language and the source outlive the fixture, and the other tests in the same process
    // expect English labels.
    void TearDown() override {
        setLanguage(QStringLiteral("en"));
        setTranslationSource(previous_);
    }

private:
    // The folder is deleted with the fixture object, which happens after TearDown, so the source
    // has been pointed elsewhere by then.
    QTemporaryDir dir_;
    QString previous_;
};

TEST_F(ReceiptDocLanguageTest, TranslatesLabelsAndTheFooter) {
    // Three units at 125 make 375, paid in cash with 125 change, so the cash row has to read 500.
    SaleLine loose = packLine(QStringLiteral("Panadol"), 3, 125);
    loose.unit = QStringLiteral("unit");
    loose.perPack = 0.1;
    loose.batches = {{QStringLiteral("B7"), LocalTime::fromParts(2026, 3, 31), 0.3}};
    Sale sale = makeSale({loose}, {{PayMethod::cash, 375}}, 125);

    struct Case {
        const char* footer;
        const char* shown;  // empty: no footer line
    };
    // A footer is looked up like any other text: one found in the table is translated, and a
    // shop's own wording passes through unchanged.
    const Case cases[] = {
        // The default footer is an English text of the tables.
        {"Thank you for shopping with us!", "Danke für Ihren Einkauf!"},
        {"Get well soon", "Get well soon"},
        {"", ""},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.receiptFooter = QString::fromUtf8(c.footer);
        const ReceiptDoc doc(sale, settings);
        EXPECT_EQ(doc.title, QStringLiteral("BELEG"));
        EXPECT_TRUE(lineLabelled(doc, QStringLiteral("   3 Stück × $1.25/Stk.")));
        EXPECT_TRUE(lineLabelled(doc, QStringLiteral("   Charge B7 Abl. Mär 2026")));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(doc.paymentRows, (std::vector<ReceiptPaymentRow>{{QStringLiteral("Cash"), 500}}));
        EXPECT_TRUE(lineLabelled(doc, QStringLiteral("Rückgeld")));
        if (std::string(c.shown).empty()) {
            // Without a footer the receipt ends with the Change row, and no gap of 12 is left
            // dangling after it.
            EXPECT_NE(doc.lines.back().kind, Kind::text);
            EXPECT_EQ(std::count(doc.lines.begin(), doc.lines.end(), gap(12)), 0);
        } else {
            // Guards the size() - 2 below, which would wrap around on a shorter list because the
            // size is unsigned.
            ASSERT_GE(doc.lines.size(), 2u);
            EXPECT_EQ(doc.lines.back(), centred(QString::fromUtf8(c.shown)));
            EXPECT_EQ(doc.lines[doc.lines.size() - 2], gap(12));
        }
    }

    // Clearing the change matters as much as the kind: with 125 left in place, the expected 375
    // would not test the refund label alone.
    sale.kind = SaleKind::refund;
    sale.change = 0;
    EXPECT_EQ(ReceiptDoc(sale, Settings()).paymentRows,
              (std::vector<ReceiptPaymentRow>{{QStringLiteral("Bar erstattet"), 375}}));
}

}  // namespace
}  // namespace calvera
