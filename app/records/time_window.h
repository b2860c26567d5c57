#pragma once
// A span of local times whose members are found by comparing instants, as report periods and shift
// windows need. Times far from both ends are decided from their wall-clock fields alone; those near
// an end take their day's offset from the time-zone rules once per day, and only a day with a
// change of the clock converts each of its times. One window is used by one thread at a time.

#include "records/local_time.h"

#include <cstdint>
#include <optional>

namespace calvera {

class TimeWindow {
public:
    enum class End { Included, Excluded };

    // From `from` (included) to `to`, which is included or excluded as `end` says.
    TimeWindow(const LocalTime& from, const LocalTime& to, End end);

    bool contains(const LocalTime& t) const;

    // Microseconds of the wall-clock fields counted from 1970-01-01 00:00 as if no zone applied.
    static int64_t wallMicros(const LocalTime& t);

private:
    int64_t instantOf(const LocalTime& t, int64_t wall) const;

    int64_t fromWall_, toWall_;
    int64_t fromInstant_, toInstant_;
    bool toIncluded_;
    // The wall-clock minus instant offset of the last day looked up, when it held all day.
    mutable int64_t cachedDay_ = INT64_MIN;
    mutable std::optional<int64_t> cachedOffset_;
};

}  // namespace calvera
