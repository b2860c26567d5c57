// Completing a sale of 50 lines in a shop of 20,000 products with two or three batches each (as
// many as keep "products.json" under the document cap).
//
// - CompleteSaleOperation: Operations::completeSale alone (checks, pricing, batch takes by
//   expiry, stock, number, moves), in memory.
// - CompleteSaleUiThread: AppState::completeSaleNow over a temporary data folder: the operation,
//   the new cart, the notification and the encoding of the sale's documents (the day's sales, the
//   counters, the products, the month's moves, the customers) up to handing them to the writer.
//   The disk writes themselves are drained outside the timing.
// Target: 12 ms at most for the whole UI-thread part. CALVERA_BENCH_SMOKE=1 uses a tiny shop.

#include "frame/app_state.h"
#include "frame/operations.h"
#include "records/app_data.h"
#include "selling/cart_pricing.h"
#include "storage/json_store.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>

#include "bench_run.h"

namespace calvera {
namespace {

using bench::msSince;

struct Sizes {
    int products, lines, customers, salesToday, movesThisMonth;
};

Sizes sizes() {
    if (bench::smoke()) return {200, 8, 20, 10, 50};
    return {20000, 50, 2000, 300, 9000};
}

const LocalTime kNow = LocalTime::fromParts(2025, 6, 20, 17, 45);

const char* const kWords[] = {"Feverfen", "Zinnol", "Cortavex", "Lumidrop", "Nasaclear", "Dermilon",
                              "Gastrel",  "Vitabloom", "Somnira", "Allerqin", "Tussolin", "Oculane"};

// A catalogue whose batches are large enough that repeated sales do not run them out, so the
// measured work stays the same from one iteration to the next.
void fillShop(AppData& d, const Sizes& n, std::vector<std::shared_ptr<const Product>>& products) {
    std::mt19937_64 rng(7);
    d.settings.setupDone = true;
    d.settings.cashierName = QStringLiteral("Ana");
    d.settings.requireRx = false;
    d.products.reserve(size_t(n.products));
    for (int i = 0; i < n.products; ++i) {
        auto p = std::make_shared<Product>(QStringLiteral("%1 %2").arg(QString::fromLatin1(kWords[i % 12])).arg(i),
                                           QStringLiteral("box"), 200 + Money(rng() % 20000));
        p->sku = QStringLiteral("S%1").arg(i);
        if (i % 3 != 0) p->barcode = QStringLiteral("59%1").arg(1000000 + i);
        p->cost = p->price * 6 / 10;
        p->packSize = 1 + 9 * (i % 2);
        const int batches = 2 + (i % 10 == 0);
        for (int b = 0; b < batches; ++b)
            p->batches.push_back(Batch{QStringLiteral("%1%2").arg(i).arg(char('a' + b)),
                                       LocalTime::fromParts(2026 + b, 1 + int(rng() % 12), 1 + int(rng() % 28)), 900});
        p->recomputeStock();
        products.push_back(p);
        d.products.insertOrAssign(p->id, p);
    }
    for (int i = 0; i < n.customers; ++i) {
        auto c = std::make_shared<Customer>(QStringLiteral("Customer %1").arg(i));
        d.customers.insertOrAssign(c->id, c);
    }
}

// The 50 lines of a sale: distinct products, one to three packs, every fourth line loose.
Cart makeCart(const std::vector<std::shared_ptr<const Product>>& products, int lines, std::mt19937_64& rng) {
    Cart cart(kNow);
    for (int l = 0; l < lines; ++l) {
        const auto& p = products[size_t(rng() % products.size())];
        cart.lines.emplace_back(p, double(1 + l % 3), l % 4 == 3);
    }
    return cart;
}

Money totalOf(const Cart& cart, const Settings& s) { return cartTotals(cart, s).total; }

double bestOperationMs = std::numeric_limits<double>::infinity();
double bestUiMs = std::numeric_limits<double>::infinity();
double productsMb = 0;

void CompleteSaleOperation(benchmark::State& state) {
    const Sizes n = sizes();
    AppData data;
    std::vector<std::shared_ptr<const Product>> products;
    fillShop(data, n, products);
    Operations ops(data, [] { return kNow; });
    std::mt19937_64 rng(11);
    for (auto _ : state) {
        const Cart cart = makeCart(products, n.lines, rng);
        const std::vector<Payment> paid = {{PayMethod::cash, totalOf(cart, data.settings) + 500}};
        const auto t0 = std::chrono::steady_clock::now();
        Sale sale = ops.completeSale(cart, paid);
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        bestOperationMs = std::min(bestOperationMs, ms);
        benchmark::DoNotOptimize(sale);
    }
    state.counters["best_ms"] = bestOperationMs;
}

void CompleteSaleUiThread(benchmark::State& state) {
    const Sizes n = sizes();
    QTemporaryDir tmp;
    const DataFolder folder(QStringLiteral("calvera"), tmp.path());
    AppState app(std::make_unique<JsonStore>(folder), [] { return kNow; });
    app.load();
    std::vector<std::shared_ptr<const Product>> products;
    fillShop(app.data(), n, products);
    std::mt19937_64 rng(13);

    // The day so far and the month's moves, through the operation itself.
    for (int i = 0; i < n.salesToday; ++i) {
        const Cart cart = makeCart(products, 3, rng);
        app.operations().completeSale(cart, {{PayMethod::card, totalOf(cart, app.data().settings)}});
    }
    for (int i = 0; int(app.data().moves.size()) < n.movesThisMonth; ++i) {
        StockMove m;
        m.productId = products[size_t(i) % products.size()]->id;
        m.productName = products[size_t(i) % products.size()]->name;
        m.delta = 10;
        m.reason = MoveReason::receive;
        m.time = LocalTime::fromParts(2025, 6, 1 + i % 19, 9);
        app.data().moves.push_back(m);
    }
    JsonStore& store = app.store();
    for (QFuture<void> f : {store.saveProducts(app.data()), store.saveCustomers(app.data()),
                            store.saveCounters(app.data()), store.saveSalesDay(app.data(), kNow),
                            store.saveMoves(app.data(), kNow)}) {
        try {
            f.waitForFinished();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot write the shop: %s\n", e.what());
            std::abort();
        }
    }
    productsMb = double(QFileInfo(folder.fileOf(QStringLiteral("products.json"))).size()) / 1e6;

    const auto& customer = app.data().customers.at(0).second;
    for (auto _ : state) {
        Cart cart = makeCart(products, n.lines, rng);
        cart.customer = customer;
        const Money total = totalOf(cart, app.data().settings);
        app.cart() = std::move(cart);
        const auto t0 = std::chrono::steady_clock::now();
        AppState::CompletedSale done = app.completeSaleNow({{PayMethod::cash, total + 500}});
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        bestUiMs = std::min(bestUiMs, ms);
        store.drain();  // the disk writes, outside the timing
        try {
            done.saved.waitForFinished();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.counters["best_ms"] = bestUiMs;
    state.counters["products_MB"] = productsMb;
}

BENCHMARK(CompleteSaleOperation)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CompleteSaleUiThread)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace calvera

int main(int argc, char** argv) {
    using namespace calvera;
    return bench::runCoreBenchmarks(argc, argv, [] {
        const Sizes n = sizes();
        std::printf("\nsale summary (best of each, %d lines, %d products, products.json %.1f MB): "
                    "Operations::completeSale %.3f ms, AppState::completeSaleNow on the UI thread up to the writer "
                    "%.2f ms (target <= 12)\n",
                    n.lines, n.products, productsMb, bestOperationMs, bestUiMs);
    });
}
