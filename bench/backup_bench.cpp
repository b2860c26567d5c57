// Backup and restore of the store benchmark's busy shop (about 38 MB of documents).
//
// - ExportBackup: JsonStore::exportBackup over the shop's folder: every document read, checked and
//   put into one text (target: 1.5 s at most).
// - RestoreBackup: JsonStore::restoreBackup of that text into another folder: the checks, every
//   document encoded and written to the disk (target: 1.5 s at most).
// The summary prints the median and the best of each. CALVERA_BENCH_SMOKE=1 uses a tiny shop and
// one iteration.

#include "records/app_data.h"
#include "storage/json_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_run.h"
#include "busy_shop.h"

namespace calvera {
namespace {

using namespace bench;

struct Fixture {
    QTemporaryDir from;
    QTemporaryDir to;
    std::string backup;

    Fixture() {
        Shop shop = makeShop(sizes());
        writeShop(shop.data, folder());
        JsonStore store(folder());
        backup = store.exportBackup(kNow);
    }
    DataFolder folder() const { return DataFolder(QStringLiteral("calvera"), from.path()); }
    DataFolder target() const { return DataFolder(QStringLiteral("calvera"), to.path()); }
};

FixtureOnDemand<Fixture> fixture;

std::vector<double> exportMs, restoreMs;

void ExportBackup(benchmark::State& state) {
    Fixture& f = fixture();
    size_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        JsonStore store(f.folder());
        std::string text = store.exportBackup(kNow);
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        exportMs.push_back(ms);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

void RestoreBackup(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        JsonStore store(f.target());
        store.restoreBackup(f.backup);
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        restoreMs.push_back(ms);
    }
}

BENCHMARK(ExportBackup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 1 : 9);
BENCHMARK(RestoreBackup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 1 : 9);

double best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

}  // namespace
}  // namespace calvera

int main(int argc, char** argv) {
    using namespace calvera;
    return bench::runCoreBenchmarks(argc, argv, [] {
        if (!fixture.made()) return;
        std::printf("\nbackup summary, median (best) of each, backup text %.1f MB:\n"
                    "  exportBackup    %7.1f ms (%7.1f)   target <= 1500 ms\n"
                    "  restoreBackup   %7.1f ms (%7.1f)   target <= 1500 ms\n",
                    double(fixture().backup.size()) / 1e6, bench::median(exportMs), best(exportMs),
                    bench::median(restoreMs), best(restoreMs));
    });
}
