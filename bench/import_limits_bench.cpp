// The product import against the worst files within its limits, each generated here: peak resident
// memory above what the program held before, and the time to a table (turned into products) or to
// a refusal. The import promises at most 256 MB above the program's memory and 3 s for any file
// within the limits (import_file.h); the report marks a case past either. Each case runs in a
// process of its own, from reading the file (its bytes count) to the products.
//
// The cases include the hostile files of issue 54: one long comment, processing instruction, CDATA
// section or attribute in a part, 4.8 million nested elements, a part of bytes that are not UTF-8,
// styles of 32 MiB, and lists of many batches of one product, of rows each left out, and of
// products renamed one by one. "time s" is the wall time, "CPU s" the processor time: on a shared
// machine the first grows with the load (printed before and after), the second much less.
//
// Then the timed imports of ordinary lists: a CSV of 200,000 rows (kept within 1 s) and an XLSX of
// 50,000 rows (its reading aimed at 0.5 s, see xlsx_bench), each read and turned into products
// against an empty catalogue. With CALVERA_BENCH_SMOKE=1 every file is a hundredth of its size.

#include "../tests/catalogue/xlsx_builder.h"
#include "bench_memory.h"
#include "catalogue/import_file.h"
#include "catalogue/xlsx_archive.h"
#include "catalogue/import_rows.h"

#include "bench_run.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace calvera;
using namespace calvera::xlsx_test;

