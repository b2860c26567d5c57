/*
 * Pins the exact text that the formatters give for quantities, dates, CSV cells and amounts of
 * money. Many of the tests walk a table of inputs and expected texts, so a new case is usually one
 * more row. The CSV tests build up from one cell, through the guard on formula-like texts, to a
 * whole file in which both rules apply together. The money tests also depend on the current
 * language, which is process-wide state: it has to be set before moneyText or leftToRightText is
 * called, as neither is given a language.
 */
#include "frame/formatters.h"
#include "support/language.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace calvera {
namespace {

TEST(FormatQty, WholeAndRoundedValues) {
    // Values that round to zero from below, such as -0.0004, must lose their minus sign just as
    // -0.0 does. The two large values lie on both sides of what 64-bit thousandths can hold: 1e15
    // becomes 1e18 and fits, 1e20 does not.
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {12, "12"},          {3, "3"},           {-7, "-7"},         {0, "0"},
        {-0.0, "0"},         {2.5, "2.5"},       {0.125, "0.125"},   {1.23456, "1.235"},
        {1.0002, "1"},       {1.0004, "1"},      {0.0004, "0"},      {10.1, "10.1"},
        {-0.75, "-0.75"},    {-0.0004, "0"},     {-1e-12, "0"},      {0.9996, "1"},
        {9.9996, "10"},      {-9.9996, "-10"},   {1e15, "1000000000000000"},
        {1e20, "100000000000000000000"},         {123456.78951, "123456.79"},
        // Exact binary halves round away from zero.
        {2.0625, "2.063"},   {-2.0625, "-2.063"}, {1.0625, "1.063"},  {0.0625, "0.063"},
        // Decimal halves follow the binary value: 1.0005 and 4.0005 are held just below the half,
        // 1.9995 and 0.0005 just above it.
        {1.0005, "1"},       {4.0005, "4"},       {1.9995, "2"},      {0.0005, "0.001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatQty(c.x), QString::fromLatin1(c.text)) << c.x;
    }
}

TEST(FormatQty, EveryExactHalfRoundsAwayFromZero) {
    // j/16 with j odd is held exactly and lies exactly halfway between two thousandths.
    for (int j = 1; j < 4000; j += 2) {
        // Integer arithmetic keeps the expectation free of floating-point rounding. For j = 1 it
        // is (625 + 5) / 10 = 63, the 62.5 thousandths rounded up. With j odd, 625 j ends in 5, so
        // the division leaves no remainder.
        const int64_t thousandths = (625 * int64_t(j) + 5) / 10;  // 62.5 j rounded up
        // The padding keeps the zeros after the point: 63 thousandths become "0.063", not "0.63".
        QString expected = QString::number(thousandths / 1000) + u'.' +
                           QString::number(thousandths % 1000).rightJustified(3, u'0');
        while (expected.endsWith(u'0')) expected.chop(1);
        if (expected.endsWith(u'.')) expected.chop(1);
        EXPECT_EQ(formatQty(j / 16.0), expected) << j;
        // The smallest expected value is 0.063, so no case here rounds to zero and the minus sign
        // belongs in front of each one.
        EXPECT_EQ(formatQty(-j / 16.0), u'-' + expected) << j;
    }
}

TEST(FormatQty, NonFiniteDoesNotCrash) {
    // Converting NaN or an infinity to an integer is undefined in C++, so these values must get
    // their texts without passing through integer thousandths.
    EXPECT_EQ(formatQty(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NaN"));
    EXPECT_EQ(formatQty(-std::numeric_limits<double>::infinity()), QStringLiteral("-Infinity"));
}

TEST(FormatDates, DaysMonthsAndClock) {
    // The seconds are cut off, not rounded: 09:07:30 shows as 09:07. The day has no leading zero,
    // while hours and minutes have two digits.
    const LocalTime t = LocalTime::fromParts(2025, 1, 5, 9, 7, 30, 123456);
    EXPECT_EQ(formatDate(t), QStringLiteral("5 Jan 2025"));
    EXPECT_EQ(formatMonthYear(t), QStringLiteral("Jan 2025"));
    EXPECT_EQ(formatTime(t), QStringLiteral("09:07"));
    EXPECT_EQ(formatDateTime(t), QStringLiteral("5 Jan 2025, 09:07"));

    const LocalTime lateNight = LocalTime::fromParts(2024, 12, 31, 23, 59);
    EXPECT_EQ(formatDateTime(lateNight), QStringLiteral("31 Dec 2024, 23:59"));
    EXPECT_EQ(formatTime(LocalTime::fromParts(2024, 2, 9, 0, 5)), QStringLiteral("00:05"));
    EXPECT_EQ(formatDate(LocalTime::fromParts(2024, 2, 9)), QStringLiteral("9 Feb 2024"));

    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(formatMonthYear(LocalTime::fromParts(2023, m, 1)),
                  QString::fromLatin1(months[m - 1]) + QStringLiteral(" 2023"));
    }
}

TEST(CsvCell, NumbersNoneAndTexts) {
    // No value, an empty optional, a number that is not finite and an empty text all give an empty
    // cell. The type counts as well as the value: the int 3 gives "3", the double 3.0 gives "3.0".
    // A string literal converts to bool in C++, so "plain" also shows that literals are taken as
    // text and not as true.
    const struct {
        CsvValue value;
        QString cell;
    } cases[] = {
        {CsvValue(), QString()},
        {std::nullopt, QString()},
        {std::optional<int>(), QString()},
        {std::optional<int>(4), QStringLiteral("4")},
        {3, QStringLiteral("3")},
        {int64_t(-5), QStringLiteral("-5")},
        {3.0, QStringLiteral("3.0")},
        {2.5, QStringLiteral("2.5")},
        {-0.1, QStringLiteral("-0.1")},
        {1e-7, QStringLiteral("1e-7")},
        {1e21, QStringLiteral("1e+21")},
        {std::numeric_limits<double>::quiet_NaN(), QString()},
        {std::numeric_limits<double>::infinity(), QString()},
        {true, QStringLiteral("true")},
        {"", QString()},
        {"plain", QStringLiteral("plain")},
        {"a,b", QStringLiteral("\"a,b\"")},
        {"say \"hi\"", QStringLiteral("\"say \"\"hi\"\"\"")},
        {"two\nlines", QStringLiteral("\"two\nlines\"")},
        {"cr\rhere", QStringLiteral("\"cr\rhere\"")},
        {QStringLiteral("Paracétamol 500 مغ"), QStringLiteral("Paracétamol 500 مغ")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csvCell(c.value), c.cell) << c.cell.toStdString();
    }
}

TEST(CsvCell, FormulaGuard) {
    // A text starting with =, @, + or - gets an apostrophe unless the signed text is a complete
    // number. "-.5" is one, but "-5." lacks digits after the point, "-1e" lacks an exponent and
    // "-infinity" is not spelt "-Infinity". A leading tab does not hide the sign: "\t=1" is
    // guarded in front of the tab.
    const struct {
        const char* text;
        const char* cell;
    } cases[] = {
        {"=1+2", "'=1+2"},
        {"=SUM(A1)", "'=SUM(A1)"},
        {"@cmd", "'@cmd"},
        {"-", "'-"},
        {"+", "'+"},
        {"+A1", "'+A1"},
        {"-5", "-5"},
        {"+3", "+3"},
        {"-12.5", "-12.5"},
        {"-.5", "-.5"},
        {"-1e5", "-1e5"},
        {"-2E-3", "-2E-3"},
        {"-Infinity", "-Infinity"},
        {"+NaN", "+NaN"},
        {"- 5", "'- 5"},
        {"-5.", "'-5."},
        {"-1e", "'-1e"},
        {"-infinity", "'-infinity"},
        {"\t7 ", "\t7 "},
        {"\t=1", "'\t=1"},
        {"\r", "\"'\r\""},
        // A text beginning with a minus sign that is no number and holds a comma: the apostrophe
        // first, then the quotes around the whole.
        {"-3,5", "\"'-3,5\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"a=1", "a=1"},
    };
    for (const auto& c : cases) {
        // The value is passed as a QString, so "-5" is tested as a text that looks like a number,
        // not as a number.
        EXPECT_EQ(csvCell(QString::fromUtf8(c.text)), QString::fromUtf8(c.cell)) << c.text;
    }
}

TEST(WriteCsv, MarkHeaderAndRows) {
    EXPECT_EQ(writeCsv({QStringLiteral("Name"), QStringLiteral("Qty")}, {}),
              QStringLiteral("\uFEFFName,Qty\n"));

    // Header cells are guarded and quoted like any others. Short rows are not filled up to the
    // header's width: the Zinc row ends after its second cell, and a row without cells leaves a
    // blank line.
    const QString text = writeCsv({QStringLiteral("Name"), QStringLiteral("Qty, packs"), QStringLiteral("=x")},
                                  {{"Aspirin", 2.5, 3}, {"Zinc", std::nullopt}, {}, {"-1", -1, "x\"y"}});
    EXPECT_EQ(text, QStringLiteral("\uFEFFName,\"Qty, packs\",'=x\n"
                                   "Aspirin,2.5,3\n"
                                   "Zinc,\n"
                                   "\n"
                                   "-1,-1,\"x\"\"y\"\n"));
    EXPECT_FALSE(text.contains(u'\r'));
    // U+FEFF becomes these three bytes in UTF-8, the mark by which spreadsheet programs recognise
    // the encoding.
    EXPECT_TRUE(text.toUtf8().startsWith("\xEF\xBB\xBF"));
}

// Amounts keep their left-to-right order inside right-to-left text: in Arabic and Urdu the whole of
// formatMoney's text is one left-to-right isolate, so the minus sign stays in front of the symbol
// and digits; in left-to-right languages the text is formatMoney's, unchanged.
TEST(MoneyText, IsolatedOnlyInRightToLeftLanguages) {
    Currency dollars;
    Currency krona;
    krona.code = QStringLiteral("SEK");
    krona.symbol = QStringLiteral("kr");
    krona.symbolAfter = true;
    Currency rupees;
    rupees.code = QStringLiteral("PKR");
    rupees.symbol = QStringLiteral("Rs");
    const struct {
        const char* language;
        bool isolated;
    } languages[] = {{"ar", true}, {"ur", true}, {"en", false}, {"de", false}};
    // Amounts count hundredths, so 123456 is 1,234.56. The smallest Money has no positive
    // counterpart in 64 bits, so its digits cannot be had by simply negating it.
    const struct {
        Money amount;
        const Currency* currency;
        const char* shown;  // formatMoney's text
    } amounts[] = {
        {123456, &dollars, "$1,234.56"},  {-123456, &dollars, "-$1,234.56"}, {0, &dollars, "$0.00"},
        {-5, &dollars, "-$0.05"},         {1234, &krona, "12.34 kr"},        {-1234, &krona, "-12.34 kr"},
        {-1234, &rupees, "-Rs 12.34"},    {std::numeric_limits<Money>::min(), &dollars, "-$92,233,720,368,547,758.08"},
    };
    for (const auto& l : languages) {
        const test::LanguageScope language(QString::fromLatin1(l.language));
        for (const auto& a : amounts) {
            SCOPED_TRACE(std::string(l.language) + " " + a.shown);
            const QString plain = QString::fromUtf8(a.shown);
            // The expectations below are built from this text, so the test stops here if
            // formatMoney differs. It also shows that formatMoney itself adds no marks in any of
            // the languages.
            ASSERT_EQ(formatMoney(a.amount, *a.currency), plain);
            // U+2066 opens a left-to-right isolate and U+2069 closes it. They must come as a pair,
            // or the isolate would run on into the text that follows.
            const QString expected = l.isolated ? QChar(0x2066) + plain + QChar(0x2069) : plain;
            EXPECT_EQ(moneyText(a.amount, *a.currency), expected);
            EXPECT_EQ(leftToRightText(plain), expected);
            // Stored and typed forms never carry the marks.
            EXPECT_FALSE(formatMoneyPlain(a.amount, *a.currency).contains(QChar(0x2066)));
        }
        // An empty text stays empty in right-to-left languages too, rather than becoming a pair of
        // marks around nothing.
        EXPECT_EQ(leftToRightText(QString()), QString());
    }
}

// The language decides, not an earlier call: switching back to a left-to-right language drops
// the marks again.
TEST(MoneyText, FollowsTheCurrentLanguage) {
    const Currency dollars;
    const test::LanguageScope language(QStringLiteral("ar"));
    EXPECT_TRUE(moneyText(-100, dollars).startsWith(QChar(0x2066)));
    setLanguage(QStringLiteral("de"));
    EXPECT_EQ(moneyText(-100, dollars), QStringLiteral("-$1.00"));
}

}  // namespace
}  // namespace calvera
