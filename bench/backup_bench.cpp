// Backup and restore of the store benchmark's busy shop (about 38 MB of documents).
//
// - ExportBackup: JsonStore::exportBackup over the shop's folder: every document read, checked and
//   put into one text.
// - RestoreBackup: JsonStore::restoreAndLoad of that text into a folder that holds the shop
//   already: the checks, the whole backup loaded as the start-up load reads it, every document
//   encoded and written, and every earlier document moved into the aside folder, as one journaled
//   group, then the data the program goes on with (the reload, taken from the check's load).
// - ExportAndRestore: the sum of the two medians (target: 400 ms on a quiet machine). The program
//   runs both on a worker thread (AppState::startExport, AppState::startRestore), never on the
//   interface's thread.
// Before timing, one round trip is checked: the restored folder starts up as the same shop and
// holds no document from before. The summary prints the median and the best of each.
// CALVERA_BENCH_SMOKE=1 uses a tiny shop and one iteration.

#include "records/app_data.h"
#include "storage/json_store.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_run.h"
#include "busy_shop.h"
#include "support/data_text.h"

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
        // The target holds a shop of its own, with a document the backup does not have.
        writeShop(shop.data, target());
        JsonStore(target()).writeJson(QStringLiteral("sales-2001-01-01.json"), JsonValue()).waitForFinished();
        checkRoundTrip(store.loadAll(kNow));
    }
    void checkRoundTrip(const AppData& original) {
        JsonStore into(target());
        into.loadAll(kNow);
        const JsonStore::RestoredShop restored = into.restoreAndLoad(backup, kNow);
        const QString& aside = restored.aside;
        const AppData started = JsonStore(target()).loadAll(kNow);
        if (test::dataText(started) != test::dataText(original) || test::dataText(restored.data) != test::dataText(original) ||
            QFileInfo::exists(target().fileOf(QStringLiteral("sales-2001-01-01.json"))) || aside.isEmpty()) {
            std::fprintf(stderr, "the restored shop is not the backed-up one\n");
            std::exit(1);
        }
        QDir(aside).removeRecursively();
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
        const JsonStore::RestoredShop restored = store.restoreAndLoad(f.backup, kNow);
        const double ms = msSince(t0);
        const QString& aside = restored.aside;
        state.SetIterationTime(ms / 1000);
        restoreMs.push_back(ms);
        QDir(aside).removeRecursively();  // the kept documents of each run would pile up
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
                    "  exportBackup    %7.1f ms (%7.1f)\n"
                    "  restore+reload  %7.1f ms (%7.1f)\n"
                    "  both            %7.1f ms            target <= 400 ms (quiet machine)\n",
                    double(fixture().backup.size()) / 1e6, bench::median(exportMs), best(exportMs),
                    bench::median(restoreMs), best(restoreMs), bench::median(exportMs) + bench::median(restoreMs));
    });
}
