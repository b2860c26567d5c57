/*
 * Turns quantities, money, dates and table rows into text. Quantities are rounded on their decimal
 * digits, so that halves of the exact binary value go away from zero, and then lose their trailing
 * zeros. The date functions build on one another, with the month name passing through translate().
 * For CSV, writeCsv sends the header and the rows through csvCell, which asks readsAsNumber
 * whether a text that begins like a formula is just a signed number. The functions keep no state
 * of their own, though month names and text direction follow the current language.
 */
#include "frame/formatters.h"

#include "frame/translations.h"
#include "records/json_writer.h"
#include "records/values.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace calvera {

namespace {

// Fixed-point text of a finite, non-negative x with the given number of decimals (the standard
// conversion: correctly rounded from the exact binary value, ties to even).
std::string fixed(double x, int decimals) {
    // The integral part of a double has at most 309 digits and its exact expansion at most 1074
    // decimals.
    std::string buf(320 + size_t(decimals), '\0');
    // The buffer always suffices, so ec needs no check: with 1074 decimals the longest text is 309
    // + 1 + 1074 = 1384 characters, and the buffer has 1394.
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed,
                                   decimals);
    (void)ec;
    buf.resize(size_t(end - buf.data()));
    return buf;
}

// Adds one unit in the last place of a decimal text of digits and at most one point.
void incrementLastDigit(std::string& s) {
    for (size_t i = s.size(); i-- > 0;) {
        // The point is stepped over so that a carry passes from the decimals into the whole part:
        // "9.999" becomes "0.000" and then, with the 1 put in front, "10.000".
        if (s[i] == '.') continue;
        if (s[i] != '9') {
            ++s[i];
            return;
        }
        s[i] = '0';
    }
    s.insert(s.begin(), '1');
}

// |x| with three decimals, halves of the exact binary value rounded away from zero.
std::string threeDecimalsHalfAway(double magnitude) {
    // An exact half at the third decimal has 5 as its fourth and last digit, so four decimals are
    // enough to rule out most values without the long expansion.
    const std::string four = fixed(magnitude, 4);
    if (four.back() == '5') {
        // Possibly an exact half: only then does the rounding rule differ from to_chars'.
        const std::string exact = fixed(magnitude, 1074);
        const size_t point = exact.find('.');
        // The fourth decimal must be 5 with nothing but zeros after it. 0.0625 is such a half: the
        // text is cut to "0.062" and raised to "0.063", where to_chars would give the even
        // "0.062".
        const bool tie = exact[point + 4] == '5' &&
                         exact.find_first_not_of('0', point + 5) == std::string::npos;
        if (tie) {
            std::string s = exact.substr(0, point + 4);
            incrementLastDigit(s);
            return s;
        }
    }
    return fixed(magnitude, 3);
}

const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString monthAbbreviation(int month) {
    // Guards the array index below; a month outside 1 to 12 shows as its number.
    if (month < 1 || month > 12) return QString::number(month);
    return translate(QString::fromLatin1(kMonths[size_t(month - 1)]));
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

QString formatQty(double x) {
    if (std::isnan(x)) return QStringLiteral("NaN");
    if (std::isinf(x)) return x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    std::string digits;
    // Whole values skip the zero stripping, which would turn "100" into "1". In the other branch
    // the point stops it: 99.9999 gives "100.000", then "100." and finally "100".
    if (x == std::trunc(x)) {
        digits = fixed(std::fabs(x), 0);
    } else {
        digits = threeDecimalsHalfAway(std::fabs(x));
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    // Tested before the sign is added, so -0.0001, whose digits shrink to "0", does not come out
    // as "-0".
    if (digits == "0") return QStringLiteral("0");
    return QString::fromLatin1((x < 0 ? "-" : "") + digits);
}

QString leftToRightText(const QString& text) {
    if (text.isEmpty() || !languageByCode(currentLanguageCode()).rtl) return text;
    return QChar(0x2066) + text + QChar(0x2069);
}

QString moneyText(Money amount, const Currency& c) { return leftToRightText(formatMoney(amount, c)); }

QString formatDate(const LocalTime& t) {
    return QString::number(t.day()) + u' ' + monthAbbreviation(t.month()) + u' ' +
           QString::number(t.year());
}

QString formatMonthYear(const LocalTime& t) {
    return monthAbbreviation(t.month()) + u' ' + QString::number(t.year());
}

QString formatTime(const LocalTime& t) {
    return pad2(t.hour()) + u':' + pad2(t.minute());
}

QString formatDateTime(const LocalTime& t) {
    return formatDate(t) + QStringLiteral(", ") + formatTime(t);
}

bool readsAsNumber(const QString& text) {
    const QString s = trimText(text);
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
    // The sign is already passed, so "-Infinity" matches too; the comparison is case-sensitive.
    const QStringView rest = QStringView(s).mid(i);
    if (rest == u"Infinity" || rest == u"NaN") return true;
    qsizetype intDigits = 0;
    while (i < n && isDigit(s[i])) ++i, ++intDigits;
    qsizetype fracDigits = 0;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i, ++fracDigits;
        // A point needs a digit after it: ".5" passes, "5." does not.
        if (fracDigits == 0) return false;
    }
    if (intDigits == 0 && fracDigits == 0) return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    // Anything left over refuses the text: "1+2" stops at the second sign, so it does not count as
    // a number.
    return i == n;
}

QString csvCell(const CsvValue& value) {
    const auto& v = value.value();
    if (std::holds_alternative<std::monostate>(v)) return {};
    if (const auto* i = std::get_if<int64_t>(&v)) return QString::number(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        return std::isfinite(*d) ? numberQText(*d) : QString();
    }
    // Booleans and unsigned integers also arrive here, since CsvValue stores them as text.
    QString s = std::get<QString>(v);
    if (!s.isEmpty()) {
        const QChar first = s.front();
        const bool risky = first == u'=' || first == u'+' || first == u'-' || first == u'@' ||
                           first == u'\t' || first == u'\r';
        // A spreadsheet would run such a cell as a formula; signed numbers stay as they are.
        if (risky && !readsAsNumber(s)) s.prepend(u'\'');
    }
    // Comes after the apostrophe, so that it ends up inside the quotes: =SUM(A1,B1) becomes
    // "'=SUM(A1,B1)". Inner quotes are doubled before the outer pair is added.
    if (s.contains(u'"') || s.contains(u',') || s.contains(u'\r') || s.contains(u'\n')) {
        s.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + s + u'"';
    }
    return s;
}

QString writeCsv(const QStringList& header, const std::vector<std::vector<CsvValue>>& rows) {
    QString out;
    // Lets spreadsheets recognise the encoding once the text is written as UTF-8.
    out += QChar(0xFEFF);
    auto appendLine = [&out](auto begin, auto end, auto cell) {
        for (auto it = begin; it != end; ++it) {
            if (it != begin) out += u',';
            out += cell(*it);
        }
        out += u'\n';
    };
    // Column titles get the same quoting and formula guard as the data. Rows are written at their
    // own length, not padded to the header's.
    appendLine(header.begin(), header.end(), [](const QString& h) { return csvCell(h); });
    for (const auto& row : rows) {
        appendLine(row.begin(), row.end(), [](const CsvValue& c) { return csvCell(c); });
    }
    return out;
}

}  // namespace calvera
