#include "storage/json_store.h"

#include "records/app_data.h"
#include "support/print_to.h"
#include "support/store_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include "fifo_watchdog.h"

#include <sys/stat.h>
#endif

#include <algorithm>
#include <functional>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace calvera {
namespace {

LocalTime at(int y, int m, int d, int h = 10, int mi = 0) { return LocalTime::fromParts(y, m, d, h, mi); }

Sale makeSale(const QString& id, const LocalTime& time, Money price = 500) {
    Sale s;
    s.id = id;
    s.number = QStringLiteral("S-") + id;
    s.time = time;
    SaleLine line;
    line.productId = QStringLiteral("p1");
    line.name = QStringLiteral("Feverfen 200 mg");
    line.qty = 1;
    line.unitPrice = line.gross = line.total = price;
    s.lines.push_back(line);
    s.payments.push_back(Payment{PayMethod::cash, price});
    return s;
}

StockMove makeMove(const QString& ref, const LocalTime& time, double delta = -1) {
    StockMove m;
    m.productId = QStringLiteral("p1");
    m.productName = QStringLiteral("Feverfen 200 mg");
    m.delta = delta;
    m.reason = MoveReason::sale;
    m.time = time;
    m.ref = ref;
    return m;
}

LedgerEntry makeEntry(const QString& id, const LocalTime& time, Money amount = 100) {
    LedgerEntry e;
    e.id = id;
    e.party = QStringLiteral("customer");
    e.partyId = QStringLiteral("c1");
    e.partyName = QStringLiteral("Ilse Marrow");
    e.amount = amount;
    e.time = time;
    return e;
}

std::shared_ptr<const Product> makeProduct(const QString& id, const QString& name, Money price = 500) {
    auto p = std::make_shared<Product>(name, QStringLiteral("box"), price);
    p->id = id;
    return p;
}

template <typename List>
std::vector<QString> idsOf(const List& list) {
    std::vector<QString> out;
    for (const auto& r : list) out.push_back(r.id);
    return out;
}

std::vector<QString> refsOf(const std::vector<StockMove>& list) {
    std::vector<QString> out;
    for (const StockMove& m : list) out.push_back(m.ref);
    return out;
}

class StoreTest : public ::testing::Test, public test::StoreFolder {
protected:
    bool exists(const QString& doc) const { return QFile::exists(fileOf(doc)); }
    QStringList damagedCopies(const QString& doc) const {
        return QDir(dir()).entryList({doc + QStringLiteral(".json.damaged-*")}, QDir::Files);
    }
};

// ---- documents and round trip ----

TEST_F(StoreTest, SavedDataLoadsBackTheSame) {
    const LocalTime now = at(2025, 6, 1, 10);
    AppData d;
    d.settings.storeName = QStringLiteral("Larkspur Pharmacy");
    d.products.insertOrAssign("p2", makeProduct("p2", "Zinnol syrup", 1250));
    d.products.insertOrAssign("p1", makeProduct("p1", "Feverfen 200 mg"));
    d.customers.insertOrAssign("c1", std::make_shared<Customer>(QStringLiteral("Ilse Marrow"), QStringLiteral("c1")));
    d.suppliers.insertOrAssign("s1", Supplier(QStringLiteral("Brightwell Supply"), QStringLiteral("s1")));
    d.counters[QStringLiteral("sale")] = 3;
    d.shifts.push_back(Shift(QStringLiteral("Ana"), at(2025, 6, 1, 8), 5000));
    Cart held(at(2025, 6, 1, 9));
    held.lines.emplace_back(d.products.value("p1"), 2, false);
    d.held.push_back(held);
    d.sales = {makeSale("a", at(2025, 5, 20)), makeSale("b", at(2025, 6, 1, 9)), makeSale("c", at(2025, 6, 1, 9, 30))};
    d.moves = {makeMove("m1", at(2025, 5, 20)), makeMove("m2", at(2025, 6, 1, 9))};
    d.entries = {makeEntry("e1", at(2025, 5, 3))};

    store->loadAll(now);  // an empty folder loads
    std::vector<QFuture<void>> saves = {
        store->saveSettings(d),  store->saveProducts(d), store->saveCustomers(d),
        store->saveSuppliers(d), store->saveCounters(d), store->saveShifts(d),
        store->saveHeld(d),      store->saveSalesDay(d, at(2025, 5, 20)),
        store->saveSalesDay(d, now), store->saveMoves(d, at(2025, 5, 1)),
        store->saveMoves(d, now), store->saveEntries(d, now)};
    for (auto& f : saves) f.waitForFinished();

    for (const char* file : {"settings.json.json", "products.json.json", "entries-2025.json.json",
                             "sales-2025-06-01.json.json", "moves-2025-05.json.json", "days.json.json"})
        EXPECT_TRUE(QFile::exists(dir() + "/" + file)) << file;
    EXPECT_EQ(get("days.json"), R"(["2025-05-20","2025-06-01"])");
    EXPECT_EQ(get("counters.json"), R"({"sale":3,"refund":0})");

    reopen();
    AppData back = store->loadAll(now);
    EXPECT_EQ(test::dataText(back), test::dataText(d));
    EXPECT_EQ(store->days(), QStringList({"2025-05-20", "2025-06-01"}));
}

TEST_F(StoreTest, UnreadableDocumentsLoadAsDefaults) {
    const QByteArray bad[] = {QByteArray("{\"storeName\":\"\xff\xfe\"}"), QByteArray(), QByteArray("{")};
    for (const QByteArray& bytes : bad) {
        put("settings.json", bytes);
        put("products.json", bytes);
        EXPECT_FALSE(store->readJson("settings.json").has_value());
        reopen();
        AppData d = store->loadAll(at(2025, 6, 1));
        EXPECT_EQ(d.settings, Settings());
        EXPECT_TRUE(d.products.empty());
    }
    put("products.json", QByteArray(kDocumentCap + 1, ' '));
    reopen();
    EXPECT_TRUE(store->loadAll(at(2025, 6, 1)).products.empty());
}

TEST_F(StoreTest, LaterDuplicateIdReplacesTheEarlierInPlace) {
    put("products.json", R"([{"id":"x","name":"First","price":1},{"id":"y","name":"Other","price":2},)"
                         R"({"id":"x","name":"Second","price":3}])");
    put("customers.json", R"([{"id":"c","name":"Ada"},{"id":"c","name":"Bea"}])");
    put("suppliers.json", R"([{"id":"s","name":"North"},{"id":"t","name":"South"},{"id":"s","name":"East"}])");
    AppData d = store->loadAll(at(2025, 6, 1));
    ASSERT_EQ(d.products.keys(), (std::vector<QString>{"x", "y"}));
    EXPECT_EQ(d.products.value("x")->name, "Second");
    EXPECT_EQ(d.products.value("x")->price, 3);
    ASSERT_EQ(d.customers.size(), 1u);
    EXPECT_EQ(d.customers.value("c")->name, "Bea");
    EXPECT_EQ(d.suppliers.keys(), (std::vector<QString>{"s", "t"}));
    EXPECT_EQ(d.suppliers.value("s").name, "East");
}

TEST_F(StoreTest, CountersKeepNumbersTruncatedAndUnknownKeys) {
    put("counters.json", R"({"refund":2.9,"sale":"7","other":-3.5,"sale":12})");
    AppData d = store->loadAll(at(2025, 6, 1));
    std::vector<std::pair<QString, int64_t>> got(d.counters.begin(), d.counters.end());
    EXPECT_EQ(got, (std::vector<std::pair<QString, int64_t>>{{"sale", 12}, {"refund", 2}, {"other", -3}}));
}

TEST_F(StoreTest, ShiftsKeepTheLastTwoHundred) {
    AppData d;
    for (int i = 0; i < 201; ++i) {
        Shift s(QStringLiteral("Ana"), at(2025, 1, 1).addDays(i), 100);
        s.id = QString::number(i);
        s.closedAt = s.openedAt.addSecs(3600);  // an open shift would be kept however old
        s.counted = 100;
        d.shifts.push_back(s);
    }
    store->saveShifts(d).waitForFinished();
    reopen();
    AppData back = store->loadAll(at(2025, 9, 1));
    ASSERT_EQ(back.shifts.size(), 200u);
    EXPECT_EQ(back.shifts.front().id, "1");
    EXPECT_EQ(back.shifts.back().id, "200");
}

// ---- days list and periods ----

TEST_F(StoreTest, DaysListIsStrictAboutItsType) {
    struct Case {
        const char* days;  // nullptr: no file
        QStringList expected;
        bool fails;
    } cases[] = {
        {R"(["2025-03-07",5,"2025-03-05"])", {"2025-03-07", "2025-03-05"}, false},
        {nullptr, {}, false},
        {"null", {}, false},
        {R"({"2025-03-07":true})", {}, true},
        {R"("2025-03-07")", {}, true},
    };
    for (const Case& c : cases) {
        QFile::remove(fileOf("days.json"));
        if (c.days) put("days.json", c.days);
        reopen();
        if (c.fails) {
            EXPECT_THROW(store->loadAll(at(2025, 3, 8)), JsonTypeError) << c.days;
        } else {
            store->loadAll(at(2025, 3, 8));
            EXPECT_EQ(store->days(), c.expected) << (c.days ? c.days : "missing");
        }
    }
}

TEST_F(StoreTest, StartLoadsTheLastNinetyTwoDaysAndTwoMonths) {
    struct Case {
        LocalTime now;
        QSet<QString> days, months, years;
    } cases[] = {
        {at(2025, 6, 1, 10), {"2025-03-01", "2025-05-31", "2025-06-01"}, {"2025-06", "2025-05"}, {"2025"}},
        // Days after the current one are not below the cut-off either.
        {at(2025, 1, 15, 10), {"2025-02-28", "2025-03-01", "2025-05-31", "2025-06-01"}, {"2025-01", "2024-12"},
         {"2025", "2024"}},
    };
    put("days.json", R"(["2025-02-28","2025-03-01","2025-05-31","2025-06-01"])");
    for (const char* day : {"2025-02-28", "2025-03-01", "2025-05-31", "2025-06-01"})
        put(QStringLiteral("sales-%1.json").arg(day),
            QStringLiteral(R"([{"id":"%1","time":"%1T12:00:00.000"}])").arg(day).toUtf8());
    for (const char* month : {"2024-11", "2024-12", "2025-01", "2025-04", "2025-05", "2025-06"})
        put(QStringLiteral("moves-%1.json").arg(month),
            QStringLiteral(R"([{"ref":"%1","time":"%1-02T12:00:00.000"}])").arg(month).toUtf8());
    for (const char* year : {"2023", "2024", "2025"})
        put(QStringLiteral("entries-%1.json").arg(year),
            QStringLiteral(R"([{"id":"%1","time":"%1-01-02T12:00:00.000"}])").arg(year).toUtf8());

    for (const Case& c : cases) {
        reopen();
        AppData d = store->loadAll(c.now);
        EXPECT_EQ(store->loadedDays(), c.days);
        EXPECT_EQ(store->loadedMonths(), c.months);
        EXPECT_EQ(store->loadedYears(), c.years);
        QSet<QString> saleIds, moveRefs, entryIds;
        for (const Sale& s : d.sales) saleIds.insert(s.id);
        for (const StockMove& m : d.moves) moveRefs.insert(m.ref);
        for (const LedgerEntry& e : d.entries) entryIds.insert(e.id);
        EXPECT_EQ(saleIds, c.days);
        EXPECT_EQ(moveRefs, c.months);
        EXPECT_EQ(entryIds, c.years);
    }
}

TEST_F(StoreTest, EachPeriodIsLoadedOnceAndSalesAreNotDuplicated) {
    put("days.json", R"(["2025-03-02","2025-03-01"])");
    put("sales-2025-03-01.json", R"([{"id":"a","time":"2025-03-01T15:00:00.000"},)"
                                 R"({"id":"dup","time":"2025-03-01T09:00:00.000"},)"
                                 R"({"id":"dup","time":"2025-03-01T10:00:00.000"}])");
    put("sales-2025-03-02.json", R"([{"id":"a","time":"2025-03-02T08:00:00.000"},)"
                                 R"({"id":"b","time":"2025-03-02T07:00:00.000"}])");
    put("moves-2025-03.json", R"([{"ref":"late","time":"2025-03-09T00:00:00.000"},)"
                              R"({"ref":"early","time":"2025-03-01T00:00:00.000"}])");
    AppData d = store->loadAll(at(2025, 8, 1));  // both days too old for the start-up load
    EXPECT_TRUE(d.sales.empty());

    store->loadSalesDay(d, "2025-03-01");
    EXPECT_EQ(idsOf(d.sales), (std::vector<QString>{"dup", "dup", "a"}));  // both of one document stay
    store->loadSalesRange(d, at(2025, 2, 1), at(2025, 3, 2, 0));
    // "a" of the second day is already in memory and is left out.
    EXPECT_EQ(idsOf(d.sales), (std::vector<QString>{"dup", "dup", "a", "b"}));
    EXPECT_EQ(store->loadedDays(), (QSet<QString>{"2025-03-01", "2025-03-02"}));

    // A day already loaded is not read again, even when its file changed since.
    put("sales-2025-03-01.json", R"([{"id":"new","time":"2025-03-01T01:00:00.000"}])");
    store->loadSalesDay(d, "2025-03-01");
    store->loadSalesRange(d, at(2025, 1, 1), at(2025, 12, 31));
    EXPECT_EQ(d.sales.size(), 4u);

    d.moves.push_back(makeMove("mem", at(2025, 3, 5)));
    store->loadMoves(d, "2025-03");
    store->loadMoves(d, "2025-03");
    EXPECT_EQ(refsOf(d.moves), (std::vector<QString>{"early", "mem", "late"}));
}

// Loaded lists are sorted by instant: on the night clocks go forward, 02:30 does not exist and
// stands for 03:30 summer time, after 03:10.
TEST_F(StoreTest, LoadedListsSortByInstantAcrossADaylightSavingChange) {
    if (!QFile::exists("/usr/share/zoneinfo/America/New_York")) GTEST_SKIP() << "no time-zone data";
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    put("sales-2025-03-09.json", R"([{"id":"0230","time":"2025-03-09T02:30:00.000"},)"
                                 R"({"id":"0310","time":"2025-03-09T03:10:00.000"},)"
                                 R"({"id":"0100","time":"2025-03-09T01:00:00.000"}])");
    put("moves-2025-03.json", R"([{"ref":"0230","time":"2025-03-09T02:30:00.000"},)"
                              R"({"ref":"0310","time":"2025-03-09T03:10:00.000"}])");
    AppData d = store->loadAll(at(2025, 1, 1));
    store->loadSalesDay(d, "2025-03-09");
    store->loadMoves(d, "2025-03");
    const std::vector<QString> sales = idsOf(d.sales), moves = refsOf(d.moves);
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    EXPECT_EQ(sales, (std::vector<QString>{"0100", "0310", "0230"}));
    EXPECT_EQ(moves, (std::vector<QString>{"0310", "0230"}));
}

TEST_F(StoreTest, PeriodSaversWriteTheRecordsOfTheirPeriodOnly) {
    AppData d = store->loadAll(at(2025, 12, 31, 23));
    d.moves = {makeMove("nov", at(2025, 11, 30, 23, 59)), makeMove("dec1", at(2025, 12, 1, 0)),
               makeMove("dec31", at(2025, 12, 31, 23, 59)), makeMove("jan", at(2026, 1, 1, 0))};
    d.entries = {makeEntry("e24", at(2024, 12, 31, 23)), makeEntry("e25a", at(2025, 1, 1, 0)),
                 makeEntry("e25b", at(2025, 12, 31, 23)), makeEntry("e26", at(2026, 1, 1, 0))};
    d.sales = {makeSale("before", at(2025, 12, 30, 23, 59)), makeSale("in1", at(2025, 12, 31, 0)),
               makeSale("in2", at(2025, 12, 31, 23, 59)), makeSale("after", at(2026, 1, 1, 0))};
    store->saveMoves(d, at(2025, 12, 15)).waitForFinished();
    store->saveEntries(d, at(2025, 6, 15)).waitForFinished();
    store->saveSalesDay(d, at(2025, 12, 31, 12)).waitForFinished();

    auto read = [&](const QString& doc) {
        std::vector<QString> out;
        auto json = store->readJson(doc);
        if (json) {
            for (const JsonObject& o : JsonStore::asMapList(json->root()))
                out.push_back(o.has("ref") ? o.get("ref").text() : o.get("id").text());
        }
        return out;
    };
    EXPECT_EQ(read("moves-2025-12.json"), (std::vector<QString>{"dec1", "dec31"}));
    EXPECT_EQ(read("entries-2025.json"), (std::vector<QString>{"e25a", "e25b"}));
    EXPECT_EQ(read("sales-2025-12-31.json"), (std::vector<QString>{"in1", "in2"}));
    EXPECT_TRUE(store->loadedMonths().contains("2025-12"));
    EXPECT_TRUE(store->loadedDays().contains("2025-12-31"));
}

TEST_F(StoreTest, SalesDayWritesTheDaysListOnlyForANewDay) {
    put("days.json", R"(["2025-03-01","2025-03-09"])");
    AppData d = store->loadAll(at(2025, 3, 10));
    d.sales.push_back(makeSale("x", at(2025, 3, 5)));
    store->saveSalesDay(d, at(2025, 3, 5)).waitForFinished();
    EXPECT_EQ(get("days.json"), R"(["2025-03-01","2025-03-05","2025-03-09"])");
    EXPECT_EQ(store->days(), QStringList({"2025-03-01", "2025-03-05", "2025-03-09"}));

    put("days.json", "[]");  // a listed day's save must leave the list alone
    d.sales.push_back(makeSale("y", at(2025, 3, 5, 11)));
    store->saveSalesDay(d, at(2025, 3, 5)).waitForFinished();
    EXPECT_EQ(get("days.json"), "[]");
    EXPECT_TRUE(get("sales-2025-03-05.json").contains("\"y\""));
}

TEST_F(StoreTest, FailedDaysListIsWrittenAgainByTheNextSalesSave) {
    AppData d = store->loadAll(at(2025, 3, 10));
    ASSERT_TRUE(QDir(dir()).mkdir("days.json.json"));  // blocks the list's write
    d.sales.push_back(makeSale("x", at(2025, 3, 5)));
    EXPECT_THROW(store->saveSalesDay(d, at(2025, 3, 5)).waitForFinished(), StorageError);
    ASSERT_TRUE(QDir(dir()).rmdir("days.json.json"));
    store->saveSalesDay(d, at(2025, 3, 5)).waitForFinished();
    EXPECT_EQ(get("days.json"), R"(["2025-03-05"])");
}

// A sales document of the day whose sales carry these numbers, at noon.
QByteArray numberedSales(const QString& day, const QStringList& numbers) {
    QByteArray out = "[";
    for (const QString& n : numbers) {
        if (out.size() > 1) out += ',';
        out += QStringLiteral(R"({"id":"%1-%2","number":"%2","time":"%1T12:00:00.000"})").arg(day, n).toUtf8();
    }
    return out + "]";
}

// A damaged days list (or none beside sales documents) is made again from the sales documents in
// the folder, listed days and others, old and recent; the damaged file is kept aside before the
// next sale writes the whole list, even when that sale's day is already listed.
TEST_F(StoreTest, DamagedDaysListIsMadeAgainFromTheSalesDocuments) {
    struct Case {
        const char* what;
        std::optional<QByteArray> days;  // nothing: no file
        bool kept;
    } cases[] = {
        {"missing", std::nullopt, false},
        {"empty", QByteArray(""), true},
        {"truncated", QByteArray(R"(["2024-11-30","2025-05-3)"), true},
        {"not UTF-8", QByteArray("[\"2025-05-30\xff\"]"), true},
        {"null", QByteArray("null"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir()).removeRecursively();
        if (c.days) put("days.json", *c.days);
        put("sales-2024-11-30.json", numberedSales("2024-11-30", {"S-000001"}));
        put("sales-2025-05-30.json", numberedSales("2025-05-30", {"S-000002"}));
        put("sales-2025-06-01.json", numberedSales("2025-06-01", {"S-000003"}));
        put("sales-2025-02-30.json", "[]");  // no such day
        reopen();
        AppData d = store->loadAll(at(2025, 6, 1, 18));
        EXPECT_EQ(store->days(), QStringList({"2024-11-30", "2025-05-30", "2025-06-01"}));
        EXPECT_EQ(idsOf(d.sales), (std::vector<QString>{"2025-05-30-S-000002", "2025-06-01-S-000003"}));

        d.sales.push_back(makeSale("s4", at(2025, 6, 1, 17)));
        store->saveAfterSale(d, d.sales.back(), false).waitForFinished();
        EXPECT_EQ(get("days.json"), R"(["2024-11-30","2025-05-30","2025-06-01"])");
        const QStringList copies = damagedCopies("days.json");
        ASSERT_EQ(copies.size(), c.kept ? 1 : 0);
        if (c.kept) {
            QFile copy(dir() + "/" + copies[0]);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), *c.days);
        }
        reopen();
        AppData back = store->loadAll(at(2025, 6, 1, 18));
        store->loadSalesRange(back, at(2024, 1, 1), at(2025, 6, 1));
        EXPECT_EQ(back.sales.size(), 4u);
    }
}

// A days list that is JSON but misses days (emptied, edited by hand) hides no sales day: the days
// are the list's, each once, together with those of every sales document, and the list is written
// again when that changes it.
TEST_F(StoreTest, DaysListThatMissesDaysGetsTheDaysOfEverySalesDocument) {
    const QByteArray whole = R"(["2024-11-30","2025-05-30","2025-06-01"])";
    struct Case {
        const char* what;
        QByteArray days;
        bool rewritten;
    } cases[] = {
        {"empty list", "[]", true},
        {"no texts", "[1]", true},
        {"a day missing", R"(["2025-06-01","2024-11-30"])", true},
        {"a day twice", R"(["2024-11-30","2024-11-30","2025-05-30","2025-06-01"])", true},
        {"whole", whole, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir()).removeRecursively();
        put("days.json", c.days);
        put("sales-2024-11-30.json", numberedSales("2024-11-30", {"S-000001"}));
        put("sales-2025-05-30.json", numberedSales("2025-05-30", {"S-000002"}));
        put("sales-2025-06-01.json", numberedSales("2025-06-01", {"S-000003"}));
        reopen();
        AppData d = store->loadAll(at(2025, 6, 1, 18));
        EXPECT_EQ(store->days(), QStringList({"2024-11-30", "2025-05-30", "2025-06-01"}));
        EXPECT_EQ(idsOf(d.sales), (std::vector<QString>{"2025-05-30-S-000002", "2025-06-01-S-000003"}));
        EXPECT_EQ(store->dueDocuments().contains("days.json"), c.rewritten);

        // A sale on a day already listed writes the list only when it was not whole.
        d.sales.push_back(makeSale("s4", at(2025, 6, 1, 17)));
        store->saveAfterSale(d, d.sales.back(), false).waitForFinished();
        EXPECT_EQ(get("days.json"), c.rewritten ? whole : c.days);
        reopen();
        AppData back = store->loadAll(at(2025, 6, 1, 18));
        store->loadSalesRange(back, at(2024, 1, 1), at(2025, 6, 1));
        EXPECT_EQ(back.sales.size(), 4u);
        EXPECT_FALSE(store->dueDocuments().contains("days.json"));
    }
}

// A number that cannot be counted on (past twelve digits) raises no counter, so selling goes on;
// the document that holds it is taken as damaged (kept aside before it is next written). A counter
// that cannot be counted on is damaged too: numbering starts again from the numbers.
TEST_F(StoreTest, NumbersAndCountersThatCannotBeCountedOnRaiseNothing) {
    struct Case {
        const char* what;
        QByteArray counters;
        const char* number;  // in today's sales
        int64_t sale;
        bool countersKept, salesKept;
    } cases[] = {
        {"a sale at the 64-bit limit", R"({"sale":3,"refund":0})", "S-9223372036854775807", 5, false, true},
        {"a sale of thirteen digits", R"({"sale":3,"refund":0})", "S-1000000000000", 5, false, true},
        {"a counter at the 64-bit limit", R"({"sale":9223372036854775807,"refund":0})", "S-000004", 5, true, false},
        {"a counter of 1e300", R"({"sale":1e300,"refund":0})", "S-000004", 5, true, false},
        {"a negative counter", R"({"sale":-7,"refund":0})", "S-000004", 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir()).removeRecursively();
        put("counters.json", c.counters);
        put("days.json", R"(["2025-06-01"])");
        put("sales-2025-06-01.json", numberedSales("2025-06-01", {"S-000005", c.number}));
        reopen();
        AppData d = store->loadAll(at(2025, 6, 1, 18));
        EXPECT_EQ(d.counters.value("sale"), c.sale);

        // The next sale is numbered on from the counted numbers and writes them.
        Sale sale = makeSale("s", at(2025, 6, 1, 17));
        d.counters.insertOrAssign("sale", d.counters.value("sale") + 1);
        d.sales.push_back(sale);
        store->saveAfterSale(d, sale, false).waitForFinished();
        EXPECT_EQ(damagedCopies("counters.json").size(), c.countersKept ? 1 : 0);
        EXPECT_EQ(damagedCopies("sales-2025-06-01.json").size(), c.salesKept ? 1 : 0);
        reopen();
        AppData back = store->loadAll(at(2025, 6, 1, 18));
        EXPECT_EQ(back.counters.value("sale"), c.sale + 1);
    }
}

// Counters and the newest sales document damaged together, and copies of damaged documents kept
// aside earlier: the numbers written in them still count, read as text, so numbering never
// restarts below a number given.
TEST_F(StoreTest, NumbersInDamagedDocumentsAndKeptCopiesStillCount) {
    struct Case {
        const char* what;
        std::function<void(StoreTest&)> arrange;
        int64_t sale, refund;
    } cases[] = {
        {"today's sales cut short", [](StoreTest& t) {
             t.put("sales-2025-06-01.json", R"([{"id":"a","number":"S-000050","time":"2025-06-01T09:00:00.000"},{"id":"b","number":"R-000004","ti)");
         }, 50, 4},
        {"a kept copy of an older day", [](StoreTest& t) {
             QFile copy(t.fileOf("sales-2025-05-02.json") + ".damaged-20250502-120000");
             ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
             copy.write(R"([{"id":"x","number":"S-000060"},{"id":"y","number":"R-000007"}])");
         }, 60, 7},
        {"a kept copy of the counters", [](StoreTest& t) {
             QFile copy(t.fileOf("counters.json") + ".damaged-20250502-120000");
             ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
             copy.write(R"({"sale":70,"refu)");
         }, 70, 2},
        {"sales a restore set aside", [](StoreTest& t) {
             ASSERT_TRUE(QDir(t.dir()).mkpath("_replaced-2025-05-20-101010"));
             QFile old(t.dir() + "/_replaced-2025-05-20-101010/sales-2025-05-19.json.json");
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write(numberedSales("2025-05-19", {"S-000080", "R-000009"}));
         }, 80, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir()).removeRecursively();
        put("counters.json", R"({"sale":)");
        put("days.json", R"(["2025-06-01"])");
        put("sales-2025-06-01.json", numberedSales("2025-06-01", {"S-000010", "R-000002"}));
        c.arrange(*this);
        reopen();
        AppData d = store->loadAll(at(2025, 6, 1, 18));
        EXPECT_EQ(d.counters.value("sale"), c.sale);
        EXPECT_EQ(d.counters.value("refund"), c.refund);
    }
}

// Counters that counters.json does not give whole start from the highest number of each kind in
// every sales document of the folder (also those that the start does not load and the days list
// does not name), so no number is given twice.
TEST_F(StoreTest, CountersNotWholeStartFromTheHighestNumbersOfTheSalesDocuments) {
    struct Case {
        const char* what;
        std::optional<QByteArray> counters;  // nothing: no file
        int64_t sale, refund;
        bool kept;
    } cases[] = {
        {"missing", std::nullopt, 41, 3, false},
        {"empty", QByteArray(""), 41, 3, true},
        {"not JSON", QByteArray(R"({"sale":5)"), 41, 3, true},
        {"not UTF-8", QByteArray("{\"sale\":5,\"n\xff\":1}"), 41, 3, true},
        {"a list", QByteArray("[50,9]"), 41, 3, true},
        {"a counter of text", QByteArray(R"({"sale":"50","refund":1})"), 41, 3, true},
        {"a counter missing", QByteArray(R"({"refund":9})"), 41, 9, false},
        {"a counter past twelve digits", QByteArray(R"({"sale":1000000000000,"refund":1})"), 41, 3, true},
        {"above the numbers", QByteArray(R"({"sale":60})"), 60, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir()).removeRecursively();
        if (c.counters) put("counters.json", *c.counters);
        put("days.json", R"(["2025-06-01"])");
        put("sales-2025-06-01.json", numberedSales("2025-06-01", {"S-000040", "R-000002"}));
        // Not listed, and too old for the start.
        put("sales-2024-01-05.json", numberedSales("2024-01-05", {"S-000041", "R-000003", "T-000099", "S-4x"}));
        reopen();
        AppData d = store->loadAll(at(2025, 6, 1, 18));
        EXPECT_EQ(d.counters.value("sale"), c.sale);
        EXPECT_EQ(d.counters.value("refund"), c.refund);

        // The next sale writes the counters, the damaged file kept aside first.
        d.sales.push_back(makeSale("s", at(2025, 6, 1, 17)));
        store->saveAfterSale(d, d.sales.back(), false).waitForFinished();
        EXPECT_EQ(damagedCopies("counters.json").size(), c.kept ? 1 : 0);
        reopen();
        AppData back = store->loadAll(at(2025, 6, 1, 18));
        EXPECT_EQ(back.counters.value("sale"), c.sale);
        EXPECT_EQ(back.counters.value("refund"), c.refund);
    }
}

// Whole counters are raised to the numbers of the sales in memory, at the start and whenever more
// days are loaded.
TEST_F(StoreTest, CountersBelowANumberInMemoryAreRaisedToIt) {
    put("counters.json", R"({"sale":3,"refund":1})");
    put("days.json", R"(["2024-01-05","2025-06-01"])");
    put("sales-2025-06-01.json", numberedSales("2025-06-01", {"S-000010", "R-000002", "S-000009"}));
    put("sales-2024-01-05.json", numberedSales("2024-01-05", {"S-1000000"}));
    AppData d = store->loadAll(at(2025, 6, 1, 18));
    EXPECT_EQ(d.counters.value("sale"), 10);
    EXPECT_EQ(d.counters.value("refund"), 2);
    store->loadSalesDay(d, "2024-01-05");
    EXPECT_EQ(d.counters.value("sale"), 1000000);

    // The raised counters go with the next save that writes them.
    store->saveCounters(d).waitForFinished();
    EXPECT_EQ(get("counters.json"), R"({"sale":1000000,"refund":2})");
}

// A sale whose save failed stays in memory; its day, month and customer may never be saved again
// by a sale of their own (one sale just before midnight on account, the next one after it in
// cash). The next sale's save writes them, whichever of its documents the failure stopped at.
TEST_F(StoreTest, DocumentsAFailedSaleLeftUnwrittenGoWithTheNextSale) {
    const QStringList blockedDocs = {"sales-2025-03-31.json", "moves-2025-03.json", "customers.json"};
    for (const QString& blocked : blockedDocs) {
        SCOPED_TRACE(blocked.toStdString());
        QDir(dir()).removeRecursively();
        QDir().mkpath(dir());
        reopen();
        AppData d = store->loadAll(at(2025, 3, 31, 23));
        d.products.insertOrAssign("p1", makeProduct("p1", "Feverfen 200 mg"));
        auto customer = std::make_shared<Customer>(QStringLiteral("Ilse Marrow"), QStringLiteral("c1"));
        d.customers.insertOrAssign(customer->id, customer);

        // A folder in the place of its temporary file: one in the document's own place would be
        // read first by the saver of a day not loaded yet, and moved aside as a damaged document.
        ASSERT_TRUE(QDir(dir()).mkdir(blocked + ".json.tmp"));
        d.sales.push_back(makeSale("late", at(2025, 3, 31, 23, 59)));
        d.moves.push_back(makeMove("late", at(2025, 3, 31, 23, 59)));
        customer->balance = 250;
        EXPECT_THROW(store->saveAfterSale(d, d.sales.back(), true).waitForFinished(), StorageError);
        ASSERT_TRUE(QDir(dir()).rmdir(blocked + ".json.tmp"));

        d.sales.push_back(makeSale("early", at(2025, 4, 1, 0, 1)));
        d.moves.push_back(makeMove("early", at(2025, 4, 1, 0, 1)));
        store->saveAfterSale(d, d.sales.back(), false).waitForFinished();

        EXPECT_TRUE(get("sales-2025-03-31.json").contains("\"late\""));
        EXPECT_TRUE(get("moves-2025-03.json").contains("\"late\""));
        EXPECT_TRUE(get("customers.json").contains("\"balance\":250"));
        EXPECT_TRUE(get("sales-2025-04-01.json").contains("\"early\""));
        AppData back = JsonStore(folder).loadAll(at(2025, 4, 1, 9));
        ASSERT_TRUE(back.customers.contains(customer->id));
        EXPECT_EQ(back.customers.value(customer->id)->balance, 250);
    }
}

// Every saver's failed document, of every kind, goes with the next group of any other saver, and a
// new store over the folder then loads what memory holds.
TEST_F(StoreTest, ADueDocumentOfEveryKindGoesWithTheNextSaverOfAnyKind) {
    using Saver = std::function<QFuture<void>(JsonStore&, AppData&)>;
    const LocalTime when = at(2025, 3, 5, 11);
    const std::vector<std::pair<QString, Saver>> savers = {
        {"settings.json", [](JsonStore& s, AppData& d) { return s.saveSettings(d); }},
        {"products.json", [](JsonStore& s, AppData& d) { return s.saveProducts(d); }},
        {"customers.json", [](JsonStore& s, AppData& d) { return s.saveCustomers(d); }},
        {"suppliers.json", [](JsonStore& s, AppData& d) { return s.saveSuppliers(d); }},
        {"counters.json", [](JsonStore& s, AppData& d) { return s.saveCounters(d); }},
        {"shifts.json", [](JsonStore& s, AppData& d) { return s.saveShifts(d); }},
        {"held.json", [](JsonStore& s, AppData& d) { return s.saveHeld(d); }},
        {"entries-2025.json", [&](JsonStore& s, AppData& d) { return s.saveEntries(d, when); }},
        {"moves-2025-03.json", [&](JsonStore& s, AppData& d) { return s.saveMoves(d, when); }},
        {"sales-2025-03-05.json", [&](JsonStore& s, AppData& d) { return s.saveSalesDay(d, when); }},
        {"days.json",
         [&](JsonStore& s, AppData& d) {
             d.sales.push_back(makeSale("s2", at(2025, 3, 6, 9)));  // a new day
             return s.saveSalesDay(d, at(2025, 3, 6, 9));
         }},
    };
    for (size_t i = 0; i < savers.size(); ++i) {
        const auto& [blocked, failing] = savers[i];
        const Saver& next = savers[(i + 1) % savers.size()].second;
        SCOPED_TRACE(blocked.toStdString());
        QDir(dir()).removeRecursively();
        QDir().mkpath(dir());
        reopen();
        AppData d = store->loadAll(at(2025, 3, 5, 12));
        d.settings.storeName = QStringLiteral("Marrow Pharmacy");
        d.products.insertOrAssign("p1", makeProduct("p1", "Feverfen 200 mg"));
        d.customers.insertOrAssign("c1", std::make_shared<Customer>(QStringLiteral("Ilse Marrow"), QStringLiteral("c1")));
        Supplier supplier;
        supplier.name = QStringLiteral("Norvale Wholesale");
        d.suppliers.insertOrAssign(supplier.id, supplier);
        d.counters.insertOrAssign("sale", 7);
        d.shifts.push_back(Shift(QStringLiteral("Ana"), when, 5000));
        d.held.push_back(Cart(when));
        d.entries.push_back(makeEntry("e1", when));
        d.moves.push_back(makeMove("m1", when));
        d.sales.push_back(makeSale("s1", when));

        // Everything on the disk first; then the blocked document's file is taken by a folder.
        store->saveTogether(d, {SavedDocument::products(), SavedDocument::customers(), SavedDocument::suppliers(),
                                SavedDocument::entries(when), SavedDocument::moves(when)})
            .waitForFinished();
        for (const auto& [name, saver] : savers)
            if (name != "days.json") saver(*store, d).waitForFinished();
        ASSERT_FALSE(store->hasDue());
        ASSERT_TRUE(QFile::remove(fileOf(blocked)));
        ASSERT_TRUE(QDir(dir()).mkdir(blocked + ".json"));
        EXPECT_THROW(failing(*store, d).waitForFinished(), StorageError);
        EXPECT_TRUE(store->dueDocuments().contains(blocked));
        ASSERT_TRUE(QDir(dir()).rmdir(blocked + ".json"));
        next(*store, d).waitForFinished();
        EXPECT_FALSE(store->hasDue());
        EXPECT_TRUE(exists(blocked));
        EXPECT_EQ(test::dataText(JsonStore(folder).loadAll(at(2025, 3, 5, 12))), test::dataText(d));
    }
}

// A saver refused before anything is queued (a document over the cap) leaves its document due:
// memory already holds the change, and the next group writes it once memory fits again.
TEST_F(StoreTest, ARefusedSaversDocumentsAreDue) {
    AppData d = store->loadAll(at(2025, 3, 5));
    d.products.insertOrAssign("p", makeProduct("p", QString(kDocumentCap, QLatin1Char('x'))));
    EXPECT_THROW(store->saveProducts(d).waitForFinished(), StorageError);
    EXPECT_EQ(store->dueDocuments(), QStringList{"products.json"});
    EXPECT_THROW(store->saveSettings(d).waitForFinished(), StorageError);  // all or nothing
    EXPECT_FALSE(exists("settings.json"));
    d.products.erase("p");
    d.products.insertOrAssign("q", makeProduct("q", "Zinnol"));
    store->saveSettings(d).waitForFinished();
    EXPECT_FALSE(store->hasDue());
    EXPECT_TRUE(get("products.json").contains("Zinnol"));
    EXPECT_TRUE(exists("settings.json"));
}

// saveAfterSale writes its documents as one group: a write that fails at any of them (its file
// taken by a folder, or its temporary file) leaves every document as it was; with none blocked, all
// are written, the customers only when asked for. A folder in the place of the sales document of a
// day not loaded yet is read first by its saver, as a damaged document: it is moved aside, and the
// group is written.
TEST_F(StoreTest, AfterSaleWritesAllItsDocumentsOrNone) {
    const QStringList order = {"sales-2025-03-05.json", "days.json", "counters.json", "products.json",
                               "moves-2025-03.json", "customers.json"};
    for (const char* blockedFile : {".json", ".json.tmp"}) {
        for (bool withCustomers : {true, false}) {
            for (qsizetype blocked = 0; blocked <= order.size(); ++blocked) {
                SCOPED_TRACE(testing::Message() << "blocked " << blocked << blockedFile << " customers " << withCustomers);
                QDir(dir()).removeRecursively();
                QDir().mkpath(dir());
                reopen();
                AppData d = store->loadAll(at(2025, 3, 5, 12));
                d.products.insertOrAssign("p1", makeProduct("p1", "Feverfen 200 mg"));
                d.sales.push_back(makeSale("s1", at(2025, 3, 5, 11)));
                d.moves.push_back(makeMove("s1", at(2025, 3, 5, 11)));
                if (blocked < order.size()) {
                    ASSERT_TRUE(QDir(dir()).mkdir(order[blocked] + QLatin1String(blockedFile)));
                }
                const bool readFirst = blocked == 0 && std::strcmp(blockedFile, ".json") == 0;
                const bool fails =
                    !readFirst && blocked < order.size() && (withCustomers || blocked < order.size() - 1);
                QFuture<void> f = store->saveAfterSale(d, d.sales.back(), withCustomers);
                if (fails) {
                    EXPECT_THROW(f.waitForFinished(), StorageError);
                } else {
                    f.waitForFinished();
                }
                for (qsizetype i = 0; i < order.size(); ++i) {
                    const bool expected = !fails && (withCustomers || i < order.size() - 1);
                    EXPECT_EQ(QFileInfo(fileOf(order[i])).isFile(), expected) << order[i].toStdString();
                }
                EXPECT_FALSE(QFileInfo::exists(dir() + "/_group.journal"));
                if (readFirst)
                    EXPECT_EQ(QDir(dir()).entryList({order[0] + ".json.damaged-*"}, QDir::Dirs).size(), 1);
            }
        }
    }
}

TEST_F(StoreTest, SaversRefuseDocumentsOverTheCapAndValuesJsonCannotHold) {
    AppData d = store->loadAll(at(2025, 3, 5));
    d.products.insertOrAssign("p", makeProduct("p", QString(kDocumentCap, QLatin1Char('x'))));
    try {
        store->saveProducts(d).waitForFinished();
        ADD_FAILURE() << "no error";
    } catch (const StorageError& e) {
        EXPECT_STREQ(e.what(), "document too large");
    }
    d.products.change("p", [](Product& p) {
        p.name = "ok";
        p.stock = std::numeric_limits<double>::infinity();
    });
    EXPECT_THROW(store->saveAfterSale(d, makeSale("s", at(2025, 3, 5)), true).waitForFinished(), std::domain_error);
    store->drain();
    EXPECT_FALSE(exists("products.json"));
    EXPECT_FALSE(exists("sales-2025-03-05.json"));  // nothing of the group was queued
    EXPECT_FALSE(exists("days.json"));
    EXPECT_TRUE(store->days().isEmpty());
}

// ---- protecting the data on disk ----

TEST_F(StoreTest, DamagedDocumentIsKeptAsideBeforeItIsReplaced) {
    const QByteArray damaged[] = {QByteArray("[{\"id\":\"x\",\"name\":\"\xc3\x28\"}]"),
                                  QByteArray("[{\"id\":\"x\",\"name\":"), QByteArray(kDocumentCap + 1, '[')};
    for (const QByteArray& bytes : damaged) {
        QDir(dir()).removeRecursively();
        put("products.json", bytes);
        put("days.json", R"(["2025-03-05"])");
        put("sales-2025-03-05.json", bytes);
        reopen();
        AppData d = store->loadAll(at(2025, 3, 5, 12));
        EXPECT_TRUE(d.products.empty());
        d.products.insertOrAssign("p1", makeProduct("p1", "Feverfen 200 mg"));
        d.sales.push_back(makeSale("s1", at(2025, 3, 5, 11)));
        store->saveAfterSale(d, d.sales.back(), false).waitForFinished();
        store->saveProducts(d).waitForFinished();
        for (const QString doc : {"products.json", "sales-2025-03-05.json"}) {
            const QStringList copies = damagedCopies(doc);
            ASSERT_EQ(copies.size(), 1) << doc.toStdString();
            QFile copy(dir() + "/" + copies[0]);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), bytes);
            EXPECT_TRUE(store->readJson(doc).has_value());
        }
    }
    // An empty file (cut short by a crash or a full disk) is kept aside as well; a missing
    // document has nothing worth keeping.
    QDir(dir()).removeRecursively();
    put("customers.json", "");
    put("sales-2025-03-05.json", "");
    reopen();
    AppData d = store->loadAll(at(2025, 3, 5));
    d.sales.push_back(makeSale("s1", at(2025, 3, 5, 11)));
    store->saveCustomers(d).waitForFinished();
    store->saveProducts(d).waitForFinished();
    store->saveSalesDay(d, d.sales.back().time).waitForFinished();
    for (const QString doc : {"customers.json", "sales-2025-03-05.json"}) {
        const QStringList copies = damagedCopies(doc);
        ASSERT_EQ(copies.size(), 1) << doc.toStdString();
        EXPECT_EQ(QFileInfo(dir() + "/" + copies[0]).size(), 0);
    }
    EXPECT_TRUE(damagedCopies("products.json").isEmpty());
}

