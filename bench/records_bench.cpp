// Decoding and encoding of the products document: a catalogue of 20,000 realistic products
// (about 8 MB), 500 with CALVERA_BENCH_SMOKE=1.
//   raw_parse             simdjson's own DOM parse of the bytes with a reused parser (the floor)
//   raw_parse_new_parser  the same with a new parser each time, as JsonDocument::parse does
//   build_records         every Product record read from an already parsed document
//   decode                JsonDocument::parse and every Product record built from it
//   encode                every Product written back with JsonWriter
// Prints MB/s for each and the decode / raw parse time ratio.

#include "records/catalogue_records.h"
#include "records/json.h"
#include "records/json_writer.h"

#include "bench_run.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QString>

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

size_t productCount() { return smoke() ? 500 : 20000; }

// A catalogue with the variety of a real pharmacy (about 400 bytes a product, so 20,000 fit in
// a document under the store's 8 MiB cap): brand and generic names, strengths, forms,
// SKUs, EAN-13 barcodes, some non-ASCII names, optional fields set on some products, 1-3 batches.
std::vector<Product> makeProducts(size_t n) {
    static const std::array<const char*, 40> generics{
        "Paracetamol",   "Ibuprofen",     "Amoxicillin",   "Metformin",     "Atorvastatin",
        "Omeprazole",    "Amlodipine",    "Losartan",      "Cetirizine",    "Loratadine",
        "Azithromycin",  "Ciprofloxacin", "Doxycycline",   "Salbutamol",    "Prednisolone",
        "Diclofenac",    "Naproxen",      "Ranitidine",    "Simvastatin",   "Lisinopril",
        "Levothyroxine", "Clopidogrel",   "Pantoprazole",  "Montelukast",   "Fluconazole",
        "Metronidazole", "Hydrochlorothiazide", "Furosemide", "Gliclazide", "Sertraline",
        "Acetylsalicylic acid", "Domperidone", "Loperamide", "Ondansetron", "Tramadol",
        "Vitamin D3",    "Folic acid",    "Ferrous sulfate", "Zinc sulfate", "Oral rehydration salts"};
    static const std::array<const char*, 12> brands{
        "Calpol", "Nurofen", "Amoxil", "Glucophage", "Lipitor", "Losec",
        "Norvasc", "Cozaar", "Zyrtec", "Clarityn", "Zithromax", "Ciproxin"};
    static const std::array<const char*, 6> accented{"Ibuprofène", "Парацетамол", "Amoxicilina",
                                                     "Metformina", "アムロジピン", "Ácido fólico"};
    static const std::array<const char*, 8> forms{"Tablet", "Capsule", "Syrup", "Suspension",
                                                  "Cream", "Injection", "Drops", "Sachet"};
    static const std::array<const char*, 10> strengths{"500 mg", "250 mg", "400 mg", "20 mg",
                                                       "10 mg",  "5 mg/5 ml", "1 g", "100 mcg",
                                                       "0.5%",   "850 mg"};
    static const std::array<const char*, 8> categories{"Pain relief", "Antibiotics", "Diabetes",
                                                       "Cardiovascular", "Allergy", "Digestive",
                                                       "Vitamins", "Respiratory"};
    static const std::array<const char*, 5> units{"box", "bottle", "strip", "tube", "pc"};

    // A fixed seed, so that each run of a build measures the same catalogue. Every pick, digit and
    // roll below draws from this one generator, so adding, removing or moving a draw changes all
    // the products after it.
    std::mt19937_64 rng(20250307);
    auto pick = [&rng](auto& arr) { return arr[rng() % arr.size()]; };
    auto digits = [&rng](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += char('0' + rng() % 10);
        return s;
    };

    std::vector<Product> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const char* generic = pick(generics);
        const bool accentedName = rng() % 20 == 0;
        const char* strength = pick(strengths);
        const char* form = pick(forms);
        // One name in twenty is non-ASCII. Of the others, about two in three use the generic name
        // and the rest a brand, which is picked on its own and need not belong to that generic.
        QString name = QString::fromUtf8(accentedName ? pick(accented) : (rng() % 3 ? generic : pick(brands)));
        name += QLatin1Char(' ') + QString::fromUtf8(strength) + QLatin1Char(' ') +
                QString::fromUtf8(form);

        Product p(name, QString::fromUtf8(pick(units)), Money(50 + rng() % 30000));
        // The index makes each SKU unique: Paracetamol at i = 7 gives PAR-10007.
        p.sku = QString::fromLatin1(generic).left(3).toUpper() + QLatin1Char('-') +
                QString::number(10000 + i);
        // 13 in 20 products get a barcode, "890" and ten random digits.
        if (rng() % 20 < 13) p.barcode = QString::fromStdString("890" + digits(10));
        p.category = QString::fromUtf8(pick(categories));
        p.cost = p.price * 6 / 10;
        // A quarter of the products get a rate of their own: 0, 7.5 or 15. The others keep the
        // default, which gives the encoder and decoder both cases to handle.
        if (rng() % 4 == 0) p.taxRate = double(rng() % 3) * 7.5;
        if (rng() % 5 == 0) p.lowStockAt = double(rng() % 20);
        p.active = rng() % 50 != 0;
        p.generic = QString::fromUtf8(generic);
        p.strength = QString::fromUtf8(strength);
        p.form = QString::fromUtf8(form);
        p.packSize = int(std::array<int, 5>{1, 10, 14, 30, 100}[rng() % 5]);
        // A single-unit pack gets no loose price, and since its size is tested first, it draws no
        // number here either. A price of 1000 in a pack of 10 gives 105.
        if (p.packSize > 1 && rng() % 3 == 0) p.loosePrice = p.price / p.packSize + 5;
        p.rxOnly = rng() % 3 == 0;
        const int roll = int(rng() % 20);  // most products have one or two batches
        // Rolls 0 to 13 give one batch, 14 to 18 two and 19 three: 70, 25 and 5 percent, or 1.35
        // batches a product on average.
        const int batchCount = roll < 14 ? 1 : roll < 19 ? 2 : 3;
        for (int b = 0; b < batchCount; ++b) {
            Batch batch;
            batch.number = QStringLiteral("L") + QString::fromStdString(digits(6));
            // One batch in ten has no expiry. Days stop at 28, so that the date exists in every
            // month.
            if (rng() % 10 != 0)
                batch.expiry = LocalTime::fromParts(2025 + int(rng() % 4), 1 + int(rng() % 12),
                                                    1 + int(rng() % 28));
            // Fractional quantities are eighths, such as 999 / 8 = 124.875, which a double holds
            // exactly. The document can therefore carry them as short decimals.
            batch.qty = rng() % 7 == 0 ? double(rng() % 1000) / 8.0 : double(rng() % 200);
            p.batches.push_back(batch);
        }
        p.recomputeStock();
        out.push_back(std::move(p));
    }
    return out;
}

