// The document store with a busy shop: 20,000 products, 2,000 customers, 92 days of 300 sales and
// two months of stock moves, written to a temporary folder first.
//
// - LoadAll: JsonStore::loadAll over that folder (target: 400 ms at most).
// - BareReadParse: the same files read whole and parsed by simdjson alone, one after another, with
//   one parser; the summary prints the ratio of the two (target: LoadAll at most 3 times
//   BareReadParse).
// - SaveAfterSaleCallerThread: what saveAfterSale costs the calling (UI) thread: encoding the five
//   documents and queueing them, not the disk writes, which are drained outside the timing
//   (target: 25 ms at most).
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
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>

namespace calvera {
namespace {

struct Sizes {
    int products, customers, days, salesPerDay;
};

Sizes sizes() {
    const char* smoke = std::getenv("CALVERA_BENCH_SMOKE");
    if (smoke && std::string_view(smoke) == "1") return {60, 12, 3, 5};
    return {20000, 2000, 92, 300};
}

// The current time of the shop: late on the last day of a month, so both loaded months are full.
const LocalTime kNow = LocalTime::fromParts(2025, 6, 30, 20, 0);

const char* const kWords[] = {"Feverfen", "Zinnol",  "Cortavex", "Lumidrop", "Nasaclear", "Dermilon",
                              "Gastrel",  "Vitabloom", "Somnira", "Allerqin", "Tussolin",  "Oculane"};
const char* const kForms[] = {"tablet", "capsule", "syrup", "cream", "drops", "sachet"};
const char* const kCategories[] = {"Pain relief", "Cold and flu", "Skin care", "Vitamins", "Digestive",
                                   "Eye care", "Allergy", "First aid"};

struct Shop {
    AppData data;
    std::vector<QString> productIds;
};

Shop makeShop(const Sizes& n) {
    std::mt19937_64 rng(42);
    auto pick = [&](int bound) { return int(rng() % uint64_t(bound)); };
    Shop shop;
    AppData& d = shop.data;
    d.settings.storeName = QStringLiteral("Larkspur Pharmacy");
    d.settings.setupDone = true;

    d.products.reserve(size_t(n.products));
    for (int i = 0; i < n.products; ++i) {
        const QString word = QString::fromLatin1(kWords[i % 12]);
        auto p = std::make_shared<Product>(
            QStringLiteral("%1 %2 mg %3").arg(word).arg(50 * (1 + i % 20)).arg(QString::fromLatin1(kForms[i % 6])),
            QStringLiteral("box"), 200 + pick(20000));
        p->sku = QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0'));
        p->barcode = QStringLiteral("590%1").arg(qint64(1000000000) + i, 10, 10, QLatin1Char('0'));
        p->category = QString::fromLatin1(kCategories[i % 8]);
        p->cost = p->price * 6 / 10;
        if (i % 3 != 0) {  // a medicine; the others are shop goods
            p->generic = word.toLower();
            p->strength = QStringLiteral("%1 mg").arg(50 * (1 + i % 20));
        }
        p->form = QString::fromLatin1(kForms[i % 6]);
        p->packSize = 10 * (1 + i % 3);
        p->rxOnly = i % 7 == 0;
        if (i % 5 == 0) p->taxRate = 5.0;
        for (int b = 0; b < 1 + (i % 4 == 0); ++b)
            p->batches.push_back(Batch{QStringLiteral("B%1%2").arg(i).arg(b),
                                       LocalTime::fromParts(2026 + b, 1 + i % 12, 1 + i % 28), double(5 + pick(40))});
        p->recomputeStock();
        shop.productIds.push_back(p->id);
        const QString id = p->id;
        d.products.insertOrAssign(id, std::move(p));
    }
    for (int i = 0; i < n.customers; ++i) {
        auto c = std::make_shared<Customer>(QStringLiteral("Customer %1 Okonkwo-Lind").arg(i));
        c->phone = QStringLiteral("+1 555 %1").arg(1000000 + i);
        c->email = QStringLiteral("customer%1@example.invalid").arg(i);
        c->balance = i % 10 == 0 ? 2500 : 0;
        const QString id = c->id;
        d.customers.insertOrAssign(id, std::move(c));
    }
    for (int i = 0; i < 40; ++i) {
        Supplier s(QStringLiteral("Supplier %1 Wholesale").arg(i));
        const QString id = s.id;
        d.suppliers.insertOrAssign(id, std::move(s));
    }

    int64_t number = 0;
    const LocalTime firstDay = kNow.startOfDay().addDays(1 - n.days);
    for (int day = 0; day < n.days; ++day) {
        const LocalTime date = firstDay.addDays(day);
        const bool movesMonth = date.year() == kNow.year() && date.month() >= kNow.month() - 1;
        for (int k = 0; k < n.salesPerDay; ++k) {
            Sale s;
            s.number = QStringLiteral("S-%1").arg(++number, 6, 10, QLatin1Char('0'));
            // Spread over twelve opening hours, in order, as a till records them.
            const int minute = k * 12 * 60 / n.salesPerDay;
            s.time = LocalTime::fromParts(date.year(), date.month(), date.day(), 8 + minute / 60, minute % 60,
                                          k % 60, (k * 1013) % 1000000);
            s.cashier = QStringLiteral("Ana");
            Money total = 0;
            for (int l = 0; l < 1 + k % 3; ++l) {
                const Product& p = *d.products.value(shop.productIds[size_t(pick(n.products))]);
                SaleLine line;
                line.productId = p.id;
                line.name = p.name;
                line.sku = p.sku;
                line.unit = p.unit;
                line.qty = 1 + l;
                line.unitPrice = p.price;
                line.unitCost = p.cost;
                line.gross = line.total = p.price * (1 + l);
                line.batches.push_back(BatchTake{p.batches[0].number, p.batches[0].expiry, line.qty});
                line.detail = p.generic + QStringLiteral(" ") + p.strength;
                total += line.total;
                if (movesMonth) {
                    StockMove m;
                    m.productId = p.id;
                    m.productName = p.name;
                    m.delta = -line.qty;
                    m.reason = MoveReason::sale;
                    m.time = s.time;
                    m.ref = s.number;
                    m.unitCost = p.cost;
                    m.batch = p.batches[0].number;
                    d.moves.push_back(m);
                }
                s.lines.push_back(std::move(line));
            }
            s.payments.push_back(Payment{k % 4 == 0 ? PayMethod::card : PayMethod::cash, total});
            if (k % 5 == 0) {
                const auto& c = d.customers.at(size_t(pick(n.customers))).second;
                s.customerId = c->id;
                s.customerName = c->name;
            }
            d.sales.push_back(std::move(s));
        }
    }
    d.counters[QStringLiteral("sale")] = number;
    for (int i = 0; i < 300; ++i) {
        LedgerEntry e;
        e.id = newId();
        e.party = QStringLiteral("customer");
        e.partyId = d.customers.at(size_t(i % n.customers)).first;
        e.partyName = d.customers.at(size_t(i % n.customers)).second->name;
        e.amount = 1000;
        e.time = LocalTime::fromParts(2025, 1 + i % 6, 1 + i % 28, 12);
        d.entries.push_back(e);
    }
    for (int i = 0; i < 200; ++i) {
        Shift s(QStringLiteral("Ana"), kNow.startOfDay().addDays(-i), 10000);
        s.closedAt = s.openedAt.addSecs(8 * 3600);
        s.counted = 10000;
        d.shifts.push_back(s);
    }
    for (int i = 0; i < 3; ++i) {
        Cart c(kNow);
        c.lines.emplace_back(d.products.at(size_t(i)).second, 1, false);
        d.held.push_back(std::move(c));
    }
    return shop;
}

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
        JsonStore writer(folder);
        AppData& d = shop.data;
        writer.loadAll(kNow);
        std::vector<QFuture<void>> saves = {writer.saveSettings(d),  writer.saveProducts(d), writer.saveCustomers(d),
                                            writer.saveSuppliers(d), writer.saveCounters(d), writer.saveShifts(d),
                                            writer.saveHeld(d)};
        QStringList dayKeys;
        std::vector<LocalTime> dayTimes;
        for (const Sale& s : d.sales)
            if (dayKeys.isEmpty() || dayKeys.back() != s.time.dayKey()) {
                dayKeys.append(s.time.dayKey());
                dayTimes.push_back(s.time);
            }
        for (const LocalTime& t : dayTimes) saves.push_back(writer.saveSalesDay(d, t));
        const LocalTime prev = LocalTime::fromParts(kNow.year(), kNow.month() - 1, 1);
        saves.push_back(writer.saveMoves(d, kNow));
        saves.push_back(writer.saveMoves(d, prev));
        saves.push_back(writer.saveEntries(d, kNow));
        for (QFuture<void>& f : saves) {
            try {
                f.waitForFinished();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "cannot write the shop: %s\n", e.what());
                std::abort();
            }
        }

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
        firstLoadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    DataFolder folder() const { return DataFolder(QStringLiteral("calvera"), tmp.path()); }
};

