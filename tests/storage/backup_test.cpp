#include "storage/json_store.h"

#include "records/app_data.h"
#include "records/record_io.h"
#include "support/print_to.h"
#include "support/store_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace calvera {
namespace {

LocalTime at(int y, int m, int d, int h = 10) { return LocalTime::fromParts(y, m, d, h); }

// A data folder in a temporary directory with its store, and the raw files of its documents.
struct Shop : test::StoreFolder {
    // Every file of the folder with its content.
    std::map<QString, QByteArray> files() const {
        std::map<QString, QByteArray> out;
        for (const QString& f : QDir(dir()).entryList(QDir::Files)) out[f] = get(f.chopped(5));
        return out;
    }
};

// The names under "docs" of a backup text, in order.
QStringList docNames(const std::string& backup) {
    QStringList out;
    auto doc = JsonDocument::parse(backup);
    if (!doc) return out;
    for (const JsonField& f : doc->root().object().get("docs").object())
        out.append(QString::fromUtf8(f.key.data(), qsizetype(f.key.size())));
    return out;
}

std::string backupOf(const std::string& docs, const std::string& version = R"("version":1,)") {
    return R"({"format":"norvale-calvera-backup",)" + version + R"("exportedAt":"2025-04-05T10:00:00.000","docs":)" +
           docs + "}";
}

TEST(BackupNames, AcceptedNamesAreCheckedByForm) {
    for (const char* name : {"settings.json", "days.json", "held.json", "sales-2025-03-07.json",
                             "sales-2025-99-99.json", "moves-2025-03.json", "entries-2025.json"})
        EXPECT_TRUE(isBackupDocument(QString::fromLatin1(name))) << name;
    for (const char* name : {"", "notes.json", "Settings.json", "sales-2025-3-1.json", "../settings.json",
                             "settings.json.json", "moves-2025.json", "entries-25.json", "sales-2025-03-07.json ",
                             "xsettings.json", "days.jsonx"})
        EXPECT_FALSE(isBackupDocument(QString::fromLatin1(name))) << name;
}

TEST(Backup, ExportNamesTheListedPeriodsThenEveryOtherDocumentInNameOrder) {
    Shop shop;
    shop.put("days.json", R"(["2025-02-27","2025-03-01","2025-03-02"])");
    shop.store->loadAll(at(2025, 4, 5));
    for (const char* name : {"settings.json", "products.json", "counters.json", "sales-2025-02-27.json",
                             "sales-2025-03-02.json", "moves-2025-02.json", "moves-2025-04.json", "entries-2025.json",
                             // not reachable from the days list: receipts of a month without sales,
                             // ledger entries of a year without sales, a day missing from the list
                             "sales-2024-01-01.json", "moves-2024-11.json", "entries-2023.json"})
        shop.put(QString::fromLatin1(name), "[]");
    shop.put("notes.json", "[]");                   // not a backup name
    shop.put("customers.json", "[\"\xff\"]");        // unreadable: left out
    shop.put("suppliers.json", "[ {\"a\" : 1} ]");  // re-encoded compactly

    const std::string backup = shop.store->exportBackup(at(2025, 4, 5));
    EXPECT_EQ(backup.rfind(R"({"format":"norvale-calvera-backup","version":1,"exportedAt":"2025-04-05T10:00:00)", 0), 0u)
        << backup;
    EXPECT_EQ(docNames(backup),
              QStringList({"settings.json", "products.json", "suppliers.json", "counters.json", "days.json",
                           "sales-2025-02-27.json", "sales-2025-03-02.json", "moves-2025-02.json", "moves-2025-04.json",
                           "entries-2025.json", "entries-2023.json", "moves-2024-11.json", "sales-2024-01-01.json"}));
    EXPECT_NE(backup.find(R"("suppliers.json":[{"a":1}])"), std::string::npos);
}

TEST(Backup, EmptyFolderExportsNoDocumentsAndRestoresNothing) {
    Shop shop;
    shop.store->loadAll(at(2025, 4, 5));
    const std::string backup = shop.store->exportBackup(at(2025, 4, 5));
    EXPECT_TRUE(docNames(backup).isEmpty());
    EXPECT_NE(backup.find(R"("docs":{})"), std::string::npos);
    shop.store->restoreBackup(backup);
    EXPECT_TRUE(shop.files().empty());
}

TEST(Backup, DocumentThatIsNotJsonFailsTheExport) {
    for (const QByteArray& bytes : {QByteArray(""), QByteArray("{"), QByteArray("[1,]")}) {
        SCOPED_TRACE(bytes.toStdString());
        Shop shop;
        shop.put("products.json", "[]");
        shop.put("moves-2024-11.json", bytes);
        try {
            shop.store->exportBackup(at(2025, 4, 5));
            ADD_FAILURE() << "exported";
        } catch (const AppError& e) {
            EXPECT_EQ(e.args(), AppError::Args({{"name", "moves-2024-11.json"}}));
        }
    }
}

// Every refused backup is refused before the first write: the folder stays as it was and the
// savers keep working.
TEST(Backup, RefusedBackupsWriteNothing) {
    const std::string big = "[\"" + std::string(size_t(kDocumentCap), 'x') + "\"]";
    struct Case {
        std::string text;
        QString message;  // empty: a type error
        QString name = {};
    };
    const QString notBackup = "This file is not a Calvera backup.";
    const QString newer = "This backup was made by a newer version. Update the app first.";
    const QString unexpected = "The backup contains an unexpected file ({name}).";
    const std::vector<Case> cases = {
        {"", notBackup},
        {"not json", notBackup},
        {R"([{"format":"norvale-calvera-backup"}])", notBackup},
        {R"({"format":"other","version":1,"docs":{}})", notBackup},
        {R"({"format":"norvale-calvera-backup","version":1,"docs":[]})", notBackup},
        {R"({"format":"norvale-calvera-backup","version":1})", notBackup},
        {R"({"version":1,"docs":{}})", notBackup},
        {backupOf(R"({"settings.json":{}})", R"("version":2,)"), newer},
        {backupOf(R"({"settings.json":{}})", R"("version":1.5,)"), newer},
        {backupOf(R"({"settings.json":{}})", R"("version":"1",)"), ""},
        {backupOf(R"({"settings.json":{}})", R"("version":null,)"), ""},
        {backupOf(R"({"settings.json":{},"products.json":[],"notes.json":[]})"), unexpected, "notes.json"},
        {backupOf(R"({"settings.json":{},"sales-2025-3-1.json":[]})"), unexpected, "sales-2025-3-1.json"},
        {backupOf(R"({"settings.json":{},"../settings.json":{}})"), unexpected, "../settings.json"},
        // the third document is over the document cap once encoded
        {backupOf(R"({"settings.json":{},"products.json":[],"customers.json":)" + big + "}"),
         "The backup contains a document that is too large ({name}).", "customers.json"},
        {std::string(size_t(kBackupCap) + 1, ' '), "The backup is larger than {size} MB, too large to restore."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        Shop shop;
        shop.put("settings.json", R"({"storeName":"Old"})");
        shop.put("products.json", R"([{"id":"old"}])");
        AppData d = shop.store->loadAll(at(2025, 4, 5));
        const auto before = shop.files();
        try {
            shop.store->restoreBackup(c.text);
            ADD_FAILURE() << "restored";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.message);
            if (!c.name.isEmpty()) EXPECT_EQ(e.args(), AppError::Args({{"name", c.name}}));
        } catch (const JsonTypeError&) {
            EXPECT_TRUE(c.message.isEmpty());
        }
        shop.store->drain();
        EXPECT_EQ(shop.files(), before);
        EXPECT_FALSE(shop.store->savesBlocked());
        EXPECT_FALSE(shop.store->loadedYears().isEmpty());
    }
}

TEST(Backup, AcceptedBackupWritesItsDocumentsCompactlyAndForgetsLoadedPeriods) {
    for (const std::string& version : {std::string(R"("version":1,)"), std::string(), std::string(R"("version":0,)")}) {
        SCOPED_TRACE(version);
        Shop shop;
        shop.put("suppliers.json", R"([{"id":"kept"}])");
        AppData d = shop.store->loadAll(at(2025, 4, 5));
        ASSERT_FALSE(shop.store->loadedMonths().isEmpty());
        shop.store->restoreBackup(
            backupOf(R"({"settings.json" : { "storeName" : "New" }, "sales-2025-99-99.json":[ ],"days.json":["2025-03-01"]})",
                     version));
        EXPECT_EQ(shop.get("settings.json"), R"({"storeName":"New"})");
        EXPECT_EQ(shop.get("sales-2025-99-99.json"), "[]");
        EXPECT_EQ(shop.get("days.json"), R"(["2025-03-01"])");
        EXPECT_EQ(shop.get("suppliers.json"), R"([{"id":"kept"}])");  // not named: left as it is
        EXPECT_TRUE(shop.store->loadedDays().isEmpty());
        EXPECT_TRUE(shop.store->loadedMonths().isEmpty());
        EXPECT_TRUE(shop.store->loadedYears().isEmpty());
        // Memory is older than the disk until the reload.
        EXPECT_TRUE(shop.store->savesBlocked());
        EXPECT_THROW(shop.store->saveSettings(d).waitForFinished(), AppError);
        d = shop.store->loadAll(at(2025, 4, 5));
        EXPECT_EQ(d.settings.storeName, "New");
        shop.store->saveSettings(d).waitForFinished();
    }
}

// The whole history goes into the backup: stock receipts of a month without sales and ledger
// entries of a year without sales come back in an empty folder, every document byte for byte.
TEST(Backup, WholeHistorySurvivesABackupAndRestore) {
    Shop from;
    AppData d = from.store->loadAll(at(2025, 4, 5));
    StockMove receipt;
    receipt.productId = "p1";
    receipt.productName = "Feverfen 200 mg";
    receipt.delta = 24;
    receipt.reason = MoveReason::receive;
    receipt.ref = "receipt-november";
    receipt.time = at(2024, 11, 12);
    d.moves.push_back(receipt);
    LedgerEntry entry;
    entry.id = "e-2023";
    entry.party = "supplier";
    entry.partyId = "s1";
    entry.amount = 7000;
    entry.time = at(2023, 6, 1);
    d.entries.push_back(entry);
    Sale sale;
    sale.id = "s1";
    sale.number = "S-1";
    sale.time = at(2025, 4, 5, 9);
    d.sales.push_back(sale);
    d.settings.storeName = "Larkspur Pharmacy";
    from.store->saveMoves(d, receipt.time).waitForFinished();
    from.store->saveEntries(d, entry.time).waitForFinished();
    from.store->saveAfterSale(d, sale, false).waitForFinished();
    from.store->saveSettings(d).waitForFinished();
    const std::string backup = from.store->exportBackup(at(2025, 4, 5));

    Shop to;
    to.store->loadAll(at(2025, 4, 5));
    to.store->restoreBackup(backup);
    EXPECT_EQ(to.files(), from.files());
    AppData back = to.store->loadAll(at(2025, 4, 5));
    to.store->loadMoves(back, "2024-11");
    to.store->loadEntries(back, "2023");
    ASSERT_EQ(back.moves.size(), 1u);
    EXPECT_EQ(back.moves[0].ref, "receipt-november");
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0].id, "e-2023");
    ASSERT_EQ(back.sales.size(), 1u);
    EXPECT_EQ(back.settings.storeName, "Larkspur Pharmacy");
}