#ifndef Q_OS_WIN
// The kind of entry at path (S_IFREG, S_IFDIR, S_IFIFO...), 0 when there is none.
mode_t kindAt(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A shop with one earlier sale today, on the disk: its day listed, its counters, products, moves,
// customers, settings and a held sale.
void putShopWithASaleToday(test::StoreFolder& shop, const LocalTime& now) {
    shop.put("settings.json", R"({"storeName":"Larkspur Pharmacy","setupDone":true})");
    shop.put("products.json", R"([{"id":"p1","name":"Feverfen 200 mg","unit":"box","price":500,"stock":9}])");
    shop.put("customers.json", R"([{"id":"c1","name":"Ilse Marrow"}])");
    shop.put("counters.json", R"({"sale":1,"refund":0})");
    shop.put("days.json", "[\"" + now.dayKey().toUtf8() + "\"]");
    shop.put("sales-" + now.dayKey() + ".json",
             R"([{"id":"s1","number":"S-000001","time":")" + now.addSecs(-3600).toIso().toUtf8() +
                 R"(","lines":[],"payments":[]}])");
    shop.put("moves-" + now.monthKey() + ".json",
             R"([{"productId":"p1","delta":-1,"reason":"sale","time":")" + now.addSecs(-3600).toIso().toUtf8() +
                 R"(","ref":"S-000001"}])");
    shop.put("held.json", "[]");
}

