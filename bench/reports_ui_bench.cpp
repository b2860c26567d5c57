// The Reports section over 92 days of 300 sales a day (with a refund for every 11 sales; 10 days
// with CALVERA_BENCH_SMOKE=1) and 2,000 products (200 with a batch near its expiry), in a 1280 x 800
// window offscreen:
//   rebuild after a sale   one sale added to memory and the notification sent, until the page shows
//                          it: the reload with the summary over every loaded sale, the low-stock list,
//                          the shift and expiry cards, the tiles, payments, chart and best sellers,
//                          and the painting of the page.
// Measured with the page on "Today" and on "Last 30 days". Target: median at most 50 ms.
// Prints the median and 95th percentile of each at the end.

#include "records/app_data.h"
#include "reports/screens/reports_page.h"

#include "ui_bench.h"

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace calvera;
using namespace calvera::bench;

namespace {

constexpr int kSalesPerDay = 300;
constexpr int kRefundEvery = 11;
constexpr int kProducts = 2000;

void fillProducts(AppData& data, const LocalTime& today, std::mt19937_64& rng) {
    data.products.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        auto p = std::make_shared<Product>(QStringLiteral("%1 #%2").arg(QString::fromUtf8(kShelfNames[size_t(i) % kShelfNames.size()])).arg(i),
                                           QStringLiteral("box"), Money(100 + rng() % 3000));
        p->stock = i % 20 == 0 ? double(rng() % 6) - 1 : double(10 + rng() % 200);  // one in 20 low
        // One in 10 with a batch expired or expiring within the warning window, for the expiry card.
        if (i % 10 == 5) {
            p->cost = p->price / 2;
            p->batches = {Batch{QStringLiteral("L%1").arg(i), today.addDays(int(rng() % 120) - 30), p->stock}};
        }
        data.products.insertOrAssign(p->id, p);
    }
}

Sale makeSale(const LocalTime& time, const AppData& data, std::mt19937_64& rng) {
    Sale s;
    s.time = time;
    const int lines = 1 + int(rng() % 4);
    for (int k = 0; k < lines; ++k) {
        const auto& product = data.products.at(size_t(rng() % data.products.size())).second;
        SaleLine l;
        l.productId = product->id;
        l.name = product->name;
        l.qty = double(1 + rng() % 3);
        l.unitPrice = product->price;
        l.unitCost = product->price / 2;
        l.gross = Money(l.qty) * l.unitPrice;
        l.total = l.gross;
        l.tax = l.total / 11;
        s.lines.push_back(l);
    }
    s.payments = {{rng() % 3 == 0 ? PayMethod::card : PayMethod::cash, s.total()}};
    return s;
}

void fillSales(AppData& data, const LocalTime& today, std::mt19937_64& rng) {
    data.sales.reserve(size_t(historyDays()) * (kSalesPerDay + kSalesPerDay / kRefundEvery + 1) + 1000);
    for (int d = historyDays() - 1; d >= 0; --d) {
        const QDate day = today.addDays(-d).date();
        for (int i = 0; i < kSalesPerDay; ++i) {
            Sale s = makeSale(LocalTime::fromParts(day.year(), day.month(), day.day(), 8).addSecs(i * 100), data, rng);
            data.sales.push_back(s);
            if (i % kRefundEvery == 0) {
                Sale r;
                r.kind = SaleKind::refund;
                r.time = s.time.addSecs(60);
                r.refundOf = s.id;
                r.lines.push_back(s.lines[0]);
                r.payments = {{PayMethod::cash, s.lines[0].total}};
                data.sales.push_back(r);
            }
        }
    }
}

struct Screen : BenchWindow {
    ReportsPage* page = nullptr;
    std::mt19937_64 rng{20251217};

    Screen() : BenchWindow(LocalTime::fromParts(2025, 6, 3, 17, 0)) {
        fillProducts(state->data(), now, rng);
        fillSales(state->data(), now, rng);
        page = showPage<ReportsPage>();
    }

    // A sale of now, with the stock it takes from its products (each sold product replaced by a new
    // record, as a completed sale does), then the page as the next frame shows it.
    void sellAndShow() {
        now = now.addSecs(1);
        AppData& data = state->data();
        const Sale sale = makeSale(now, data, rng);
        for (const SaleLine& l : sale.lines) {
            auto sold = std::make_shared<Product>(*data.products.value(l.productId));
            sold->stock -= l.qty;
            if (!sold->batches.empty()) sold->batches.front().qty -= l.qty;
            data.products.insertOrAssign(sold->id, sold);
        }
        data.sales.push_back(sale);
        state->notify();
        QCoreApplication::sendPostedEvents();
        page->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    }
};

std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> s;
    return s;
}

void BM_RebuildAfterSale(benchmark::State& state, ReportRange range, const char* name) {
    Screen& s = screen<Screen>();
    s.page->selectRange(range);
    QApplication::processEvents();
    for (auto _ : state) timeIteration(state, samples()[name], [&] { s.sellAndShow(); });
    if (!s.page->report()) state.SkipWithError("no report shown");
    state.counters["sales"] = double(s.state->data().sales.size());
    state.counters["salesCount"] = s.page->report() ? double(s.page->report()->salesCount) : 0;
}
BENCHMARK_CAPTURE(BM_RebuildAfterSale, today, ReportRange::today, "today")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(smoke() ? 5 : 100);
BENCHMARK_CAPTURE(BM_RebuildAfterSale, last30days, ReportRange::month, "last 30 days")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(smoke() ? 5 : 100);

}  // namespace

int main(int argc, char** argv) {
    return runScreenBenchmarks(argc, argv, [] {
        const size_t sales = screenHolder<Screen>() ? screenHolder<Screen>()->state->data().sales.size() : 0;
        screenHolder<Screen>().reset();
        std::printf("\nReports page rebuilt after a sale, %zu loaded sales (target: median <= 50 ms)\n", sales);
        for (const auto& [name, v] : samples()) printTimings(name, v, 14);
    });
}
