#pragma once
// A span of local times whose members are found by comparing instants, as report periods and shift
// windows need; times far from both ends are decided from their wall-clock fields alone, so a
// scan over many records converts only those near an end through the time-zone rules.

#include "records/local_time.h"

#include <cstdint>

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
    int64_t fromWall_, toWall_;
    int64_t fromInstant_, toInstant_;
    bool toIncluded_;
};

}  // namespace calvera
