// The Sales section over 30,000 loaded sales (92 days of 300 sales and 2,576 refunds; 3,280 with
// CALVERA_BENCH_SMOKE=1), in a 1280 x 800 window offscreen:
//   keystroke   one key typed into (or erased from) the history's search field, until the list
//               shows the new rows: the key event, the search over every loaded sale, the rows of
//               the newest 300, the list's layout and the painting of its visible rows.
// Target: keystroke median at most 30 ms. Prints the median and 95th percentile at the end.

#include "records/app_data.h"
#include "selling/screens/sales_history_page.h"

#include "ui_bench.h"

#include <QLineEdit>

#include <array>
#include <random>
#include <vector>

using namespace calvera;
using namespace calvera::bench;

namespace {

constexpr int kSalesPerDay = 300;
constexpr int kRefundEvery = 11;  // one refund for every 11 sales: 28 a day

// Sales of 1 to 4 lines from a small pharmacy's shelf, some with customers, paid in cash, card or
// on account, and refunds of some of them the same day.
void fillSales(AppData& data, const LocalTime& today) {
    static const std::array<const char*, 8> customers{"", "", "", "Ilse Marrow", "Noor Haddad", "Rafe Kilner",
                                                      "Mira Osei", "Tomas Brandt"};
    std::mt19937_64 rng(20251217);
    int sold = 0, refunded = 0;
    data.sales.reserve(size_t(historyDays()) * (kSalesPerDay + kSalesPerDay / kRefundEvery));
    for (int d = historyDays() - 1; d >= 0; --d) {
        const LocalTime day = today.addDays(-d);
        for (int i = 0; i < kSalesPerDay; ++i) {
            Sale s;
            s.number = QStringLiteral("S-%1").arg(++sold, 6, 10, QLatin1Char('0'));
            s.time = LocalTime::fromParts(day.date().year(), day.date().month(), day.date().day(), 8).addSecs(i * 150);
            s.customerName = QString::fromUtf8(customers[rng() % customers.size()]);
            const int lines = 1 + int(rng() % 4);
            for (int k = 0; k < lines; ++k) {
                SaleLine l;
                l.name = QString::fromUtf8(kShelfNames[rng() % kShelfNames.size()]);
                l.qty = double(1 + rng() % 3);
                l.unitPrice = Money(100 + rng() % 3000);
                l.gross = Money(l.qty) * l.unitPrice;
                l.total = l.gross;
                s.lines.push_back(l);
            }
            s.payments = {{rng() % 3 == 0 ? PayMethod::card : PayMethod::cash, s.total()}};
            data.sales.push_back(s);
            if (i % kRefundEvery == 0) {
                Sale r;
                r.number = QStringLiteral("R-%1").arg(++refunded, 6, 10, QLatin1Char('0'));
                r.kind = SaleKind::refund;
                r.time = s.time.addSecs(60);
                r.refundOf = s.id;
                r.customerName = s.customerName;
                SaleLine l = s.lines[0];
                l.sku = QStringLiteral("#0");
                r.lines.push_back(l);
                r.payments = {{PayMethod::cash, l.total}};
                data.sales.push_back(r);
            }
        }
    }
}

struct Screen : BenchWindow {
    SalesHistoryPage* page = nullptr;

    Screen() : BenchWindow(LocalTime::fromParts(2025, 6, 3, 10, 0)) {
        fillSales(state->data(), now);
        page = showPage<SalesHistoryPage>();
        page->searchField()->setFocus();
        QApplication::processEvents();
    }

    // The next frame's work without the platform's flush: the list's layout and its visible rows.
    void showList() {
        QCoreApplication::sendPostedEvents();
        page->list()->doItemsLayout();
        page->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    }
};

std::vector<double>& samples() {
    static std::vector<double> s;
    return s;
}

void BM_HistoryKeystroke(benchmark::State& state) {
    Screen& s = screen<Screen>();
    TypingScript script{"s-0012", "para", "ilse", "r-00", "syrup"};
    for (auto _ : state) {
        const ScriptKey key = script.next();
        timeIteration(state, samples(), [&] {
            key.sendTo(s.page->searchField());
            s.showList();
        });
    }
    state.counters["sales"] = double(s.state->data().sales.size());
    state.counters["rows"] = double(s.page->model()->rowCount());
}
BENCHMARK(BM_HistoryKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 20 : 200);

}  // namespace

int main(int argc, char** argv) {
    return runScreenBenchmarks(argc, argv, [] {
        const size_t sales = screenHolder<Screen>() ? screenHolder<Screen>()->state->data().sales.size() : 0;
        screenHolder<Screen>().reset();
        std::printf("\nSales history over %zu loaded sales (target: keystroke median <= 30 ms)\n", sales);
        printTimings("keystroke", samples());
    });
}
