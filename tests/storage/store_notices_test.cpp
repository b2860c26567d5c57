// What the store tells the shop about its documents: the documents a load read as damaged, with the
// copies it kept of them as it ended (so the shop can be told where they are, and no later write
// copies them again); the due documents that wait for a save that nothing under way will make, and
// the observer told of every change of them; and the sales and refunds in memory that a due sales
// document holds and its file lacks (what closing the program would lose).
#include "storage/json_store.h"
#include "storage/store_due.h"

#include "records/app_data.h"
#include "support/print_to.h"
#include "support/store_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace calvera {
namespace {

LocalTime at(int y, int m, int d, int h = 10, int mi = 0) { return LocalTime::fromParts(y, m, d, h, mi); }

Sale saleAt(const QString& number, const LocalTime& time, SaleKind kind = SaleKind::sale) {
    Sale s;
    s.number = number;
    s.kind = kind;
    s.time = time;
    SaleLine line;
    line.productId = QStringLiteral("p1");
    line.name = QStringLiteral("Feverfen 200 mg");
    line.qty = 1;
    line.unitPrice = line.gross = line.total = 500;
    s.lines.push_back(line);
    s.payments.push_back(Payment{PayMethod::cash, 500});
    return s;
}

class StoreNoticesTest : public ::testing::Test, public test::StoreFolder {
protected:
    QStringList copiesOf(const QString& doc) const {
        return QDir(dir()).entryList({doc + QStringLiteral(".json.damaged-*")}, QDir::Files);
    }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// ---- damaged documents ----

// Each document the load read as damaged (not JSON, of another shape) is named with the copy the
// load kept of it, which holds the file as it was; saving the document then copies nothing again.
// A healthy document is not named, and a later load of the repaired folder names nothing.
TEST_F(StoreNoticesTest, ALoadKeepsTheCopiesOfWhatItReadAsDamagedAndNamesThem) {
    const QByteArray products = "[{\"id\":\"p1\",\"name\":";
    const QByteArray customers = R"({"id":"c1","name":"Ilse Marrow"})";
    put("products.json", products);
    put("customers.json", customers);
    put("suppliers.json", "[]");
    reopen();
    AppData d = store->loadAll(at(2025, 3, 5));
    const std::vector<DamagedDocument> damaged = store->damagedAtLoad();
    ASSERT_EQ(damaged.size(), 2u);
    EXPECT_EQ(damaged[0].name, QStringLiteral("customers.json"));
    EXPECT_EQ(damaged[1].name, QStringLiteral("products.json"));
    for (const DamagedDocument& doc : damaged) {
        SCOPED_TRACE(doc.name.toStdString());
        const QStringList copies = copiesOf(doc.name);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(doc.keptAs, dir() + QLatin1Char('/') + copies[0]);
        EXPECT_EQ(bytesOf(doc.keptAs), doc.name == QLatin1String("products.json") ? products : customers);
        // The document itself is as it was: the load writes no document.
        EXPECT_EQ(get(doc.name), doc.name == QLatin1String("products.json") ? products : customers);
    }

    d.products.insertOrAssign(QStringLiteral("p1"),
                              std::make_shared<Product>(QStringLiteral("Feverfen"), QStringLiteral("box"), 500));
    store->saveProducts(d).waitForFinished();
    store->saveCustomers(d).waitForFinished();
    EXPECT_EQ(copiesOf(QStringLiteral("products.json")).size(), 1);
    EXPECT_EQ(copiesOf(QStringLiteral("customers.json")).size(), 1);

    reopen();
    store->loadAll(at(2025, 3, 5));
    EXPECT_TRUE(store->damagedAtLoad().empty());
}

// A copy that cannot be made as the load ends leaves the document named without a copy and still
// marked: the write that replaces it makes the copy first, as before. The load itself stands.
TEST_F(StoreNoticesTest, ACopyTheLoadCannotMakeIsMadeByTheWriteThatReplacesTheDocument) {
    const QByteArray products = "not json";
    put("products.json", products);
    reopen();
    // The load's check of the folder writes a probe (the first write); the copy is the second.
    folder.setFaultsForTests({.failWrite = 2});
    AppData d = store->loadAll(at(2025, 3, 5));
    folder.setFaultsForTests({});
    ASSERT_EQ(store->damagedAtLoad(), (std::vector<DamagedDocument>{{QStringLiteral("products.json"), QString()}}));
    EXPECT_TRUE(copiesOf(QStringLiteral("products.json")).isEmpty());

    store->saveProducts(d).waitForFinished();
    const QStringList copies = copiesOf(QStringLiteral("products.json"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(bytesOf(dir() + QLatin1Char('/') + copies[0]), products);
}

// ---- due documents ----

// A group under way holds its documents: they wait for nothing. Once its write has failed they
// wait for a save, until a later group holds them again; once that one is written nothing is due.
// A document made due without a group waits at once. The observer hears of every change.
TEST_F(StoreNoticesTest, DueDocumentsWaitOnlyWhenNoGroupUnderWayHoldsThem) {
    store::DueDocuments due;
    int told = 0;
    due.setObserver([&told] { ++told; });
    std::vector<DocumentWrite> first{DocumentWrite(QStringLiteral("products.json"), "[]"),
                                     DocumentWrite(QStringLiteral("counters.json"), "{}")};
    due.track(first);
    EXPECT_FALSE(due.empty());
    EXPECT_FALSE(due.waiting());
    EXPECT_EQ(told, 1);
    first[0].done(false);
    EXPECT_FALSE(due.waiting());  // the group has not ended yet
    first[1].done(false);
    EXPECT_TRUE(due.waiting());
    EXPECT_EQ(told, 3);

    std::vector<DocumentWrite> retry{DocumentWrite(QStringLiteral("products.json"), "[]"),
                                     DocumentWrite(QStringLiteral("counters.json"), "{}")};
    due.track(retry);
    EXPECT_FALSE(due.waiting());
    retry[0].done(true);
    retry[1].done(true);
    EXPECT_TRUE(due.empty());
    EXPECT_FALSE(due.waiting());
    EXPECT_EQ(told, 6);

    due.markDue({QStringLiteral("days.json")});
    EXPECT_TRUE(due.waiting());
    EXPECT_EQ(told, 7);
    due.clear();
    EXPECT_FALSE(due.waiting());
    EXPECT_EQ(told, 8);
    due.setObserver({});
    due.markDue({QStringLiteral("days.json")});
    EXPECT_EQ(told, 8);
}

// Through the store: a save on a full disk leaves its documents waiting, the observer told (on the
// writer thread, after the write's result); the retry once the disk has room writes them.
TEST_F(StoreNoticesTest, AFailedSaveWaitsForTheRetryAndTheObserverHearsOfIt) {
    AppData d = store->loadAll(at(2025, 3, 5));
    std::atomic<int> told{0};
    store->setDueObserver([&told] { ++told; });
    folder.setFaultsForTests({.failWrite = 1, .andAfter = true});
    d.products.insertOrAssign(QStringLiteral("p1"),
                              std::make_shared<Product>(QStringLiteral("Feverfen"), QStringLiteral("box"), 500));
    EXPECT_THROW(store->saveProducts(d).waitForFinished(), StorageError);
    EXPECT_TRUE(store->hasDue());
    EXPECT_TRUE(store->dueWaiting());
    EXPECT_GE(told.load(), 2);  // the group encoded, and its write's failure
    EXPECT_THROW(store->saveDue(d).waitForFinished(), StorageError);
    EXPECT_TRUE(store->dueWaiting());

    folder.setFaultsForTests({});
    const int before = told.load();
    store->saveDue(d).waitForFinished();
    EXPECT_FALSE(store->hasDue());
    EXPECT_FALSE(store->dueWaiting());
    EXPECT_GT(told.load(), before);
    store->setDueObserver({});
}

// A load that makes a document due (counters rebuilt from the sales) leaves it waiting for a save.
TEST_F(StoreNoticesTest, ADocumentALoadMakesDueWaits) {
    put("counters.json", "{");
    reopen();
    store->loadAll(at(2025, 3, 5));
    EXPECT_EQ(store->dueDocuments(), QStringList{QStringLiteral("counters.json")});
    EXPECT_TRUE(store->dueWaiting());
}

// ---- what closing would lose ----

// The sales and refunds of due sales documents that their files lack: those whose write failed,
// not those written before, nor those of another day's document that is on the disk. Once the
// retry has written them, none.
TEST_F(StoreNoticesTest, SalesNotOnDiskAreThoseOfDueDocumentsThatTheirFilesLack) {
    AppData d = store->loadAll(at(2025, 3, 5));
    d.sales.push_back(saleAt(QStringLiteral("S-000001"), at(2025, 3, 4, 18)));
    store->saveAfterSale(d, d.sales.back(), false).waitForFinished();
    d.sales.push_back(saleAt(QStringLiteral("S-000002"), at(2025, 3, 5, 9)));
    store->saveAfterSale(d, d.sales.back(), false).waitForFinished();
    EXPECT_TRUE(store->salesNotOnDisk(d).isEmpty());

    folder.setFaultsForTests({.failWrite = 1, .andAfter = true});
    d.sales.push_back(saleAt(QStringLiteral("S-000003"), at(2025, 3, 5, 10)));
    EXPECT_THROW(store->saveAfterSale(d, d.sales.back(), false).waitForFinished(), StorageError);
    d.sales.push_back(saleAt(QStringLiteral("R-000001"), at(2025, 3, 5, 11), SaleKind::refund));
    EXPECT_THROW(store->saveAfterSale(d, d.sales.back(), false).waitForFinished(), StorageError);
    EXPECT_EQ(store->salesNotOnDisk(d), (QStringList{QStringLiteral("S-000003"), QStringLiteral("R-000001")}));

    folder.setFaultsForTests({});
    store->saveDue(d).waitForFinished();
    EXPECT_TRUE(store->salesNotOnDisk(d).isEmpty());
}

// A sales document that is due and has no file (a new day whose first write failed): every sale
// of that day is missing from the disk.
TEST_F(StoreNoticesTest, ADueSalesDocumentWithoutAFileLacksEverySaleOfItsDay) {
    AppData d = store->loadAll(at(2025, 3, 5));
    folder.setFaultsForTests({.failWrite = 1, .andAfter = true});
    d.sales.push_back(saleAt(QStringLiteral("S-000001"), at(2025, 3, 5, 9)));
    EXPECT_THROW(store->saveAfterSale(d, d.sales.back(), false).waitForFinished(), StorageError);
    EXPECT_FALSE(QFileInfo::exists(fileOf(QStringLiteral("sales-2025-03-05.json"))));
    EXPECT_EQ(store->salesNotOnDisk(d), QStringList{QStringLiteral("S-000001")});
    folder.setFaultsForTests({});
}

}  // namespace
}  // namespace calvera
