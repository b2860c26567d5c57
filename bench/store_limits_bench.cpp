// The document store against the worst documents within the cap (8 MiB, kDocumentCap), each
// generated here: peak resident memory above what the process held before, the time, and what was
// loaded. The store promises at most 256 MB above the program's memory and a start within 3 s for
// any one document within the cap (json_store.h, "Memory of a load"); the report marks a case past
// either. Each case runs in a process of its own (this program started again), so no case reuses
// memory an earlier one left with the allocator.
//
// - Start-up loads: JsonStore::loadAll over a small ordinary shop (60 products, three days of
//   sales) in which one document is replaced by the hostile one: 8 MiB of empty records
//   ("[{},{},...]", which the readers complete into whole records) as today's sales, products,
//   customers, suppliers, this month's moves, this year's entries, held sales and shifts; products
//   of ids alone, over the cap once written; days lists filling the cap with days that have no
//   sales document, of 36,525 days to come (the most a list holds), and of one day repeated. An
//   ordinary busy shop (busy_shop.h, about 38 MB of documents) is loaded for comparison.
// - The restore's check: JsonStore::restoreBackup over the small shop, of the small shop's backup
//   whose today's sales are 8 MiB of empty records (refused), and of a backup of the most
//   documents one carries (50,000 sales days of a sale each, no counters: refused, as the counters
//   it would add make one more). "doc MB" is then the backup's size.
// - A period loaded on demand: JsonStore::loadSalesDay of a day whose document is 8 MiB of empty
//   records, after the start-up load.
// - Beyond the goal, for information (the bound is one document's): every list document of the
//   shop hostile at once, and the restore of a backup at its cap of fifteen recent sales days of
//   8 MiB of empty records. The documents of a load are each parsed before their records are
//   read, so their figures add up.
// With CALVERA_BENCH_SMOKE=1 every generated document is a hundredth of its size and the busy
// shop is the tiny one.

#include "bench_memory.h"
#include "bench_run.h"
#include "busy_shop.h"

#include "storage/data_folder.h"
#include "storage/json_store.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace calvera;
using namespace calvera::bench;

