/*
 * Helps load the store: names the document in a read error, checks the outline of parsed
 * documents, merges sales in time order and finds the highest document numbers in use. Numbers are
 * gathered into NumberHighs from sales records, parsed documents, raw text and the counters
 * themselves, and add() combines such results. raiseCounters() then lifts the counters that lag
 * behind them.
 */
#include "storage/store_load.h"

#include "storage/document_names.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <limits>
#include <new>
#include <string>

namespace calvera::store {

// Must be called while an exception is being handled, since it takes the current one as the cause.
// It rethrows that cause inside its own try only to learn its type and message.
std::exception_ptr readFailure(const QString& name) {
    const std::exception_ptr cause = std::current_exception();
    try {
        std::string why;
        try {
            std::rethrow_exception(cause);
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
            why = "unknown error";
        }
        return std::make_exception_ptr(StorageError(name.toStdString() + " could not be read: " + why));
    } catch (...) {
        return cause;  // no memory even for the message: the cause fails the load as well
    }
}

bool hasShape(const JsonValue& root, Shape shape) {
    switch (shape) {
    case Shape::Any: return true;
    case Shape::Object: return root.isObject();
    case Shape::ObjectOfNumbers:
        if (!root.isObject()) return false;
        // Every value must be a number, but its range is not looked at here; isCountable() judges
        // that. An empty object passes.
        for (const JsonField f : root.object())
            if (!f.value.isNumber()) return false;
        return true;
    case Shape::ListOfObjects:
    case Shape::ListOfTexts:
        if (!root.isList()) return false;
        // Only the type of each element is checked, not the fields inside it. An empty list
        // passes.
        for (const JsonValue e : root.list())
            if (shape == Shape::ListOfObjects ? !e.isObject() : !e.isText()) return false;
        return true;
    }
    return true;
}

Shape shapeOf(const QString& documentName) {
    if (documentName == QLatin1String("settings.json")) return Shape::Object;
    if (documentName == QLatin1String("counters.json")) return Shape::ObjectOfNumbers;
    if (documentName == QLatin1String("days.json")) return Shape::ListOfTexts;
    // Documents with no case of their own, such as a day of sales, are lists of records.
    return Shape::ListOfObjects;
}

// ---- time order ----

namespace {

// Microseconds since 1970 of the clock reading itself, with no regard to the UTC offset: 01:00 on
// 2 January 1970 gives 90,000 seconds, or 90,000,000,000.
int64_t wallMicros(const LocalTime& t) {
    constexpr qint64 kEpochJulianDay = 2440588;  // 1970-01-01
    const qint64 days = QDate(t.year(), t.month(), t.day()).toJulianDay() - kEpochJulianDay;
    return (((days * 24 + t.hour()) * 60 + t.minute()) * 60 + t.second()) * 1000000 + t.micro();
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // Plain division rounds toward zero, which would put the last microsecond of 1969 (-1) on day
    // 0; this step moves it to day -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

// Gives the instant of t in microseconds since 1970, converting through the time zone only twice
// for each new day. After that a time costs one lookup and a subtraction: with an offset of two
// hours, 10:00 on the clock becomes 08:00 UTC.
int64_t InstantKeys::operator()(const LocalTime& t) {
    const int64_t wall = wallMicros(t);
    const int64_t day = floorDiv(wall, 86400LL * 1000000);
    auto it = offsets_.constFind(day);
    if (it == offsets_.cend()) {
        const LocalTime a = LocalTime::fromParts(t.year(), t.month(), t.day());
        const LocalTime b = LocalTime::fromParts(t.year(), t.month(), t.day(), 23, 59, 59, 999999);
        // The offset is clock reading minus instant, taken at the first and the last microsecond
        // of the day. When both agree it serves for the whole day.
        const int64_t oa = wallMicros(a) - a.toEpochMicros();
        const int64_t ob = wallMicros(b) - b.toEpochMicros();
        // The offset changes during this day (a daylight-saving change): convert each time of
        // the day exactly.
        it = offsets_.insert(day, oa == ob ? std::optional<int64_t>(oa) : std::nullopt);
    }
    return *it ? wall - **it : t.toEpochMicros();
}

void sortSales(std::vector<Sale>& v) { sortByTime(v, [](const Sale& s) -> const LocalTime& { return s.time; }); }

void mergeSales(std::vector<Sale>& sales, std::deque<ListLoad<Sale>>& days) {
    size_t total = sales.size();
    for (ListLoad<Sale>& day : days) {
        // All days are checked before sales is touched, so an error raised here leaves the list as
        // it was.
        day.check();
        total += day.records.size();
    }
    // No day brought a record, so the sort is skipped as well.
    if (total == sales.size()) return;
    sales.reserve(total);
    QSet<QString> ids;
    ids.reserve(qsizetype(total));
    for (const Sale& s : sales) ids.insert(s.id);
    for (ListLoad<Sale>& day : days) {
        // Ids of a day join the set only after the whole day is appended. A sale already held or
        // found in an earlier day is skipped, but equal ids within one day are all kept: A, then a
        // day with B and B, then a day with B and C, gives A, B, B, C.
        const size_t before = sales.size();
        for (std::optional<Sale>& s : day.records)
            if (!ids.contains(s->id)) sales.push_back(std::move(*s));
        day.records.clear();
        // Read from sales, because the day's own records have been moved from.
        for (size_t i = before; i < sales.size(); ++i) ids.insert(sales[i].id);
    }
    sortSales(sales);
}

// ---- document numbers ----

namespace {

constexpr int64_t kNotANumber = -1;
constexpr int64_t kUncountable = -2;

// The value of the digits, kUncountable past kMaxDocumentNumber, kNotANumber for anything else.
template <typename Char>
int64_t digitsValue(const Char* text, size_t size) {
    if (size == 0) return kNotANumber;
    int64_t value = 0;
    bool over = false;
    for (size_t i = 0; i < size; ++i) {
        const Char c = text[i];
        if (c < Char('0') || c > Char('9')) return kNotANumber;
        // Adding stops once the limit is passed, so a long run of digits cannot overflow value.
        // The loop still goes on, since a later character that is no digit makes the whole text
        // kNotANumber rather than kUncountable.
        if (!over) value = value * 10 + int(c - Char('0'));
        over = over || value > kMaxDocumentNumber;
    }
    return over ? kUncountable : value;
}

// The value of a number of the counter with this prefix ("S-000042" gives 42 for 'S').
template <typename Char>
int64_t numberValue(const Char* text, size_t size, char prefix) {
    // Three characters are the least that can count: the prefix, the dash and one digit.
    if (size < 3 || text[0] != Char(prefix) || text[1] != Char('-')) return kNotANumber;
    return digitsValue(text + 2, size - 2);
}

void addValue(NumberHighs& highs, size_t counter, int64_t value) {
    // The flag is shared by all counters and leaves the highs alone. kNotANumber is -1, so it
    // cannot raise a high of zero or more.
    if (value == kUncountable) highs.uncountable = true;
    else if (value > highs.high[counter]) highs.high[counter] = value;
}

template <typename Char>
void addNumber(NumberHighs& highs, const Char* text, size_t size) {
    if (size < 3) return;
    // Each counter is tried in turn; those with another prefix get kNotANumber and stay as they
    // are.
    for (size_t c = 0; c < std::size(kNumberedCounters); ++c)
        addValue(highs, c, numberValue(text, size, kNumberedCounters[c].prefix));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isCountable(const JsonValue& counter) {
    if (counter.type() == JsonType::Int) return counter.intValue() >= 0 && counter.intValue() <= kMaxDocumentNumber;
    if (counter.type() != JsonType::Double) return false;
    const double d = counter.doubleValue();
    // The bound is one past the maximum and exclusive, so a fraction just above the maximum still
    // passes because its whole part is in range.
    return d >= 0 && d < double(kMaxDocumentNumber) + 1;  // false for NaN too
}

// Scans the raw characters instead of parsing, so text that is not valid JSON still yields its
// numbers. Each quote is tried as the start of a number and, with counterKeys, of a counter's key.
NumberHighs numbersInText(std::string_view text, bool counterKeys) {
    NumberHighs highs;
    const auto digitsFrom = [&](size_t at) {
        size_t end = at;
        while (end < text.size() && isDigit(text[end])) ++end;
        return end;
    };
    for (size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1)) {
        const std::string_view rest = text.substr(at + 1);
        // A quoted number: "S-000042".
        for (size_t c = 0; c < std::size(kNumberedCounters); ++c) {
            if (rest.size() < 3 || rest[0] != kNumberedCounters[c].prefix || rest[1] != '-') continue;
            const size_t end = digitsFrom(at + 3);
            // The closing quote must follow the digits at once, so "S-42x" and a number cut off by
            // the end of the text are passed over. With the opening quote at 10, the digits of
            // "S-000042" run from 13 to 18 and the closing quote is at 19.
            if (end < text.size() && text[end] == '"') addValue(highs, c, digitsValue(text.data() + at + 3, end - at - 3));
        }
        if (!counterKeys) continue;
        // A counter: "sale": 42 (white space allowed around the colon).
        for (size_t c = 0; c < std::size(kNumberedCounters); ++c) {
            const std::string_view key = kNumberedCounters[c].key;
            // The size test comes first so that the character after the key exists when it is
            // compared.
            if (rest.size() <= key.size() || rest.substr(0, key.size()) != key || rest[key.size()] != '"') continue;
            // Steps over both quotes and the key: for "sale" with its opening quote at 0, p
            // becomes 6.
            size_t p = at + 1 + key.size() + 1;
            const auto skipSpace = [&] {
                while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) ++p;
            };
            skipSpace();
            // Without a colon the text is a value that happens to equal the key, not a counter.
            if (p >= text.size() || text[p] != ':') continue;
            ++p;
            skipSpace();
            const size_t end = digitsFrom(p);
            // Only a whole number counts: "-5", "1e300" and "5." are not a count.
            if (end < text.size() && (text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
                highs.uncountable = true;
                continue;
            }
            addValue(highs, c, digitsValue(text.data() + p, end - p));
        }
    }
    return highs;
}

void NumberHighs::add(QStringView number) {
    addNumber(*this, reinterpret_cast<const char16_t*>(number.utf16()), size_t(number.size()));
}

void NumberHighs::add(std::string_view number) { addNumber(*this, number.data(), number.size()); }

void NumberHighs::add(const NumberHighs& other) {
    // Taking the larger high of each counter makes the order of merging irrelevant, and the
    // uncountable flag stays once set.
    for (size_t c = 0; c < std::size(kNumberedCounters); ++c) high[c] = std::max(high[c], other.high[c]);
    uncountable = uncountable || other.uncountable;
}

NumberHighs highestNumbers(const std::vector<Sale>& sales) {
    NumberHighs highs;
    for (const Sale& s : sales) highs.add(QStringView(s.number));
    return highs;
}

NumberHighs highestNumbers(const JsonValue& salesDocument) {
    NumberHighs highs;
    // A document of the wrong shape adds nothing instead of raising an error; entries that are no
    // objects and numbers that are no text are skipped likewise.
    if (!salesDocument.isList()) return highs;
    for (const JsonValue sale : salesDocument.list()) {
        if (!sale.isObject()) continue;
        const JsonValue number = sale.object().get("number");
        if (number.isText()) highs.add(number.textView());
    }
    return highs;
}

NumberHighs countersHighs(const OrderedMap<QString, int64_t>& counters) {
    NumberHighs highs;
    for (size_t c = 0; c < std::size(kNumberedCounters); ++c) {
        const int64_t value = counters.value(QString::fromLatin1(kNumberedCounters[c].key), 0);
        // A counter outside the range does not touch its high; a missing one reads as 0.
        if (value >= 0 && value <= kMaxDocumentNumber) highs.high[c] = value;
    }
    return highs;
}

// Counters only ever go up here, and the result tells whether one did. The uncountable flag is not
// looked at, so a caller that cares must test it.
bool raiseCounters(OrderedMap<QString, int64_t>& counters, const NumberHighs& highs) {
    bool raised = false;
    for (size_t c = 0; c < std::size(kNumberedCounters); ++c) {
        const QString key = QString::fromLatin1(kNumberedCounters[c].key);
        // With a highest number of 42, a counter at 40 becomes 42 and one at 50 stays. A missing
        // counter reads as 0 and is added only for a high above 0.
        if (counters.value(key, 0) >= highs.high[c]) continue;
        counters.insertOrAssign(key, highs.high[c]);
        raised = true;
    }
    return raised;
}

QStringList salesDaysInFolder(const DataFolder& folder) {
    const QString path = folder.directory();
    const QFileInfo info(path);
    // QDir lists an unreadable folder as empty, which would pass for a folder without sales days.
    if (!info.isDir() || !info.isReadable())
        throw StorageError("the data folder " + path.toStdString() + " could not be listed");
    QStringList days;
    for (const QString& file : QDir(path).entryList({QString::fromLatin1(kSalesFilePattern)}, QDir::Files)) {
        const QString day = salesDayOfFile(file);
        // The pattern is only a first filter; a file that salesDayOfFile() gives no day for is
        // left out.
        if (!day.isEmpty()) days.append(day);
    }
    days.sort();
    return days;
}

// Collects the numbers found in damaged copies beside the documents and in the _replaced- folders,
// so that numbers surviving only there can be taken into account.
NumberHighs numbersKeptAside(const DataFolder& folder) {
    NumberHighs highs;
    const QString path = folder.directory();
    // The path is relative to the data folder. A file whose read does not end in Ok is passed
    // over, so one unreadable copy does not stop the scan.
    const auto scan = [&](const QString& relative, bool counters) {
        const DocumentBytes found = folder.readKeptFile(relative, kDocumentCap);
        if (found.status == ReadStatus::Ok)
            highs.add(numbersInText(std::string_view(found.bytes.constData(), size_t(found.bytes.size())), counters));
    };
    const QStringList copies{QStringLiteral("sales-*.json.json.damaged-*"), QStringLiteral("counters.json.json.damaged-*")};
    for (const QString& file : QDir(path).entryList(copies, QDir::Files | QDir::System | QDir::Hidden))
        scan(file, file.startsWith(QLatin1String("counters")));
    const QStringList replaced{QStringLiteral("sales-*.json.json"), QStringLiteral("counters.json.json")};
    // Links to folders are not followed, and only files directly inside each folder are scanned.
    for (const QString& aside : QDir(path).entryList({QStringLiteral("_replaced-*")}, QDir::Dirs | QDir::NoSymLinks)) {
        for (const QString& file : QDir(path + QLatin1Char('/') + aside).entryList(replaced, QDir::Files | QDir::System))
            scan(aside + QLatin1Char('/') + file, file.startsWith(QLatin1String("counters")));
    }
    // A copy names no document of the shop to report: an uncountable number in it only counts for nothing.
    highs.uncountable = false;
    return highs;
}

}  // namespace calvera::store