namespace {

using calvera::bench::smoke;

qsizetype scaled(qsizetype n) { return smoke() ? std::max<qsizetype>(1, n / 100) : n; }

struct Case {
    const char* what;
    QString fileName;
    std::function<QByteArray()> make;
};

QByteArray repeatTo(const QByteArray& head, const QByteArray& unit, qsizetype size) {
    QByteArray out = head;
    out.reserve(size);
    while (out.size() + unit.size() <= size) out += unit;
    return out;
}

QByteArray workbookWith(const QByteArray& sheet, const QByteArray& shared = {}) {
    Workbook w;
    w.sheet = sheet;
    w.shared = shared;
    return w.zip();
}

const QByteArray kSheetStart = "<worksheet><sheetData>";
const QByteArray kSheetEnd = "</sheetData></worksheet>";

// A sheet of rows (as XML) repeated until the part reaches size bytes.
QByteArray sheetOf(const QByteArray& firstRows, const QByteArray& row, qsizetype size) {
    return repeatTo(kSheetStart + firstRows, row, size - kSheetEnd.size()) + kSheetEnd;
}

const QByteArray& csvList() {
    static const QByteArray bytes = [] {
        const int rows = int(scaled(199999));
        QByteArray out = "Name,Pack,Price,Cost,Barcode,SKU,Category,Stock,Batch,Expiry\r\n";
        out.reserve(15400000);
        for (int i = 0; i < rows; ++i) {
            out += "\"Product " + QByteArray::number(i) + "\",10," + QByteArray::number(i % 400) + ".25,1.10,50";
            out += QByteArray::number(10000000000LL + i) + ",SKU-" + QByteArray::number(i) + ",Pain,";
            out += QByteArray::number(i % 90) + ",L" + QByteArray::number(i % 7) + ",03/2027\r\n";
        }
        return out;
    }();
    return bytes;
}

const QByteArray& xlsxList() {
    static const QByteArray bytes = [] {
        const int rows = int(scaled(50000));
        QStringList strings;
        QByteArray sheet = kSheetStart;
        auto text = [&](char column, int r, const QString& value) {
            strings << QStringLiteral("<t>%1</t>").arg(value);
            sheet += "<c r=\"" + QByteArray(1, column) + QByteArray::number(r) + "\" t=\"s\"><v>" +
                     QByteArray::number(strings.size() - 1) + "</v></c>";
        };
        auto number = [&](char column, int r, const QByteArray& value) {
            sheet += "<c r=\"" + QByteArray(1, column) + QByteArray::number(r) + "\"><v>" + value + "</v></c>";
        };
        sheet += "<row r=\"1\">";
        const char* headers[] = {"Name", "Generic", "Strength", "Form", "Pack", "Price",
                                 "Cost", "Barcode", "SKU", "Category", "Stock", "Batch"};
        for (int c = 0; c < 12; ++c) text(char('A' + c), 1, QString::fromLatin1(headers[c]));
        sheet += "</row>";
        for (int r = 2; r <= rows; ++r) {
            sheet += "<row r=\"" + QByteArray::number(r) + "\">";
            text('A', r, QStringLiteral("Product %1 500 mg tablets").arg(r));
            text('B', r, QStringLiteral("Paracetamol"));
            text('C', r, QStringLiteral("500 mg"));
            text('D', r, QStringLiteral("Tablet"));
            number('E', r, QByteArray::number(10 + r % 20));
            number('F', r, QByteArray::number(r % 400) + ".25");
            number('G', r, QByteArray::number(r % 300) + ".10");
            number('H', r, "50" + QByteArray::number(10000000000LL + r));
            text('I', r, QStringLiteral("SKU-%1").arg(r));
            text('J', r, QStringLiteral("Pain relief"));
            number('K', r, QByteArray::number(r % 90));
            text('L', r, QStringLiteral("L%1").arg(r % 7));
            sheet += "</row>";
        }
        sheet += kSheetEnd;
        return workbookWith(sheet, sharedStringsXml(strings));
    }();
    return bytes;
}

std::vector<Case> worstCases() {
    const qsizetype mib15 = scaled(kMaxImportBytes);
    const qsizetype mib32 = scaled(kXlsxEntryLimit);
    return {
        {"CSV: 15 MiB of commas", "list.csv", [=] { return QByteArray(mib15, ','); }},
        {"CSV: lines of a letter and 16,383 commas", "list.csv",
         [=] { return repeatTo({}, "x" + QByteArray(kMaxImportColumns - 1, ',') + "\n", mib15); }},
        {"CSV: lines of 16,384 one-letter cells", "list.csv",
         [=] { return repeatTo("Name,Price\n", repeatTo({}, "x,", 2 * kMaxImportColumns - 2) + "x\n", mib15); }},
        {"CSV: a header of 100,000 columns, then rows", "list.csv", [=] {
             return repeatTo(repeatTo("Name,Price", ",h", 200000) + "\n", "Product,1.25\n", mib15);
         }},
        {"CSV: a header of 16,384 columns, then short rows", "list.csv", [=] {
             return repeatTo(repeatTo("Name,Price", ",h", 2 * kMaxImportColumns - 2) + "\n", "Product,1.25\n", mib15);
         }},
        {"CSV: a quoted cell of 15 MiB", "list.csv", [=] { return "Name,Price\n\"" + QByteArray(mib15 - 13, 'a') + "\""; }},
        {"XLSX: a header to XFD, then 20,000 rows", "list.xlsx", [] {
             QByteArray rows;
             for (int i = 0; i < scaled(20000); ++i) rows += "<row><c t=\"inlineStr\"><is><t>A</t></is></c><c><v>1</v></c></row>";
             return workbookWith(kSheetStart +
                                 "<row><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"B1\" t=\"inlineStr\"><is>"
                                 "<t>Price</t></is></c><c r=\"XFD1\" t=\"inlineStr\"><is><t>Note</t></is></c></row>" +
                                 rows + kSheetEnd);
         }},
        {"XLSX: one long shared string in every cell", "list.xlsx", [] {
             QByteArray rows;
             for (int i = 0; i < scaled(20000); ++i) rows += "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>";
             return workbookWith(kSheetStart + rows + kSheetEnd,
                                 sharedStringsXml({QStringLiteral("<t>%1</t>").arg(QString(int(scaled(30000)), u'x'))}));
         }},
        {"XLSX: a cell at XFD in every row", "list.xlsx",
         [=] { return workbookWith(sheetOf({}, "<row><c r=\"XFD1\"><v>1</v></c></row>", mib32)); }},
        {"XLSX: 32 MiB of empty elements in one cell", "list.xlsx", [=] {
             return workbookWith(repeatTo(kSheetStart + "<row><c><v>1</v><x>", "<y/>", mib32 - 64) + "</x></c></row>" + kSheetEnd);
         }},
        {"XLSX: 32 MiB of rows of one cell", "list.xlsx",
         [=] { return workbookWith(sheetOf({}, "<row><c><v>1</v></c></row>", mib32)); }},
        {"XLSX: 32 MiB of rows of empty cells", "list.xlsx",
         [=] { return workbookWith(sheetOf({}, "<row><c/><c/><c/><c/><c/><c/><c/><c/></row>", mib32)); }},
        {"XLSX: 32 MiB of rows of 16 one-digit cells", "list.xlsx", [=] {
             QByteArray row = "<row>";
             for (int c = 0; c < 16; ++c) row += "<c><v>1</v></c>";
             return workbookWith(sheetOf({}, row + "</row>", mib32));
         }},
        {"XLSX: 32 MiB of empty shared strings", "list.xlsx", [=] {
             return workbookWith(kSheetStart + "<row><c t=\"s\"><v>0</v></c></row>" + kSheetEnd,
                                 repeatTo("<sst>", "<si/>", mib32 - 6) + "</sst>");
         }},
        {"XLSX: 32 MiB of shared strings, each in a cell", "list.xlsx", [=] {
             QByteArray rows;
             for (int i = 0; i < scaled(199999); ++i) rows += "<row><c t=\"s\"><v>" + QByteArray::number(i) + "</v></c></row>";
             return workbookWith(kSheetStart + rows + kSheetEnd,
                                 repeatTo("<sst>", "<si><t>" + QByteArray(150, 'x') + "</t></si>", mib32 - 6) + "</sst>");
         }},
        {"XLSX: a comment of 31 MiB in the styles part", "list.xlsx", [=] {
             Workbook w;
             w.sheet = kSheetStart + "<row><c><v>1</v></c></row>" + kSheetEnd;
             w.styles = repeatTo("<styleSheet><!--", "x", mib32 - 64) + "--><cellXfs><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
             return w.zip();
         }},
        {"XLSX: a comment of 31 MiB in the sheet", "list.xlsx", [=] {
             return workbookWith(repeatTo(kSheetStart + "<row><c><v>1</v></c></row><!--", "x", mib32 - 64) + "-->" + kSheetEnd);
         }},
        {"XLSX: a processing instruction of 31 MiB", "list.xlsx", [=] {
             return workbookWith(repeatTo(kSheetStart + "<row><c><v>1</v></c></row><?pi ", "x", mib32 - 64) + "?>" + kSheetEnd);
         }},
        {"XLSX: a CDATA section of 31 MiB in a cell", "list.xlsx", [=] {
             return workbookWith(repeatTo(kSheetStart + "<row><c t=\"inlineStr\"><is><t><![CDATA[", "x", mib32 - 64) +
                                 "]]></t></is></c></row>" + kSheetEnd);
         }},
        {"XLSX: an attribute of 31 MiB", "list.xlsx", [=] {
             return workbookWith(repeatTo(kSheetStart + "<row><c r=\"A", "1", mib32 - 64) + "\"><v>1</v></c></row>" + kSheetEnd);
         }},
        {"XLSX: a shared string of 31 MiB of bytes not UTF-8", "list.xlsx", [=] {
             return workbookWith(kSheetStart + "<row><c t=\"s\"><v>0</v></c></row>" + kSheetEnd,
                                 repeatTo("<sst><si><t>", "\xff", mib32 - 64) + "</t></si></sst>");
         }},
        {"XLSX: 4.8 million nested elements in one cell", "list.xlsx", [=] {
             return workbookWith(repeatTo(kSheetStart + "<row><c t=\"inlineStr\"><is>", "<r>", scaled(14500000)) + "<t>x</t>" +
                                 "</is></c></row>" + kSheetEnd);
         }},
        {"XLSX: 32 MiB of styles", "list.xlsx", [=] {
             Workbook w;
             w.sheet = kSheetStart + "<row><c s=\"1\"><v>1</v></c></row>" + kSheetEnd;
             w.styles = repeatTo("<styleSheet><cellXfs>", "<xf numFmtId=\"164\"/>", mib32 / 2) +
                        repeatTo("</cellXfs><numFmts>", "<numFmt numFmtId=\"1\" formatCode=\"d\"/>", mib32 / 2 - 64) +
                        "<numFmt numFmtId=\"164\" formatCode=\"yyyy\"/></numFmts></styleSheet>";
             return w.zip();
         }},
        {"CSV: 199,999 batch rows of one product", "list.csv", [] {
             QByteArray out = "Name,Price,Stock,Batch,Expiry\n";
             for (int i = 0; i < scaled(199999); ++i) out += "Feverfen,2.50,3,L" + QByteArray::number(i) + ",03/2027\n";
             return out;
         }},
        {"CSV: 199,999 rows, each left out for its stock", "list.csv", [] {
             QByteArray out = "Name,Price,Stock\n";
             for (int i = 0; i < scaled(199999); ++i) out += "Feverfen,2.50,many " + QByteArray::number(i) + "\n";
             return out;
         }},
        {"CSV: 99,999 products of one name, each renamed", "list.csv", [] {
             QByteArray out = "Name,Price,Barcode\n";
             const int n = int(scaled(99999));
             for (int i = 0; i < n; ++i) out += "Same,1," + QByteArray::number(i) + "\n";
             for (int i = 0; i < n; ++i) out += "Other,1," + QByteArray::number(i) + "\n";
             return out;
         }},
        {"CSV: 200,000 rows of a product list", "list.csv", [] { return csvList(); }},
        {"XLSX: 50,000 rows of a product list", "list.xlsx", [] { return xlsxList(); }},
    };
}

// Reads the file and turns its rows into products: the outcome (rows and products, or the refusal).
// As the import does: the file's bytes go once read, the table as its rows become products.
QString import(QByteArray bytes, const QString& fileName) {
    try {
        ImportTable table = parseImportFile(bytes, fileName);
        bytes = QByteArray();
        const size_t rows = table.rows.size();
        const ImportResult result = rowsToProducts(std::move(table), {}, Currency{});
        return QStringLiteral("%1 rows, %2 products").arg(rows).arg(result.products.size());
    } catch (const ImportError& e) {
        return e.message();
    }
}

// In a process of its own, started by reportWorstCases: reads the file as the program reads a
// picked file and imports it; prints the peak above the memory before the file was read, the
// time, and the outcome. Each case in a fresh process, so no case reuses memory an earlier one
// left with the allocator.
int runOneCase(const QString& path, const QString& fileName) {
    bench_memory::resetPeak();
    const int64_t base = bench_memory::residentBytes();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 1;
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    const QString outcome = import(f.readAll(), fileName);
    const double seconds = calvera::bench::msSince(t0) / 1000;
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    const int64_t peak = bench_memory::peakBytes() - base;
    std::printf("%.1f %.3f %.3f %s\n", double(peak) / 1e6, seconds, cpu, qPrintable(outcome));
    return 0;
}

// The load average of the machine (1, 5 and 15 minutes), as /proc/loadavg gives it.
void printLoad(const char* when) {
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f)) std::printf("load average %s: %s", when, line);
        std::fclose(f);
    }
}