// A FIFO in a document's place (which nobody writes: a blocking open would wait for ever) is never
// opened to wait on: the load returns at once, reading it as a damaged document, and the first
// write of that document moves the FIFO aside and takes its place; the sale saves. The load runs
// under a watchdog: should it hang, a writer opens the FIFO so that it ends and the test fails.
TEST_F(StoreTest, FifoInADocumentsPlaceLoadsAtOnceAsDamagedAndTheSaleSaves) {
    const LocalTime now = at(2025, 3, 5, 12);
    const QStringList docs = {"products.json",  "counters.json", "sales-2025-03-05.json", "days.json",
                              "moves-2025-03.json", "customers.json", "settings.json", "held.json"};
    for (const QString& doc : docs) {
        SCOPED_TRACE(doc.toStdString());
        QDir(dir()).removeRecursively();
        putShopWithASaleToday(*this, now);
        ASSERT_TRUE(QFile::remove(fileOf(doc)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fileOf(doc)).constData(), 0600), 0);
        reopen();
        AppData d;
        ASSERT_TRUE(test::endsInTime([&] { d = store->loadAll(now); }, {fileOf(doc)})) << "the load waited on the FIFO";

        if (!d.products.contains("p1")) d.products.insertOrAssign("p1", makeProduct("p1", "Feverfen 200 mg"));
        d.sales.push_back(makeSale("s2", at(2025, 3, 5, 12, 30)));
        d.moves.push_back(makeMove("s2", at(2025, 3, 5, 12, 30)));
        ASSERT_TRUE(test::endsInTime(
            [&] {
                store->saveAfterSale(d, d.sales.back(), true).waitForFinished();
                store->saveSettings(d).waitForFinished();
                store->saveHeld(d).waitForFinished();
            },
            {fileOf(doc)}))
            << "a save waited on the FIFO";
        EXPECT_EQ(kindAt(fileOf(doc)), S_IFREG);
        const QStringList kept = QDir(dir()).entryList({doc + ".json.damaged-*"}, QDir::System);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kindAt(dir() + "/" + kept[0]), S_IFIFO) << "the FIFO is kept as it was";
        reopen();
        const AppData back = store->loadAll(now);
        EXPECT_TRUE(std::any_of(back.sales.begin(), back.sales.end(), [](const Sale& s) { return s.id == "s2"; }));
    }
}

