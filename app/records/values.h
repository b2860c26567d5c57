#pragma once
// Money, ids, quantities, keys, the lenient JSON coercions and AppError.

#include "records/json.h"
#include "records/local_time.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <cmath>
#include <cstdint>
#include <limits>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calvera {

using Money = int64_t;  // minor units of the shop's currency

struct Currency {
    QString code = QStringLiteral("USD");
    QString symbol = QStringLiteral("$");
    int decimals = 2;  // 0..3
    bool symbolAfter = false;

    // 10 to the power of decimals.
    int64_t factor() const;
    bool operator==(const Currency&) const = default;
};

QString formatMoney(Money amount, const Currency& c, bool grouping = true, bool symbol = true);
QString formatMoneyPlain(Money amount, const Currency& c);
// Typed text to minor units; nothing when empty, not an amount, or above 10^12 major units.
std::optional<Money> parseMoney(const QString& text, const Currency& c);

// Ten characters of 0-9a-z from a cryptographically secure source.
QString newId();

// The largest magnitude of a stored quantity (packs or units): a thousand times the largest typed
// quantity, and the largest power of ten whose millionths a double still holds exactly, so that
// roundQty is exact within it and sums of stored quantities stay finite.
inline constexpr double kQuantityLimit = 1e9;
// The quantity limited to -kQuantityLimit..kQuantityLimit; NaN gives 0.
double clampQty(double q);
// Rounded to 6 decimal places, halves away from zero, within the quantity limit (clampQty first).
double roundQty(double q);
// Half away from zero to a whole number: floor(x + 0.5) for x >= 0, -floor(-x + 0.5) otherwise.
// Saturates at the int64 range; NaN gives 0. Inline: pricing calls it for every line.
inline int64_t roundHalfAway(double x) {
    if (std::isnan(x)) return 0;
    const double r = x >= 0 ? std::floor(x + 0.5) : -std::floor(-x + 0.5);
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

QString pad2(int64_t n);
QString dayKey(const LocalTime& t);
QString monthKey(const LocalTime& t);
QString formatIsoDate(const QDate& d);
inline QString formatIsoDate(const LocalTime& t) { return formatIsoDate(t.date()); }
std::optional<LocalTime> parseDateOrNull(const QString& text);
std::optional<LocalTime> parseDateOrNull(std::string_view text);

// Decimal number grammar (sign, digits, fraction, exponent; white space around allowed), never
// locale dependent. Gives nothing for anything else, and for non-finite results.
std::optional<double> parseDecimal(QStringView text);
std::optional<double> parseDecimal(std::string_view text);
// Whole decimal number with an optional sign, trimmed; nothing when not one or out of int64 range.
std::optional<int64_t> parseWholeNumber(QStringView text);
std::optional<int64_t> parseWholeNumber(std::string_view text);

// Trim Unicode white space and U+FEFF from both ends.
QString trimText(const QString& s);

// The lenient coercions of decoded JSON values.
QString asText(const JsonValue& v);
int64_t asInt(const JsonValue& v);
double asDouble(const JsonValue& v);  // always finite
std::vector<JsonObject> asMapList(const JsonValue& v);

// The plain text form of a value for messages: an integer in digits, a double in its shortest form.
QString plainText(int64_t v);
QString plainText(double v);

// Placeholder arguments of a message, in order: {name} -> value text.
using TextArgs = std::vector<std::pair<QString, QString>>;

// An error raised by the checks of an operation, before anything has changed. The message is the
// English text and the translation key; args fill its {placeholders} in order.
class AppError : public std::exception {
public:
    using Args = TextArgs;
    explicit AppError(QString message, Args args = {});

    const QString& message() const { return message_; }
    const Args& args() const { return args_; }
    // The message with its placeholders filled, untranslated.
    QString text() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    Args args_;
    std::string what_;
};

// Fills each {key} of text with its value, entry by entry in order.
QString fillPlaceholders(const QString& text, const TextArgs& args);

}  // namespace calvera