void reportWorstCases(const QString& program) {
    QTemporaryDir dir;
    printLoad("before");
    std::printf("%-50s %8s %9s %8s %8s  %s\n", "file", "size MB", "peak MB", "time s", "CPU s", "outcome");
    for (const Case& c : worstCases()) {
        const QString path = dir.filePath(c.fileName);
        qsizetype size = 0;
        {
            const QByteArray bytes = c.make();
            size = bytes.size();
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CALVERA_IMPORT_CASE_FILE"), path);
        env.insert(QStringLiteral("CALVERA_IMPORT_CASE_NAME"), c.fileName);
        child.setProcessEnvironment(env);
        child.start(program, {});
        child.waitForFinished(-1);
        const QStringList parts = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        const double peak = parts.value(0).toDouble(), seconds = parts.value(1).toDouble(), cpu = parts.value(2).toDouble();
        const bool over = child.exitCode() != 0 || peak > 256 || seconds > 3;
        std::printf("%-50s %8.2f %9.1f %8.3f %8.3f  %s%s\n", c.what, double(size) / 1e6, peak, seconds, cpu,
                    qPrintable(parts.mid(3).join(QLatin1Char(' '))), over ? "  PAST THE BOUND" : "");
        std::fflush(stdout);
    }
    printLoad("after");
}

void BM_importCsv200000Rows(benchmark::State& state) {
    const QByteArray& bytes = csvList();
    for (auto _ : state) benchmark::DoNotOptimize(import(bytes, QStringLiteral("list.csv")));
    if (!smoke()) state.SetLabel("goal: within 1 s");
}
BENCHMARK(BM_importCsv200000Rows)->Unit(benchmark::kMillisecond);

void BM_importXlsx50000Rows(benchmark::State& state) {
    const QByteArray& bytes = xlsxList();
    for (auto _ : state) benchmark::DoNotOptimize(import(bytes, QStringLiteral("list.xlsx")));
    if (!smoke()) state.SetLabel("goal: read (xlsx_bench) within 0.5 s on a quiet core");
}
BENCHMARK(BM_importXlsx50000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString caseFile = qEnvironmentVariable("CALVERA_IMPORT_CASE_FILE");
    if (!caseFile.isEmpty()) return runOneCase(caseFile, qEnvironmentVariable("CALVERA_IMPORT_CASE_NAME"));
    if (!calvera::bench::initBenchmarks(argc, argv)) return 1;
    reportWorstCases(QCoreApplication::applicationFilePath());
    calvera::bench::runSelectedBenchmarks();
    return 0;
}
