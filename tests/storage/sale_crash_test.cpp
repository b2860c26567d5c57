// Kills a till that is completing sales at random moments; after every kill a fresh load must give
// a consistent shop: each sale on disk numbered at or below its counter, with its stock moves and
// the stock that follows from them, or else absent from every document.

#include "child_output.h"
#include "sale_crash_shop.h"

#include "records/app_data.h"
#include "storage/group_journal.h"
#include "storage/json_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace calvera {
namespace {

int64_t numberOf(const QString& number) { return number.mid(2).toLongLong(); }

struct Checked {
    int64_t lastNumber = 0;  // the highest sale number on disk
    size_t sales = 0;
};

// Checks the shop as a fresh load gives it; acknowledged holds every sale the till reported as
// written.
Checked checkShop(const AppData& data, const QSet<QString>& acknowledged) {
    Checked out;
    const int64_t counter = data.counters.value(QStringLiteral("sale"));
    QSet<QString> numbers, ids;
    QHash<QString, QHash<QString, double>> soldOf;  // sale number -> product id -> packs
    for (const Sale& s : data.sales) {
        EXPECT_FALSE(numbers.contains(s.number)) << "two sales numbered " << s.number.toStdString();
        EXPECT_FALSE(ids.contains(s.id)) << "two sales with the id " << s.id.toStdString();
        numbers.insert(s.number);
        ids.insert(s.id);
        EXPECT_LE(numberOf(s.number), counter) << s.number.toStdString() << " is above the counter";
        out.lastNumber = std::max(out.lastNumber, numberOf(s.number));
        for (const SaleLine& l : s.lines) soldOf[s.number][l.productId] += l.qty;
    }
    out.sales = data.sales.size();
    // Numbers are drawn only for sales that are saved with their counter: the counter is the last.
    EXPECT_EQ(counter, out.lastNumber) << "the counter says " << counter;
    for (const QString& n : acknowledged) EXPECT_TRUE(numbers.contains(n)) << n.toStdString() << " was lost";

    QHash<QString, QHash<QString, double>> movedOf;
    QHash<QString, double> deltaOf;  // product id -> sum of its moves
    for (const StockMove& m : data.moves) {
        EXPECT_TRUE(numbers.contains(m.ref)) << "a stock move of " << m.ref.toStdString() << ", a sale not on disk";
        movedOf[m.ref][m.productId] -= m.delta;
        deltaOf[m.productId] += m.delta;
    }
    for (auto sale = soldOf.cbegin(); sale != soldOf.cend(); ++sale)
        for (auto line = sale->cbegin(); line != sale->cend(); ++line)
            EXPECT_NEAR(movedOf[sale.key()][line.key()], line.value(), 1e-9)
                << "stock moves of " << sale.key().toStdString();
    if (data.products.size() != 0) EXPECT_EQ(data.products.size(), size_t(sale_crash::kProducts));
    for (const auto& [id, p] : data.products)
        EXPECT_NEAR(p->stock, sale_crash::kStartStock + deltaOf.value(id), 1e-6) << p->name.toStdString();
    return out;
}

TEST(SaleCrash, KilledTillLeavesEachSaleWholeOrAbsent) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);

    QSet<QString> acknowledged;
    int64_t lastOnDisk = 0;
    int journals = 0, sold = 0;
    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    // Thirty rounds, fewer (but at least ten) on a machine so slow that they take over a minute.
    for (; rounds < 30 && (rounds < 10 || clock.elapsed() < 60000); ++rounds) {
        SCOPED_TRACE(testing::Message() << "round " << rounds);
        QProcess till;
        const test::ChildOutput out(till);
        till.start(QStringLiteral(CALVERA_SALE_CRASH_TILL), {tmp.path()});
        ASSERT_TRUE(till.waitForStarted());
        // Most rounds kill the till while it sells (after its first sale); some while it loads.
        if (random.bounded(5) != 0) out.waitFor("sold ", 10000);
        QThread::msleep(random.bounded(0, 120));
        till.kill();  // SIGKILL: the lock it holds stays behind, as after a power cut
        ASSERT_TRUE(till.waitForFinished());
        const QByteArray output = out.read();
        ASSERT_FALSE(output.contains("locked")) << "the lock of the killed till blocked the next";
        ASSERT_NE(till.exitStatus() == QProcess::NormalExit ? till.exitCode() : 0, 5)
            << till.readAllStandardError().toStdString();

        int64_t firstSold = 0;
        for (const QByteArray& line : output.split('\n')) {
            if (!line.startsWith("sold ")) continue;
            const QString number = QString::fromUtf8(line.mid(5));
            if (firstSold == 0) firstSold = numberOf(number);
            acknowledged.insert(number);
            ++sold;
        }
        // The till's first sale follows the last one on disk: no number is given twice.
        if (firstSold != 0) EXPECT_EQ(firstSold, lastOnDisk + 1);

        // The check loads a copy of the folder as the kill left it, so that the next till finds
        // the same and finishes an interrupted group itself.
        QTemporaryDir copy;
        ASSERT_TRUE(copy.isValid());
        ASSERT_TRUE(QDir().mkpath(copy.path() + QStringLiteral("/calvera")));
        const QDir left(tmp.path() + QStringLiteral("/calvera"));
        for (const QString& name : left.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(left.filePath(name), copy.path() + QStringLiteral("/calvera/") + name));
        const QString journal = copy.path() + QStringLiteral("/calvera/") + QLatin1String(kGroupJournalFile);
        if (QFileInfo::exists(journal)) ++journals;
        JsonStore store(DataFolder(QStringLiteral("calvera"), copy.path()));
        const AppData data = store.loadAll(LocalTime::now());
        EXPECT_FALSE(QFileInfo::exists(journal)) << "the load left the journal";
        const Checked checked = checkShop(data, acknowledged);
        lastOnDisk = checked.lastNumber;
        if (testing::Test::HasFailure()) break;
    }
    std::printf("sale crash rounds %d, sales reported %d, on disk %lld, rounds that left a journal %d\n", rounds,
                sold, static_cast<long long>(lastOnDisk), journals);
    EXPECT_GT(lastOnDisk, 0);
}

}  // namespace
}  // namespace calvera
