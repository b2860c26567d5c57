// The reports over a busy month: 30 days of 300 sales with 3 lines each (a tenth of them refunds).
//
// - Summarize: summarize over those 9,000 sales for the last 30 days (target: median 10 ms at most).
// - LoadReport: AppState::loadReport of the last 30 days when every sales document is on disk and
//   none is in memory yet, the period's documents read and merged, then summed (target: 150 ms).
// The repetitions give the median. CALVERA_BENCH_SMOKE=1 uses 3 days of 5 sales.

#include "frame/app_state.h"
#include "reports/report_period.h"
#include "reports/report_summary.h"
#include "storage/json_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench_run.h"

namespace calvera {
namespace {

struct Sizes {
    int days, salesPerDay;
};

Sizes sizes() {
    if (bench::smoke()) return {3, 5};
    return {30, 300};
}

const LocalTime kNow = LocalTime::fromParts(2025, 6, 30, 20, 0);

// Sales of the last `days` days, in time order, over 400 products.
std::vector<Sale> makeSales(const Sizes& n) {
    std::mt19937_64 rng(7);
    std::vector<Sale> sales;
    sales.reserve(size_t(n.days * n.salesPerDay));
    const LocalTime first = rangeBounds(ReportRange::month, kNow).start.addDays(30 - n.days);
    for (int d = 0; d < n.days; ++d) {
        for (int i = 0; i < n.salesPerDay; ++i) {
            Sale s;
            s.number = QStringLiteral("S-%1").arg(d * n.salesPerDay + i, 6, 10, QLatin1Char('0'));
            s.kind = rng() % 10 == 0 ? SaleKind::refund : SaleKind::sale;
            const int secs = 8 * 3600 + int(int64_t(i) * 12 * 3600 / n.salesPerDay);
            s.time = LocalTime::fromParts(first.year(), first.month(), first.day()).addDays(d).addSecs(secs);
            Money total = 0;
            for (int k = 0; k < 3; ++k) {
                SaleLine l;
                const int product = int(rng() % 400);
                l.productId = QStringLiteral("p%1").arg(product);
                l.name = QStringLiteral("Product %1").arg(product);
                l.sku = QStringLiteral("SKU%1").arg(product);
                l.qty = double(1 + rng() % 3);
                l.unitPrice = Money(100 + rng() % 5000);
                l.unitCost = l.unitPrice / 2;
                l.gross = Money(l.qty * double(l.unitPrice));
                l.tax = l.gross / 10;
                l.total = l.gross;
                total += l.total;
                s.lines.push_back(l);
            }
            s.payments = {{rng() % 2 ? PayMethod::cash : PayMethod::card, total}};
            sales.push_back(std::move(s));
        }
    }
    return sales;
}

void Summarize(benchmark::State& state) {
    const std::vector<Sale> sales = makeSales(sizes());
    const PeriodBounds month = rangeBounds(ReportRange::month, kNow);
    for (auto _ : state) {
        ReportSummary r = summarize(sales, month.start, month.end);
        benchmark::DoNotOptimize(r);
    }
}

// A data folder holding the month's sales documents.
struct Folder {
    QTemporaryDir tmp;
    Folder() {
        JsonStore store(DataFolder(QStringLiteral("calvera"), tmp.path()));
        AppData data;
        data.sales = makeSales(sizes());
        QString last;
        for (const Sale& s : data.sales) {
            if (s.time.dayKey() == last) continue;
            last = s.time.dayKey();
            store.saveSalesDay(data, s.time).waitForFinished();
        }
        store.drain();
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void LoadReport(benchmark::State& state) {
    const PeriodBounds month = rangeBounds(ReportRange::month, kNow);
    // A start-up 100 days later: none of the month's documents is in memory.
    const LocalTime later = kNow.addDays(100);
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), folder().tmp.path())),
            [later] { return later; });
        app->load();
        state.ResumeTiming();
        QFuture<ReportSummary> report = app->loadReport(month.start, month.end);
        benchmark::DoNotOptimize(report.result().salesCount);
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(Summarize)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(LoadReport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace calvera

int main(int argc, char** argv) { return calvera::bench::runCoreBenchmarks(argc, argv); }
