/*
 * Turns the date text of an imported cell into a QDate by trying one written form after another.
 * parseExpiry tries the three month-and-year forms first and passes other text to parseDate, which
 * tries its numeric forms and then parseWordDate. Each attempt starts afresh on the trimmed text,
 * so a form that does not fit leaves nothing behind for the next. Once a full numeric form fits,
 * its result is final, even when validDate finds that there is no such date.
 */
#include "catalogue/import_dates.h"

#include "records/values.h"

#include <QStringList>
#include <QStringView>

namespace calvera {

namespace {

// ASCII digits only, because the readers take a digit's value as its code minus that of 0, which
// does not hold for the digits of other scripts.
bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}
bool isDateSeparator(QChar c) { return c == u'/' || c == u'-' || c == u'.'; }

// A left-to-right reader over a trimmed text, matching the pieces of one written date form.
class Scanner {
public:
    explicit Scanner(QStringView text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }

    // Reads min to max digits (as many as there are, up to max); the value and how many were read.
    bool digits(int min, int max, int& value, int& count) {
        value = 0;
        count = 0;
        // Digits past max stay unread for the next match to trip over: digits(1, 2) on 2027 reads
        // 20 and leaves 27. The position is not restored on failure, so each form needs a new
        // Scanner. The callers ask for at most 4 digits, so value cannot overflow.
        while (count < max && !atEnd() && isDigit(text_[pos_])) {
            value = value * 10 + (text_[pos_].unicode() - u'0');
            ++pos_;
            ++count;
        }
        return count >= min;
    }
    bool oneOf(bool (*accept)(QChar)) {
        if (atEnd() || !accept(text_[pos_])) return false;
        ++pos_;
        return true;
    }
    bool literal(QChar c) {
        if (atEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // Nothing left, or a character accepted by lead followed by anything (a time, a weekday...).
    bool endOrTail(bool (*lead)(QChar)) { return atEnd() || lead(text_[pos_]); }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

bool isSpaceChar(QChar c) { return c.isSpace(); }
bool isTimeLead(QChar c) { return c == u'T' || c.isSpace(); }
bool isMonthYearSeparator(QChar c) { return isDateSeparator(c) || c.isSpace(); }
bool isSlashOrStop(QChar c) { return c == u'/' || c == u'.'; }

// A year written with one or two digits is in 2000-2099; three or four digits are taken as written.
int fullYear(int value, int digitCount) { return digitCount <= 2 ? value + 2000 : value; }

// Also turns away three-digit years, which fullYear leaves as they are: 027 stays 27.
bool yearInRange(int year) { return year >= 1000 && year <= 9999; }

std::optional<QDate> lastDayOfMonth(int year, int month) {
    if (!yearInRange(year) || month < 1 || month > 12) return std::nullopt;
    const QDate first(year, month, 1);
    // February 2028 has 29 days, so the 1st plus 28 days gives the 29th.
    return first.addDays(first.daysInMonth() - 1);
}

// 1-12 for the first three letters of an English month name in either case, else 0.
int monthOfName(QStringView word) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3) return 0;
    // Three letters decide, so sept and september both give 9, as does any other word starting
    // with sep.
    const QString head = word.first(3).toString().toLower();
    for (int i = 0; i < 12; ++i)
        if (head == QLatin1String(names[i])) return i + 1;
    return 0;
}

// 3/27, 03-2027, 03 2027: the last day of that month.
std::optional<QDate> monthThenYear(QStringView t) {
    Scanner s(t);
    int month = 0, year = 0, n = 0, yearDigits = 0;
    if (!s.digits(1, 2, month, n) || !s.oneOf(isMonthYearSeparator)) return std::nullopt;
    // The atEnd test keeps full dates out: 12/03/2027 reads as month 12 and year 03, has text left
    // over and so goes on to parseDate.
    if (!s.digits(2, 4, year, yearDigits) || yearDigits == 3 || !s.atEnd()) return std::nullopt;
    return lastDayOfMonth(fullYear(year, yearDigits), month);
}

// 2027-03, 2027/3: the last day of that month.
std::optional<QDate> yearThenMonth(QStringView t) {
    Scanner s(t);
    int year = 0, month = 0, n = 0;
    if (!s.digits(4, 4, year, n) || !s.oneOf(isDateSeparator)) return std::nullopt;
    if (!s.digits(1, 2, month, n) || !s.atEnd()) return std::nullopt;
    return lastDayOfMonth(year, month);
}

// Mar 2027, MARCH-27, sept.2027: the last day of that month.
std::optional<QDate> monthNameThenYear(QStringView t) {
    qsizetype i = 0;
    while (i < t.size() && isAsciiLetter(t[i])) ++i;
    if (i < 3) return std::nullopt;
    const qsizetype letters = i;
    // May pass over nothing, so Mar2027 fits as well.
    while (i < t.size() && (t[i].isSpace() || t[i] == u'-' || t[i] == u'.' || t[i] == u'/' || t[i] == u','))
        ++i;
    const QStringView tail = t.sliced(i);
    // A two-digit tail is taken as a year, not a day: March 15 gives 31 March 2015.
    if (tail.size() != 2 && tail.size() != 4) return std::nullopt;
    int year = 0;
    for (QChar c : tail) {
        if (!isDigit(c)) return std::nullopt;
        year = year * 10 + (c.unicode() - u'0');
    }
    const int month = monthOfName(t.first(letters));
    if (month == 0) return std::nullopt;
    return lastDayOfMonth(fullYear(year, int(tail.size())), month);
}

// A piece of a date in words: 1 to 4 digits, optionally followed by st, nd, rd or th.
bool readWordNumber(QStringView piece, int& value, int& digitCount) {
    Scanner s(piece);
    if (!s.digits(1, 4, value, digitCount)) return false;
    if (s.atEnd()) return true;
    // digitCount is also the offset of the suffix. The suffixes are compared in lower case, so the
    // caller has to lower the text first.
    const QStringView suffix = piece.sliced(digitCount);
    return suffix == u"st" || suffix == u"nd" || suffix == u"rd" || suffix == u"th";
}

}  // namespace

QString dateOrderName(DateOrder) { return QStringLiteral("DateOrder.auto"); }

std::optional<QDate> validDate(const DateParseOptions&, int year, int month, int day) {
    if (!yearInRange(year) || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // Catches days that the month lacks, such as 31 April or 29 February 2027.
    if (!QDate::isValid(year, month, day)) return std::nullopt;
    return QDate(year, month, day);
}

std::optional<QDate> parseExpiry(const QString& text) {
    const QString t = trimText(text);
    if (t.isEmpty()) return std::nullopt;
    if (auto d = monthThenYear(t)) return d;
    if (auto d = yearThenMonth(t)) return d;
    if (auto d = monthNameThenYear(t)) return d;
    return parseDate(DateParseOptions{}, t);
}

std::optional<QDate> parseDate(const DateParseOptions& options, const QString& text) {
    const QString t = trimText(text);
    if (t.isEmpty()) return std::nullopt;
    {
        Scanner s(t);
        int year = 0, month = 0, day = 0, n = 0;
        // 2027-02-30 fits this form, so the answer is nothing straight away and no other form is
        // tried.
        if (s.digits(4, 4, year, n) && s.literal(u'-') && s.digits(1, 2, month, n) && s.literal(u'-') &&
            s.digits(1, 2, day, n) && s.endOrTail(isTimeLead))
            return validDate(options, year, month, day);
    }
    {
        Scanner s(t);
        int first = 0, second = 0, year = 0, n = 0, yearDigits = 0;
        if (s.digits(1, 2, first, n) && s.oneOf(isDateSeparator) && s.digits(1, 2, second, n) &&
            s.oneOf(isDateSeparator) && s.digits(2, 4, year, yearDigits) && s.endOrTail(isSpaceChar)) {
            int day = first, month = second;
            // 03/15/2027 is swapped to 15 March and 04/05/2027 stays 4 May; 13/14/2027 is not
            // swapped, and validDate refuses its month 14.
            if (second > 12 && first <= 12) std::swap(day, month);
            return validDate(options, fullYear(year, yearDigits), month, day);
        }
    }
    return parseWordDate(options, t);
}

std::optional<QDate> parseWordDate(const DateParseOptions& options, const QString& text) {
    const QString t = trimText(text);
    {
        Scanner s(t);
        int year = 0, month = 0, day = 0, n = 0;
        if (s.digits(4, 4, year, n) && s.oneOf(isSlashOrStop) && s.digits(1, 2, month, n) &&
            s.oneOf(isSlashOrStop) && s.digits(1, 2, day, n) && s.endOrTail(isTimeLead))
            return validDate(options, year, month, day);
    }
    QString words = t.toLower();
    words.replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList pieces = words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int month = 0, day = 0, year = -1;
    for (const QString& piece : pieces) {
        // The first month name counts. A later one goes on to readWordNumber, has no digits and is
        // skipped, as a weekday name is.
        if (month == 0) {
            if (const int m = monthOfName(piece)) {
                month = m;
                continue;
            }
        }
        int value = 0, digitCount = 0;
        if (!readWordNumber(piece, value, digitCount)) continue;
        // Only four digits make a year here: in 15 March 27 the 15 becomes the day, the 27 is
        // ignored and the result is nothing. The first year and the first day found are kept.
        if (digitCount == 4) {
            if (year < 0) year = value;
        } else if (value >= 1 && value <= 31) {
            if (day == 0) day = value;
        }
    }
    if (month == 0 || day == 0 || year < 0) return std::nullopt;
    return validDate(options, year, month, day);
}

}  // namespace calvera
