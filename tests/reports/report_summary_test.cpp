// Report periods and their summary: bounds around midnight and across daylight-saving changes,
// refunds, margin, takings by hour and day, best sellers, loose quantities and saturating sums.

#include "reports/report_period.h"
#include "reports/report_summary.h"

#include <QFile>

#include <gtest/gtest.h>

#include "support/print_to.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>


using namespace Qt::Literals::StringLiterals;

namespace calvera {

// Checks the day bounds rangeBounds gives for a named period and the figures summarize draws from
// the sales inside such bounds. Small builders make lines and sales; the tests pass them to
// summarize and read totals, takings by hour, day and product, and derived values such as margin
// and bestSellers. Local time depends on the process's time zone, so tests about clock changes
// hold a ZoneGuard while they build times and ask for bounds. PrintTo lets GoogleTest show a
// readable time when a check fails.
inline void PrintTo(const LocalTime& t, std::ostream* os) { *os << t.toIso().toStdString(); }

namespace {

LocalTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int us = 0) {
    return LocalTime::fromParts(y, m, d, h, min, s, us);
}

// Sets the process's time zone for one test and puts the previous one back.
class ZoneGuard {
public:
    // The old value is read in the initialiser list, before the body overwrites TZ. tzset makes
    // the C library take up the new zone, so a test creates the guard before it builds its local
    // times.
    explicit ZoneGuard(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), previous_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // Runs on each way out of the test, also when a fatal check returns early, so later tests get
    // their zone back.
    ~ZoneGuard() {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from an empty one, as qgetenv returns an empty array for both.
    bool had_;
    QByteArray previous_;
};

// Asked before a ZoneGuard is created: the C library may take UTC for a zone it cannot find, and
// the checks for a 23-hour day would then fail.
bool haveZone(const char* zone) { return QFile::exists(u"/usr/share/zoneinfo/"_s + QString::fromLatin1(zone)); }

// ---- periods ----

TEST(ReportPeriods, BoundsAreWholeLocalDays) {
    // UTC has no clock changes, so the results do not depend on the zone of the machine.
    const ZoneGuard zone("UTC");
    struct Case {
        const char* name;
        ReportRange range;
        LocalTime now, start, end;
    };
    // A week counts today as its seventh day: on 3 March 2025 it starts on 25 February, four days
    // of February and three of March, and in the leap year 2024 on 26 February.
    const Case cases[] = {
        {"today at midnight", ReportRange::today, at(2025, 3, 3), at(2025, 3, 3), at(2025, 3, 4)},
        {"today just before midnight", ReportRange::today, at(2025, 3, 3, 23, 59, 59, 999999), at(2025, 3, 3),
         at(2025, 3, 4)},
        {"yesterday on 1 January", ReportRange::yesterday, at(2025, 1, 1, 0, 0, 0, 1), at(2024, 12, 31),
         at(2025, 1, 1)},
        {"week on 3 March", ReportRange::week, at(2025, 3, 3, 10), at(2025, 2, 25), at(2025, 3, 4)},
        {"week on 3 March of a leap year", ReportRange::week, at(2024, 3, 3, 10), at(2024, 2, 26), at(2024, 3, 4)},
        {"30 days on 3 March", ReportRange::month, at(2025, 3, 3, 10), at(2025, 2, 2), at(2025, 3, 4)},
        {"30 days across the year", ReportRange::month, at(2025, 1, 10), at(2024, 12, 12), at(2025, 1, 11)},
        {"this month on its first day", ReportRange::thisMonth, at(2025, 3, 1, 8), at(2025, 3, 1), at(2025, 3, 2)},
        {"this month on its last day", ReportRange::thisMonth, at(2025, 12, 31, 23), at(2025, 12, 1),
         at(2026, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PeriodBounds b = rangeBounds(c.range, c.now);
        EXPECT_EQ(b.start, c.start);
        EXPECT_EQ(b.end, c.end);
    }
}

TEST(ReportPeriods, DaysStayWholeAcrossADaylightSavingChange) {
    if (!haveZone("America/New_York")) GTEST_SKIP() << "no time-zone data";
    const ZoneGuard zone("America/New_York");
    constexpr int64_t kHour = 3600LL * 1000000;
    struct Case {
        const char* name;
        ReportRange range;
        LocalTime now, start, end;
        int64_t hours;
    };
    const Case cases[] = {
        {"the spring-forward day has 23 hours", ReportRange::today, at(2025, 3, 9, 12), at(2025, 3, 9),
         at(2025, 3, 10), 23},
        {"the fall-back day has 25 hours", ReportRange::today, at(2025, 11, 2, 12), at(2025, 11, 2),
         at(2025, 11, 3), 25},
        {"a week over the spring change", ReportRange::week, at(2025, 3, 12, 9), at(2025, 3, 6), at(2025, 3, 13),
         7 * 24 - 1},
        {"yesterday after the fall change", ReportRange::yesterday, at(2025, 11, 3, 0, 30), at(2025, 11, 2),
         at(2025, 11, 3), 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PeriodBounds b = rangeBounds(c.range, c.now);
        EXPECT_EQ(b.start, c.start);
        EXPECT_EQ(b.end, c.end);
        // The dates alone would look the same in a zone without clock changes; the elapsed time
        // proves the change was taken in. The week lasts 7 * 24 - 1 = 167 hours.
        EXPECT_EQ(b.end.toEpochMicros() - b.start.toEpochMicros(), c.hours * kHour);
    }
}

// ---- summary ----

SaleLine line(const char* productId, const char* name, double qty, Money total, Money tax = 0, Money unitCost = 0) {
    SaleLine l;
    l.productId = QString::fromLatin1(productId);
    l.name = QString::fromLatin1(name);
    l.qty = qty;
    l.total = total;
    l.tax = tax;
    l.gross = total;
    l.unitCost = unitCost;
    return l;
}

// Without payments a sale still counts in the totals, which come from its lines; paidBy is fed by
// the payments.
Sale sale(const LocalTime& time, std::vector<SaleLine> lines, std::vector<Payment> payments = {},
          SaleKind kind = SaleKind::sale) {
    Sale s;
    s.time = time;
    s.kind = kind;
    s.lines = std::move(lines);
    s.payments = std::move(payments);
    return s;
}

// Made during start-up, before any ZoneGuard exists, so the test that sums sales in another zone
// takes its bounds from rangeBounds instead.
const LocalTime kStart = at(2025, 6, 1);
const LocalTime kEnd = at(2025, 6, 8);

TEST(ReportSummaryTest, ARefundLowersWhatThePartSaysAndNothingElse) {
    SaleLine sold = line("p1", "Aspirin", 2, 2200, 200, 600);
    sold.discount = 50;
    const std::vector<Sale> sales = {
        sale(at(2025, 6, 2, 10), {sold}, {{PayMethod::cash, 2200}}),
        sale(at(2025, 6, 3, 15), {line("p1", "Aspirin", 1, 1100, 100, 600)}, {{PayMethod::cash, 1100}},
             SaleKind::refund),
    };
    // The sale brings net 2200 - 200 = 2000 and cost 2 * 600 = 1200; the refund takes back 1000
    // and 600. Gross, discounts and items describe what was sold, so the refund leaves them as
    // they are, while the product's qty falls from 2 to 1.
    const ReportSummary r = summarize(sales, kStart, kEnd);
    EXPECT_EQ(r.salesCount, 1);
    EXPECT_EQ(r.refundCount, 1);
    EXPECT_EQ(r.gross, 2200);
    EXPECT_EQ(r.discounts, 50);
    EXPECT_EQ(r.refunded, 1100);
    EXPECT_EQ(r.collected, 1100);
    EXPECT_EQ(r.net, 1000);
    EXPECT_EQ(r.tax, 100);
    EXPECT_EQ(r.cost, 600);
    EXPECT_DOUBLE_EQ(r.items, 2);
    EXPECT_EQ(r.paidBy(PayMethod::cash), 1100);
    EXPECT_EQ(r.byDay.value(u"2025-06-02"_s), 2200);
    EXPECT_EQ(r.byDay.value(u"2025-06-03"_s), -1100);
    EXPECT_EQ(r.byHour[10], 2200);
    EXPECT_EQ(r.byHour[15], -1100);
    ASSERT_EQ(r.byProduct.size(), 1u);
    const ProductSales& p = *r.byProduct.find(u"p1"_s);
    EXPECT_DOUBLE_EQ(p.qty, 1);
    EXPECT_EQ(p.net, 1000);
    EXPECT_EQ(p.profit, 1000 - 600);
}

// Margin is (net - cost) / net: a lone refund gives (-1000 + 600) / -1000 = 0.4. With a net of 0
// it is 0.0, since there is nothing to divide by. Cost is rounded to a whole minor unit: 0.5 * 1
// becomes 1, so a net of 10 gives 0.9.
TEST(ReportSummaryTest, Margins) {
    struct Case {
        const char* name;
        std::vector<Sale> sales;
        Money net, cost;
        double margin;
    };
    const std::vector<Case> cases = {
        {"only a refund", {sale(at(2025, 6, 2), {line("p", "x", 1, 1100, 100, 600)}, {}, SaleKind::refund)}, -1000,
         -600, 0.4},
        {"missing costs count as 0", {sale(at(2025, 6, 2), {line("p", "x", 4, 1000)})}, 1000, 0, 1.0},
        {"half a minor unit of cost rounds away from zero", {sale(at(2025, 6, 2), {line("p", "x", 0.5, 10, 0, 1)})},
         10, 1, 0.9},
        {"no sales", {}, 0, 0, 0.0},
        {"net 0 with a cost", {sale(at(2025, 6, 2), {line("p", "x", 1, 0, 0, 300)})}, 0, 300, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportSummary r = summarize(c.sales, kStart, kEnd);
        EXPECT_EQ(r.net, c.net);
        EXPECT_EQ(r.cost, c.cost);
        EXPECT_DOUBLE_EQ(r.margin(), c.margin);
    }
    // The product's profit uses the same rounded cost: 10 - 1 = 9.
    const ReportSummary half = summarize({sale(at(2025, 6, 2), {line("p", "x", 0.5, 10, 0, 1)})}, kStart, kEnd);
    EXPECT_EQ(half.byProduct.find(u"p"_s)->profit, 9);
}

// Each amount is a different power of ten, so the sum tells which sales were counted: 110 is the
// one at the start plus the one in the last microsecond.
TEST(ReportSummaryTest, OnlySalesInsideThePeriodCount) {
    const std::vector<Sale> sales = {
        sale(at(2025, 5, 31, 23, 59, 59, 999999), {line("p", "x", 1, 1)}),
        sale(kStart, {line("p", "x", 1, 10)}),
        sale(at(2025, 6, 7, 23, 59, 59, 999999), {line("p", "x", 1, 100)}),
        sale(kEnd, {line("p", "x", 1, 1000)}),
    };
    const ReportSummary r = summarize(sales, kStart, kEnd);
    EXPECT_EQ(r.salesCount, 2);
    EXPECT_EQ(r.collected, 110);
    EXPECT_EQ(r.start, kStart);
    EXPECT_EQ(r.end, kEnd);
}

TEST(ReportSummaryTest, DaysWithAChangeOfTheClockKeepAllTheirSales) {
    if (!haveZone("America/New_York")) GTEST_SKIP() << "no time-zone data";
    const ZoneGuard zone("America/New_York");
    const std::vector<Sale> sales = {
        sale(at(2025, 3, 8, 23, 59, 59, 999999), {line("p", "x", 1, 1)}),
        sale(at(2025, 3, 9, 0, 0), {line("p", "x", 1, 10)}),
        sale(at(2025, 3, 9, 1, 59), {line("p", "x", 1, 100)}),
        sale(at(2025, 3, 9, 3, 0), {line("p", "x", 1, 1000)}),
        sale(at(2025, 3, 9, 23, 59, 59, 999999), {line("p", "x", 1, 10000)}),
        sale(at(2025, 3, 10, 0, 0), {line("p", "x", 1, 100000)}),
        sale(at(2025, 11, 2, 1, 30), {line("p", "x", 1, 1)}),
        sale(at(2025, 11, 2, 23, 0), {line("p", "x", 1, 2)}),
        sale(at(2025, 11, 3, 0, 0), {line("p", "x", 1, 4)}),
    };
    // 02:00 to 02:59 does not exist on 9 March, so 01:59 and 03:00 are a minute apart and both
    // count: 10 + 100 + 1000 + 10000 = 11110.
    const PeriodBounds spring = rangeBounds(ReportRange::today, at(2025, 3, 9, 12));
    EXPECT_EQ(summarize(sales, spring.start, spring.end).collected, 11110);
    // 01:30 comes twice on 2 November, and either reading falls in the 25-hour day: 1 + 2 = 3,
    // with the sale at the next midnight left out.
    const PeriodBounds fall = rangeBounds(ReportRange::yesterday, at(2025, 11, 3, 8));
    EXPECT_EQ(summarize(sales, fall.start, fall.end).collected, 3);
}

TEST(ReportSummaryTest, TakingsByHourAndByDay) {
    const std::vector<Sale> sales = {
        sale(at(2025, 6, 1, 6, 5), {line("a", "A", 1, 100)}),
        sale(at(2025, 6, 1, 6, 59), {line("a", "A", 1, 50)}),
        sale(at(2025, 6, 3, 6, 30), {line("a", "A", 1, 1000)}),
        sale(at(2025, 6, 3, 22, 0), {line("a", "A", 1, 7)}),
        sale(at(2025, 6, 3, 22, 10), {line("a", "A", 1, 7)}, {}, SaleKind::refund),
    };
    const ReportSummary r = summarize(sales, kStart, kEnd);
    // An hour adds up over the days of the period: 100 + 50 on 1 June and 1000 on 3 June make
    // 1150.
    EXPECT_EQ(r.byHour[6], 1150);
    EXPECT_EQ(r.byHour[22], 0);
    EXPECT_EQ(r.byHour[12], 0);
    ASSERT_EQ(r.byDay.size(), 2u);
    EXPECT_EQ(r.byDay.at(0).first, u"2025-06-01"_s);
    EXPECT_EQ(r.byDay.at(0).second, 150);
    EXPECT_EQ(r.byDay.at(1).first, u"2025-06-03"_s);
    EXPECT_EQ(r.byDay.at(1).second, 1000);
    // A day without sales gets no key, so readers of byDay must supply the 0 themselves.
    EXPECT_FALSE(r.byDay.contains(u"2025-06-02"_s));
}

TEST(ReportSummaryTest, ProductsKeepTheirFirstNameAndCountPacks) {
    SaleLine loose = line("tabs", "Tablets (loose)", 3, 90);
    loose.perPack = 0.1;  // 3 units of a pack of 10
    const std::vector<Sale> sales = {
        sale(at(2025, 6, 2), {line("tabs", "Tablets", 2, 2000), loose}),
        sale(at(2025, 6, 3), {line("tabs", "Tablets renamed", 1, 1000)}),
    };
    const ReportSummary r = summarize(sales, kStart, kEnd);
    ASSERT_EQ(r.byProduct.size(), 1u);
    const ProductSales& p = *r.byProduct.find(u"tabs"_s);
    EXPECT_EQ(p.name, u"Tablets"_s);
    // A loose line counts as qty * perPack packs, so 2 + 0.3 + 1 = 3.3, while items adds the
    // quantities as they stand and gives 6.
    EXPECT_DOUBLE_EQ(p.qty, 2 + 0.1 * 3 + 1);
    EXPECT_DOUBLE_EQ(r.items, 2 + 3 + 1);
}

TEST(ReportSummaryTest, BestSellersByNetWithTiesInOrderOfOccurrence) {
    const std::vector<Sale> sales = {sale(at(2025, 6, 2), {line("a", "A", 1, 300), line("b", "B", 1, 500),
                                                           line("c", "C", 1, 300), line("d", "D", 1, 900)}),
                                     sale(at(2025, 6, 3), {line("b", "B", 1, 500)}, {}, SaleKind::refund)};
    // The refund takes B from 500 to 0 and so to the end. A and C tie at 300 and stay in the order
    // they were first sold.
    const ReportSummary r = summarize(sales, kStart, kEnd);
    std::vector<QString> names;
    for (const ProductSales& p : r.bestSellers(10)) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<QString>{u"D"_s, u"A"_s, u"C"_s, u"B"_s}));
    EXPECT_EQ(r.bestSellers(2).size(), 2u);
    EXPECT_EQ(r.bestSellers(2)[1].name, u"A"_s);
    EXPECT_TRUE(summarize({}, kStart, kEnd).bestSellers(10).empty());
}

TEST(ReportSummaryTest, PaymentsByMethodWithRefundsNegative) {
    const std::vector<Sale> sales = {
        sale(at(2025, 6, 2), {line("a", "A", 1, 1000)}, {{PayMethod::cash, 400}, {PayMethod::mobile, 600}}),
        sale(at(2025, 6, 2), {line("a", "A", 1, 1000)}, {{PayMethod::credit, 1000}}),
        sale(at(2025, 6, 2), {line("a", "A", 1, 400)}, {{PayMethod::cash, 400}}, SaleKind::refund),
    };
    const ReportSummary r = summarize(sales, kStart, kEnd);
    // The refund hands back 400 in cash, which cancels the cash part of the split payment. A
    // method without payments, such as card, reads 0.
    EXPECT_EQ(r.paidBy(PayMethod::cash), 0);
    EXPECT_EQ(r.paidBy(PayMethod::card), 0);
    EXPECT_EQ(r.paidBy(PayMethod::mobile), 600);
    EXPECT_EQ(r.paidBy(PayMethod::credit), 1000);
    EXPECT_EQ(r.paidBy(PayMethod::other), 0);
}

TEST(ReportSummaryTest, SumsSaturateInsteadOfOverflowing) {
    constexpr Money kMax = std::numeric_limits<Money>::max();
    constexpr Money kMin = std::numeric_limits<Money>::min();
    const std::vector<Sale> big = {
        sale(at(2025, 6, 2), {line("a", "A", 1, kMax)}, {{PayMethod::cash, kMax}}),
        sale(at(2025, 6, 2), {line("a", "A", 1, kMax)}, {{PayMethod::cash, kMax}}),
    };
    // Wrapping arithmetic would turn max + max into -2; each sum stops at the limit instead.
    ReportSummary r = summarize(big, kStart, kEnd);
    EXPECT_EQ(r.collected, kMax);
    EXPECT_EQ(r.net, kMax);
    EXPECT_EQ(r.paidBy(PayMethod::cash), kMax);
    EXPECT_EQ(r.byHour[0], kMax);
    EXPECT_EQ(r.byProduct.find(u"a"_s)->net, kMax);

    const std::vector<Sale> refunds = {
        sale(at(2025, 6, 2), {line("a", "A", 1, kMax)}, {}, SaleKind::refund),
        sale(at(2025, 6, 2), {line("a", "A", 1, kMax)}, {}, SaleKind::refund),
        sale(at(2025, 6, 2), {line("a", "A", 1, kMin)}, {}, SaleKind::refund),
    };
    // The smallest value has no positive counterpart, so it must be subtracted directly: min - min
    // is 0, whereas negating it first would saturate to max and give min + max = -1.
    r = summarize(refunds, kStart, kEnd);
    EXPECT_EQ(r.refunded, kMax + kMin);  // max, then max (saturated), then + min
    EXPECT_EQ(r.collected, 0);           // -max, then min (saturated), then - min
}

}  // namespace
}  // namespace calvera
