// The XLSX reader: readXlsxRows of a deflated workbook of 50,000 rows and 12 columns (500 with
// CALVERA_BENCH_SMOKE=1), texts in shared strings as spreadsheet programs write them, numbers inline.
// The goal (issue 54) is at most 500 ms on a quiet core, printed beside the figure; the load average
// of the machine is printed before and after the runs, since a shared machine slows the figure.
// Measure pinned to one core: taskset -c N build/default/xlsx_bench.

#include "../tests/catalogue/xlsx_builder.h"
#include "catalogue/xlsx_reader.h"

#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace calvera;
using namespace calvera::xlsx_test;

namespace {

using calvera::bench::smoke;

QString columnName(int c) { return QString(QChar(u'A' + c)); }

const QByteArray& workbook() {
    static const QByteArray bytes = [] {
        const int rows = smoke() ? 500 : 50000;
        QStringList strings;
        QString sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas."
                                       "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
        auto text = [&](int r, int c, const QString& value) {
            strings << QStringLiteral("<t>%1</t>").arg(value);
            sheet += QStringLiteral("<c r=\"%1%2\" t=\"s\"><v>%3</v></c>").arg(columnName(c)).arg(r).arg(strings.size() - 1);
        };
        auto number = [&](int r, int c, const QString& value) {
            sheet += QStringLiteral("<c r=\"%1%2\"><v>%3</v></c>").arg(columnName(c)).arg(r).arg(value);
        };
        for (int r = 1; r <= rows; ++r) {
            sheet += QStringLiteral("<row r=\"%1\">").arg(r);
            text(r, 0, QStringLiteral("Product %1 500 mg tablets").arg(r));
            text(r, 1, QStringLiteral("Paracetamol"));
            text(r, 2, QStringLiteral("500 mg"));
            text(r, 3, QStringLiteral("Tablet"));
            number(r, 4, QString::number(10 + r % 20));
            number(r, 5, QStringLiteral("%1.25").arg(r % 400));
            number(r, 6, QStringLiteral("%1.10").arg(r % 300));
            number(r, 7, QStringLiteral("50%1").arg(r, 11, 10, QLatin1Char('0')));
            text(r, 8, QStringLiteral("SKU-%1").arg(r));
            text(r, 9, QStringLiteral("Pain relief"));
            number(r, 10, QString::number(r % 90));
            text(r, 11, QStringLiteral("L%1").arg(r % 7));
            sheet += QStringLiteral("</row>");
        }
        sheet += QStringLiteral("</sheetData></worksheet>");
        Workbook w;
        w.sheet = sheet.toUtf8();
        w.shared = sharedStringsXml(strings);
        return w.zip();
    }();
    return bytes;
}

void BM_readXlsxRows(benchmark::State& state) {
    const QByteArray& bytes = workbook();
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<TextRow> out = readXlsxRows(bytes);
        rows = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rows"] = double(rows);
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    if (!smoke()) state.SetLabel("goal: at most 500 ms on a quiet core");
}

BENCHMARK(BM_readXlsxRows)->Unit(benchmark::kMillisecond);

// The load average of the machine (1, 5 and 15 minutes), as /proc/loadavg gives it.
void printLoad(const char* when) {
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f)) std::printf("load average %s: %s", when, line);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!calvera::bench::initBenchmarks(argc, argv)) return 1;
    workbook();  // built before the load is read and the runs start
    printLoad("before");
    calvera::bench::runSelectedBenchmarks();
    printLoad("after");
    return 0;
}