std::string encode(const std::vector<Product>& products) {
    std::string out;
    // A little more than the 400 or so bytes a product takes, so the string should rarely have to
    // grow and copy itself during a timed encode. For 20,000 products this reserves 9 MB.
    out.reserve(products.size() * 450);
    JsonWriter w(out);
    w.beginList();
    for (const Product& p : products) p.writeJson(w);
    w.endList();
    return out;
}

const std::vector<Product>& products() {
    static const std::vector<Product> p = makeProducts(productCount());
    return p;
}

// Encoded once from products() and kept, so every benchmark works on the same bytes and its MB/s
// can be set against the others.
const std::string& document() {
    static const std::string doc = encode(products());
    return doc;
}

// Gives an empty vector when the bytes do not parse, and skips list entries that are not objects.
// No error is reported, so callers detect a loss by comparing the result: BM_decode by its count,
// main by encoding it again. The parsed document stays alive until the last record is built.
std::vector<Product> decode(const std::string& bytes) {
    std::vector<Product> out;
    auto doc = JsonDocument::parse(bytes);
    if (!doc) return out;
    const JsonList list = doc->root().list();
    out.reserve(list.size());
    for (const JsonValue e : list)
        if (e.isObject()) out.push_back(Product::fromJson(e.object()));
    return out;
}

