/*
 * Converts money, quantities, dates and decoded JSON values to text and back. The number parsers
 * share trimmedAscii and check the grammar before std::from_chars sees the text; parseMoney and
 * the coercions build on them. Unreadable text is an empty optional from a parser and becomes 0 in
 * asInt and asDouble. Amounts stay whole minor units, and only parseMoney passes through a double
 * on the way in.
 */
#include "records/values.h"

#include "records/json_writer.h"

#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace calvera {

int64_t Currency::factor() const {
    static const int64_t powers[] = {1, 10, 100, 1000};
    // The clamp keeps the index inside the table for a currency with decimals outside 0 to 3.
    int d = decimals < 0 ? 0 : (decimals > 3 ? 3 : decimals);
    return powers[d];
}

QString formatMoney(Money amount, const Currency& c, bool grouping, bool symbol) {
    // The magnitude as unsigned, so the most negative amount does not overflow.
    uint64_t d = amount < 0 ? uint64_t(0) - uint64_t(amount) : uint64_t(amount);
    uint64_t f = uint64_t(c.factor());
    uint64_t whole = d / f;
    uint64_t frac = d % f;
    QString digits = QString::number(whole);
    QString number;
    if (grouping) {
        const qsizetype n = digits.size();
        number.reserve(n + n / 3);
        for (qsizetype i = 0; i < n; ++i) {
            // A comma goes wherever a multiple of three digits is left: for 1234567, before i = 1
            // and i = 4, giving 1,234,567.
            if (i > 0 && (n - i) % 3 == 0) number += QLatin1Char(',');
            number += digits.at(i);
        }
    } else {
        number = digits;
    }
    // Must be the same clamp as in Currency::factor, so that the padding fits the divisor: 5 minor
    // units at 2 decimals give whole 0 and frac 5, padded to 0.05.
    int decimals = c.decimals < 0 ? 0 : (c.decimals > 3 ? 3 : c.decimals);
    if (decimals > 0) {
        number += QLatin1Char('.');
        number += QString::number(frac).rightJustified(decimals, QLatin1Char('0'));
    }
    QString result;
    if (symbol) {
        if (c.symbolAfter) {
            result = number + QLatin1Char(' ') + c.symbol;
        } else if (c.symbol.size() <= 1 || c.symbol.contains(QLatin1Char('$'))) {
            // Gives $5.00, where a longer symbol such as CHF gives CHF 5.00. An empty symbol also
            // lands here, so no stray space leads the number.
            result = c.symbol + number;
        } else {
            result = c.symbol + QLatin1Char(' ') + number;
        }
    } else {
        result = number;
    }
    // Added last, so the sign stands before a leading symbol: -$5.00.
    if (amount < 0) result.prepend(QLatin1Char('-'));
    return result;
}

QString formatMoneyPlain(Money amount, const Currency& c) { return formatMoney(amount, c, false, false); }

namespace {

// A decimal comma: the only comma of the amount, no full stop anywhere, and one to `decimals`
// digits after it ("5,50" and "12,5" in a currency of 2 decimals). Every other comma groups
// thousands ("1,234", "1,2,3", and any comma of a currency without decimals).
bool hasDecimalComma(const QString& amount, int decimals) {
    const qsizetype comma = amount.indexOf(QLatin1Char(','));
    if (comma < 0 || amount.indexOf(QLatin1Char(','), comma + 1) >= 0) return false;
    if (amount.contains(QLatin1Char('.'))) return false;
    const qsizetype digits = amount.size() - comma - 1;
    // The currency decides the meaning: "1,234" is 1.234 with 3 decimals but 1234 with 2.
    if (digits < 1 || digits > decimals) return false;
    for (qsizetype i = comma + 1; i < amount.size(); ++i) {
        const char16_t ch = amount.at(i).unicode();
        if (ch < u'0' || ch > u'9') return false;
    }
    return true;
}

}  // namespace