// A folder in the place of a document that the load reads (the counters, the days list, today's
// sales, this month's moves) is a damaged document: it reads as nothing, and the next sale's save
// moves it aside whole, under the damaged name, and succeeds; the next start has the sale.
TEST_F(StoreTest, FolderInADocumentsPlaceIsKeptAsideAndTheNextSaleSaves) {
    const LocalTime now = at(2025, 3, 5, 12);
    for (const QString doc : {"counters.json", "days.json", "sales-2025-03-05.json", "moves-2025-03.json"}) {
        SCOPED_TRACE(doc.toStdString());
        QDir(dir()).removeRecursively();
        putShopWithASaleToday(*this, now);
        ASSERT_TRUE(QFile::remove(fileOf(doc)));
        ASSERT_TRUE(QDir().mkdir(fileOf(doc)));
        QFile inside(fileOf(doc) + "/inside");
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
        inside.close();
        reopen();
        AppData d = store->loadAll(now);
        d.sales.push_back(makeSale("s2", at(2025, 3, 5, 12, 30)));
        d.moves.push_back(makeMove("s2", at(2025, 3, 5, 12, 30)));
        store->saveAfterSale(d, d.sales.back(), false).waitForFinished();
        EXPECT_EQ(kindAt(fileOf(doc)), S_IFREG);
        const QStringList kept = QDir(dir()).entryList({doc + ".json.damaged-*"}, QDir::Dirs);
        ASSERT_EQ(kept.size(), 1);
        QFile keptInside(dir() + "/" + kept[0] + "/inside");
        ASSERT_TRUE(keptInside.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptInside.readAll(), "kept");
        reopen();
        const AppData back = store->loadAll(now);
        EXPECT_TRUE(std::any_of(back.sales.begin(), back.sales.end(), [](const Sale& s) { return s.id == "s2"; }));
        // Numbers go on after the highest one the folder still holds.
        EXPECT_GE(back.counters.value(QStringLiteral("sale")), 1);
    }
}