void BM_raw_parse(benchmark::State& state) {
    const std::string& bytes = document();
    // Outside the loop, so that its buffers are allocated once and then reused. That is the whole
    // difference from BM_raw_parse_new_parser.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        // The last argument lets simdjson copy the bytes to a padded buffer of its own where it
        // needs to, since it reads past the end of the input and a std::string does not promise
        // that room.
        if (parser.parse(bytes.data(), bytes.size(), true).get(root)) state.SkipWithError("parse");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// What JsonDocument::parse pays per document: a new parser, whose buffers are fresh memory.
void BM_raw_parse_new_parser(benchmark::State& state) {
    const std::string& bytes = document();
    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(bytes.data(), bytes.size(), true).get(root)) state.SkipWithError("parse");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The record readers alone, over an already parsed document.
void BM_build_records(benchmark::State& state) {
    const std::string& bytes = document();
    // Parsed before the loop, so that only walking the list and building the records is timed.
    auto doc = JsonDocument::parse(bytes);
    for (auto _ : state) {
        std::vector<Product> out;
        const JsonList list = doc->root().list();
        out.reserve(list.size());
        for (const JsonValue e : list)
            if (e.isObject()) out.push_back(Product::fromJson(e.object()));
        benchmark::DoNotOptimize(out.data());
        // The records are the result and live on; freeing them is not part of decoding.
        state.PauseTiming();
        out = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_decode(benchmark::State& state) {
    const std::string& bytes = document();
    for (auto _ : state) {
        std::vector<Product> out = decode(bytes);
        // Catches a failed parse too, as decode then returns no products.
        if (out.size() != products().size()) state.SkipWithError("decode");
        benchmark::DoNotOptimize(out.data());
        // Only the freeing of the records is left out. The parsed document is local to decode, so
        // its release counts in the time.
        state.PauseTiming();
        out = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Each pass starts with a new string, so its allocation and release are part of the time. The size
// of the last one serves for the rate, every pass writing the same products.
void BM_encode(benchmark::State& state) {
    const std::vector<Product>& ps = products();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = encode(ps);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// main looks the times up by these function names, as strings. A benchmark renamed here but not
// there would show a rate of 0.
BENCHMARK(BM_raw_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_raw_parse_new_parser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_encode)->Unit(benchmark::kMillisecond);

// Collects the time per iteration of each run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Leaves out failed runs, and avoids dividing by zero iterations.
            if (r.error_occurred || r.iterations <= 0) continue;
            // The bare function name, without the suffixes the library adds for repetitions or
            // aggregates, so that all the runs of a benchmark meet under one key.
            const std::string& name = r.run_name.function_name;
            // The accumulated time is a total in seconds, whatever unit the console shows: 2.4 s
            // over 300 iterations gives 0.008.
            const double s = r.real_accumulated_time / double(r.iterations);
            // With repetitions, the median aggregate (or else the fastest run) stands.
            if (r.run_type == Run::RT_Aggregate) {
                // The other aggregates, such as the mean and standard deviation, are passed over
                // and must not reach the single-run times below.
                if (r.aggregate_name == "median") medians[name] = s;
            } else if (!seconds.count(name) || s < seconds[name]) {
                seconds[name] = s;
            }
        }
        // The base class still prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives 0 for a benchmark that did not run, for instance one filtered out on the command line.
    // The rate in main relies on this.
    double secondsOf(const std::string& name) const {
        if (auto it = medians.find(name); it != medians.end()) return it->second;
        if (auto it = seconds.find(name); it != seconds.end()) return it->second;
        return 0;
    }
    std::map<std::string, double> seconds, medians;
};

}  // namespace

int main(int argc, char** argv) {
    if (!calvera::bench::initBenchmarks(argc, argv)) return 1;

    // Check once that the document survives a decode and an encode unchanged.
    const std::string& bytes = document();
    // Compares text rather than records, so it covers every field writeJson puts out. It also
    // stops the run when the document does not parse, since the empty result encodes to an empty
    // list.
    if (encode(decode(bytes)) != bytes) {
        std::fprintf(stderr, "products document does not survive decode and encode\n");
        return 1;
    }

    SummaryReporter reporter;
    calvera::bench::runSelectedBenchmarks(&reporter);

    const double mb = double(bytes.size()) / 1e6;
    // MB of the document per second, or 0 when there is no time to divide by.
    auto rate = [&](const char* name) {
        const double s = reporter.secondsOf(name);
        return s > 0 ? mb / s : 0.0;
    };
    const double raw = rate("BM_raw_parse"), fresh = rate("BM_raw_parse_new_parser"),
                 build = rate("BM_build_records"), dec = rate("BM_decode"), enc = rate("BM_encode");
    std::printf("\nproducts document: %zu products, %.2f MB\n", products().size(), mb);
    std::printf("raw simdjson parse:              %8.1f MB/s\n", raw);
    std::printf("raw parse with a new parser:     %8.1f MB/s\n", fresh);
    std::printf("records from a parsed document:  %8.1f MB/s\n", build);
    std::printf("decode to records:               %8.1f MB/s\n", dec);
    std::printf("encode records:                  %8.1f MB/s\n", enc);
    // Both rates are over the same bytes, so dividing the speeds the other way round gives the
    // ratio of the times: 2000 MB/s raw and 400 MB/s decoded print 5.00. Left out if either
    // benchmark did not run.
    if (raw > 0 && dec > 0) std::printf("decode / raw parse time ratio: %.2f\n", raw / dec);
    // What decoding costs once the parser's buffers are warm: raw parse plus building.
    if (raw > 0 && build > 0)
        std::printf("(raw parse + records) / raw parse time ratio: %.2f\n", 1.0 + raw / build);
    return 0;
}