// Strips spaces, symbol and code, settles the comma, then scales: "12,5" at 2 decimals becomes
// 12.5 and then 1250. The sign is kept, so a negative amount is accepted.
std::optional<Money> parseMoney(const QString& text, const Currency& c) {
    QString s = trimText(text);
    s.remove(QLatin1Char(' '));
    if (s.isEmpty()) return std::nullopt;
    // An empty symbol or code removes nothing (removing "" would never end).
    if (!c.symbol.isEmpty()) s.remove(c.symbol, Qt::CaseSensitive);
    if (!c.code.isEmpty()) s.remove(c.code, Qt::CaseSensitive);
    // The comma is judged on the amount alone, once the symbol and code are gone ("5,50 €").
    if (hasDecimalComma(s, c.decimals)) s.replace(QLatin1Char(','), QLatin1Char('.'));
    else s.remove(QLatin1Char(','));
    if (s.isEmpty()) return std::nullopt;
    std::optional<double> v = parseDecimal(QStringView(s));
    if (!v) return std::nullopt;
    // Checked before scaling: at most 10^12 x 1000 = 10^15 minor units, which is below 2^53, so
    // the product cannot reach the saturation of roundHalfAway.
    if (std::fabs(*v) > 1e12) return std::nullopt;
    return roundHalfAway(*v * double(c.factor()));
}

QString newId() {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString id(10, Qt::Uninitialized);
    QRandomGenerator* g = QRandomGenerator::system();
    // bounded(36) gives 0 to 35, which leaves out the closing null of the alphabet. The loop must
    // fill all 10 places, as the string starts uninitialized.
    for (int i = 0; i < 10; ++i) id[i] = QLatin1Char(alphabet[g->bounded(36)]);
    return id;
}

double clampQty(double q) {
    // Tested first because comparisons with NaN are false, so std::clamp would hand it back
    // unchanged. Infinities are limited like other large values.
    if (std::isnan(q)) return 0;
    return std::clamp(q, -kQuantityLimit, kQuantityLimit);
}

double roundQty(double q) {
    // Clamped first, the product stays below 2^53: no overflow, and the rounding is exact.
    return std::round(clampQty(q) * 1000000.0) / 1000000.0;
}

