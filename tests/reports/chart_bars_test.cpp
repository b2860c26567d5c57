// The bars of the takings chart: the hours shown, the days of a period (also across a change of
// the clock), the heights and which bars show their label; and the low-stock list of the page.

#include "reports/chart_bars.h"
#include "reports/low_stock.h"
#include "reports/report_period.h"
#include "reports/report_summary.h"

#include <QFile>

#include <gtest/gtest.h>

#include "support/print_to.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace calvera {
namespace {

// Checks how a ReportSummary becomes chart bars and how a product catalogue becomes a low-stock
// list. Hourly cases fill byHour directly; daily cases send bounds from rangeBounds through
// summarize, without sales, into chartBars. The number of bars then goes to chartLabelShown, which
// decides by position which labels are shown. One test changes the process's time zone and must
// put TZ back for the tests after it.
ReportSummary withHours(std::initializer_list<std::pair<int, Money>> hours) {
    ReportSummary r;
    for (const auto& [h, v] : hours) r.byHour[size_t(h)] = v;
    return r;
}

QStringList labelsOf(const std::vector<ChartBar>& bars) {
    QStringList out;
    for (const ChartBar& b : bars) out << b.label;
    return out;
}

QStringList shownLabels(const std::vector<ChartBar>& bars) {
    QStringList out;
    for (size_t i = 0; i < bars.size(); ++i)
        if (chartLabelShown(i, bars.size())) out << bars[i].label;
    return out;
}

// The span of 08h to 20h grows to the earliest and latest hour with an amount other than 0:
// takings at 6 and 22 give 22 - 6 + 1 = 17 bars. With 13 or 14 bars all are labelled, with 17 or
// 24 every third one.
TEST(ChartBars, HourlyBarsSpanEightToTwentyWidenedToTheTakings) {
    struct Case {
        const char* name;
        ReportSummary summary;
        const char* first;
        const char* last;
        size_t count;
        QStringList shown;  // empty: every bar shows its label
    };
    const std::vector<Case> cases{
        {"no takings", withHours({}), "08h", "20h", 13, {}},
        {"only at ten", withHours({{10, 500}}), "08h", "20h", 13, {}},
        {"a refund counts as an hour with takings", withHours({{7, -300}}), "07h", "20h", 14, {}},
        {"six and twenty-two", withHours({{6, 100}, {22, 200}}), "06h", "22h", 17,
         {u"06h"_s, u"09h"_s, u"12h"_s, u"15h"_s, u"18h"_s, u"21h"_s}},
        {"midnight to eleven at night", withHours({{0, 1}, {23, 1}}), "00h", "23h", 24,
         {u"00h"_s, u"03h"_s, u"06h"_s, u"09h"_s, u"12h"_s, u"15h"_s, u"18h"_s, u"21h"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ChartBar> bars = chartBars(c.summary, true);
        ASSERT_EQ(bars.size(), c.count);
        EXPECT_EQ(bars.front().label, QString::fromLatin1(c.first));
        EXPECT_EQ(bars.back().label, QString::fromLatin1(c.last));
        EXPECT_EQ(shownLabels(bars), c.shown.isEmpty() ? labelsOf(bars) : c.shown);
    }
    // Bar 0 is hour 6, so hour 9 sits at index 3 and hour 22 at index 16. A negative amount
    // reaches the bar unclipped.
    const std::vector<ChartBar> bars = chartBars(withHours({{6, 100}, {9, -50}, {22, 200}}), true);
    EXPECT_EQ(bars[0].value, 100);
    EXPECT_EQ(bars[3].value, -50);
    EXPECT_EQ(bars[1].value, 0);
    EXPECT_EQ(bars[16].value, 200);
}

TEST(ChartBars, DailyBarsAreTheCalendarDaysOfThePeriod) {
    const LocalTime now = LocalTime::fromParts(2025, 3, 10, 15, 0);
    struct Case {
        ReportRange range;
        size_t count;
        const char* first;
        const char* last;
    };
    for (const Case& c : std::vector<Case>{{ReportRange::week, 7, "4", "10"},
                                           {ReportRange::month, 30, "9", "10"},
                                           {ReportRange::thisMonth, 10, "1", "10"},
                                           {ReportRange::today, 1, "10", "10"}}) {
        SCOPED_TRACE(int(c.range));
        const PeriodBounds b = rangeBounds(c.range, now);
        // No sales are passed, so the number of bars has to come from the summary's start and end,
        // not from byDay.
        ReportSummary r = summarize({}, b.start, b.end);
        const std::vector<ChartBar> bars = chartBars(r, false);
        ASSERT_EQ(bars.size(), c.count);
        EXPECT_EQ(bars.front().label, QString::fromLatin1(c.first));
        EXPECT_EQ(bars.back().label, QString::fromLatin1(c.last));
    }

    // Thirty bars: labelled at 0, 3, ..., 27; the values come from the day keys, 0 for a day
    // without an entry.
    const PeriodBounds month = rangeBounds(ReportRange::month, now);
    // Index 0 is 9 February; the 20 days left in that month put 1 March at index 20.
    ReportSummary r = summarize({}, month.start, month.end);
    r.byDay.insertOrAssign(u"2025-02-09"_s, 700);
    r.byDay.insertOrAssign(u"2025-03-01"_s, -40);
    const std::vector<ChartBar> bars = chartBars(r, false);
    EXPECT_EQ(bars[0].value, 700);
    EXPECT_EQ(bars[20].label, u"1"_s);
    EXPECT_EQ(bars[20].value, -40);
    EXPECT_EQ(bars[21].value, 0);
    std::vector<size_t> shown;
    for (size_t i = 0; i < bars.size(); ++i)
        if (chartLabelShown(i, bars.size())) shown.push_back(i);
    EXPECT_EQ(shown, (std::vector<size_t>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27}));
}

// The first week, 27 March to 2 April, lasts 167 hours, so dividing elapsed hours by 24 and
// rounding down would give 6 bars.
TEST(ChartBars, DaysAcrossAClockChangeAreCalendarDays) {
    if (!QFile::exists(u"/usr/share/zoneinfo/Europe/Berlin"_s)) GTEST_SKIP() << "no zone data";
    // qgetenv gives an empty array for an unset variable too, so whether TZ was set is kept apart.
    const bool had = qEnvironmentVariableIsSet("TZ");
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library takes up TZ here, so the local times are built after it.
    tzset();
    // The clock went forward on 30 March 2025 and back on 26 October: a day of 23 and one of 25
    // hours each still make one bar.
    for (const LocalTime& now : {LocalTime::fromParts(2025, 4, 2, 9), LocalTime::fromParts(2025, 10, 28, 9)}) {
        SCOPED_TRACE(now.toIso().toStdString());
        const PeriodBounds week = rangeBounds(ReportRange::week, now);
        const std::vector<ChartBar> bars = chartBars(summarize({}, week.start, week.end), false);
        EXPECT_EQ(bars.size(), 7u);
        EXPECT_EQ(bars.back().label, QString::number(now.day()));
    }
    // EXPECT carries on after a failure, so this restore is reached; an ASSERT above would return
    // first and leave Berlin time set.
    if (had) qputenv("TZ", before);
    else qunsetenv("TZ");
    tzset();
}

// A positive value gets value / top * 130 + 2, so 500 of 1000 is 67. Others stay at 2, which also
// avoids dividing by a top of 0. Near the largest Money, multiplying before dividing would
// overflow as integers.
TEST(ChartBars, HeightsScaleToTheTopValue) {
    struct Case {
        Money value;
        Money top;
        double height;
    };
    const Money big = std::numeric_limits<Money>::max();
    for (const Case& c : std::vector<Case>{{500, 1000, 67},
                                           {1000, 1000, 132},
                                           {-200, 1000, 2},
                                           {0, 1000, 2},
                                           {0, 0, 2},
                                           {-5, 0, 2},
                                           {1, 3, 130.0 / 3 + 2},
                                           {big, big, 132},
                                           {big / 2, big, 67}}) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.top);
        EXPECT_NEAR(chartBarHeight(c.value, c.top), c.height, 1e-9);
    }
    // The top stays at 0 when all values are negative.
    EXPECT_EQ(chartTop({{u"a"_s, -3}, {u"b"_s, -1}}), 0);
    EXPECT_EQ(chartTop({{u"a"_s, -3}, {u"b"_s, 40}, {u"c"_s, 12}}), 40);
}

