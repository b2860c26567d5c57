// Imported rows into products: rowsToProducts over a table of 200,000 rows (2,000 with
// CALVERA_BENCH_SMOKE=1) against 20,000 stored products (200), a third of the rows matching stored
// products by barcode or SKU, a few products spread over several batch rows, the rest new.
// Reports the table's memory and the memory the step takes at its height above it.

#include "bench_memory.h"
#include "catalogue/import_rows.h"

#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace calvera;

namespace {

using calvera::bench::smoke;

int rowCount() { return smoke() ? 2000 : 200000; }
int storedCount() { return smoke() ? 200 : 20000; }

// Pads the number to eleven digits behind "50", thirteen characters in all: 42 gives
// 5000000000042.
QString barcodeOf(int i) { return QStringLiteral("50%1").arg(i, 11, 10, QLatin1Char('0')); }

// Built once, on the first call, and keyed by product id. Product i carries barcodeOf(i) and
// SKU-i, the two values makeTable draws on for the rows meant to match.
const StoredProducts& storedProducts() {
    static const StoredProducts s = [] {
        StoredProducts out;
        for (int i = 0; i < storedCount(); ++i) {
            auto p = std::make_shared<Product>(QStringLiteral("Stored product %1").arg(i), QStringLiteral("box"), 100 + i);
            p->barcode = barcodeOf(i);
            p->sku = QStringLiteral("SKU-%1").arg(i);
            p->category = QStringLiteral("Category %1").arg(i % 40);
            p->stock = i % 50;
            out.insertOrAssign(p->id, p);
        }
        return out;
    }();
    return s;
}

ImportTable makeTable() {
    // The fixed seed gives the same rows on each run, so timings can be compared.
    std::mt19937 rng(7);
    ImportTable t;
    t.headers = {"Name", "Generic", "Strength", "Form", "Pack", "Price", "Cost", "Barcode", "SKU", "Category",
                 "Stock", "Batch", "Expiry"};
    t.keys = {"name", "generic", "strength", "form", "pack", "price", "cost", "barcode", "sku", "category",
              "stock", "batch", "expiry"};
    const int n = rowCount(), stored = storedCount();
    t.rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        ImportRow row(i + 2);
        // Kinds 0 and 1 point at a stored product by barcode or by SKU, a sixth of the rows each.
        // Kind 2 has a batch, kind 3 an expiry, and kind 5 no barcode.
        const int kind = int(rng() % 6);
        const int s = int(rng() % unsigned(stored));
        // New barcodes start at 1,000,000, far above the stored numbers, so they cannot match by
        // accident. Dividing by 3 lets three neighbouring rows share a product: rows 6, 7 and 8
        // all use 1000002.
        const QString barcode = kind == 0 ? barcodeOf(s) : (kind == 5 ? QString() : barcodeOf(1000000 + i / 3));
        // The stored SKUs are in capitals, so these rows match only if the comparison ignores
        // case.
        const QString sku = kind == 1 ? QStringLiteral("sku-%1").arg(s) : QStringLiteral("NEW-%1").arg(i / 3);
        const QStringList cells{QStringLiteral("Product %1").arg(i / 3), QStringLiteral("Paracetamol"),
                                QStringLiteral("500 mg"), QStringLiteral("Tablet"), QStringLiteral("10 x 10"),
                                QStringLiteral("%1.50").arg(i % 300), QStringLiteral("1.20"), barcode, sku,
                                QStringLiteral("Pain"), QString::number(i % 90),
                                kind == 2 ? QStringLiteral("L%1").arg(i % 4) : QString(),
                                kind == 3 ? QStringLiteral("03/2027") : QString()};
        // The cells go in by position, so their order must stay that of the headers and keys
        // above.
        for (const QString& c : cells) row.appendCell(c);
        t.rows.push_back(std::move(row));
    }
    return t;
}

const ImportTable& table() {
    static const ImportTable t = makeTable();
    return t;
}

void BM_rowsToProducts(benchmark::State& state) {
    size_t products = 0;
    for (auto _ : state) {
        ImportResult r = rowsToProducts(table(), storedProducts(), Currency{});
        products = r.products.size();
        benchmark::DoNotOptimize(r.products.data());
        // Freeing the products is kept out of the time.
        state.PauseTiming();
        r = {};
        state.ResumeTiming();
    }
    state.counters["rows"] = double(table().rows.size());
    state.counters["products"] = double(products);
}

BENCHMARK(BM_rowsToProducts)->Unit(benchmark::kMillisecond);

// Memory, measured once on fresh memory before the timed runs: what the table takes, and what
// rowsToProducts takes at its height on top of it (its result included).
void reportMemory() {
    // Builds the stored products first, so that their memory is not counted as the table's.
    storedProducts();
    const int64_t before = bench_memory::residentBytes();
    const ImportTable& t = table();
    const int64_t tableBytes = bench_memory::residentBytes() - before;
    // Forgets the peak reached while the table was built, leaving only what rowsToProducts adds.
    bench_memory::resetPeak();
    const int64_t base = bench_memory::residentBytes();
    {
        ImportResult r = rowsToProducts(t, storedProducts(), Currency{});
        benchmark::DoNotOptimize(r.products.data());
    }
    const int64_t peak = bench_memory::peakBytes() - base;
    std::printf("table of %zu rows: %.1f MB; rowsToProducts at its height: %.1f MB (%.2f x the table)\n",
                t.rows.size(), double(tableBytes) / 1e6, double(peak) / 1e6,
                tableBytes > 0 ? double(peak) / double(tableBytes) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (!calvera::bench::initBenchmarks(argc, argv)) return 1;
    // Must come before the benchmarks: the first call of table() builds it, and a later
    // measurement would see no growth.
    reportMemory();
    calvera::bench::runSelectedBenchmarks();
    return 0;
}