// A backup reads the documents as the load does: a FIFO in a document's place does not make it
// wait.
TEST_F(StoreTest, BackupDoesNotWaitOnAFifoInADocumentsPlace) {
    const LocalTime now = at(2025, 3, 5, 12);
    putShopWithASaleToday(*this, now);
    AppData d = store->loadAll(now);
    for (const QString doc : {"sales-2025-03-05.json", "held.json"}) {
        ASSERT_TRUE(QFile::remove(fileOf(doc)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fileOf(doc)).constData(), 0600), 0);
    }
    std::string backup;
    EXPECT_TRUE(test::endsInTime([&] { backup = store->exportBackup(now); },
                                 {fileOf("sales-2025-03-05.json"), fileOf("held.json")}))
        << "the backup waited on a FIFO";
    EXPECT_NE(backup.find("Larkspur Pharmacy"), std::string::npos);
}
#endif

TEST_F(StoreTest, DocumentOfAnotherShapeIsKeptAsideBeforeItIsReplaced) {
    struct Case {
        const char* doc;
        const char* bytes;
        bool kept;
    };
    const Case cases[] = {
        {"settings.json", R"([{"storeName":"Larkspur"}])", true},
        {"settings.json", R"("Larkspur")", true},
        {"products.json", R"({"id":"p1","name":"Feverfen"})", true},
        {"products.json", R"([{"id":"p1","name":"Feverfen","unit":"box","price":5},7])", true},
        {"customers.json", R"([[{"id":"c1"}]])", true},
        {"counters.json", R"({"sale":"41","refund":2})", true},
        {"counters.json", R"([41])", true},
        {"products.json", R"([{"id":"p1","name":"Feverfen","unit":"box","price":5}])", false},
        {"counters.json", R"({"sale":41,"refund":2})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.doc) + " " + c.bytes);
        QDir(dir()).removeRecursively();
        put(c.doc, c.bytes);
        reopen();
        AppData d = store->loadAll(at(2025, 3, 5, 12));
        for (QFuture<void> f : {store->saveSettings(d), store->saveProducts(d), store->saveCustomers(d),
                                store->saveCounters(d)})
            f.waitForFinished();
        const QStringList copies = damagedCopies(c.doc);
        ASSERT_EQ(copies.size(), c.kept ? 1 : 0);
        if (c.kept) {
            QFile copy(dir() + "/" + copies[0]);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), QByteArray(c.bytes));
        }
        // Written by this program, the document is read whole from then on.
        reopen();
        d = store->loadAll(at(2025, 3, 5, 12));
        store->saveSettings(d).waitForFinished();
        store->saveProducts(d).waitForFinished();
        store->saveCustomers(d).waitForFinished();
        store->saveCounters(d).waitForFinished();
        EXPECT_EQ(damagedCopies(c.doc).size(), copies.size());
    }
}

