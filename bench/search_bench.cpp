// The product index (search, lookup by code, category options) and cart pricing over a catalogue
// of 100,000 realistic products (2,000 with CALVERA_BENCH_SMOKE=1).
//   search/<query>/<limit>   ProductIndex::search for a one-letter, a three-letter, a whole-word and a
//                            barcode query, and a word inside most names that no name starts
//                            with ("mg"), at the sell grid's limit 120 and the Products list's
//                            100000
//   search_after_edit        the same three-letter search when one product was stored again with
//                            another name just before (its kept fields are made again)
//   search_first             the first search over a catalogue, which makes every product's fields
//   search_after_load        the first search after a load whose worker thread prepared the search
//   name_floor/<query>       one bare pass that only looks for the query in names lower-cased
//                            beforehand: the least any search over the catalogue costs
//   product_floor            one pass that only reads each product's active flag and the buffers and
//                            sizes of its five searched texts: what any search that sees edits in
//                            place must read
//   find_by_code             ProductIndex::findByCode, a code near the end of the catalogue
//   category_options         AppState::categoryOptions after a notification that changed no product
//   cart_totals              cartTotals of a cart of 200 lines with line and cart discounts
// Prints the medians against their targets at the end.

#include "catalogue/product_index.h"
#include "frame/app_state.h"
#include "records/json.h"
#include "records/json_writer.h"
#include "selling/cart_pricing.h"
#include "storage/json_store.h"

#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace calvera;

namespace {

using calvera::bench::smoke;

size_t productCount() { return smoke() ? 2000 : 100000; }

// A pharmacy's catalogue: brand and generic names with strengths and forms, combination
// generics, some non-ASCII names, SKUs, EAN-13 barcodes on most products, categories, a few
// hidden products.
AppData makeData(size_t n) {
    static const std::array<const char*, 40> generics{
        "Paracetamol",   "Ibuprofen",     "Amoxicillin",   "Metformin",     "Atorvastatin",
        "Omeprazole",    "Amlodipine",    "Losartan",      "Cetirizine",    "Loratadine",
        "Azithromycin",  "Ciprofloxacin", "Doxycycline",   "Salbutamol",    "Prednisolone",
        "Diclofenac",    "Naproxen",      "Ranitidine",    "Simvastatin",   "Lisinopril",
        "Levothyroxine", "Clopidogrel",   "Pantoprazole",  "Montelukast",   "Fluconazole",
        "Metronidazole", "Hydrochlorothiazide", "Furosemide", "Gliclazide", "Sertraline",
        "Paracetamol/Caffeine", "Domperidone", "Loperamide", "Amoxicillin + Clavulanic acid",
        "Tramadol",      "Vitamin D3",    "Folic acid",    "Ferrous sulfate", "Zinc sulfate",
        "Oral rehydration salts"};
    static const std::array<const char*, 16> brands{
        "Calpol", "Nurofen", "Amoxil", "Glucophage", "Lipitor", "Losec", "Norvasc", "Cozaar",
        "Zyrtec", "Clarityn", "Zithromax", "Ciproxin", "Panadol Extra", "Augmentin", "Ventolin",
        "Voltaren"};
    static const std::array<const char*, 6> accented{"Ibuprofène", "Парацетамол", "Amoxicilina",
                                                     "Metformina", "アムロジピン", "Ácido fólico"};
    static const std::array<const char*, 8> forms{"Tablet", "Capsule", "Syrup", "Suspension",
                                                  "Cream", "Injection", "Drops", "Sachet"};
    static const std::array<const char*, 10> strengths{"500 mg", "250 mg", "400 mg", "20 mg",
                                                       "10 mg", "5 mg/5 ml", "1 g", "100 mcg",
                                                       "0.5%", "850 mg"};
    static const std::array<const char*, 8> categories{"Pain relief", "Antibiotics", "Diabetes",
                                                       "Cardiovascular", "Allergy", "Digestive",
                                                       "Vitamins", "Respiratory"};
    static const std::array<const char*, 5> units{"box", "bottle", "strip", "tube", "pc"};

    std::mt19937_64 rng(20250311);
    auto pick = [&rng](auto& arr) { return arr[rng() % arr.size()]; };
    auto digits = [&rng](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += char('0' + rng() % 10);
        return s;
    };

    AppData data;
    data.products.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const char* generic = pick(generics);
        const int kind = int(rng() % 20);
        QString name = QString::fromUtf8(kind == 0 ? pick(accented)
                                         : kind < 8 ? pick(brands)
                                                    : generic);
        name += QLatin1Char(' ') + QString::fromUtf8(pick(strengths)) + QLatin1Char(' ') +
                QString::fromUtf8(pick(forms));
        auto p = std::make_shared<Product>(name, QString::fromUtf8(pick(units)),
                                           Money(50 + rng() % 30000));
        p->sku = QString::fromLatin1(generic).left(3).toUpper() + QLatin1Char('-') +
                 QString::number(10000 + i);
        if (rng() % 20 < 15) p->barcode = QString::fromStdString("890" + digits(10));
        p->category = QString::fromUtf8(pick(categories));
        p->generic = QString::fromUtf8(generic);
        p->strength = QString::fromUtf8(pick(strengths));
        p->form = QString::fromUtf8(pick(forms));
        p->cost = p->price * 6 / 10;
        p->stock = double(rng() % 400) / 4.0;
        p->active = rng() % 50 != 0;
        data.products.insertOrAssign(p->id, p);
    }
    return data;
}

