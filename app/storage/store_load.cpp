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
        for (const JsonField f : root.object())
            if (!f.value.isNumber()) return false;
        return true;
    case Shape::ListOfObjects:
    case Shape::ListOfTexts:
        if (!root.isList()) return false;
        for (const JsonValue e : root.list())
            if (shape == Shape::ListOfObjects ? !e.isObject() : !e.isText()) return false;
        return true;
    }
    return true;
}

// ---- time order ----

namespace {

int64_t wallMicros(const LocalTime& t) {
    constexpr qint64 kEpochJulianDay = 2440588;  // 1970-01-01
    const qint64 days = QDate(t.year(), t.month(), t.day()).toJulianDay() - kEpochJulianDay;
    return (((days * 24 + t.hour()) * 60 + t.minute()) * 60 + t.second()) * 1000000 + t.micro();
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

int64_t InstantKeys::operator()(const LocalTime& t) {
    const int64_t wall = wallMicros(t);
    const int64_t day = floorDiv(wall, 86400LL * 1000000);
    auto it = offsets_.constFind(day);
    if (it == offsets_.cend()) {
        const LocalTime a = LocalTime::fromParts(t.year(), t.month(), t.day());
        const LocalTime b = LocalTime::fromParts(t.year(), t.month(), t.day(), 23, 59, 59, 999999);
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
        day.check();
        total += day.records.size();
    }
    if (total == sales.size()) return;
    sales.reserve(total);
    QSet<QString> ids;
    ids.reserve(qsizetype(total));
    for (const Sale& s : sales) ids.insert(s.id);
    for (ListLoad<Sale>& day : days) {
        const size_t before = sales.size();
        for (std::optional<Sale>& s : day.records)
            if (!ids.contains(s->id)) sales.push_back(std::move(*s));
        day.records.clear();
        for (size_t i = before; i < sales.size(); ++i) ids.insert(sales[i].id);
    }
    sortSales(sales);
}

// ---- document numbers ----

namespace {

// The value of a number of the counter with this prefix ("S-000042" gives 42 for 'S'), or -1.
template <typename Char>
int64_t numberValue(const Char* text, size_t size, char prefix) {
    if (size < 3 || text[0] != Char(prefix) || text[1] != Char('-')) return -1;
    int64_t value = 0;
    for (size_t i = 2; i < size; ++i) {
        const Char c = text[i];
        if (c < Char('0') || c > Char('9')) return -1;
        const int digit = int(c - Char('0'));
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return -1;
        value = value * 10 + digit;
    }
    return value;
}

template <typename Char>
void addNumber(NumberHighs& highs, const Char* text, size_t size) {
    if (size < 3) return;
    for (size_t c = 0; c < std::size(kNumberedCounters); ++c) {
        const int64_t value = numberValue(text, size, kNumberedCounters[c].prefix);
        if (value > highs.high[c]) highs.high[c] = value;
    }
}

}  // namespace

void NumberHighs::add(QStringView number) {
    addNumber(*this, reinterpret_cast<const char16_t*>(number.utf16()), size_t(number.size()));
}

void NumberHighs::add(std::string_view number) { addNumber(*this, number.data(), number.size()); }

void NumberHighs::add(const NumberHighs& other) {
    for (size_t c = 0; c < std::size(kNumberedCounters); ++c) high[c] = std::max(high[c], other.high[c]);
}

NumberHighs highestNumbers(const std::vector<Sale>& sales) {
    NumberHighs highs;
    for (const Sale& s : sales) highs.add(QStringView(s.number));
    return highs;
}

NumberHighs highestNumbers(const JsonValue& salesDocument) {
    NumberHighs highs;
    if (!salesDocument.isList()) return highs;
    for (const JsonValue sale : salesDocument.list()) {
        if (!sale.isObject()) continue;
        const JsonValue number = sale.object().get("number");
        if (number.isText()) highs.add(number.textView());
    }
    return highs;
}

bool raiseCounters(OrderedMap<QString, int64_t>& counters, const NumberHighs& highs) {
    bool raised = false;
    for (size_t c = 0; c < std::size(kNumberedCounters); ++c) {
        const QString key = QString::fromLatin1(kNumberedCounters[c].key);
        if (counters.value(key, 0) >= highs.high[c]) continue;
        counters.insertOrAssign(key, highs.high[c]);
        raised = true;
    }
    return raised;
}

QStringList salesDaysInFolder(const DataFolder& folder) {
    const QString path = folder.directory();
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable())
        throw StorageError("the data folder " + path.toStdString() + " could not be listed");
    QStringList days;
    for (const QString& file : QDir(path).entryList({QString::fromLatin1(kSalesFilePattern)}, QDir::Files)) {
        const QString day = salesDayOfFile(file);
        if (!day.isEmpty()) days.append(day);
    }
    days.sort();
    return days;
}

}  // namespace calvera::store