TEST_F(StoreTest, DocumentsAreReadAtTheSizeTheyHave) {
    // Sizes around the read buffer's steps, and one just under the cap.
    for (qsizetype n : {qsizetype(2), qsizetype(4095), qsizetype(4097), qsizetype(65537), qsizetype(kDocumentCap)}) {
        SCOPED_TRACE(n);
        const QByteArray text = "[" + QByteArray(n - 2, ' ') + "]";
        put("days.json", text);
        const DocumentBytes read = folder.readBytes(QStringLiteral("days.json"));
        ASSERT_EQ(read.status, ReadStatus::Ok);
        EXPECT_EQ(read.bytes, text);
    }
    put("days.json", QByteArray(kDocumentCap + 1, ' '));
    EXPECT_EQ(folder.readBytes(QStringLiteral("days.json")).status, ReadStatus::Unreadable);
}

TEST_F(StoreTest, PeriodSaverLoadsItsPeriodBeforeWriting) {
    // The day is on disk but older than the start-up load reaches; the months and year are past
    // it (the clock moved on while the program ran).
    put("days.json", "[]");
    put("sales-2025-03-05.json", R"([{"id":"old","time":"2025-03-05T09:00:00.000"}])");
    put("moves-2025-08.json", R"([{"ref":"old","time":"2025-08-02T09:00:00.000"}])");
    put("entries-2026.json", R"([{"id":"old","time":"2026-01-02T09:00:00.000"}])");
    AppData d = store->loadAll(at(2025, 7, 1, 12));
    EXPECT_TRUE(d.sales.empty());

    // Each time given lives in the list that loading the period reorders.
    d.sales.push_back(makeSale("new", at(2025, 3, 5, 11)));
    store->saveSalesDay(d, d.sales.back().time).waitForFinished();
    d.moves.push_back(makeMove("new", at(2025, 8, 3)));
    store->saveMoves(d, d.moves.back().time).waitForFinished();
    d.entries.push_back(makeEntry("new", at(2026, 1, 3)));
    store->saveEntries(d, d.entries.back().time).waitForFinished();

    reopen();
    AppData back = store->loadAll(at(2026, 1, 3, 12));
    store->loadSalesDay(back, "2025-03-05");
    store->loadMoves(back, "2025-08");
    EXPECT_EQ(idsOf(back.sales), (std::vector<QString>{"old", "new"}));
    EXPECT_EQ(refsOf(back.moves), (std::vector<QString>{"old", "new"}));
    EXPECT_EQ(idsOf(back.entries), (std::vector<QString>{"old", "new"}));
    EXPECT_EQ(store->days(), QStringList({"2025-03-05"}));
}

