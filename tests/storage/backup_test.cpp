#include "storage/json_store.h"

#include "records/app_data.h"
#include "records/record_io.h"
#include "support/print_to.h"
#include "support/data_text.h"
#include "support/store_folder.h"

#include <QDir>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace calvera {
namespace {

LocalTime at(int y, int m, int d, int h = 10, int min = 0) { return LocalTime::fromParts(y, m, d, h, min); }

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

// The same in memory where the system has a memory file system: for the tests that write many
// or large documents, each synced.
struct MemoryShop : Shop {
    QTemporaryDir memory{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/calvera-test-XXXXXX")
                                                                    : QDir::tempPath() + QStringLiteral("/calvera-test-XXXXXX")};
    MemoryShop() { moveTo(memory.path()); }
    ~MemoryShop() { store.reset(); }  // the store goes before the directory it writes in
};

// The aside folders a restore left in the data folder.
template <typename S>
QStringList asideFolders(const S& shop) {
    return QDir(shop.dir()).entryList({QStringLiteral("_replaced-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// The files kept in the one aside folder (empty when there is none), with their content.
template <typename S>
QMap<QString, QByteArray> asideFiles(const S& shop) {
    QMap<QString, QByteArray> out;
    const QStringList folders = asideFolders(shop);
    if (folders.size() != 1) return out;
    const QDir aside(shop.dir() + QLatin1Char('/') + folders[0]);
    for (const QString& f : aside.entryList(QDir::Files)) {
        QFile file(aside.filePath(f));
        if (file.open(QIODevice::ReadOnly)) out[f] = file.readAll();
    }
    return out;
}

// The backup-named documents of the folder with their content.
template <typename S>
std::map<QString, QByteArray> documents(const S& shop) {
    std::map<QString, QByteArray> out;
    for (const auto& [file, bytes] : shop.files())
        if (isBackupDocument(file.chopped(5))) out[file.chopped(5)] = bytes;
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
                             "xsettings.json", "days.jsonx", "settings.json\n", "sales-2025-03-07.json\n",
                             "entries-2025.json\n", "\nheld.json"})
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

// A document that cannot be put in a backup (empty, not JSON, not UTF-8) never stops the backup:
// it is left out and named, and kept aside once (a copy of its bytes), however many backups follow.
TEST(Backup, ADamagedDocumentIsLeftOutNamedAndKeptAsideOnce) {
    for (const QByteArray& bytes : {QByteArray(""), QByteArray("{"), QByteArray("[1,]"), QByteArray("[\"\xff\"]")}) {
        SCOPED_TRACE(bytes.toStdString());
        Shop shop;
        shop.put("products.json", "[]");
        shop.put("days.json", R"(["2025-03-01"])");
        shop.put("sales-2025-03-01.json", bytes);
        shop.put("moves-2024-11.json", bytes);
        shop.store->loadAll(at(2025, 4, 5));
        for (int round = 0; round < 2; ++round) {
            QStringList leftOut;
            const std::string backup = shop.store->exportBackup(at(2025, 4, 5), &leftOut);
            EXPECT_EQ(leftOut, QStringList({"sales-2025-03-01.json", "moves-2024-11.json"}));
            EXPECT_EQ(docNames(backup), QStringList({"products.json", "days.json"}));
            for (const QString& name : leftOut) {
                const QStringList copies =
                    QDir(shop.dir()).entryList({name + QStringLiteral(".json.damaged-*")}, QDir::Files);
                ASSERT_EQ(copies.size(), 1) << name.toStdString();
                QFile copy(shop.dir() + "/" + copies[0]);
                ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
                EXPECT_EQ(copy.readAll(), bytes);
                EXPECT_EQ(shop.get(name), bytes);  // the document itself stays until it is replaced
            }
            Shop other;
            other.store->restoreBackup(backup);
            other.reopen();
            EXPECT_NO_THROW(other.store->loadAll(at(2025, 4, 5)));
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
    const QString unreadable = "The backup contains a file that cannot be read ({name}).";
    // Lists that take no more than the cap in the backup but would be over it once their records
    // are made whole: read as nothing, they would leave an empty catalogue or a hidden day.
    const auto over = [](const char* before, const char* after, qint64 oneWritten, bool numbered) {
        std::string out = "[";
        for (qint64 i = 0, n = kDocumentCap / (oneWritten + 1) + 1; i < n; ++i) {
            if (i > 0) out += ',';
            out += before;
            if (numbered) out += std::to_string(1000000 + i);
            out += after;
        }
        return out + "]";
    };
    const auto writtenOne = [](auto fromJson, const char* json) {
        const std::optional<JsonDocument> doc = JsonDocument::parse(std::string_view(json));
        return qint64(fromJson(doc->root().object()).toJson().size());
    };
    const std::string idsOnly = over(R"({"id":"p)", R"("})", writtenOne(&Product::fromJson, R"({"id":"p1000000"})"), true);
    const std::string emptySales = over("{}", "", writtenOne(&Sale::fromJson, "{}"), false);
    std::string manyDays = "[";
    for (QDate d(1900, 1, 1); d < QDate(1900, 1, 1).addDays(36526); d = d.addDays(1))
        manyDays += (manyDays.size() > 1 ? ",\"" : "\"") + d.toString(Qt::ISODate).toStdString() + "\"";
    manyDays += "]";
    // Fifty thousand documents, one of them numbered, and no counters: those the restore would
    // add make one too many.
    std::string full = R"({"sales-2025-04-05.json":[{"id":"a","number":"S-000009"}])";
    for (int i = 1; i < kBackupMaxDocuments; ++i)
        full += ",\"moves-" + std::to_string(1000 + i / 90) + "-" + std::to_string(10 + i % 90) + ".json\":[]";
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
        // names that match only up to a line break, and a name given twice
        {backupOf(R"({"settings.json":{},"held.json\n":[]})"), unexpected, "held.json\n"},
        {backupOf(R"({"days.json":[],"products.json":[],"days.json":["2025-01-01"]})"),
         "The backup contains the file {name} twice.", "days.json"},
        // what the start-up load refuses, named
        {backupOf(R"({"products.json":[],"days.json":{"2025-04-05":true}})"), unreadable, "days.json"},
        {backupOf(R"({"products.json":[],"settings.json":{"currency":{"code":978}}})"), unreadable, "settings.json"},
        {backupOf(R"({"days.json":[],"held.json":[{"id":"k1","lines":[{"product":"p1","qty":1}]}]})"), unreadable,
         "held.json"},
        // of another shape than its readers take whole, so that the start would load it as nothing
        {backupOf(R"({"products.json":[],"settings.json":[]})"), unreadable, "settings.json"},
        {backupOf(R"({"products.json":{"id":"p1"}})"), unreadable, "products.json"},
        {backupOf(R"({"customers.json":[{"id":"c1"},7]})"), unreadable, "customers.json"},
        {backupOf(R"({"days.json":["2025-04-05",5]})"), unreadable, "days.json"},
        {backupOf(R"({"sales-2019-01-01.json":"[]"})"), unreadable, "sales-2019-01-01.json"},
        {backupOf(R"({"counters.json":{"sale":"5"}})"), unreadable, "counters.json"},
        // counters and numbers that cannot be counted on
        {backupOf(R"({"counters.json":{"sale":9223372036854775807,"refund":0}})"), unreadable, "counters.json"},
        {backupOf(R"({"counters.json":{"sale":1e300}})"), unreadable, "counters.json"},
        {backupOf(R"({"counters.json":{"sale":3,"refund":-1}})"), unreadable, "counters.json"},
        {backupOf(R"({"sales-2019-01-01.json":[{"id":"a","number":"S-9223372036854775807"}]})"), unreadable,
         "sales-2019-01-01.json"},
        // lists over the cap once written: the catalogue, a recent day no list names, an old day
        {backupOf(R"({"settings.json":{},"products.json":)" + idsOnly + "}"), unreadable, "products.json"},
        {backupOf(R"({"sales-2025-04-04.json":)" + emptySales + "}"), unreadable, "sales-2025-04-04.json"},
        {backupOf(R"({"days.json":[],"sales-2019-01-01.json":)" + emptySales + "}"), unreadable, "sales-2019-01-01.json"},
        // more days than a hundred years hold
        {backupOf(R"({"days.json":)" + manyDays + "}"), unreadable, "days.json"},
        {backupOf(full + "}"), "The backup has more than {count} documents, too many to restore."},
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

// The reload after a restore takes the check's own load of the backup: the same data, days,
// loaded periods and numbering as a load of the restored folder, and saving works at once.
TEST(Backup, RestoreAndLoadGivesWhatALoadOfTheRestoredFolderGives) {
    struct Case {
        const char* what;
        std::string docs;
    } cases[] = {
        {"a whole shop", R"({"settings.json":{"storeName":"Then"},"products.json":[{"id":"p1","stock":3.0}],)"
                         R"("counters.json":{"sale":2,"refund":0},"days.json":["2025-04-04","2025-01-02"],)"
                         R"("sales-2025-04-04.json":[{"id":"a","number":"S-000002","time":"2025-04-04T10:00:00.000"}],)"
                         R"("sales-2025-01-02.json":[{"id":"b","number":"S-000001","time":"2025-01-02T10:00:00.000"}],)"
                         R"("moves-2025-04.json":[{"ref":"m","time":"2025-04-04T10:00:00.000"}],)"
                         R"("moves-2025-03.json":[{"ref":"n","time":"2025-03-04T10:00:00.000"}],)"
                         R"("entries-2025.json":[{"id":"e","time":"2025-02-01T10:00:00.000"}]})"},
        {"no days list, no counters", R"({"sales-2025-04-05.json":[{"id":"a","number":"S-000004"}]})"},
        {"counters behind the replaced shop", R"({"counters.json":{"sale":1}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop;
        shop.put("counters.json", R"({"sale":3,"refund":1})");
        shop.put("sales-2025-04-05.json", R"([{"id":"z","number":"S-000003"}])");
        shop.store->loadAll(at(2025, 4, 5));
        const JsonStore::RestoredShop restored = shop.store->restoreAndLoad(backupOf(c.docs), at(2025, 4, 5, 12));
        const QStringList days = shop.store->days();
        const auto periods = std::make_tuple(shop.store->loadedDays(), shop.store->loadedMonths(), shop.store->loadedYears());
        EXPECT_FALSE(shop.store->savesBlocked());

        shop.reopen();
        const AppData fresh = shop.store->loadAll(at(2025, 4, 5, 12));
        EXPECT_EQ(test::dataText(restored.data), test::dataText(fresh));
        EXPECT_EQ(days, shop.store->days());
        EXPECT_EQ(periods, std::make_tuple(shop.store->loadedDays(), shop.store->loadedMonths(), shop.store->loadedYears()));
        EXPECT_GE(fresh.counters.value("sale"), 3);
    }
}

// What passes the check loads back as the backup carries it: records with fields missing or
// defaulted are no damage (older backups keep restoring), and nothing of them is dropped. The
// restored shop then sells and is backed up again.
TEST(Backup, WhatPassesTheCheckLoadsBackAsTheBackupCarriesIt) {
    const std::string products = R"([{"id":"p1","name":"Feverfen 200 mg","price":450},{"id":"p2"},)"
                                 R"({"id":"p3","batches":[{"no":"B1","qty":4}],"unknownField":true}])";
    const std::string customers = R"([{"id":"c1","name":"Ilse Marrow","balance":120},{"id":"c2"}])";
    const std::string suppliers = R"([{"id":"v1","name":"Northwind Pharma"},{}])";
    Shop shop;
    shop.store->loadAll(at(2025, 4, 5));
    shop.store->restoreBackup(backupOf(R"({"products.json":)" + products + R"(,"customers.json":)" + customers +
                                       R"(,"suppliers.json":)" + suppliers + "}"),
                              at(2025, 4, 5, 12));
    AppData back = shop.store->loadAll(at(2025, 4, 5, 13));

    const auto expected = [](const std::string& list, auto fromJson) {
        std::vector<std::string> out;
        const std::optional<JsonDocument> doc = JsonDocument::parse(list);
        for (const JsonValue& v : doc->root().list()) out.push_back(fromJson(v.object()).toJson());
        return out;
    };
    std::vector<std::string> loaded;
    for (const auto& [id, p] : back.products) loaded.push_back(p->toJson());
    EXPECT_EQ(loaded, expected(products, &Product::fromJson));
    loaded.clear();
    for (const auto& [id, c] : back.customers) loaded.push_back(c->toJson());
    EXPECT_EQ(loaded, expected(customers, &Customer::fromJson));
    ASSERT_EQ(back.suppliers.size(), 2u);
    EXPECT_EQ(back.suppliers.begin()->second.toJson(), expected(suppliers, &Supplier::fromJson).front());

    Sale sale;
    sale.id = "s1";
    sale.number = "S-000001";
    sale.time = at(2025, 4, 5, 13);
    back.counters.insertOrAssign("sale", 1);
    back.sales.push_back(sale);
    EXPECT_NO_THROW(shop.store->saveAfterSale(back, sale, true).waitForFinished());
    QStringList leftOut;
    const std::string again = shop.store->exportBackup(at(2025, 4, 5, 14), &leftOut);
    EXPECT_TRUE(leftOut.isEmpty());
    Shop other;
    EXPECT_NO_THROW(other.store->restoreBackup(again, at(2025, 4, 5, 15)));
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
        // Not in the backup: out of the folder, kept aside.
        EXPECT_EQ(shop.get("suppliers.json"), "");
        EXPECT_EQ(asideFiles(shop).value("suppliers.json.json"), R"([{"id":"kept"}])");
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
    d.counters.insertOrAssign("sale", 1);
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

// A restore whose writes fail before any document is replaced changes nothing, and saving goes
// on as before.
TEST(Backup, RestoreThatFailsBeforeReplacingAnythingLeavesSavingAsItWas) {
    Shop shop;
    shop.put("products.json", R"([{"id":"old"}])");
    AppData d = shop.store->loadAll(at(2025, 4, 5, 12));
    const auto before = shop.files();
    ASSERT_TRUE(QDir(shop.dir()).mkdir("counters.json.json"));  // the document cannot be replaced
    EXPECT_THROW(shop.store->restoreBackup(backupOf(R"({"products.json":[{"id":"new"}],"counters.json":{"sale":9}})"),
                                           at(2025, 4, 5, 12)),
                 StorageError);
    EXPECT_EQ(shop.files(), before);
    EXPECT_TRUE(asideFolders(shop).isEmpty());
    EXPECT_FALSE(shop.store->savesBlocked());
    shop.store->saveSettings(d).waitForFinished();
}

// A restore whose group counted but could not be finished (the disk refuses every rename): no
// saver may then write the older data in memory over the restored documents, until a restore
// and a load succeed; the next start finishes it.
TEST(Backup, SaversStayRefusedAfterARestoreThatFailedPartWay) {
    Shop shop;
    shop.put("days.json", R"(["2025-04-05"])");
    shop.put("sales-2025-04-05.json", R"([{"id":"old-sale"}])");
    shop.put("products.json", R"([{"id":"old"}])");
    AppData d = shop.store->loadAll(at(2025, 4, 5, 12));
    const std::string backup =
        backupOf(R"({"products.json":[{"id":"restored"}],"sales-2025-04-05.json":[{"id":"restored-sale"}],)"
                 R"("counters.json":{"sale":9}})");
    shop.folder.setFaultsForTests({.failRename = 2, .andAfter = true});  // the journal stands, nothing renamed
    EXPECT_THROW(shop.store->restoreBackup(backup), StorageError);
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

    // The next start finishes the restore: all of it.
    shop.folder.setFaultsForTests({});
    {
        JsonStore next(shop.folder);
        const AppData started = next.loadAll(at(2025, 4, 5, 12));
        EXPECT_EQ(started.products.begin()->first, "restored");
        EXPECT_EQ(shop.get("sales-2025-04-05.json"), R"([{"id":"restored-sale"}])");
    }
    // A later restore and load that succeed lift the block.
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

// The backup replaces the whole set of documents: a later day's sales, another month's moves and
// another year's ledger that the backup does not hold leave the folder, so nothing of them comes
// back; every document replaced or removed is kept, unchanged, in one aside folder; files that are
// no documents stay. Numbering continues after the highest number the restored sales hold.
TEST(Backup, RestoreReplacesTheWholeSetAndKeepsTheReplacedDocumentsAside) {
    Shop shop;
    const std::map<QString, QByteArray> old = {
        {"settings.json", R"({"storeName":"Now"})"},
        {"counters.json", R"({"sale":7,"refund":1})"},
        {"days.json", R"(["2025-04-01","2025-04-06"])"},
        {"sales-2025-04-01.json", R"([{"id":"a","number":"S-000001","time":"2025-04-01T10:00:00.000"}])"},
        {"sales-2025-04-06.json", R"([{"id":"later","number":"S-000007","time":"2025-04-06T10:00:00.000"}])"},
        {"moves-2025-04.json", R"([{"productId":"p","delta":-1,"time":"2025-04-06T10:00:00.000"}])"},
        {"entries-2024.json", R"([{"id":"e-other-shop"}])"},
    };
    for (const auto& [name, bytes] : old) shop.put(name, bytes);
    shop.put("notes.json", "kept");  // not a backup name
    AppData d = shop.store->loadAll(at(2025, 4, 6, 12));
    ASSERT_EQ(d.sales.size(), 2u);

    // An older backup whose counters lag behind a number its own sales hold.
    const std::string backup = backupOf(
        R"({"settings.json":{"storeName":"Then"},"counters.json":{"sale":1,"refund":0,"other":4},)"
        R"("days.json":["2025-04-01"],"sales-2025-04-01.json":[{"id":"a","number":"S-000001"},)"
        R"({"id":"b","number":"S-000003","time":"2025-04-01T11:00:00.000"},{"id":"r","number":"R-000002"}]})");
    const QString aside = shop.store->restoreBackup(backup, at(2025, 4, 6, 12, 30));

    const QStringList folders = asideFolders(shop);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders[0], "_replaced-2025-04-06-123000");
    EXPECT_EQ(aside, shop.dir() + "/" + folders[0]);
    EXPECT_THROW(checkDocumentName(folders[0]), InvalidArgumentError);
    QMap<QString, QByteArray> kept;
    for (const auto& [name, bytes] : old) kept[name + ".json"] = bytes;
    EXPECT_EQ(asideFiles(shop), kept);
    EXPECT_EQ(shop.get("notes.json"), "kept");

    // Numbering goes on after the replaced shop's S-000007 and the backup's R-000002.
    std::map<QString, QByteArray> expected = {
        {"settings.json", R"({"storeName":"Then"})"},
        {"counters.json", R"({"sale":7,"refund":2,"other":4})"},
        {"days.json", R"(["2025-04-01"])"},
        {"sales-2025-04-01.json", R"([{"id":"a","number":"S-000001"},{"id":"b","number":"S-000003","time":)"
                                  R"("2025-04-01T11:00:00.000"},{"id":"r","number":"R-000002"}])"},
    };
    EXPECT_EQ(documents(shop), expected);
    shop.reopen();
    const AppData back = shop.store->loadAll(at(2025, 4, 6, 12));
    EXPECT_EQ(back.settings.storeName, "Then");
    EXPECT_EQ(back.counters.value("sale"), 7);
    EXPECT_EQ(back.counters.value("refund"), 2);
    EXPECT_TRUE(back.moves.empty());
    EXPECT_EQ(back.sales.size(), 3u);
}

// Restoring an older backup never gives again a number that the replaced shop gave: on disk, only
// in memory (its write failed), or only in a copy kept aside.
TEST(Backup, RestoreNeverGivesAgainANumberTheReplacedShopGave) {
    struct Case {
        const char* what;
        bool lastWriteFails;
        // A new start whose load fails (the restore mends it): only the folder tells the numbers.
        bool failedStart;
        bool countersDamaged;
    } cases[] = {
        {"the later sales written", false, false, false},
        {"the last sale only in memory", true, false, false},
        {"after a failed start", false, true, false},
        {"after a failed start, the counters damaged", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop;
        shop.put("counters.json", R"({"sale":7,"refund":0})");
        AppData d = shop.store->loadAll(at(2025, 4, 6, 12));
        const std::string backup = shop.store->exportBackup(at(2025, 4, 6, 12));
        for (int n = 8; n <= 9; ++n) {
            Sale sale;
            sale.id = QStringLiteral("s%1").arg(n);
            sale.number = QStringLiteral("S-%1").arg(n, 6, 10, QLatin1Char('0'));
            sale.time = at(2025, 4, 6, 13, n);
            d.counters.insertOrAssign("sale", n);
            d.sales.push_back(sale);
            if (n == 9 && c.lastWriteFails) shop.folder.setFaultsForTests({.failWrite = 1, .andAfter = true});
            QFuture<void> saved = shop.store->saveAfterSale(d, sale, false);
            if (n == 9 && c.lastWriteFails) EXPECT_THROW(saved.waitForFinished(), StorageError);
            else saved.waitForFinished();
        }
        shop.folder.setFaultsForTests({});
        if (c.countersDamaged) shop.put("counters.json", R"({"sale":)");
        if (c.failedStart) {
            shop.put("days.json", R"({"not":"a list"})");
            shop.reopen();
            EXPECT_THROW(shop.store->loadAll(at(2025, 4, 6, 14)), JsonTypeError);
        }

        shop.store->restoreBackup(backup, at(2025, 4, 6, 14));
        shop.reopen();
        const AppData back = shop.store->loadAll(at(2025, 4, 6, 15));
        EXPECT_EQ(back.counters.value("sale"), 9);
        EXPECT_TRUE(back.sales.empty());
    }
}

// A failure at any single step of a restore (each write, sync and rename of the failure seam, and
// each from there on for a disk that stays refusing) leaves the folder all old or all restored,
// once the next start has settled it; a restore that reports a failure with the old folder left
// saving as it was, one that reports success left the restored set.
TEST(Backup, RestoreFailingAtAnyStepIsAllOrNothing) {
    const std::map<QString, QByteArray> old = {
        {"settings.json", R"({"storeName":"Now"})"},
        {"days.json", R"(["2025-04-06"])"},
        {"sales-2025-04-06.json", R"([{"id":"later","number":"S-000001"}])"},
        {"products.json", R"([{"id":"old"}])"},
    };
    const std::string backup = backupOf(R"({"settings.json":{"storeName":"Then"},"products.json":[{"id":"new"}],)"
                                        R"("held.json":[]})");
    // Numbering goes on after the replaced shop's S-000001.
    const std::map<QString, QByteArray> restored = {{"settings.json", R"({"storeName":"Then"})"},
                                                    {"products.json", R"([{"id":"new"}])"},
                                                    {"held.json", "[]"},
                                                    {"counters.json", R"({"sale":1,"refund":0})"}};

    FaultCounts steps;
    {
        Shop shop;
        for (const auto& [name, bytes] : old) shop.put(name, bytes);
        shop.store->loadAll(at(2025, 4, 6));
        shop.folder.setFaultsForTests({});
        shop.store->restoreBackup(backup, at(2025, 4, 6, 12));
        steps = shop.folder.faultCountsForTests();
        ASSERT_EQ(documents(shop), restored);
    }
    ASSERT_GT(steps.writes, 3);
    ASSERT_GT(steps.renames, 3);
    struct Plan {
        FaultPlan plan;
        std::string what;
    };
    std::vector<Plan> plans;
    for (bool after : {false, true}) {
        for (int n = 1; n <= steps.writes; ++n) plans.push_back({{.failWrite = n, .andAfter = after}, "write"});
        for (int n = 1; n <= steps.syncs; ++n) plans.push_back({{.failSync = n, .andAfter = after}, "sync"});
        for (int n = 1; n <= steps.renames; ++n) plans.push_back({{.failRename = n, .andAfter = after}, "rename"});
    }
    for (const Plan& p : plans) {
        SCOPED_TRACE(p.what + " " + std::to_string(p.plan.failWrite + p.plan.failSync + p.plan.failRename) +
                     (p.plan.andAfter ? " and after" : ""));
        Shop shop;
        for (const auto& [name, bytes] : old) shop.put(name, bytes);
        shop.store->loadAll(at(2025, 4, 6));
        shop.folder.setFaultsForTests(p.plan);
        bool failed = false;
        try {
            shop.store->restoreBackup(backup, at(2025, 4, 6, 12));
        } catch (const StorageError&) {
            failed = true;
        }
        shop.folder.setFaultsForTests({});
        if (failed && documents(shop) == old && !QFileInfo::exists(shop.dir() + "/_group.journal")) {
            // Nothing replaced, and nothing left to finish: saving goes on as before.
            EXPECT_FALSE(shop.store->savesBlocked());
            EXPECT_TRUE(asideFolders(shop).isEmpty());
        } else if (!failed) {
            EXPECT_EQ(documents(shop), restored);
        }
        shop.reopen();
        shop.store->loadAll(at(2025, 4, 6));
        const std::map<QString, QByteArray> now = documents(shop);
        if (now == old) {
            EXPECT_TRUE(failed);
            EXPECT_TRUE(asideFiles(shop).isEmpty());
        } else {
            EXPECT_EQ(now, restored);
            QMap<QString, QByteArray> kept;
            for (const auto& [name, bytes] : old) kept[name + ".json"] = bytes;
            EXPECT_EQ(asideFiles(shop), kept);
        }
        EXPECT_FALSE(QFileInfo::exists(shop.dir() + "/_group.journal"));
    }
}

// A restore of more documents than a group journal of the earlier form held (10,000), killed
// after its journal stood (here: every rename refused), is finished whole at the next start.
TEST(Backup, LargeRestoreInterruptedAfterItCountedIsFinishedAtTheNextStart) {
    MemoryShop shop;
    shop.put("settings.json", R"({"storeName":"Now"})");
    shop.store->loadAll(at(2025, 4, 6));
    std::string docs = R"({"settings.json":{"storeName":"Then"})";
    const QDate first(1990, 1, 1);
    constexpr int kDays = 10050;
    for (int i = 0; i < kDays; ++i)
        docs += ",\"sales-" + first.addDays(i).toString(Qt::ISODate).toStdString() + ".json\":[]";
    docs += "}";
    shop.folder.setFaultsForTests({.failRename = 2, .andAfter = true});
    EXPECT_THROW(shop.store->restoreBackup(backupOf(docs), at(2025, 4, 6, 12)), StorageError);
    shop.folder.setFaultsForTests({});
    EXPECT_EQ(shop.get("settings.json"), R"({"storeName":"Now"})");

    shop.reopen();
    EXPECT_EQ(shop.store->loadAll(at(2025, 4, 6)).settings.storeName, "Then");
    EXPECT_EQ(documents(shop).size(), size_t(kDays) + 1);
    EXPECT_EQ(asideFiles(shop).keys(), QStringList({"settings.json.json"}));
}

// Export and restore share one cap on the whole text: a backup exported at exactly the cap
// restores, and one byte more is refused by the export.
TEST(Backup, BackupAtTheCapRoundTrips) {
    MemoryShop shop;
    const int full = int(kBackupCap / kDocumentCap);
    // Records that still fit the cap once the readers complete their fields.
    const QByteArray body = R"([{"ref":")" + QByteArray(int(kDocumentCap) - 512, 'x') + R"("}])";
    for (int m = 1; m <= full; ++m) shop.put(QStringLiteral("moves-2020-%1.json").arg(m, 2, 10, QLatin1Char('0')), body);
    // The last document fills the text up to the cap exactly.
    const auto lastWith = [&](qint64 padding) {
        shop.put("entries-2019.json", R"([{"id":")" + QByteArray(int(padding), 'y') + R"("}])");
        return shop.store->exportBackup(at(2025, 4, 5));
    };
    const qint64 size = qint64(lastWith(0).size());
    ASSERT_LT(size, kBackupCap);
    EXPECT_THROW(lastWith(kBackupCap - size + 1), AppError);
    const std::string atCap = lastWith(kBackupCap - size);
    ASSERT_EQ(qint64(atCap.size()), kBackupCap);

    MemoryShop to;
    to.store->loadAll(at(2025, 4, 5));
    to.store->restoreBackup(atCap, at(2025, 4, 5));
    EXPECT_TRUE(documents(to) == documents(shop));  // (the documents are too large to print)
}

}  // namespace
}  // namespace calvera