// The catalogue as the program holds it after start: written as the products document and read
// back, each product made by its reader (so the records lie in memory as after a real load).
AppData& data() {
    static AppData d = [] {
        const AppData made = makeData(productCount());
        std::string bytes;
        JsonWriter w(bytes);
        w.beginList();
        for (const auto& [id, p] : made.products) p->writeJson(w);
        w.endList();
        AppData loaded;
        loaded.products.reserve(made.products.size());
        const auto doc = JsonDocument::parse(bytes);
        for (const JsonValue e : doc->root().list()) {
            auto p = std::make_shared<Product>(Product::fromJson(e.object()));
            loaded.products.insertOrAssign(p->id, p);
        }
        return loaded;
    }();
    return d;
}

// The index of data(), as its owner keeps it.
ProductIndex& index() {
    static ProductIndex i;
    return i;
}

// The barcode of an active product in the last tenth of the catalogue.
const QString& knownBarcode() {
    static const QString code = [] {
        const auto& ps = data().products;
        for (size_t k = ps.size() * 9 / 10; k < ps.size(); ++k) {
            const Product& p = *ps.at(k).second;
            if (p.active && !p.barcode.isEmpty()) return p.barcode;
        }
        return QString();
    }();
    return code;
}

QString queryText(int which) {
    switch (which) {
    case 0: return QStringLiteral("a");
    case 1: return QStringLiteral("par");
    case 2: return QStringLiteral("amoxicillin");
    case 3: return knownBarcode();
    default: return QStringLiteral("mg");
    }
}
const char* queryLabel(int which) {
    static const char* labels[] = {"one_letter", "three_letters", "whole_word", "barcode",
                                   "word_inside_names"};
    return labels[which];
}

void BM_search(benchmark::State& state) {
    const QString q = queryText(int(state.range(0)));
    const int limit = int(state.range(1));
    size_t found = 0;
    for (auto _ : state) {
        auto r = index().search(data().products, q, limit);
        found = r.size();
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["found"] = double(found);
    state.SetLabel(std::string(queryLabel(int(state.range(0)))) + "/" + std::to_string(limit));
}

void BM_search_after_edit(benchmark::State& state) {
    AppData& d = data();
    const auto [id, original] = d.products.at(d.products.size() / 2);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto edited = std::make_shared<Product>(*original);
        edited->name += QString::number(++round % 2);
        d.products.insertOrAssign(id, edited);
        state.ResumeTiming();
        auto r = index().search(d.products, QStringLiteral("par"), 120);
        benchmark::DoNotOptimize(r.data());
    }
    d.products.insertOrAssign(id, original);
}

// The first search over a catalogue (after start or an import): every product's fields are made.
// Two copies of the catalogue with their own records are searched in turn.
void BM_search_first(benchmark::State& state) {
    static const AppData copy = [] {
        AppData c;
        for (const auto& [id, p] : data().products) c.products.insertOrAssign(id, std::make_shared<Product>(*p));
        return c;
    }();
    static bool flip = false;  // kept across runs: a run may be one iteration
    for (auto _ : state) {
        flip = !flip;
        auto r = index().search((flip ? copy : data()).products, QStringLiteral("par"), 120);
        benchmark::DoNotOptimize(r.data());
    }
}