TEST_F(StoreTest, SaversRefuseAfterAFailedLoadUntilALoadSucceeds) {
    const QByteArray products = R"([{"id":"keep","name":"Stored","price":1}])";
    put("products.json", products);
    put("held.json", R"([{"id":"h","note":5,"lines":[]}])");
    EXPECT_THROW(store->loadAll(at(2025, 3, 5)), JsonTypeError);
    EXPECT_TRUE(store->savesBlocked());

    AppData empty;
    std::vector<QFuture<void>> refused = {
        store->saveSettings(empty), store->saveProducts(empty),     store->saveCustomers(empty),
        store->saveSuppliers(empty), store->saveCounters(empty),    store->saveShifts(empty),
        store->saveHeld(empty),     store->saveEntries(empty, at(2025, 3, 5)),
        store->saveMoves(empty, at(2025, 3, 5)), store->saveSalesDay(empty, at(2025, 3, 5)),
        store->saveAfterSale(empty, makeSale("s", at(2025, 3, 5)), true)};
    for (QFuture<void>& f : refused) {
        try {
            f.waitForFinished();
            ADD_FAILURE() << "a saver wrote after a failed load";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), kSavedDataUnreadable);
        }
    }
    store->drain();
    EXPECT_EQ(get("products.json"), products);
    EXPECT_FALSE(exists("settings.json"));

    // A restore's raw writes go through, and a successful load lifts the block.
    auto held = JsonDocument::parse(std::string_view("[]"));
    store->writeJson("held.json", held->root()).waitForFinished();
    store->clearLoadedPeriods();
    AppData d = store->loadAll(at(2025, 3, 5));
    EXPECT_FALSE(store->savesBlocked());
    EXPECT_EQ(d.products.keys(), std::vector<QString>{"keep"});
    store->saveProducts(d).waitForFinished();
}

TEST_F(StoreTest, CurrencyOfTheWrongTypeFailsTheLoad) {
    put("settings.json", R"({"storeName":"A","currency":{"code":"EUR","decimals":"2"}})");
    EXPECT_THROW(store->loadAll(at(2025, 3, 5)), JsonTypeError);
    EXPECT_TRUE(store->savesBlocked());
}

TEST_F(StoreTest, ReadsSeeQueuedWrites) {
    AppData d = store->loadAll(at(2025, 3, 5));
    for (int i = 0; i < 20; ++i) {
        d.settings.storeName = QStringLiteral("Shop %1").arg(i);
        store->saveSettings(d);
        auto doc = store->readJson("settings.json");
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->root().object().get("storeName").text(), d.settings.storeName);
    }
}

// ---- records held by another period's document ----

enum class PeriodKind { sales, moves, entries };

// The records of a period document, as (id or ref, time) pairs.
using Records = std::vector<std::pair<const char*, const char*>>;

QByteArray periodDocument(PeriodKind kind, const Records& records) {
    QByteArray out = "[";
    for (const auto& [id, time] : records) {
        if (out.size() > 1) out += ',';
        out += QByteArray(kind == PeriodKind::moves ? R"({"ref":")" : R"({"id":")") + id + R"(","time":")" + time +
               R"("})";
    }
    return out + "]";
}

// The ids (refs of moves) of the records of one kind, sorted.
std::vector<QString> sortedKeys(PeriodKind kind, const AppData& d) {
    std::vector<QString> out = kind == PeriodKind::sales   ? idsOf(d.sales)
                               : kind == PeriodKind::moves ? refsOf(d.moves)
                                                           : idsOf(d.entries);
    std::sort(out.begin(), out.end());
    return out;
}

// The records of one kind as JSON, sorted: equal lists mean equal values.
std::vector<std::string> sortedJson(PeriodKind kind, const AppData& d) {
    std::vector<std::string> out;
    if (kind == PeriodKind::sales)
        for (const Sale& s : d.sales) out.push_back(s.toJson());
    if (kind == PeriodKind::moves)
        for (const StockMove& m : d.moves) out.push_back(m.toJson());
    if (kind == PeriodKind::entries)
        for (const LedgerEntry& e : d.entries) out.push_back(e.toJson());
    std::sort(out.begin(), out.end());
    return out;
}