QString pad2(int64_t n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

QString dayKey(const LocalTime& t) { return t.dayKey(); }
QString monthKey(const LocalTime& t) { return t.monthKey(); }

// An invalid QDate reports 0 for year, month and day, and so gives 0000-00-00.
QString formatIsoDate(const QDate& d) {
    return QString::number(d.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + pad2(d.month()) +
           QLatin1Char('-') + pad2(d.day());
}

std::optional<LocalTime> parseDateOrNull(const QString& text) { return LocalTime::parse(text); }
std::optional<LocalTime> parseDateOrNull(std::string_view text) { return LocalTime::parse(text); }

namespace {

// U+FEFF is named separately because QChar::isSpace does not count it as white space.
bool isTrimmable(char16_t c) { return QChar::isSpace(c) || c == 0xFEFF; }

// Checks the decimal grammar on ASCII text and converts it; the text holds no white space.
std::optional<double> decimalFromAscii(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
    }
    // Digits on one side are enough: "5." and ".5" pass, a lone point or sign does not. This also
    // turns away "inf" and "nan", which std::from_chars would accept.
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // std::from_chars takes a leading minus but not a plus.
    size_t start = (s[0] == '+') ? 1 : 0;
    double v = 0;
    auto r = std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a usable number.
        bool negExp = false;
        // std::from_chars reports too large and too small with the same code and leaves v
        // unchanged, so the exponent's sign is looked up: 1e-400 gives 0, 1e400 gives nothing.
        for (size_t j = 0; j < s.size(); ++j)
            if ((s[j] == 'e' || s[j] == 'E') && j + 1 < s.size() && s[j + 1] == '-') negExp = true;
        if (!negExp) return std::nullopt;
        return s[0] == '-' ? -0.0 : 0.0;
    }
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Gives nothing for blank text, for more than 4096 characters after trimming, or for a character
// from 0x80 up. A result therefore has at least one character, which is why the callers may read
// s[0] unchecked. White space inside the text is kept and fails their grammar checks.
template <typename Char>
std::optional<std::string> trimmedAscii(const Char* p, size_t n) {
    size_t a = 0, b = n;
    while (a < b && isTrimmable(char16_t(p[a]))) ++a;
    while (b > a && isTrimmable(char16_t(p[b - 1]))) --b;
    if (a == b || b - a > 4096) return std::nullopt;
    std::string out;
    out.reserve(b - a);
    for (size_t i = a; i < b; ++i) {
        auto c = p[i];
        if (static_cast<unsigned>(c) >= 0x80) return std::nullopt;
        out += char(c);
    }
    return out;
}

}  // namespace

std::optional<double> parseDecimal(QStringView text) {
    auto a = trimmedAscii(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    if (!a) return std::nullopt;
    return decimalFromAscii(*a);
}

std::optional<double> parseDecimal(std::string_view text) {
    // Decoded to UTF-16 first, so that white space of several UTF-8 bytes is trimmed as one
    // character.
    return parseDecimal(QStringView(QString::fromUtf8(text.data(), qsizetype(text.size()))));
}

std::optional<int64_t> parseWholeNumber(QStringView text) {
    auto a = trimmedAscii(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    if (!a) return std::nullopt;
    const std::string& s = *a;
    size_t i = 0;
    if (s[0] == '+' || s[0] == '-') ++i;
    if (i == s.size()) return std::nullopt;
    // Digits only, so "12.0" and "1e3" are not whole numbers here.
    for (size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return std::nullopt;
    int64_t v = 0;
    // The minus stays in the converted text, so the lowest int64 value, whose magnitude alone
    // would not fit, still parses.
    size_t start = s[0] == '+' ? 1 : 0;
    auto r = std::from_chars(s.data() + start, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<int64_t> parseWholeNumber(std::string_view text) {
    return parseWholeNumber(QStringView(QString::fromUtf8(text.data(), qsizetype(text.size()))));
}

QString trimText(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && isTrimmable(s.at(a).unicode())) ++a;
    while (b > a && isTrimmable(s.at(b - 1).unicode())) --b;
    if (a == 0 && b == s.size()) return s;
    return s.mid(a, b - a);
}

QString asText(const JsonValue& v) {
    switch (v.type()) {
    case JsonType::Text: return v.text();
    case JsonType::Null: return QString();
    case JsonType::Int: return QString::number(v.intValue());
    case JsonType::Double: return numberQText(v.doubleValue());
    case JsonType::Bool: return v.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonType::List:
    case JsonType::Object: return QString::fromStdString(v.toJson());
    }
    return QString();
}

int64_t asInt(const JsonValue& v) {
    switch (v.type()) {
    case JsonType::Int:
    case JsonType::Double: return v.intValue();
    // Text must be a whole number: "12.5" gives 0, not 12.
    case JsonType::Text: return parseWholeNumber(v.textView()).value_or(0);
    // The text form of null, a boolean, a list or an object is never a number, so these give 0.
    default: return parseWholeNumber(QStringView(asText(v))).value_or(0);
    }
}

double asDouble(const JsonValue& v) {
    switch (v.type()) {
    case JsonType::Int:
    case JsonType::Double: return v.doubleValue();
    case JsonType::Text: return parseDecimal(v.textView()).value_or(0.0);
    default: return parseDecimal(QStringView(asText(v))).value_or(0.0);
    }
}

// A value that is not a list gives an empty vector. Elements that are not objects are dropped, so
// positions in the result may differ from those in the list.
std::vector<JsonObject> asMapList(const JsonValue& v) {
    std::vector<JsonObject> out;
    if (!v.isList()) return out;
    JsonList l = v.list();
    out.reserve(l.size());
    for (JsonValue e : l)
        if (e.isObject()) out.push_back(e.object());
    return out;
}

QString plainText(int64_t v) { return QString::number(v); }
// JSON has no number form for infinity or NaN, so QString::number words them.
QString plainText(double v) { return std::isfinite(v) ? numberQText(v) : QString::number(v); }

AppError::AppError(QString message, Args args) : message_(std::move(message)), args_(std::move(args)) {
    // Filled once here, so that what() can be noexcept and its pointer lasts as long as the
    // exception is not changed or destroyed.
    what_ = text().toStdString();
}

QString AppError::text() const { return fillPlaceholders(message_, args_); }

QString fillPlaceholders(const QString& text, const TextArgs& args) {
    if (args.empty()) return text;
    QString s = text;
    for (const auto& [key, value] : args) {
        // Replaces each occurrence of the key. A value that itself holds a later key is filled in
        // turn: with a = "{b}" and then b = "x", "{a}" becomes "x". Placeholders without an entry
        // stay as they are.
        s.replace(QLatin1Char('{') + key + QLatin1Char('}'), value);
    }
    return s;
}

}  // namespace calvera
