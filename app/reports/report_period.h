#pragma once
// The periods of the Reports section and their bounds: whole local days, from a local midnight
// (included) to a later local midnight (excluded), built from calendar dates so that a period stays
// made of whole days across a daylight-saving change.

#include "records/local_time.h"

namespace calvera {

enum class ReportRange { today, yesterday, week, month, thisMonth };

struct PeriodBounds {
    LocalTime start;  // first instant, a local midnight
    LocalTime end;    // excluded, a local midnight
};

// The bounds of range at the time now: today, yesterday, the last 7 days and the last 30 days (both
// ending with today), and this month up to the end of today.
PeriodBounds rangeBounds(ReportRange range, const LocalTime& now);

}  // namespace calvera
