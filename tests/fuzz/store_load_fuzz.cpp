// A whole load with one document replaced: a small shop's data folder in which the input replaces
// one document (its first byte picks which: 'a' for the first of kShop, 'b' for the second, ...;
// any other byte counts modulo their number). The load either fails as the strict readers say
// (and the savers then refuse), or it gives data that every saver writes, that the next load
// reads as the same data, and before whose first write a damaged or misshapen document is kept
// aside unchanged.

#include "fuzz_target.h"

#include "records/app_data.h"
#include "records/json.h"
#include "records/record_io.h"
#include "storage/json_store.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

using namespace calvera;

namespace {

const LocalTime kNow = LocalTime::fromParts(2025, 6, 30, 20, 0);

struct Doc {
    const char* name;
    const char* json;
};

// The shop as the program writes it; the input replaces one of these.
const Doc kShop[] = {
    {"settings.json",
     R"({"storeName":"Larkspur Pharmacy","address":"4 Mill Lane","phone":"555 0100","taxId":"",)"
     R"("currency":{"code":"EUR","symbol":"€","decimals":2,"symbolAfter":true},"taxMode":"inclusive",)"
     R"("defaultTaxRate":7.0,"receiptFooter":"Thank you!","receiptWidthMm":58,"lowStockDefault":5.0,)"
     R"("cashierName":"Ana","setupDone":true,"language":"","requireRx":true,"expiryWarnDays":90})"},
    {"products.json",
     R"([{"id":"p00000000a","name":"Feverfen 200 mg","sku":"SKU-1","barcode":"5901234123457","category":"Pain relief",)"
     R"("unit":"box","price":450,"cost":270,"taxRate":null,"trackStock":true,"stock":12.5,"lowStockAt":null,)"
     R"("active":true,"generic":"feverfen","strength":"200 mg","form":"tablet","packSize":20,"loosePrice":25,)"
     R"("rxOnly":false,"batches":[{"number":"B1","expiry":"2026-03-01","qty":10.0},{"number":"B2","expiry":null,"qty":2.5}]},)"
     R"({"id":"p00000000b","name":"Zinnol syrup","sku":"","barcode":"","category":"Cold and flu","unit":"bottle",)"
     R"("price":890,"cost":500,"taxRate":5.0,"trackStock":true,"stock":3.0,"lowStockAt":4.0,"active":true,)"
     R"("generic":"","strength":"","form":"syrup","packSize":1,"loosePrice":null,"rxOnly":true,"batches":[]}])"},
    {"customers.json",
     R"([{"id":"c00000000a","name":"Mira Okonkwo","phone":"555 0101","email":"mira@example.invalid","note":"",)"
     R"("balance":1250}])"},
    {"suppliers.json", R"([{"id":"s00000000a","name":"Northwind Wholesale","phone":"","email":"","balance":-300}])"},
    {"counters.json", R"({"sale":2,"refund":0})"},
    {"shifts.json",
     R"([{"id":"h00000000a","openedAt":"2025-06-30T08:00:00.000","openingFloat":10000,"cashier":"Ana",)"
     R"("closedAt":null,"counted":null,"moves":[{"amount":-500,"reason":"Change","time":"2025-06-30T09:15:00.000"}]}])"},
    {"held.json",
     R"([{"id":"k00000000a","createdAt":"2025-06-30T19:00:00.000","lines":[{"product":{"id":"p00000000b",)"
     R"("name":"Zinnol syrup","sku":"","barcode":"","category":"Cold and flu","unit":"bottle","price":890,"cost":500,)"
     R"("taxRate":5.0,"trackStock":true,"stock":3.0,"lowStockAt":4.0,"active":true,"generic":"","strength":"",)"
     R"("form":"syrup","packSize":1,"loosePrice":null,"rxOnly":true,"batches":[]},"qty":1.0,"unitPrice":890,)"
     R"("discount":{"percent":0.0,"amount":0}}],"discount":{"percent":10.0,"amount":0},"customer":null,"note":""}])"},
    {"days.json", R"(["2025-06-29","2025-06-30"])"},
    {"sales-2025-06-30.json",
     R"([{"id":"x00000000b","number":"S-000002","kind":"sale","time":"2025-06-30T10:05:00.250017","lines":[)"
     R"({"productId":"p00000000a","name":"Feverfen 200 mg","sku":"SKU-1","unit":"unit","qty":5.0,"unitPrice":25,)"
     R"("unitCost":14,"taxRate":7.0,"gross":125,"discount":0,"tax":8,"total":125,"perPack":0.05,)"
     R"("batches":[{"number":"B1","expiry":"2026-03-01","qty":0.25}],"detail":"feverfen 200 mg"}],)"
     R"("payments":[{"method":"cash","amount":200}],"change":75,"customerId":"c00000000a",)"
     R"("customerName":"Mira Okonkwo","cashier":"Ana","refundOf":null,"note":"","taxMode":"inclusive"}])"},
    {"sales-2025-06-29.json",
     R"([{"id":"x00000000a","number":"S-000001","kind":"sale","time":"2025-06-29T17:40:00.000","lines":[)"
     R"({"productId":"p00000000b","name":"Zinnol syrup","sku":"","unit":"bottle","qty":1.0,"unitPrice":890,)"
     R"("unitCost":500,"taxRate":5.0,"gross":890,"discount":0,"tax":42,"total":890}],)"
     R"("payments":[{"method":"card","amount":890}],"change":0,"customerId":null,"customerName":"","cashier":"Ana",)"
     R"("refundOf":null,"note":"","taxMode":"inclusive","rx":{"patient":"J. Doe","doctor":"Dr. Lind","number":"77",)"
     R"("note":""}}])"},
    {"moves-2025-06.json",
     R"([{"productId":"p00000000a","productName":"Feverfen 200 mg","delta":-0.25,"reason":"sale",)"
     R"("time":"2025-06-30T10:05:00.250017","ref":"S-000002","note":"","unitCost":270,"batch":"B1"}])"},
    {"moves-2025-05.json",
     R"([{"productId":"p00000000b","productName":"Zinnol syrup","delta":4.0,"reason":"receive",)"
     R"("time":"2025-05-12T11:00:00.000","ref":"D-17","note":"Northwind Wholesale","unitCost":500}])"},
    {"entries-2025.json",
     R"([{"id":"e00000000a","party":"customer","partyId":"c00000000a","partyName":"Mira Okonkwo","amount":500,)"
     R"("method":"cash","time":"2025-06-02T12:00:00.000","note":""}])"},
};
constexpr size_t kShopSize = sizeof kShop / sizeof kShop[0];

// Every record of the data, as the writers give them. A record that a period document holds
// outside its own period stays with that document, so the next load reads it again.
std::string dump(const AppData& d) {
    std::string out = d.settings.toJson();
    for (const auto& [id, p] : d.products) out += id.toStdString() + p->toJson();
    for (const auto& [id, c] : d.customers) out += id.toStdString() + c->toJson();
    for (const auto& [id, s] : d.suppliers) out += id.toStdString() + s.toJson();
    for (const auto& [k, v] : d.counters) out += k.toStdString() + ':' + std::to_string(v) + ',';
    // The order of records of equal times is not fixed.
    std::vector<std::string> records;
    for (const Sale& s : d.sales) records.push_back(s.toJson());
    for (const StockMove& m : d.moves) records.push_back(m.toJson());
    for (const LedgerEntry& e : d.entries) records.push_back(e.toJson());
    std::sort(records.begin(), records.end());
    for (const std::string& r : records) out += r;
    for (const Shift& s : d.shifts) out += s.toJson();
    for (const Cart& c : d.held) out += c.toJson();
    return out;
}

void put(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the shop's folder");
    FUZZ_CHECK(f.write(bytes) == bytes.size(), "cannot write the shop's folder");
}

void wait(QFuture<void> saved, const char* what) {
    try {
        saved.waitForFinished();
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string("the loaded shop cannot be saved: ") + what + ": " + e.what());
    }
}

