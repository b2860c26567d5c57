// A restore of a backup text over a small shop's data folder. The kept inputs are valid backups
// (tests/fuzz/corpus/restore/), which the fuzzer mutates. The restore either refuses the text
// with its AppError (or the type error of a version that is not a number) and leaves the folder
// exactly as it was, with saving as before; or it accepts it, and then the folder holds exactly
// the backup's documents, the earlier ones are kept aside, and a start at any later time loads
// them without a failure: numbering on after the replaced shop's numbers (its sale S-000002), and
// with a product, customer or supplier list that is not empty when the backup's holds a record
// (none read as nothing).

#include "fuzz_target.h"

#include "records/app_data.h"
#include "records/json.h"
#include "storage/json_store.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <exception>
#include <map>
#include <string>
#include <cstring>
#include <string_view>

using namespace calvera;

namespace {

const LocalTime kNow = LocalTime::fromParts(2025, 6, 30, 20, 0);

// The shop the backup replaces.
const std::pair<const char*, const char*> kShop[] = {
    {"settings.json", R"({"storeName":"Larkspur Pharmacy","currency":{"code":"EUR","symbol":"€","decimals":2}})"},
    {"products.json", R"([{"id":"p00000000a","name":"Feverfen 200 mg","price":450,"stock":12.5}])"},
    {"counters.json", R"({"sale":2,"refund":0})"},
    {"days.json", R"(["2025-06-30"])"},
    {"sales-2025-06-30.json", R"([{"id":"x00000000b","number":"S-000002","time":"2025-06-30T10:05:00.000"}])"},
    {"moves-2025-06.json", R"([{"productId":"p00000000a","delta":-1.0,"time":"2025-06-30T10:05:00.000"}])"},
};

// The backup-named documents of the folder with their bytes.
std::map<QString, QByteArray> documents(const QString& dir) {
    std::map<QString, QByteArray> out;
    for (const QString& file : QDir(dir).entryList({QStringLiteral("*.json.json")}, QDir::Files)) {
        if (!isBackupDocument(file.chopped(5))) continue;
        QFile f(dir + QLatin1Char('/') + file);
        FUZZ_CHECK(f.open(QIODevice::ReadOnly), "cannot read the shop's folder");
        out[file.chopped(5)] = f.readAll();
    }
    return out;
}

QStringList asideFolders(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// The names under "docs" of an accepted backup, and those of them that are lists holding an element.
struct BackupNames {
    QSet<QString> all;
    QSet<QString> withRecords;
};

BackupNames backupNames(std::string_view text) {
    BackupNames out;
    const std::optional<JsonDocument> doc = JsonDocument::parse(text);
    FUZZ_CHECK(doc && doc->root().isObject(), "an accepted backup is not a JSON object");
    for (const JsonField& f : doc->root().object().get("docs").object()) {
        const QString name = QString::fromUtf8(f.key.data(), qsizetype(f.key.size()));
        out.all.insert(name);
        if (f.value.isList() && !f.value.list().empty()) out.withRecords.insert(name);
    }
    return out;
}

// As the store's own fuzz target: memory when there is a memory file system, as writes sync.
QString tempBase() {
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/calvera-fuzz-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/calvera-fuzz-XXXXXX");
}

}  // namespace

CALVERA_FUZZ_TARGET(restore) {
    static QTemporaryDir tmp(tempBase());
    FUZZ_CHECK(tmp.isValid(), "no temporary folder");
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const QString dir = tmp.path() + QStringLiteral("/calvera");
    QDir(dir).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(dir), "cannot make the shop's folder");
    const DataFolder folder(QStringLiteral("calvera"), tmp.path());
    for (const auto& [name, json] : kShop) {
        QFile f(folder.fileOf(QString::fromLatin1(name)));
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(json) == qint64(std::strlen(json)), "cannot write the shop");
    }
    const std::map<QString, QByteArray> before = documents(dir);

    JsonStore store(folder);
    store.loadAll(kNow);
    bool accepted = true;
    try {
        store.restoreBackup(text, kNow);
    } catch (const AppError&) {
        accepted = false;
    } catch (const JsonTypeError&) {
        accepted = false;
    }
    store.drain();
    if (!accepted) {
        FUZZ_CHECK(documents(dir) == before, "a refused backup changed the folder");
        FUZZ_CHECK(asideFolders(dir).isEmpty(), "a refused backup left an aside folder");
        FUZZ_CHECK(!store.savesBlocked(), "a refused backup blocked saving");
        return;
    }

    // Exactly the backup's documents (and the counters when they had to be raised).
    const BackupNames backup = backupNames(text);
    QSet<QString> names = backup.all;
    QSet<QString> now;
    for (const auto& [name, bytes] : documents(dir)) now.insert(name);
    names.insert(QStringLiteral("counters.json"));
    now.insert(QStringLiteral("counters.json"));
    FUZZ_CHECK(now == names, "the folder does not hold exactly the backup's documents");
    FUZZ_CHECK(asideFolders(dir).size() == 1, "the replaced documents are not kept in one aside folder");

    // Whatever was accepted loads, now and at a later start.
    for (const LocalTime& when : {kNow, kNow.addSecs(400LL * 24 * 3600)}) {
        JsonStore next(folder);
        AppData loaded;
        try {
            loaded = next.loadAll(when);
        } catch (const std::exception& e) {
            FUZZ_CHECK(false, std::string("an accepted backup does not load: ") + e.what());
        }
        // No number of the replaced shop is given again.
        FUZZ_CHECK(loaded.counters.value(QStringLiteral("sale")) >= 2,
                   "an accepted backup numbers again a sale of the shop it replaced");
        // What the check let through loads as the backup carries it, not as nothing.
        FUZZ_CHECK(!backup.withRecords.contains(QStringLiteral("products.json")) || !loaded.products.empty(),
                   "an accepted backup's products load as nothing");
        FUZZ_CHECK(!backup.withRecords.contains(QStringLiteral("customers.json")) || !loaded.customers.empty(),
                   "an accepted backup's customers load as nothing");
        FUZZ_CHECK(!backup.withRecords.contains(QStringLiteral("suppliers.json")) || !loaded.suppliers.empty(),
                   "an accepted backup's suppliers load as nothing");
    }
}