namespace {

qsizetype scaled(qsizetype n) { return smoke() ? std::max<qsizetype>(1, n / 100) : n; }

const QString kToday = kNow.dayKey();                 // 2025-06-30, the shop's last day of sales
const QString kOldDay = QStringLiteral("2025-01-15");  // a day the start does not load

// ---- the hostile documents ----

// "[" + unit(0), unit(1), ... comma-separated + "]": as many units as fit in size bytes (at least
// one), and at most `most`.
QByteArray listOf(const std::function<QByteArray(qsizetype)>& unit, qsizetype size,
                  qsizetype most = std::numeric_limits<qsizetype>::max()) {
    QByteArray out = "[";
    out.reserve(size);
    for (qsizetype i = 0; i < most; ++i) {
        const QByteArray next = unit(i);
        if (i > 0 && out.size() + 1 + next.size() + 1 > size) break;
        if (i > 0) out += ',';
        out += next;
    }
    out += ']';
    return out;
}

QByteArray emptyRecords(qsizetype size) {
    return listOf([](qsizetype) { return QByteArrayLiteral("{}"); }, size);
}

// Products of an id alone, each id another: a few bytes each, some hundreds once written whole.
QByteArray productIds(qsizetype size) {
    return listOf([](qsizetype i) { return "{\"id\":\"p" + QByteArray::number(i).rightJustified(9, '0') + "\"}"; },
                  size);
}

// Days after the shop's last one, one after another, none with a sales document: at most `most`.
QByteArray daysToCome(qsizetype size, qsizetype most) {
    const QDate first = QDate(2025, 7, 1);
    return listOf([&](qsizetype i) { return '"' + first.addDays(i).toString(Qt::ISODate).toLatin1() + '"'; }, size,
                  most);
}

QByteArray oneDayRepeated(qsizetype size) {
    return listOf([](qsizetype) { return '"' + kToday.toLatin1() + '"'; }, size);
}

// A backup text of these documents ("\"name\":value,..."), as exportBackup writes one.
QByteArray backupText(const QByteArray& docs) {
    return "{\"format\":\"norvale-calvera-backup\",\"version\":1,\"exportedAt\":\"" + kNow.toIso().toLatin1() +
           "\",\"docs\":{" + docs + "}}";
}

// ---- the cases ----

enum class Run { load, restore, day };

struct Case {
    const char* what;
    Run run;
    // The documents that replace the small shop's (or are added to it), by name.
    std::vector<std::pair<QString, std::function<QByteArray()>>> documents;
    bool busy = false;  // the busy shop instead, nothing replaced
    bool beyondGoal = false;
    std::function<QByteArray()> backup = {};  // a restore's backup text, made here (else exported)
};

const QString kSalesToday = QStringLiteral("sales-") + kToday + QStringLiteral(".json");
const QString kMovesNow = QStringLiteral("moves-") + kNow.monthKey() + QStringLiteral(".json");
const QString kEntriesNow = QStringLiteral("entries-") + QString::number(kNow.year()) + QStringLiteral(".json");

std::vector<Case> cases() {
    const qsizetype cap = scaled(kDocumentCap);
    const auto empty = [cap] { return emptyRecords(cap); };
    const auto emptyAs = [&](const char* what, const QString& name) {
        return Case{what, Run::load, {{name, empty}}};
    };
    std::vector<Case> out = {
        {"busy shop (for comparison)", Run::load, {}, true},
        {"small shop alone", Run::load, {}},
        emptyAs("8 MiB of {} as today's sales", kSalesToday),
        emptyAs("8 MiB of {} as products", QStringLiteral("products.json")),
        emptyAs("8 MiB of {} as customers", QStringLiteral("customers.json")),
        emptyAs("8 MiB of {} as suppliers", QStringLiteral("suppliers.json")),
        emptyAs("8 MiB of {} as this month's moves", kMovesNow),
        emptyAs("8 MiB of {} as this year's entries", kEntriesNow),
        emptyAs("8 MiB of {} as held sales", QStringLiteral("held.json")),
        emptyAs("8 MiB of {} as shifts", QStringLiteral("shifts.json")),
        {"8 MiB of products of ids alone", Run::load, {{QStringLiteral("products.json"), [cap] { return productIds(cap); }}}},
        {"days: 8 MiB of days without sales", Run::load,
         {{QStringLiteral("days.json"), [cap] { return daysToCome(cap, cap); }}}},
        {"days: 36,525 days to come, no sales", Run::load,
         {{QStringLiteral("days.json"), [cap] { return daysToCome(cap, scaled(36525)); }}}},
        {"days: 8 MiB of one day repeated", Run::load, {{QStringLiteral("days.json"), [cap] { return oneDayRepeated(cap); }}}},
        {"restore: today's sales 8 MiB of {}", Run::restore, {{kSalesToday, empty}}},
        {"on demand: loadSalesDay, 8 MiB of {}", Run::day,
         {{QStringLiteral("sales-") + kOldDay + QStringLiteral(".json"), empty}}},
    };
    // The most documents a backup carries, each a sales day of one sale without counters.
    out.push_back({"restore: 50,000 documents", Run::restore, {}, false, false, [] {
                       QByteArray docs;
                       const QDate first(1900, 1, 1);
                       for (int i = 0; i < int(scaled(kBackupMaxDocuments)); ++i) {
                           const QByteArray day = first.addDays(i).toString(Qt::ISODate).toLatin1();
                           docs += (i ? ",\"sales-" : "\"sales-") + day + ".json\":[{\"id\":\"x" + QByteArray::number(i) +
                                   "\",\"number\":\"S-" + QByteArray::number(i + 3).rightJustified(6, '0') +
                                   "\",\"time\":\"" + day + "T10:00:00.000\"}]";
                       }
                       return backupText(docs);
                   }});
    // A backup at its cap: fifteen recent sales days of 8 MiB of "{}" (and a sixteenth's room for
    // the header), all of which the check loads as the start would.
    out.push_back({"restore: 15 sales days of 8 MiB of {}", Run::restore, {}, false, true, [cap] {
                       const QByteArray list = emptyRecords(cap);
                       QByteArray docs;
                       for (int i = 0; i < 15; ++i)
                           docs += (i ? ",\"sales-" : "\"sales-") + kNow.addDays(-i).dayKey().toLatin1() + ".json\":" + list;
                       return backupText(docs);
                   }});
    Case all{"every list document 8 MiB of {} at once", Run::load, {}, false, true};
    for (const QString& name : {kSalesToday, QStringLiteral("products.json"), QStringLiteral("customers.json"),
                                QStringLiteral("suppliers.json"), kMovesNow, kEntriesNow, QStringLiteral("held.json"),
                                QStringLiteral("shifts.json")})
        all.documents.emplace_back(name, empty);
    out.push_back(all);
    return out;
}

// ---- the shops ----

void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

// A small ordinary shop's folder under base.
DataFolder smallShop(const QString& base) {
    QDir().mkpath(base);
    const DataFolder folder(QStringLiteral("calvera"), base);
    QDir().mkpath(folder.directory());
    Shop shop = makeShop({60, 12, 3, 5});
    writeShop(shop.data, folder);
    return folder;
}

// What the data loaded holds, in a few words.
QString describe(const AppData& d) {
    return QStringLiteral("%1 products, %2 customers, %3 suppliers, %4 sales, %5 moves, %6 entries, %7 shifts, %8 held")
        .arg(d.products.size())
        .arg(d.customers.size())
        .arg(d.suppliers.size())
        .arg(d.sales.size())
        .arg(d.moves.size())
        .arg(d.entries.size())
        .arg(d.shifts.size())
        .arg(d.held.size());
}

// ---- one case, in a process of its own ----

struct Measure {
    int64_t base = 0;
    std::chrono::steady_clock::time_point t0;
    std::clock_t c0 = 0;
    void start() {
        bench_memory::resetPeak();
        base = bench_memory::residentBytes();
        t0 = std::chrono::steady_clock::now();
        c0 = std::clock();
    }
    int print(const QString& outcome) const {
        const double seconds = msSince(t0) / 1000;
        const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
        const int64_t peak = bench_memory::peakBytes() - base;
        std::printf("%.1f %.3f %.3f %s\n", double(peak) / 1e6, seconds, cpu, qPrintable(outcome));
        return 0;
    }
};

// The start-up load of the folder (from the store made), a restore of the backup file over it, or
// the sales day loaded on demand after the start-up load.
int runOneCase(const QString& kind, const QString& base, const QString& arg) {
    const DataFolder folder(QStringLiteral("calvera"), base);
    Measure m;
    try {
        if (kind == QLatin1String("load")) {
            m.start();
            JsonStore store(folder);
            const AppData d = store.loadAll(kNow);
            return m.print(describe(d) + QStringLiteral(", %1 days").arg(store.days().size()));
        }
        JsonStore store(folder);
        AppData d = store.loadAll(kNow);
        if (kind == QLatin1String("day")) {
            const size_t before = d.sales.size();
            m.start();
            store.loadSalesDay(d, arg);
            return m.print(QStringLiteral("%1 sales of the day").arg(d.sales.size() - before));
        }
        m.start();
        QFile f(arg);
        if (!f.open(QIODevice::ReadOnly)) return 1;
        const QByteArray text = f.readAll();
        try {
            store.restoreBackup(std::string_view(text.constData(), size_t(text.size())), kNow);
            return m.print(QStringLiteral("restored"));
        } catch (const AppError& e) {
            return m.print(QStringLiteral("refused: ") + e.text());
        }
    } catch (const std::exception& e) {
        return m.print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
    }
}

void reportCases(const QString& program) {
    QTemporaryDir dir;
    // The small shop, written once and copied for each case.
    const QString smallBase = dir.filePath(QStringLiteral("small"));
    const DataFolder small = smallShop(smallBase);
    const QStringList smallFiles = QDir(small.directory()).entryList(QDir::Files);

    std::printf("Goals: peak at most 256 MB above the baseline, a start within 3 s (one document within the cap)\n");
    std::printf("%-42s %8s %9s %8s %8s  %s\n", "case", "doc MB", "peak MB", "time s", "CPU s", "outcome");
    int index = 0;
    for (const Case& c : cases()) {
        const QString base = dir.filePath(QStringLiteral("case%1").arg(++index));
        const DataFolder folder(QStringLiteral("calvera"), base);
        QDir().mkpath(folder.directory());
        qsizetype size = 0;
        QString arg;
        if (c.busy) {
            Shop shop = makeShop(sizes());
            writeShop(shop.data, folder);
        } else {
            for (const QString& file : smallFiles)
                QFile::copy(small.directory() + QLatin1Char('/') + file, folder.directory() + QLatin1Char('/') + file);
        }
        // The hostile documents: into the folder, or (a restore) into a copy of the small shop
        // whose backup is then taken.
        QString docsBase = base;
        if (c.run == Run::restore) {
            docsBase = base + QStringLiteral("-backup");
            const DataFolder from(QStringLiteral("calvera"), docsBase);
            QDir().mkpath(from.directory());
            for (const QString& file : smallFiles)
                QFile::copy(small.directory() + QLatin1Char('/') + file, from.directory() + QLatin1Char('/') + file);
        }
        const DataFolder docsFolder(QStringLiteral("calvera"), docsBase);
        for (const auto& [name, make] : c.documents) {
            const QByteArray bytes = make();
            size = std::max(size, bytes.size());
            putFile(docsFolder.fileOf(name), bytes);
        }
        if (c.run == Run::restore && c.backup) {
            arg = base + QStringLiteral("-backup.json");
            const QByteArray text = c.backup();
            putFile(arg, text);
            size = text.size();
        } else if (c.run == Run::restore) {
            JsonStore from(docsFolder);
            arg = base + QStringLiteral("-backup.json");
            const std::string text = from.exportBackup(kNow);
            putFile(arg, QByteArray(text.data(), qsizetype(text.size())));
            size = qsizetype(text.size());
        } else if (c.run == Run::day) {
            arg = kOldDay;
        }
        if (c.busy)
            for (const QString& file : QDir(folder.directory()).entryList(QDir::Files))
                size += QFileInfo(folder.directory() + QLatin1Char('/') + file).size();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CALVERA_STORE_CASE"), c.run == Run::load      ? QStringLiteral("load")
                                                         : c.run == Run::restore ? QStringLiteral("restore")
                                                                                 : QStringLiteral("day"));
        env.insert(QStringLiteral("CALVERA_STORE_CASE_BASE"), base);
        env.insert(QStringLiteral("CALVERA_STORE_CASE_ARG"), arg);
        child.setProcessEnvironment(env);
        child.start(program, {});
        child.waitForFinished(-1);
        const QString printed = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        const QStringList parts = printed.split(QLatin1Char(' '));
        const double peak = parts.value(0).toDouble(), seconds = parts.value(1).toDouble(), cpu = parts.value(2).toDouble();
        const bool failed = child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || parts.size() < 4 ||
                            parts.value(3) == QLatin1String("failed:");
        const bool over = failed || peak > 256 || seconds > 3;
        const char* mark = !over ? "" : c.beyondGoal ? "  (past the one-document goal)" : "  PAST THE BOUND";
        std::printf("%-42s %8.2f %9.1f %8.3f %8.3f  %s%s\n", c.what, double(size) / 1e6, peak, seconds, cpu,
                    failed && parts.size() < 4 ? "the case did not finish" : qPrintable(parts.mid(3).join(QLatin1Char(' '))),
                    mark);
        std::fflush(stdout);
        QDir(base).removeRecursively();
        QDir(docsBase).removeRecursively();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString kind = qEnvironmentVariable("CALVERA_STORE_CASE");
    if (!kind.isEmpty())
        return runOneCase(kind, qEnvironmentVariable("CALVERA_STORE_CASE_BASE"), qEnvironmentVariable("CALVERA_STORE_CASE_ARG"));
    // The benchmark flags are taken (CI passes some), but each case is timed in its own process
    // above, not by the library.
    if (!initBenchmarks(argc, argv)) return 1;
    reportCases(QCoreApplication::applicationFilePath());
    benchmark::Shutdown();
    return 0;
}
