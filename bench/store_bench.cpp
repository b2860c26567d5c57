// The document store with a busy shop: 20,000 products, 2,000 customers, 92 days of 300 sales and
// two months of stock moves, written to a temporary folder first.
//
// - LoadAll: JsonStore::loadAll over that folder (target: 400 ms at most).
// - The first loadAll of a new process, as at start-up: this program started again on the folder
//   (target: 150 ms at most, median printed in the summary with the page faults it took).
// - BareReadParse: the same files read whole and parsed by simdjson alone, one after another, with
//   one parser; the summary prints the ratio of the two (target: LoadAll at most 3 times
//   BareReadParse).
// - SaveAfterSaleCallerThread: what saveAfterSale costs the calling (UI) thread: encoding the five
//   documents (the long lists joined from the texts kept with their records) and queueing them,
//   not the disk writes, which are drained outside the timing (target: 8 ms at most). The summary
//   also gives the first save after the load apart: the load keeps no texts, so it encodes every
//   record of the lists once.
// - SaleGroupWriterThread: what one sale's documents (the day's sales, counters, products, the
//   month's moves, customers) cost the writer thread, written as one group through the journal;
//   SaleDocumentsOneByOne: the same documents each written alone, as the writer wrote them before
//   groups (target: the group at most 2 times that). Both print their median.
// CALVERA_BENCH_SMOKE=1 uses a tiny shop.

#include "records/app_data.h"
#include "storage/document_writer.h"
#include "storage/json_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include <sys/resource.h>

#include "bench_run.h"
#include "busy_shop.h"

namespace calvera {
namespace {

using namespace bench;

struct Fixture {
    QTemporaryDir tmp;
    Shop shop;
    std::unique_ptr<JsonStore> store;
    QStringList files;  // the files loadAll reads
    qint64 bytes = 0;
    qint64 productBytes = 0;
    double firstLoadMs = 0;

    Fixture() : shop(makeShop(sizes())) {
        DataFolder folder(QStringLiteral("calvera"), tmp.path());
        const QStringList dayKeys = writeShop(shop.data, folder);
        const LocalTime prev = LocalTime::fromParts(kNow.year(), kNow.month() - 1, 1);

        for (const char* name : {"settings", "products", "customers", "suppliers", "counters", "shifts", "held", "days"})
            files.append(folder.fileOf(QString::fromLatin1(name) + QStringLiteral(".json")));
        for (const QString& day : dayKeys) files.append(folder.fileOf(QStringLiteral("sales-%1.json").arg(day)));
        files.append(folder.fileOf(QStringLiteral("moves-%1.json").arg(kNow.monthKey())));
        files.append(folder.fileOf(QStringLiteral("moves-%1.json").arg(prev.monthKey())));
        files.append(folder.fileOf(QStringLiteral("entries-2025.json")));
        for (const QString& f : files) bytes += QFileInfo(f).size();
        productBytes = QFileInfo(files[1]).size();

        // The first load of the process, before any parser is warm, as at start-up.
        const auto t0 = std::chrono::steady_clock::now();
        JsonStore first(folder);
        AppData loaded = first.loadAll(kNow);
        firstLoadMs = msSince(t0);
    }
    DataFolder folder() const { return DataFolder(QStringLiteral("calvera"), tmp.path()); }
};

FixtureOnDemand<Fixture> fixture;

constexpr const char* kFirstLoadArg = "--first-load-in=";

// One loadAll in this fresh process over the folder named by the argument; prints its time in ms
// and the minor page faults it took.
int firstLoadChild(const QString& path) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = std::chrono::steady_clock::now();
    JsonStore store(DataFolder(QStringLiteral("calvera"), path));
    AppData d = store.loadAll(kNow);
    const double ms = msSince(t0);
    getrusage(RUSAGE_SELF, &after);
    std::printf("%.3f %ld %zu\n", ms, after.ru_minflt - before.ru_minflt, d.sales.size());
    return d.sales.empty() ? 1 : 0;
}

// The first loadAll of a new process, as at start-up: this program run again on the bench's folder.
struct FreshLoads {
    std::vector<double> ms;
    std::vector<double> faults;
};

FreshLoads freshLoads(int runs) {
    FreshLoads r;
    const QString folder = fixture().tmp.path();
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFirstLoadArg) + folder});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) continue;
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() < 2) continue;
        r.ms.push_back(parts[0].toDouble());
        r.faults.push_back(parts[1].toDouble());
    }
    return r;
}

// Best and mean of each measurement, for the summary.
struct Figure {
    double best = std::numeric_limits<double>::infinity();
    double sum = 0;
    int count = 0;
    void add(double ms) {
        best = std::min(best, ms);
        sum += ms;
        ++count;
    }
    double mean() const { return count ? sum / count : 0; }
};
Figure loadFigure, bareFigure, saveFigure, firstSaveFigure;

void LoadAll(benchmark::State& state) {
    Fixture& f = fixture();
    size_t sales = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        JsonStore store(f.folder());
        AppData d = store.loadAll(kNow);
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        loadFigure.add(ms);
        sales = d.sales.size();
        benchmark::DoNotOptimize(d);
    }
    state.counters["sales"] = double(sales);
    state.counters["MB"] = double(f.bytes) / 1e6;
    state.counters["products_MB"] = double(f.productBytes) / 1e6;
    state.counters["best_ms"] = loadFigure.best;
}

