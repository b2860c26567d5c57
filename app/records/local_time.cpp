/*
 * Turns wall-clock times into text, epoch microseconds and QDateTime values, and back. Text
 * without a zone becomes fields as it stands, while text with a zone goes through a UTC instant
 * and fromEpochMicros, as now and addSecs also do. QDateTime does the zone conversion but holds
 * only milliseconds, so the last three digits of the microseconds travel beside it and are put
 * back at the end.
 */
#include "records/local_time.h"

#include <QTimeZone>

#include <chrono>
#include <cmath>

namespace calvera {

namespace {

LocalTime computeEpoch() {
    return LocalTime::fromQDateTime(QDateTime::fromMSecsSinceEpoch(0).toLocalTime());
}

// Rounds towards minus infinity, where plain division rounds towards zero. For times before 1970
// this keeps the remainder positive: -1 µs gives millisecond -1 and rest 999, not millisecond 0
// and rest -1.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Takes ASCII digits only, with no sign or space, and leaves value untouched on failure.
bool digitsAt(std::string_view s, size_t pos, size_t count, int& value) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// Pads with zeros to at least width digits; a longer number is written in full, and a minus sign
// comes on top of the width.
void put(char*& o, int v, int width) {
    char tmp[12];
    int n = 0;
    unsigned u = v < 0 ? unsigned(-v) : unsigned(v);
    do {
        tmp[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) *o++ = '-';
    for (int i = n; i < width; ++i) *o++ = '0';
    while (n) *o++ = tmp[--n];
}

}  // namespace

LocalTime::LocalTime() {
    // Worked out once, so later calls skip the zone conversion and keep the zone in force at the
    // first one. computeEpoch must build its result through the Raw constructor: using this one
    // would re-enter the static's initialisation.
    static const LocalTime e = computeEpoch();
    *this = e;
}

LocalTime LocalTime::epoch() { return LocalTime(); }

LocalTime LocalTime::fromParts(int year, int month, int day, int hour, int minute, int second, int micro) {
    LocalTime t{Raw{}};
    t.year_ = year;
    t.month_ = month;
    t.day_ = day;
    t.hour_ = hour;
    t.minute_ = minute;
    t.second_ = second;
    t.micro_ = micro;
    return t;
}

LocalTime LocalTime::fromQDateTime(const QDateTime& dt, int microWithinMilli) {
    QDateTime l = dt.toLocalTime();
    QDate d = l.date();
    QTime tm = l.time();
    LocalTime t{Raw{}};
    t.year_ = d.year();
    t.month_ = d.month();
    t.day_ = d.day();
    t.hour_ = tm.hour();
    t.minute_ = tm.minute();
    t.second_ = tm.second();
    t.micro_ = tm.msec() * 1000 + microWithinMilli;
    return t;
}

LocalTime LocalTime::now() {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return fromEpochMicros(us);
}

std::optional<LocalTime> LocalTime::parse(const QString& text) {
    QByteArray b = text.toUtf8();
    return parse(std::string_view(b.constData(), size_t(b.size())));
}

std::optional<LocalTime> LocalTime::parse(std::string_view s) {
    int y, mo, d;
    // The four digits are tried first, then the length, so that s[4] and s[7] are read only when
    // they exist.
    if (!digitsAt(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digitsAt(s, 5, 2, mo) || s[7] != '-' ||
        !digitsAt(s, 8, 2, d))
        return std::nullopt;
    if (!QDate::isValid(y, mo, d)) return std::nullopt;  // year 0000 included: there is no year 0
    if (s.size() == 10) return fromParts(y, mo, d);
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    int h, mi, sec = 0, micro = 0;
    if (!digitsAt(s, 11, 2, h) || s.size() < 16 || s[13] != ':' || !digitsAt(s, 14, 2, mi)) return std::nullopt;
    size_t p = 16;
    if (p < s.size() && s[p] == ':') {
        if (!digitsAt(s, p + 1, 2, sec)) return std::nullopt;
        p += 3;
        if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
            ++p;
            size_t start = p;
            int scale = 100000;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
                // Digits after the sixth are read but dropped, not rounded: .5 gives 500000 and
                // .1234567 gives 123456.
                if (scale > 0) micro += (s[p] - '0') * scale;
                scale /= 10;
                ++p;
            }
            if (p == start) return std::nullopt;
        }
    }
    if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
    // This return also guards the reads of s[p] below.
    if (p == s.size()) return fromParts(y, mo, d, h, mi, sec, micro);
    // A zone: Z, +hh, +hh:mm or +hhmm; the instant is shown in local time.
    int offsetMin = 0;
    if ((s[p] == 'Z' || s[p] == 'z') && p + 1 == s.size()) {
        offsetMin = 0;
    } else if (s[p] == '+' || s[p] == '-') {
        int sign = s[p] == '-' ? -1 : 1;
        int oh, om = 0;
        if (!digitsAt(s, p + 1, 2, oh)) return std::nullopt;
        size_t q = p + 3;
        if (q < s.size()) {
            if (s[q] == ':') ++q;
            if (!digitsAt(s, q, 2, om) || q + 2 != s.size()) return std::nullopt;
        }
        if (oh > 23 || om > 59) return std::nullopt;
        offsetMin = sign * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    QDateTime utc(QDate(y, mo, d), QTime(h, mi, sec), Qt::UTC);
    // The offset is subtracted to reach UTC: 12:00+02:00 is 10:00 UTC. The fraction is added after
    // the change to microseconds, since QTime could not hold all of it.
    int64_t us = (utc.toMSecsSinceEpoch() - int64_t(offsetMin) * 60000) * 1000 + micro;
    // The local time must be one that the four-digit text can say (years 1 to 9999, as a text
    // without a zone reads), so that what is read is written and read back the same.
    const LocalTime local = fromEpochMicros(us);
    if (local.year_ < 1 || local.year_ > 9999) return std::nullopt;
    return local;
}

QDateTime LocalTime::toQDateTime() const {
    return QDateTime(QDate(year_, month_, day_), QTime(hour_, minute_, second_, micro_ / 1000), Qt::LocalTime);
}

// With micro_ 123456 the QDateTime carries 123 ms, and the 456 left over is added here.
int64_t LocalTime::toEpochMicros() const { return toQDateTime().toMSecsSinceEpoch() * 1000 + micro_ % 1000; }

LocalTime LocalTime::fromEpochMicros(int64_t us) {
    int64_t ms = floorDiv(us, 1000);
    int rest = int(us - ms * 1000);
    return fromQDateTime(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime(), rest);
}

// Counts elapsed time, so the clock reading may shift across a daylight-saving change: 86,400 s
// later can be another hour of the day, unlike with addDays(1).
LocalTime LocalTime::addSecs(int64_t secs) const { return fromEpochMicros(toEpochMicros() + secs * 1000000); }

LocalTime LocalTime::addDays(int days) const {
    QDate d = date().addDays(days);
    LocalTime t = *this;
    t.year_ = d.year();
    t.month_ = d.month();
    t.day_ = d.day();
    return t;
}

void LocalTime::appendIso(std::string& out) const {
    char buf[40];
    char* o = buf;
    put(o, year_, 4);
    *o++ = '-';
    put(o, month_, 2);
    *o++ = '-';
    put(o, day_, 2);
    *o++ = 'T';
    put(o, hour_, 2);
    *o++ = ':';
    put(o, minute_, 2);
    *o++ = ':';
    put(o, second_, 2);
    *o++ = '.';
    put(o, micro_ / 1000, 3);
    // 5000 µs is written as .005 and 5250 µs as .005250; parse reads both back exactly.
    if (micro_ % 1000) put(o, micro_ % 1000, 3);
    out.append(buf, o);
}

QString LocalTime::toIso() const {
    std::string s;
    appendIso(s);
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Cutting at a fixed length relies on a year of four characters; a longer year or a minus sign
// would shift the cut.
QString LocalTime::dayKey() const { return toIso().left(10); }
QString LocalTime::monthKey() const { return toIso().left(7); }

}  // namespace calvera