// A sales, moves or ledger document that holds a record "x" of another period keeps it through
// every save: the save of its period writes it back there, the save of x's own period leaves it
// out (so a later load does not find it twice), and the next start reads the same records.
TEST_F(StoreTest, ARecordInAnotherPeriodsDocumentStaysThereThroughSaves) {
    struct Case {
        const char* what;
        PeriodKind kind;
        LocalTime now;  // the start's clock
        const char* homeKey;
        Records home;  // holds x
        const char* ownKey;
        Records own;  // x's own period
        LocalTime homeTime, ownTime;  // a new record saved in each period
    };
    const Case cases[] = {
        {"a sale of the next day", PeriodKind::sales, at(2026, 3, 5, 12), "2026-03-04",
         {{"a", "2026-03-04T10:00:00.000"}, {"x", "2026-03-05T09:00:00.000"}}, "2026-03-05",
         {{"o", "2026-03-05T08:00:00.000"}}, at(2026, 3, 4, 15), at(2026, 3, 5, 11)},
        {"a sale of a day the start does not load", PeriodKind::sales, at(2026, 3, 5, 12), "2026-03-05",
         {{"x", "2025-10-01T09:00:00.000"}, {"a", "2026-03-05T10:00:00.000"}}, "2025-10-01",
         {{"o", "2025-10-01T08:00:00.000"}}, at(2026, 3, 5, 15), at(2025, 10, 1, 11)},
        {"a move of the previous month", PeriodKind::moves, at(2026, 3, 10, 12), "2026-03",
         {{"x", "2026-02-27T09:00:00.000"}, {"a", "2026-03-02T10:00:00.000"}}, "2026-02",
         {{"o", "2026-02-03T08:00:00.000"}}, at(2026, 3, 9), at(2026, 2, 4)},
        {"a move of a month the start does not load", PeriodKind::moves, at(2026, 3, 10, 12), "2026-03",
         {{"a", "2026-03-02T10:00:00.000"}, {"x", "2024-07-01T09:00:00.000"}}, "2024-07",
         {{"o", "2024-07-02T08:00:00.000"}}, at(2026, 3, 9), at(2024, 7, 3)},
        {"an entry of the previous year", PeriodKind::entries, at(2026, 1, 10, 12), "2026",
         {{"a", "2026-01-02T10:00:00.000"}, {"x", "2025-12-31T23:00:00.000"}}, "2025",
         {{"o", "2025-06-01T08:00:00.000"}}, at(2026, 1, 9), at(2025, 6, 2)},
        {"an entry of a year the start does not load", PeriodKind::entries, at(2026, 3, 10, 12), "2026",
         {{"x", "2019-05-05T09:00:00.000"}, {"a", "2026-01-02T10:00:00.000"}}, "2019",
         {{"o", "2019-05-01T08:00:00.000"}}, at(2026, 3, 9), at(2019, 5, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString prefix = c.kind == PeriodKind::sales ? "sales-" : c.kind == PeriodKind::moves ? "moves-" : "entries-";
        const QString home = prefix + c.homeKey + ".json", own = prefix + c.ownKey + ".json";
        QDir(dir()).removeRecursively();
        QStringList days = {c.homeKey, c.ownKey};
        days.sort();
        put("days.json", c.kind == PeriodKind::sales ? ("[\"" + days.join("\",\"") + "\"]").toUtf8() : QByteArray("[]"));
        put(home, periodDocument(c.kind, c.home));
        put(own, periodDocument(c.kind, c.own));
        reopen();

        AppData d = store->loadAll(c.now);
        auto add = [&](const char* id, const LocalTime& time) {
            if (c.kind == PeriodKind::sales) d.sales.push_back(makeSale(id, time));
            if (c.kind == PeriodKind::moves) d.moves.push_back(makeMove(id, time));
            if (c.kind == PeriodKind::entries) d.entries.push_back(makeEntry(id, time));
        };
        auto save = [&](const LocalTime& time) {
            QFuture<void> f = c.kind == PeriodKind::sales   ? store->saveSalesDay(d, time)
                              : c.kind == PeriodKind::moves ? store->saveMoves(d, time)
                                                            : store->saveEntries(d, time);
            f.waitForFinished();
        };
        // The save of each period; that of x's own period loads its document first.
        add("h", c.homeTime);
        save(c.homeTime);
        add("n", c.ownTime);
        save(c.ownTime);
        ASSERT_EQ(sortedKeys(c.kind, d), (std::vector<QString>{"a", "h", "n", "o", "x"}));

        auto keysIn = [&](const QString& doc) {
            std::vector<QString> out;
            if (auto json = store->readJson(doc))
                for (const JsonObject& o : JsonStore::asMapList(json->root()))
                    out.push_back(o.get(c.kind == PeriodKind::moves ? "ref" : "id").text());
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(keysIn(home), (std::vector<QString>{"a", "h", "x"}));
        EXPECT_EQ(keysIn(own), (std::vector<QString>{"n", "o"}));

        // The next start reads the same records, x once, whichever document is read first.
        for (bool ownFirst : {false, true}) {
            reopen();
            AppData back = store->loadAll(c.now);
            for (const char* key : ownFirst ? std::vector{c.ownKey, c.homeKey} : std::vector{c.homeKey, c.ownKey}) {
                if (c.kind == PeriodKind::sales) store->loadSalesDay(back, key);
                if (c.kind == PeriodKind::moves) store->loadMoves(back, key);
                if (c.kind == PeriodKind::entries) store->loadEntries(back, key);
            }
            EXPECT_EQ(sortedJson(c.kind, back), sortedJson(c.kind, d));
        }
    }
}

// ---- lists that would not fit when written ----

// A products, customers or suppliers document within the cap whose records the readers complete
// with their defaults can be far larger written than read. Loaded, the shop could never save it
// (nor any sale, which writes the products): such a list reads as nothing, as a document over
// the cap does, and is kept aside unchanged before the first write replaces it. The size is the
// written one exactly: one record fewer loads, and so does a list whose repeated id is written once.
// Every list is read within the memory its records take written: empty records that the readers
// make whole stop being read once the list would be over the cap written, and the list reads as
// nothing (kept aside before it is replaced), whichever list it is.
TEST_F(StoreTest, EveryListOfEmptyRecordsOverTheCapWrittenReadsAsNothing) {
    const auto writtenOne = [](auto fromJson) {
        const std::optional<JsonDocument> doc = JsonDocument::parse(std::string_view("{}"));
        return qint64(fromJson(doc->root().object()).toJson().size());
    };
    const auto emptyRecords = [](qint64 written) {
        QByteArray out = "[";
        for (qint64 i = 0, n = kDocumentCap / (written + 1) + 1; i < n; ++i) out += i ? ",{}" : "{}";
        return out + "]";
    };
    struct Case {
        const char* doc;
        qint64 written;
        std::function<size_t(const AppData&)> count;
    } cases[] = {
        {"sales-2025-03-05.json", writtenOne(&Sale::fromJson), [](const AppData& d) { return d.sales.size(); }},
        {"moves-2025-03.json", writtenOne(&StockMove::fromJson), [](const AppData& d) { return d.moves.size(); }},
        {"entries-2025.json", writtenOne(&LedgerEntry::fromJson), [](const AppData& d) { return d.entries.size(); }},
        {"shifts.json", writtenOne(&Shift::fromJson), [](const AppData& d) { return d.shifts.size(); }},
        {"held.json", writtenOne([](const JsonObject& o) { return Cart::fromJson(o, [] { return at(2025, 3, 5, 12); }); }),
         [](const AppData& d) { return d.held.size(); }},
        {"products.json", writtenOne(&Product::fromJson), [](const AppData& d) { return d.products.size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        QDir(dir()).removeRecursively();
        const QByteArray bytes = emptyRecords(c.written);
        put(c.doc, bytes);
        put("days.json", R"(["2025-03-05"])");
        reopen();
        AppData d = store->loadAll(at(2025, 3, 5, 12));
        EXPECT_EQ(c.count(d), 0u);

        // Every saver writes; the list's file is kept aside first, whole.
        d.sales.push_back(makeSale("s1", at(2025, 3, 5, 11)));
        d.moves.push_back(makeMove("m1", at(2025, 3, 5, 11)));
        d.entries.push_back(makeEntry("e1", at(2025, 3, 5, 11)));
        for (QFuture<void> f : {store->saveAfterSale(d, d.sales.back(), true), store->saveEntries(d, at(2025, 3, 5)),
                                store->saveShifts(d), store->saveHeld(d)})
            EXPECT_NO_THROW(f.waitForFinished());
        const QStringList copies = damagedCopies(c.doc);
        ASSERT_EQ(copies.size(), 1);
        QFile copy(dir() + "/" + copies[0]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bytes);
    }
}

TEST_F(StoreTest, AListThatWouldBeOverTheCapWhenWrittenReadsAsNothingAndIsKeptAside) {
    // n copies of a record, the id (when given) numbered "0000000", "0000001", ...
    auto list = [](const char* before, const char* after, int n, bool numbered) {
        QByteArray out;
        out.reserve(n * (qsizetype(strlen(before)) + qsizetype(strlen(after)) + 8) + 2);
        out += '[';
        for (int i = 0; i < n; ++i) {
            if (i > 0) out += ',';
            out += before;
            if (numbered) out += QByteArray::number(i).rightJustified(7, '0');
            out += after;
        }
        return out + ']';
    };
    // The written size of one record read from json (the document lives while it is read).
    auto writtenOne = [](auto fromJson, const char* json) {
        const std::optional<JsonDocument> doc = JsonDocument::parse(std::string_view(json));
        return qint64(fromJson(doc->root().object()).toJson().size());
    };
    const qint64 emptyProduct = writtenOne(&Product::fromJson, "{}");
    const qint64 numberedProduct = writtenOne(&Product::fromJson, R"({"id":"p0000000"})");
    const qint64 emptyCustomer = writtenOne(&Customer::fromJson, "{}");
    const qint64 emptySupplier = writtenOne(&Supplier::fromJson, "{}");
    // The most records of a size that fit: brackets, the records and a comma between two.
    auto fitting = [](qint64 size) { return int((kDocumentCap - 1) / (size + 1)); };

    struct Case {
        const char* what;
        const char* doc;
        QByteArray bytes;
        size_t loaded;  // 0: refused
    };
    const int most = fitting(numberedProduct);
    const Case cases[] = {
        {"empty products", "products.json", list("{}", "", fitting(emptyProduct) + 1, false), 0},
        {"numbered products, one too many", "products.json", list(R"({"id":"p)", R"("})", most + 1, true), 0},
        {"numbered products, as many as fit", "products.json", list(R"({"id":"p)", R"("})", most, true), size_t(most)},
        {"one product many times", "products.json", list(R"({"id":"p1"})", "", 2 * most, false), 1},
        {"empty customers", "customers.json", list("{}", "", fitting(emptyCustomer) + 1, false), 0},
        {"empty suppliers", "suppliers.json", list("{}", "", fitting(emptySupplier) + 1, false), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.bytes.size(), kDocumentCap);
        QDir(dir()).removeRecursively();
        put(c.doc, c.bytes);
        reopen();
        AppData d = store->loadAll(at(2025, 3, 5, 12));
        const QString doc = QString::fromLatin1(c.doc);
        auto count = [&](const AppData& a) {
            return doc == "products.json" ? a.products.size() : doc == "customers.json" ? a.customers.size() : a.suppliers.size();
        };
        EXPECT_EQ(count(d), c.loaded);

        // The loaded shop saves, a sale included.
        d.sales.push_back(makeSale("s1", at(2025, 3, 5, 11)));
        for (QFuture<void> f : {store->saveProducts(d), store->saveCustomers(d), store->saveSuppliers(d),
                                store->saveAfterSale(d, d.sales.back(), true)})
            EXPECT_NO_THROW(f.waitForFinished());
        store->drain();
        const QStringList copies = damagedCopies(c.doc);
        ASSERT_EQ(copies.size(), c.loaded == 0 ? 1 : 0);
        if (!copies.isEmpty()) {
            QFile copy(dir() + "/" + copies[0]);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), c.bytes);
        }

        // What was written reads back as the same data.
        reopen();
        AppData back = store->loadAll(at(2025, 3, 5, 12));
        EXPECT_EQ(count(back), c.loaded);
        EXPECT_EQ(test::dataText(back), test::dataText(d));
    }
}

}  // namespace
}  // namespace calvera