void BareReadParse(benchmark::State& state) {
    Fixture& f = fixture();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const QString& name : f.files) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QByteArray bytes = file.readAll();
            auto doc = parser.parse(bytes.constData(), size_t(bytes.size()));
            benchmark::DoNotOptimize(doc.error());
        }
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        bareFigure.add(ms);
    }
    state.counters["best_ms"] = bareFigure.best;
}

void SaveAfterSaleCallerThread(benchmark::State& state) {
    Fixture& f = fixture();
    JsonStore store(f.folder());
    AppData d = store.loadAll(kNow);
    const Sale sale = d.sales.back();
    bool first = true;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QFuture<void> saved = store.saveAfterSale(d, sale, true);
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        saveFigure.add(ms);
        if (first) firstSaveFigure.add(ms);
        first = false;
        store.drain();  // the disk writes, outside the timing
        saved.waitForFinished();
    }
    state.counters["best_ms"] = saveFigure.best;
}

// The documents of one sale's save as the writer receives them: saved once, then read back.
std::vector<std::pair<QString, std::string>> saleDocuments() {
    Fixture& f = fixture();
    JsonStore store(f.folder());
    AppData d = store.loadAll(kNow);
    const Sale sale = d.sales.back();
    store.saveAfterSale(d, sale, true).waitForFinished();
    std::vector<std::pair<QString, std::string>> docs;
    for (const QString& name : {QStringLiteral("sales-%1.json").arg(sale.time.dayKey()), QStringLiteral("counters.json"),
                                QStringLiteral("products.json"), QStringLiteral("moves-%1.json").arg(sale.time.monthKey()),
                                QStringLiteral("customers.json")}) {
        const DocumentBytes read = f.folder().readBytes(name);
        docs.emplace_back(name, read.bytes.toStdString());
    }
    return docs;
}

std::vector<double> groupSamples, oneByOneSamples;

void SaleGroupWriterThread(benchmark::State& state) {
    const auto docs = saleDocuments();
    DocumentWriter writer(fixture().folder());
    writer.settle();
    for (auto _ : state) {
        std::vector<DocumentWrite> group;
        for (const auto& [name, bytes] : docs) group.emplace_back(name, bytes);
        const auto t0 = std::chrono::steady_clock::now();
        writer.enqueue(std::move(group)).waitForFinished();
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        groupSamples.push_back(ms);
    }
    state.counters["median_ms"] = median(groupSamples);
}

void SaleDocumentsOneByOne(benchmark::State& state) {
    const auto docs = saleDocuments();
    const DataFolder folder = fixture().folder();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& [name, bytes] : docs) folder.writeBytes(name, bytes);
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        oneByOneSamples.push_back(ms);
    }
    state.counters["median_ms"] = median(oneByOneSamples);
}

BENCHMARK(LoadAll)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BareReadParse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SaveAfterSaleCallerThread)->UseManualTime()->Unit(benchmark::kMillisecond);
// Disk writes vary from one to the next: enough of them for a steady median.
int writeRounds() { return sizes().products < 1000 ? 3 : 41; }
BENCHMARK(SaleDocumentsOneByOne)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(writeRounds());
BENCHMARK(SaleGroupWriterThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(writeRounds());

}  // namespace
}  // namespace calvera

int main(int argc, char** argv) {
    using namespace calvera;
    using namespace calvera::bench;
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strncmp(argv[1], kFirstLoadArg, std::strlen(kFirstLoadArg)) == 0)
        return firstLoadChild(QString::fromLocal8Bit(argv[1] + std::strlen(kFirstLoadArg)));
    if (!runBenchmarks(argc, argv)) return 1;
    if (!fixture.made()) return 0;
    const FreshLoads fresh = freshLoads(sizes().products < 1000 ? 1 : 7);
    std::printf("\nstore summary, best (mean) of each:\n"
                "  first loadAll, new process       %7.1f ms median of %zu   target <= 150 ms"
                " (%.0f minor page faults)\n"
                "  first loadAll after the set-up   %7.1f ms\n"
                "  loadAll                          %7.1f ms (%7.1f)   target <= 400 ms\n"
                "  bare reads + simdjson parses     %7.1f ms (%7.1f)\n"
                "  ratio                            %7.2f    (%7.2f)   target <= 3\n"
                "  saveAfterSale, caller's thread   %7.2f ms (%7.2f)   target <= 8 ms\n"
                "  the first after the load         %7.2f ms (%7.2f)\n"
                "  one sale's documents one by one  %7.2f ms median\n"
                "  the same as one group            %7.2f ms median   ratio %.2f, target <= 2\n",
                median(fresh.ms), fresh.ms.size(), median(fresh.faults), fixture().firstLoadMs, loadFigure.best, loadFigure.mean(), bareFigure.best, bareFigure.mean(),
                loadFigure.best / bareFigure.best, loadFigure.mean() / bareFigure.mean(), saveFigure.best,
                saveFigure.mean(), firstSaveFigure.best, firstSaveFigure.mean(), median(oneByOneSamples),
                median(groupSamples),
                median(oneByOneSamples) > 0 ? median(groupSamples) / median(oneByOneSamples) : 0.0);
    return 0;
}
