#pragma once
// The bars of the takings chart of a report period: one per hour of the day (at least 08h to 20h,
// widened to the first and last hour with takings) or one per local calendar day of the period,
// with their heights and which of them show their label.

#include "records/values.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace calvera {

struct ReportSummary;

struct ChartBar {
    QString label;    // "08h" or the day of the month ("7"); always the full label
    Money value = 0;  // takings in minor units, refunds negative
};

inline constexpr double kChartBarMinHeight = 2;
inline constexpr double kChartBarMaxHeight = 132;  // the minimum plus 130 for the top value
// Up to this many bars every bar shows its label; beyond it every third one from the first.
inline constexpr size_t kChartAllLabelled = 16;

// Hourly: the hours from the first with takings (08 when none is earlier) to the last (20 when none
// is later). Daily: each calendar day from the day of start while its midnight is before end.
std::vector<ChartBar> chartBars(const ReportSummary& summary, bool hourly);

// The largest value among the bars, not below 0.
Money chartTop(const std::vector<ChartBar>& bars);

// 2 when top is 0, else 130 x max(value, 0) / top + 2: between 2 and 132.
double chartBarHeight(Money value, Money top);

// Whether the bar at index (from 0) of count bars shows its label.
bool chartLabelShown(size_t index, size_t count);

}  // namespace calvera