bool fixtureMade = false;

Fixture& fixture() {
    static Fixture f;
    fixtureMade = true;
    return f;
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
Figure loadFigure, bareFigure, saveFigure;

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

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
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QFuture<void> saved = store.saveAfterSale(d, sale, true);
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        saveFigure.add(ms);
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

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    using namespace calvera;
    if (!fixtureMade) return 0;
    std::printf("\nstore summary, best (mean) of each:\n"
                "  first loadAll of the process     %7.1f ms\n"
                "  loadAll                          %7.1f ms (%7.1f)   target <= 400 ms\n"
                "  bare reads + simdjson parses     %7.1f ms (%7.1f)\n"
                "  ratio                            %7.2f    (%7.2f)   target <= 3\n"
                "  saveAfterSale, caller's thread   %7.2f ms (%7.2f)   target <= 25 ms\n"
                "  one sale's documents one by one  %7.2f ms median\n"
                "  the same as one group            %7.2f ms median   ratio %.2f, target <= 2\n",
                fixture().firstLoadMs, loadFigure.best, loadFigure.mean(), bareFigure.best, bareFigure.mean(),
                loadFigure.best / bareFigure.best, loadFigure.mean() / bareFigure.mean(), saveFigure.best,
                saveFigure.mean(), median(oneByOneSamples), median(groupSamples),
                median(oneByOneSamples) > 0 ? median(groupSamples) / median(oneByOneSamples) : 0.0);
    return 0;
}
