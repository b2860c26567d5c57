#include "reports/report_period.h"

#include <QDate>

namespace calvera {

namespace {

// The local midnight of the calendar date (year, month, day); a day below 1 or beyond the month's
// length carries into the months before or after.
LocalTime midnight(int year, int month, int day) {
    return LocalTime::fromDate(QDate(year, month, 1).addDays(day - 1));
}

}  // namespace

PeriodBounds rangeBounds(ReportRange range, const LocalTime& now) {
    const int y = now.year(), m = now.month(), d = now.day();
    const LocalTime today = midnight(y, m, d);
    const LocalTime tomorrow = midnight(y, m, d + 1);
    switch (range) {
    case ReportRange::today: return {today, tomorrow};
    case ReportRange::yesterday: return {midnight(y, m, d - 1), today};
    case ReportRange::week: return {midnight(y, m, d - 6), tomorrow};
    case ReportRange::month: return {midnight(y, m, d - 29), tomorrow};
    case ReportRange::thisMonth: return {midnight(y, m, 1), tomorrow};
    }
    return {today, tomorrow};
}

}  // namespace calvera
