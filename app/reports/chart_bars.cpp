/*
 * Turns a ReportSummary into the bars of the takings chart and gives the numbers needed to draw
 * them. chartBars picks one bar per hour or per day and copies the totals as they are, so refunds
 * can leave negative values. chartTop then finds the scale for the whole set, and chartBarHeight
 * expects that top with each bar's value.
 */
#include "reports/chart_bars.h"

#include "reports/report_summary.h"

#include <QDate>

#include <algorithm>

namespace calvera {

namespace {

constexpr int kFirstHour = 8;
constexpr int kLastHour = 20;
constexpr size_t kLabelStep = 3;

std::vector<ChartBar> hourlyBars(const ReportSummary& summary) {
    // The fixed hours only ever widen: takings at 6 and at 22 give 17 bars, 06h to 22h.
    int first = kFirstHour, last = kLastHour;
    for (int h = 0; h < int(summary.byHour.size()); ++h) {
        if (summary.byHour[size_t(h)] == 0) continue;
        first = std::min(first, h);
        last = std::max(last, h);
    }
    std::vector<ChartBar> bars;
    bars.reserve(size_t(last - first + 1));
    for (int h = first; h <= last; ++h)
        bars.push_back({QStringLiteral("%1h").arg(h, 2, 10, QLatin1Char('0')), summary.byHour[size_t(h)]});
    return bars;
}

std::vector<ChartBar> dailyBars(const ReportSummary& summary) {
    std::vector<ChartBar> bars;
    const int64_t end = summary.end.toEpochMicros();
    for (QDate day = summary.start.date(); day.isValid(); day = day.addDays(1)) {
        const LocalTime midnight = LocalTime::fromDate(day);
        if (midnight.toEpochMicros() >= end) break;
        // A day without sales has no entry; its bar of 0 keeps the days unbroken.
        const Money* value = summary.byDay.find(midnight.dayKey());
        bars.push_back({QString::number(day.day()), value ? *value : 0});
    }
    return bars;
}

}  // namespace

std::vector<ChartBar> chartBars(const ReportSummary& summary, bool hourly) {
    return hourly ? hourlyBars(summary) : dailyBars(summary);
}

Money chartTop(const std::vector<ChartBar>& bars) {
    // Starting from 0, a period of refunds alone has top 0, and each bar gets the minimum height.
    Money top = 0;
    for (const ChartBar& b : bars) top = std::max(top, b.value);
    return top;
}

double chartBarHeight(Money value, Money top) {
    if (top <= 0) return kChartBarMinHeight;
    // In floating point: 130 x a large amount would pass the int64 range.
    const double share = 130.0 * double(std::max<Money>(value, 0)) / double(top);
    // A value of 50 under a top of 200 gives 32.5 + 2 = 34.5; the cap matters only when value
    // exceeds top.
    return std::min(share, kChartBarMaxHeight - kChartBarMinHeight) + kChartBarMinHeight;
}

bool chartLabelShown(size_t index, size_t count) { return count <= kChartAllLabelled || index % kLabelStep == 0; }

}  // namespace calvera
