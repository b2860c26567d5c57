#pragma once
// Expiry dates as imported product lists write them: month and year only (03/2027, Mar 2027), or a
// full date in year-month-day, day-month-year or month-day-year order, with words or ordinal
// suffixes. None of these functions fails: text that fits no form gives nothing.

#include <QDate>
#include <QString>

#include <optional>

namespace calvera {

// The order rule of parseDate. There is one: a day-month-year date is read month first only when
// its second number cannot be a month.
enum class DateOrder { automatic };

// "DateOrder.auto", the text form of the order.
QString dateOrderName(DateOrder order);

struct DateParseOptions {
    DateOrder order = DateOrder::automatic;
    bool flag = false;
};

// The expiry date of an imported cell: a month and year give the last day of that month; any
// other text goes to parseDate. Years of one or two digits are in 2000-2099, and every year is
// within 1000-9999.
std::optional<QDate> parseExpiry(const QString& text);
// A full date: year-month-day with hyphens (a time may follow), day-month-year with the day first
// unless the second number is above 12, else parseWordDate.
std::optional<QDate> parseDate(const DateParseOptions& options, const QString& text);
// Year-month-day with slashes or full stops, else a date in words (15 March 2027, March 15th, 2027).
std::optional<QDate> parseWordDate(const DateParseOptions& options, const QString& text);
// The date when the year is 1000-9999, the month 1-12, the day 1-31 and the date exists.
std::optional<QDate> validDate(const DateParseOptions& options, int year, int month, int day);

}  // namespace calvera
