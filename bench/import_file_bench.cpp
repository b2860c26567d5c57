// Reading a product list file into an ImportTable: parseImportFile of a CSV of about 15 MB and
// 200,000 rows (2,000 rows with CALVERA_BENCH_SMOKE=1), with quoted cells and Windows line ends.
// Reports the memory the step takes at its height, as a multiple of the file's size.

#include "bench_memory.h"
#include "catalogue/import_file.h"

#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace calvera;

namespace {

using calvera::bench::smoke;

const QByteArray& csvFile() {
    static const QByteArray bytes = [] {
        const int rows = smoke() ? 2000 : 199999;
        QByteArray out = "Name,Pack,Price,Cost,Barcode,SKU,Category,Stock,Batch,Expiry\r\n";
        out.reserve(15400000);
        for (int i = 0; i < rows; ++i) {
            out += "\"Product ";
            out += QByteArray::number(i);
            out += "\",10,";
            out += QByteArray::number(i % 400) + ".25,1.10,50";
            out += QByteArray::number(10000000000LL + i);
            out += ",SKU-" + QByteArray::number(i) + ",Pain,";
            out += QByteArray::number(i % 90) + ",L" + QByteArray::number(i % 7) + ",03/2027\r\n";
        }
        return out;
    }();
    return bytes;
}

void BM_parseImportFile(benchmark::State& state) {
    const QByteArray& bytes = csvFile();
    size_t rows = 0;
    for (auto _ : state) {
        ImportTable table = parseImportFile(bytes, QStringLiteral("list.csv"));
        rows = table.rows.size();
        benchmark::DoNotOptimize(table.rows.data());
    }
    state.counters["rows"] = double(rows);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

BENCHMARK(BM_parseImportFile)->Unit(benchmark::kMillisecond);

// Memory, measured once on fresh memory before the timed runs: the height above what the file
// itself takes, the table that stays included.
void reportMemory() {
    const QByteArray& bytes = csvFile();
    bench_memory::resetPeak();
    const int64_t base = bench_memory::residentBytes();
    {
        ImportTable table = parseImportFile(bytes, QStringLiteral("list.csv"));
        benchmark::DoNotOptimize(table.rows.data());
    }
    const int64_t peak = bench_memory::peakBytes() - base;
    std::printf("file of %.1f MB: parseImportFile at its height %.1f MB (%.2f x the file)\n", double(bytes.size()) / 1e6,
                double(peak) / 1e6, double(peak) / double(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (!calvera::bench::initBenchmarks(argc, argv)) return 1;
    reportMemory();
    calvera::bench::runSelectedBenchmarks();
    return 0;
}
