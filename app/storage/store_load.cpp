#include "storage/store_load.h"

#include <QDate>
#include <QSet>

namespace calvera::store {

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

}  // namespace calvera::store
