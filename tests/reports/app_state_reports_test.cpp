// AppState::loadReport over a real data folder: a period's documents not yet in memory are loaded
// before the summary, the start-up load is waited for, and a failed start-up load is refused.

#include "frame/app_state.h"
#include "reports/report_period.h"
#include "reports/report_summary.h"
#include "storage/json_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/print_to.h"

#include <memory>


using namespace Qt::Literals::StringLiterals;

namespace calvera {
namespace {

const LocalTime kNow = LocalTime::fromParts(2025, 6, 1, 10, 0);

class LoadReportTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    DataFolder folder() const { return DataFolder(u"calvera"_s, tmp.path()); }

    // Writes one sale of `total` at noon of each day from `first` for `days` days.
    void writeSales(const LocalTime& first, int days, Money total) {
        JsonStore store(folder());
        AppData data = store.loadAll(kNow);
        for (int i = 0; i < days; ++i) {
            Sale s;
            s.time = first.addDays(i);
            SaleLine l;
            l.total = total;
            s.lines = {l};
            data.sales.push_back(s);
            store.saveSalesDay(data, s.time).waitForFinished();
        }
    }
    static QString failureOf(QFuture<ReportSummary> f) {
        try {
            f.waitForFinished();
        } catch (const AppError& e) {
            return e.text();
        }
        return {};
    }
};

TEST_F(LoadReportTest, LoadsThePeriodsDocumentsBeforeSumming) {
    writeSales(LocalTime::fromParts(2025, 1, 10, 12), 10, 100);  // long before the 92 days of start-up
    writeSales(LocalTime::fromParts(2025, 5, 26, 12), 7, 1000);
    AppState state(std::make_unique<JsonStore>(folder()), [] { return kNow; });
    state.load();
    EXPECT_EQ(state.data().sales.size(), 7u);

    QFuture<ReportSummary> old =
        state.loadReport(LocalTime::fromParts(2025, 1, 12), LocalTime::fromParts(2025, 1, 15));
    ASSERT_TRUE(old.isFinished());
    EXPECT_EQ(old.result().salesCount, 3);
    EXPECT_EQ(old.result().collected, 300);
    // Only the period's days were read, once.
    EXPECT_EQ(state.data().sales.size(), 7u + 4u);  // 12..15 January, the end day's document included
    EXPECT_TRUE(state.store().loadedDays().contains(u"2025-01-12"_s));
    EXPECT_FALSE(state.store().loadedDays().contains(u"2025-01-11"_s));

    const PeriodBounds week = rangeBounds(ReportRange::week, kNow);
    EXPECT_EQ(state.loadReport(week.start, week.end).result().collected, 7000);
    EXPECT_EQ(state.loadReport(week.start, week.end).result().collected, 7000);
    EXPECT_EQ(state.data().sales.size(), 11u);
}

TEST_F(LoadReportTest, WaitsForTheStartUpLoad) {
    writeSales(LocalTime::fromParts(2025, 5, 30, 12), 2, 500);
    AppState state(std::make_unique<JsonStore>(folder()), [] { return kNow; });
    const PeriodBounds week = rangeBounds(ReportRange::week, kNow);
    QFuture<ReportSummary> report = state.loadReport(week.start, week.end);
    EXPECT_FALSE(report.isFinished());
    state.load();
    ASSERT_TRUE(report.isFinished());
    EXPECT_EQ(report.result().collected, 1000);
}

TEST_F(LoadReportTest, AFailedStartUpLoadGivesNoFigures) {
    writeSales(LocalTime::fromParts(2025, 5, 30, 12), 2, 500);
    QFile days(folder().fileOf(u"days.json"_s));
    ASSERT_TRUE(days.open(QIODevice::WriteOnly | QIODevice::Truncate));
    days.write("{\"not\":\"a list\"}");
    days.close();
    AppState state(std::make_unique<JsonStore>(folder()), [] { return kNow; });
    state.load();
    ASSERT_TRUE(state.loadError());
    const PeriodBounds today = rangeBounds(ReportRange::today, kNow);
    EXPECT_EQ(failureOf(state.loadReport(today.start, today.end)), AppState::kLoadErrorText);
}

}  // namespace
}  // namespace calvera