// The first search on the till after a load: the loader's worker thread prepared the search for
// the loaded data, which then moved to its owner (a new stamp, the same products).
void BM_search_after_load(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        AppData loaded;
        for (const auto& [id, p] : data().products) loaded.products.insertOrAssign(id, p);
        ProductIndex prepared;
        prepared.prepare(loaded.products);
        AppData owned = std::move(loaded);
        state.ResumeTiming();
        auto r = prepared.search(owned.products, QStringLiteral("par"), 120);
        benchmark::DoNotOptimize(r.data());
    }
}

void BM_name_floor(benchmark::State& state) {
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const auto& [id, p] : data().products) out.push_back(p->name.toLower());
        return out;
    }();
    const QString q = queryText(int(state.range(0)));
    for (auto _ : state) {
        size_t hits = 0;
        for (const QString& n : names) hits += n.contains(q);
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(queryLabel(int(state.range(0))));
}

// One pass that only reads what a search must look at in each product to see edits: the active
// flag and the five texts' buffers and sizes.
void BM_product_floor(benchmark::State& state) {
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const auto& [id, p] : data().products) {
            if (!p->active) continue;
            for (const QString* s : {&p->name, &p->sku, &p->barcode, &p->category, &p->generic})
                sum += reinterpret_cast<uintptr_t>(s->constData()) + uintptr_t(s->size());
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_find_by_code(benchmark::State& state) {
    const QString code = QStringLiteral("  ") + knownBarcode() + QStringLiteral(" ");
    for (auto _ : state) {
        auto p = index().findByCode(data().products, code);
        if (!p) state.SkipWithError("not found");
        benchmark::DoNotOptimize(p.get());
    }
}

// The category chips' question after a notification that changed no product (a cart change).
void BM_category_options(benchmark::State& state) {
    QTemporaryDir dir;
    AppState app(std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir.path())),
                 [] { return LocalTime::fromParts(2025, 3, 11, 10, 0); });
    for (const auto& [id, p] : data().products) app.data().products.insertOrAssign(id, p);
    size_t count = app.categoryOptions().size();
    for (auto _ : state) {
        state.PauseTiming();
        app.notify();
        state.ResumeTiming();
        count = app.categoryOptions().size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["categories"] = double(count);
}

void BM_cart_totals(benchmark::State& state) {
    Cart cart{LocalTime::fromParts(2025, 3, 11, 10, 0)};
    const auto& ps = data().products;
    for (size_t i = 0; i < 200; ++i) {
        auto p = ps.at((i * 7919) % ps.size()).second;
        if (i % 5 == 0) data().products.change(p->id, [](Product& q) { q.taxRate = 17.5; });
        CartLine line(p, 1 + double(i % 4), i % 7 == 0);
        if (i % 9 == 0) line.discount.percent = 12.5;
        if (i % 11 == 0) line.discount.amount = 40;
        cart.lines.push_back(line);
    }
    cart.discount.percent = 7.5;
    Settings settings;
    settings.defaultTaxRate = 20;
    for (auto _ : state) {
        CartTotals t = cartTotals(cart, settings);
        benchmark::DoNotOptimize(t.total);
    }
}

void searchArgs(benchmark::internal::Benchmark* b) {
    for (int q = 0; q < 5; ++q)
        for (int limit : {120, 100000}) b->Args({q, limit});
}

BENCHMARK(BM_search)->Apply(searchArgs)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_search_after_edit)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_search_first)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_search_after_load)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_name_floor)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_product_floor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_find_by_code)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_category_options)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_cart_totals)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Keeps the median time per iteration of each benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;  // seconds
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!calvera::bench::initBenchmarks(argc, argv)) return 1;
    if (knownBarcode().isEmpty()) {
        std::fprintf(stderr, "the generated catalogue has no barcode to look up\n");
        return 1;
    }
    SummaryReporter reporter;
    calvera::bench::runSelectedBenchmarks(&reporter);

    std::printf("\n%zu products; medians (target):\n", data().products.size());
    for (const auto& [name, seconds] : reporter.medians) {
        const char* target = "";
        if (name.rfind("BM_search/", 0) == 0)
            target = name.find("/100000/") != std::string::npos ? "(<= 15 ms)" : "(<= 3 ms)";
        else if (name.rfind("BM_find_by_code", 0) == 0)
            target = "(<= 5 us)";
        else if (name.rfind("BM_category_options", 0) == 0)
            target = "(<= 50 us)";
        else if (name.rfind("BM_cart_totals", 0) == 0)
            target = "(<= 50 us)";
        std::printf("  %-48s %10.3f us %s\n", name.c_str(), seconds * 1e6, target);
    }
    return 0;
}
