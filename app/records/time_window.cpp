/*
 * Tells whether a local time lies between two ends by trying the cheapest test first. Each end is
 * kept both as wall-clock microseconds and as an instant; contains compares wall clocks, and asks
 * instantOf for the instant only near an end. Times that arrive grouped by day make the best use
 * of the one cached offset.
 */
#include "records/time_window.h"

#include <QDate>

namespace calvera {

namespace {

// Two local times whose wall clocks lie this far apart are in the same order as their instants:
// no zone's offset has ever moved by as much as 26 hours.
constexpr int64_t kSafeMargin = 48LL * 3600 * 1000000;

}  // namespace

int64_t TimeWindow::wallMicros(const LocalTime& t) {
    constexpr int64_t kEpochJulianDay = 2440588;  // 1970-01-01
    const int64_t days = QDate(t.year(), t.month(), t.day()).toJulianDay() - kEpochJulianDay;
    return (((days * 24 + t.hour()) * 60 + t.minute()) * 60 + t.second()) * 1000000 + t.micro();
}

TimeWindow::TimeWindow(const LocalTime& from, const LocalTime& to, End end)
    : fromWall_(wallMicros(from)),
      toWall_(wallMicros(to)),
      fromInstant_(from.toEpochMicros()),
      toInstant_(to.toEpochMicros()),
      toIncluded_(end == End::Included) {}

int64_t TimeWindow::instantOf(const LocalTime& t, int64_t wall) const {
    const int64_t day = QDate(t.year(), t.month(), t.day()).toJulianDay();
    if (day != cachedDay_) {
        const LocalTime first = LocalTime::fromParts(t.year(), t.month(), t.day());
        const LocalTime last = LocalTime::fromParts(t.year(), t.month(), t.day(), 23, 59, 59, 999999);
        const int64_t a = wallMicros(first) - first.toEpochMicros();
        const int64_t b = wallMicros(last) - last.toEpochMicros();
        cachedDay_ = day;
        // At UTC+2 all day, both differences are 7200000000. When they differ, the empty result is
        // cached too, and each time of that day converts itself.
        cachedOffset_ = a == b ? std::optional<int64_t>(a) : std::nullopt;
    }
    return cachedOffset_ ? wall - *cachedOffset_ : t.toEpochMicros();
}

bool TimeWindow::contains(const LocalTime& t) const {
    const int64_t wall = wallMicros(t);
    if (wall < fromWall_ - kSafeMargin || wall > toWall_ + kSafeMargin) return false;
    // A window shorter than 96 hours can't pass here, since the margins from both ends overlap;
    // its members are then found by instant.
    if (wall >= fromWall_ + kSafeMargin && wall <= toWall_ - kSafeMargin) return true;
    const int64_t instant = instantOf(t, wall);
    if (instant < fromInstant_) return false;
    return toIncluded_ ? instant <= toInstant_ : instant < toInstant_;
}

}  // namespace calvera
