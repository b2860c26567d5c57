#pragma once
// Texts of quantities, amounts, dates and times for screens, messages and exports, and the one CSV
// writer.

#include "records/local_time.h"
#include "records/values.h"

#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace calvera {

// A quantity, rate, threshold or count of packs: a whole value as plain digits ("12", "-3"),
// otherwise rounded to three decimals (halves of the exact binary value away from zero) with the
// trailing zeros and point removed ("2.5", "1.235"). A value that rounds to zero gives "0".
QString formatQty(double x);

// A text that reads left to right in every language (an amount, a signed number), made ready to
// stand in a right-to-left line: in Arabic and Urdu it is wrapped in a left-to-right isolate
// (U+2066 ... U+2069), so the line's direction neither moves its minus sign behind the digits nor
// splits it from its currency symbol; in every other language it is returned as it is. For screens
// and messages only: files and exports keep the bare text.
QString leftToRightText(const QString& text);

// formatMoney (grouping and symbol) as screens and messages show it, through leftToRightText.
QString moneyText(Money amount, const Currency& c);

// "5 Jan 2025": day without padding, translated month abbreviation, year.
QString formatDate(const LocalTime& t);
// "Jan 2025".
QString formatMonthYear(const LocalTime& t);
// "09:07": 24-hour clock.
QString formatTime(const LocalTime& t);
// "5 Jan 2025, 09:07".
QString formatDateTime(const LocalTime& t);

// One cell value of a CSV file: none, a whole number, a floating-point number or a text.
class CsvValue {
public:
    CsvValue() = default;
    CsvValue(std::nullopt_t) {}
    CsvValue(double v) : value_(v) {}
    CsvValue(float v) : value_(double(v)) {}
    template <std::signed_integral T>
    CsvValue(T v) : value_(int64_t(v)) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    CsvValue(T v) : value_(QString::number(v)) {}
    CsvValue(bool v) : value_(v ? QStringLiteral("true") : QStringLiteral("false")) {}
    CsvValue(QString v) : value_(std::move(v)) {}
    CsvValue(const char* v) : value_(QString::fromUtf8(v)) {}
    template <class T>
    CsvValue(const std::optional<T>& v) {
        if (v) *this = CsvValue(*v);
    }

    using Variant = std::variant<std::monostate, int64_t, double, QString>;
    const Variant& value() const { return value_; }

private:
    Variant value_;
};

// True when text reads as a floating-point number: optional sign, then digits with an optional
// point and fraction, or a point and a fraction, then an optional exponent; or the words Infinity
// or NaN after the optional sign. White space around it is allowed.
bool readsAsNumber(const QString& text);

// The cell's text: empty for none and non-finite numbers; numbers in their plain text; a text that
// a spreadsheet could take for a formula gets a leading apostrophe; quoted when it needs to be.
QString csvCell(const CsvValue& value);

// Byte order mark, the header line, then one line per row; every line ends with LF.
QString writeCsv(const QStringList& header, const std::vector<std::vector<CsvValue>>& rows);

}  // namespace calvera