// A restore whose writes fail part-way leaves the folder between the old and the backup's data;
// no saver may then write the older data in memory over the restored documents, until a restore
// and a load succeed.
TEST(Backup, SaversStayRefusedAfterARestoreThatFailedPartWay) {
    Shop shop;
    shop.put("days.json", R"(["2025-04-05"])");
    shop.put("sales-2025-04-05.json", R"([{"id":"old-sale"}])");
    shop.put("products.json", R"([{"id":"old"}])");
    AppData d = shop.store->loadAll(at(2025, 4, 5, 12));
    const std::string backup =
        backupOf(R"({"products.json":[{"id":"restored"}],"sales-2025-04-05.json":[{"id":"restored-sale"}],)"
                 R"("counters.json":{"sale":9}})");
    ASSERT_TRUE(QDir(shop.dir()).mkdir("counters.json.json"));  // the third write fails
    EXPECT_THROW(shop.store->restoreBackup(backup), StorageError);
    // The documents are written as one group: a failed write leaves every one as it was.
    EXPECT_EQ(shop.get("products.json"), R"([{"id":"old"}])");
    EXPECT_EQ(shop.get("sales-2025-04-05.json"), R"([{"id":"old-sale"}])");
    EXPECT_TRUE(shop.store->savesBlocked());

    // A sale on the old data in memory is refused, and every saver with it.
    Sale sale;
    sale.id = "new";
    sale.number = "S-2";
    sale.time = at(2025, 4, 5, 13);
    d.sales.push_back(sale);
    const std::vector<std::function<QFuture<void>()>> savers = {
        [&] { return shop.store->saveAfterSale(d, sale, true); },
        [&] { return shop.store->saveProducts(d); },
        [&] { return shop.store->saveSalesDay(d, sale.time); },
        [&] { return shop.store->saveMoves(d, sale.time); },
        [&] { return shop.store->saveSettings(d); },
    };
    for (const auto& save : savers) EXPECT_THROW(save().waitForFinished(), AppError);
    shop.store->drain();
    EXPECT_EQ(shop.get("products.json"), R"([{"id":"old"}])");
    EXPECT_EQ(shop.get("sales-2025-04-05.json"), R"([{"id":"old-sale"}])");

    // A later restore and load that succeed lift the block.
    ASSERT_TRUE(QDir(shop.dir()).rmdir("counters.json.json"));
    shop.store->restoreBackup(backup);
    EXPECT_TRUE(shop.store->savesBlocked());
    d = shop.store->loadAll(at(2025, 4, 5, 12));
    EXPECT_FALSE(shop.store->savesBlocked());
    EXPECT_EQ(d.counters.value("sale"), 9);
    shop.store->saveProducts(d).waitForFinished();
}

TEST(Backup, ExportRefusesABackupThatCouldNotBeRestored) {
    // Seventeen documents near the cap make more than a restore accepts.
    Shop shop;
    const QByteArray body = "[\"" + QByteArray(int(kDocumentCap) - 8, 'x') + "\"]";
    for (int day = 1; day <= int(kBackupCap / kDocumentCap) + 1; ++day)
        shop.put(QStringLiteral("sales-2025-01-%1.json").arg(day, 2, 10, QLatin1Char('0')), body);
    try {
        shop.store->exportBackup(at(2025, 4, 5));
        ADD_FAILURE() << "exported";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "The data is larger than {size} MB, too large for one backup file.");
        EXPECT_EQ(e.args(), AppError::Args({{"size", "128"}}));
    }
}

}  // namespace
}  // namespace calvera