// The base of the temporary folder: memory when the system has a memory file system, as the savers
// sync every file.
QString tempBase() {
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/calvera-fuzz-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/calvera-fuzz-XXXXXX");
}

}  // namespace

CALVERA_FUZZ_TARGET(store_load) {
    if (size == 0) return;
    static QTemporaryDir tmp(tempBase());
    FUZZ_CHECK(tmp.isValid(), "no temporary folder");
    const size_t pick = data[0] >= 'a' && data[0] < 'a' + kShopSize ? size_t(data[0] - 'a') : data[0] % kShopSize;
    const QByteArray replaced(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const QString dir = tmp.path() + QStringLiteral("/calvera");
    QDir(dir).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(dir), "cannot make the shop's folder");
    const DataFolder folder(QStringLiteral("calvera"), tmp.path());
    for (size_t i = 0; i < kShopSize; ++i)
        put(folder.fileOf(QString::fromLatin1(kShop[i].name)), i == pick ? replaced : QByteArray(kShop[i].json));
    const QString name = QString::fromLatin1(kShop[pick].name);

    AppData first;
    {
        JsonStore store(folder);
        try {
            first = store.loadAll(kNow);
        } catch (const JsonTypeError&) {
            // Only a strict reader may fail the load; the savers then keep the folder as it is.
            FUZZ_CHECK(store.savesBlocked(), "a failed load leaves the savers open");
            bool refused = false;
            try {
                store.saveProducts(first).waitForFinished();
            } catch (const AppError&) {
                refused = true;
            }
            FUZZ_CHECK(refused, "a saver wrote after a failed load");
            QFile f(folder.fileOf(name));
            FUZZ_CHECK(f.open(QIODevice::ReadOnly) && f.readAll() == replaced, "a failed load changed a document");
            return;
        }

        // Was the replaced document read whole? Then no copy is kept aside.
        const std::optional<JsonDocument> doc = JsonDocument::parse(replaced);
        const QByteArray original = replaced;

        wait(store.saveSettings(first), "settings");
        wait(store.saveProducts(first), "products");
        wait(store.saveCustomers(first), "customers");
        wait(store.saveSuppliers(first), "suppliers");
        wait(store.saveCounters(first), "counters");
        wait(store.saveShifts(first), "shifts");
        wait(store.saveHeld(first), "held sales");
        // Every period document read, and that of every record's own period (whose saver loads it
        // first; a record held by another period's document is not written there).
        std::vector<LocalTime> saleDays, moveMonths, entryYears;
        for (const QString& day : store.loadedDays()) {
            const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
            if (date.isValid()) saleDays.push_back(LocalTime::fromDate(date));
        }
        for (const QString& month : store.loadedMonths())
            moveMonths.push_back(LocalTime::fromDate(QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"))));
        for (const QString& year : store.loadedYears()) entryYears.push_back(LocalTime::fromParts(year.toInt(), 1, 1));
        for (const Sale& s : first.sales) saleDays.push_back(s.time);
        for (const StockMove& m : first.moves) moveMonths.push_back(m.time);
        for (const LedgerEntry& e : first.entries) entryYears.push_back(e.time);
        for (const LocalTime& t : saleDays) wait(store.saveSalesDay(first, t), "a sales day");
        for (const LocalTime& t : moveMonths) wait(store.saveMoves(first, t), "moves");
        for (const LocalTime& t : entryYears) wait(store.saveEntries(first, t), "entries");
        store.drain();

        // A document the load could not take whole was kept aside, unchanged, before it was replaced.
        const QStringList copies =
            QDir(dir).entryList({name + QStringLiteral(".json.damaged-*")}, QDir::Files);
        if (!doc && !original.isEmpty()) {
            bool rewritten = false;
            QFile now(folder.fileOf(name));
            if (now.open(QIODevice::ReadOnly)) rewritten = now.readAll() != original;
            if (rewritten) {
                FUZZ_CHECK(copies.size() == 1, "an unreadable document was replaced without a copy");
                QFile copy(dir + QLatin1Char('/') + copies.front());
                FUZZ_CHECK(copy.open(QIODevice::ReadOnly) && copy.readAll() == original,
                           "the copy kept aside differs from the document");
            }
        }
    }

    // The next start reads what was saved as the same data.
    JsonStore again(folder);
    AppData second;
    try {
        second = again.loadAll(kNow);
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string("what was saved does not load: ") + e.what());
    }
    const std::string a = dump(first), b = dump(second);
    FUZZ_CHECK(a == b, "the saved shop loads as other data:\n" + a + "\n" + b);
}