std::shared_ptr<Product> product(const char* name, double stock, std::optional<double> alert = std::nullopt) {
    auto p = std::make_shared<Product>(QString::fromLatin1(name), u"box"_s, 100);
    p->stock = stock;
    p->lowStockAt = alert;
    return p;
}

// Stock equal to the level counts as low: 5 against the default of 5. A product's own level wins
// over the default, so 9 is listed against 10. NaN compares false with any level and stays out.
TEST(LowStock, ProductsAtOrBelowTheirLevelLowestFirst) {
    Settings settings;
    settings.lowStockDefault = 5;
    ProductCatalogue catalogue;
    auto add = [&catalogue](std::shared_ptr<const Product> p) { catalogue.insertOrAssign(p->id, p); };
    add(product("plenty", 50));
    add(product("at the default", 5));
    add(product("own level", 9, 10));
    add(product("empty", 0));
    add(product("below zero", -2));
    add(product("not a number", std::nan("")));
    // Stock 1 is under the default of 5, so the active flag alone keeps this product out.
    auto hidden = product("hidden", 1);
    hidden->active = false;
    add(hidden);
    auto untracked = product("untracked", 1);
    untracked->trackStock = false;
    add(untracked);
    QStringList names;
    for (const auto& p : lowStockProducts(catalogue, settings)) names << p->name;
    EXPECT_EQ(names, (QStringList{u"below zero"_s, u"empty"_s, u"at the default"_s, u"own level"_s}));
    EXPECT_TRUE(lowStockOrder(*product("a", 1), *product("b", 2)));
    // Equal stocks must compare false, since sorting needs a strict order.
    EXPECT_FALSE(lowStockOrder(*product("a", 2), *product("b", 2)));
}

}  // namespace
}  // namespace calvera
