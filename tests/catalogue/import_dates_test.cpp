/*
 * Runs date texts through the import's date parsers and compares each result with the expected
 * date, or with none where the text must be refused. The cases stand in tables that checkAll feeds
 * to one parser through a function pointer; small wrappers give the parsers the signature it
 * takes. The expiry tables cover month-only and full dates, and the last test calls the general
 * date parser, the word-date parser and the calendar check directly. Results are compared as text,
 * so a failure prints readable dates.
 */
#include "catalogue/import_dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace calvera {
namespace {

// An empty expected value means that the parser must refuse the text.
struct DateCase {
    const char* text;
    std::optional<QDate> expected;
};

// An invalid QDate inside the optional prints as empty text, not as "none", so a parser that
// returns one instead of nullopt fails its case.
std::string shown(const std::optional<QDate>& d) {
    return d ? d->toString(Qt::ISODate).toStdString() : std::string("none");
}

// The parser comes as a plain function pointer, so it must take the text alone. The trace names
// the failing text, and EXPECT lets the remaining cases run.
void checkAll(const std::vector<DateCase>& cases, std::optional<QDate> (*parse)(const QString&)) {
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown(parse(QString::fromUtf8(c.text))), shown(c.expected));
    }
}

std::optional<QDate> date(int y, int m, int d) { return QDate(y, m, d); }
std::optional<QDate> expiry(const QString& t) { return parseExpiry(t); }
// Binds the default options, whose order is auto, so that parseDate fits checkAll.
std::optional<QDate> full(const QString& t) { return parseDate(DateParseOptions{}, t); }

// The month may be a number or an English name, and the year may come first. A two-digit year
// falls in this century (3-27 is March 2027), but a three-digit one is refused. February shows
// that the last day follows the leap year: 29 in 2028, 28 in 2027.
TEST(ImportExpiry, MonthAndYearGiveTheLastDayOfTheMonth) {
    checkAll({{"03/2027", date(2027, 3, 31)},
              {"3-27", date(2027, 3, 31)},
              {"03.2027", date(2027, 3, 31)},
              {"03 2027", date(2027, 3, 31)},
              {"  12/2030 ", date(2030, 12, 31)},
              {"02/2028", date(2028, 2, 29)},
              {"02/2027", date(2027, 2, 28)},
              {"2027-02", date(2027, 2, 28)},
              {"2027/2", date(2027, 2, 28)},
              {"2027.11", date(2027, 11, 30)},
              {"Mar 2027", date(2027, 3, 31)},
              {"MARCH 27", date(2027, 3, 31)},
              {"mar-2027", date(2027, 3, 31)},
              {"Sept.2027", date(2027, 9, 30)},
              {"feb, 2028", date(2028, 2, 29)},
              {"Foo 2027", std::nullopt},
              {"Mar 202", std::nullopt},
              {"13/2027", std::nullopt},
              {"00/2027", std::nullopt},
              {"3/027", std::nullopt},
              {"", std::nullopt},
              {"   ", std::nullopt}},
             expiry);
}

// Every form stays within the years 1000 to 9999: a year of 0 or of three digits is no date.
TEST(ImportExpiry, MonthFormsKeepTheYearRange) {
    // Both bounds are included: 1000 and 9999 are taken, while 0999 is refused although it is
    // written with four digits.
    checkAll({{"03/0000", std::nullopt},
              {"0000-03", std::nullopt},
              {"0999/12", std::nullopt},
              {"Mar 0000", std::nullopt},
              {"12/9999", date(9999, 12, 31)},
              {"9999-12", date(9999, 12, 31)},
              {"Dec 9999", date(9999, 12, 31)},
              {"01/1000", date(1000, 1, 31)}},
             expiry);
}

// When both readings are possible the day comes first: 05/03/2027 is 5 March. 03/15/2027 is read
// month first because 15 cannot be a month, and 13/13/2027 fits neither way. A time after the date
// is dropped, but other trailing text such as the x in 2027-03-15x makes the date invalid. A
// two-digit year is taken between numbers (15-03-27) but not beside a month name (15 March 27).
TEST(ImportExpiry, FullDatesInEveryOrder) {
    checkAll({{"2027-03-15", date(2027, 3, 15)},
              {"2027-03-15T10:30:00", date(2027, 3, 15)},
              {"2027-3-5 08:00", date(2027, 3, 5)},
              {"2027/03/15", date(2027, 3, 15)},
              {"2027.3.15", date(2027, 3, 15)},
              {"15/03/2027", date(2027, 3, 15)},
              {"15-03-27", date(2027, 3, 15)},
              {"15.3.2027", date(2027, 3, 15)},
              {"15/03-2027", date(2027, 3, 15)},
              {"15/03/2027 00:00:00", date(2027, 3, 15)},
              {"03/15/2027", date(2027, 3, 15)},
              {"05/03/2027", date(2027, 3, 5)},
              {"13/13/2027", std::nullopt},
              {"31/04/2027", std::nullopt},
              {"29/02/2027", std::nullopt},
              {"29/02/2028", date(2028, 2, 29)},
              {"5/3/126", std::nullopt},
              {"2027-02-30", std::nullopt},
              {"2027-03-15x", std::nullopt},
              {"15 March 2027", date(2027, 3, 15)},
              {"March 15th, 2027", date(2027, 3, 15)},
              {"2027 Mar 15", date(2027, 3, 15)},
              {"1st jan 2030", date(2030, 1, 1)},
              {"Monday, 2 February 2026", date(2026, 2, 2)},
              {"15 March 27", std::nullopt},
              {"March 2027", date(2027, 3, 31)},
              {"32 March 2027", std::nullopt},
              {"15 Smarch 2027", std::nullopt},
              {"tomorrow", std::nullopt}},
             expiry);
}

TEST(ImportDate, ParseDateAndWordsAloneAndValidDate) {
    // parseDate has no month-and-year form: March 2027 alone has no day.
    checkAll({{"March 2027", std::nullopt}, {"15 March 2027", date(2027, 3, 15)}, {"", std::nullopt}}, full);
    const DateParseOptions o;
    // Without a month name, parseWordDate still takes digits that start with the year, but not
    // digits that start with the day.
    EXPECT_EQ(shown(parseWordDate(o, QStringLiteral("2027.03.15"))), "2027-03-15");
    EXPECT_EQ(shown(parseWordDate(o, QStringLiteral("15-03-2027"))), "none");
    // validDate needs a day that exists in the calendar and a year from 1000 to 9999; anything
    // else gives none rather than a date moved to the next month.
    EXPECT_EQ(shown(validDate(o, 2024, 2, 29)), "2024-02-29");
    EXPECT_EQ(shown(validDate(o, 2023, 2, 29)), "none");
    EXPECT_EQ(shown(validDate(o, 999, 1, 1)), "none");
    EXPECT_EQ(shown(validDate(o, 10000, 1, 1)), "none");
    EXPECT_EQ(shown(validDate(o, 2027, 0, 1)), "none");
    EXPECT_EQ(shown(validDate(o, 2027, 1, 32)), "none");
    EXPECT_EQ(dateOrderName(o.order), QStringLiteral("DateOrder.auto"));
}

}  // namespace
}  // namespace calvera
