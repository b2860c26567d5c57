// Backing up and restoring through the AppState: a whole shop comes back the same in an empty
// folder, a restore replaces data, cart, language and load error at once, and a refused or failed
// restore leaves memory as it was without letting older data overwrite the restored documents.

#include "frame/app_state.h"
#include "frame/operations.h"
#include "frame/translations.h"
#include "selling/cart_pricing.h"
#include "selling/refunds.h"
#include "selling/shift_summary.h"
#include "storage/json_store.h"
#include "support/print_to.h"
#include "support/state_fixture.h"
#include "support/store_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace calvera {
namespace {

using test::TempState;

QString q(const char* s) { return QString::fromUtf8(s); }

// The data folder loaded at now with every period document from first on read in as well: the
// whole history the folder holds.
AppData loadWhole(const DataFolder& folder, const LocalTime& first, const LocalTime& now) {
    JsonStore store(folder);
    AppData d = store.loadAll(now);
    store.loadSalesRange(d, first, now);
    for (LocalTime month = LocalTime::fromParts(first.year(), first.month(), 1); !(now < month);
         month = LocalTime::fromParts(month.month() == 12 ? month.year() + 1 : month.year(), month.month() % 12 + 1, 1)) {
        store.loadMoves(d, month.monthKey());
        store.loadEntries(d, QString::number(month.year()));
    }
    return d;
}

// Every file of a folder with its bytes.
std::map<QString, QByteArray> files(const QString& dir) {
    std::map<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        QFile f(dir + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
    }
    return out;
}

// A shop that trades for many months from first on, at random: sales (some on account), refunds,
// stock receipts (whole months of receipts without a sale), customer and supplier payments, shifts
// and held sales, each written as the program writes it.
void trade(TempState& shop, quint32 seed, const LocalTime& first, int days) {
    QRandomGenerator rng(seed);
    shop.now = first;
    AppState& state = shop.open();
    state.data().settings.storeName = q("Larkspur Pharmacy");
    state.data().settings.cashierName = q("Noor");
    state.data().settings.language = seed % 2 ? q("de") : QString();
    state.commitSettings().waitForFinished();

    std::vector<std::shared_ptr<const Product>> products;
    for (int i = 0; i < 6; ++i) {
        auto p = std::make_shared<Product>(q("Feverfen ") + QString::number(100 * (i + 1)) + q(" mg"), q("box"),
                                           Money(250 + 175 * i));
        p->cost = p->price / 2;
        p->packSize = 1 + i % 3 * 5;
        p->batches = {Batch{q("B") + QString::number(i), LocalTime::fromParts(2031, 1 + i, 1), 1e6}};
        p->recomputeStock();
        state.data().products.insertOrAssign(p->id, p);
        products.push_back(p);
    }
    std::vector<std::shared_ptr<const Customer>> customers;
    for (const char* name : {"Amara Okafor", "Jun Tanaka", "Lucía Ortega"}) {
        auto c = std::make_shared<Customer>(q(name));
        state.data().customers.insertOrAssign(c->id, c);
        customers.push_back(c);
    }
    Supplier supplier(q("Brightwell Wholesale"));
    state.data().suppliers.insertOrAssign(supplier.id, supplier);
    state.store().saveProducts(state.data()).waitForFinished();
    state.store().saveCustomers(state.data()).waitForFinished();
    state.store().saveSuppliers(state.data()).waitForFinished();

    // An old ledger year and a month of receipts that no listed sales day reaches.
    LedgerEntry old;
    old.party = q("supplier");
    old.partyId = supplier.id;
    old.partyName = supplier.name;
    old.amount = 12000;
    old.time = LocalTime::fromParts(first.year() - 2, 6, 1, 9);
    state.data().entries.push_back(old);
    state.store().saveEntries(state.data(), old.time).waitForFinished();

    for (int day = 0; day < days; day += 1 + int(rng.bounded(3))) {
        shop.now = first.addDays(day).addSecs(int(rng.bounded(10 * 3600)));
        const bool quietMonth = shop.now.month() % 4 == 0;  // receipts only
        const int action = quietMonth ? 3 : int(rng.bounded(8));
        try {
            switch (action) {
            case 0:
            case 1:
            case 2: {  // a sale, on account now and then
                const int lines = 1 + int(rng.bounded(3));
                for (int i = 0; i < lines; ++i) state.addToCart(products[rng.bounded(quint32(products.size()))], rng.bounded(4) == 0);
                if (rng.bounded(4) == 0) {
                    state.setCustomer(customers[rng.bounded(quint32(customers.size()))]);
                    state.completeSaleNow({Payment{PayMethod::credit, state.cartTotals().total}}).saved.waitForFinished();
                } else {
                    state.completeSaleNow({Payment{PayMethod::cash, state.cartTotals().total}}).saved.waitForFinished();
                }
                break;
            }
            case 3: {  // stock received
                const auto& p = products[rng.bounded(quint32(products.size()))];
                StockMove move;
                move.productId = p->id;
                move.productName = p->name;
                move.delta = 1 + rng.bounded(48);
                move.reason = MoveReason::receive;
                move.ref = q("delivery ") + QString::number(day);
                move.time = shop.now;
                state.data().moves.push_back(move);
                state.store().saveMoves(state.data(), shop.now).waitForFinished();
                break;
            }
            case 4: {  // a refund of one unit of a sale's first line
                std::vector<const Sale*> sales;
                for (const Sale& s : state.data().sales)
                    if (s.kind == SaleKind::sale) sales.push_back(&s);
                if (sales.empty()) break;
                const Sale sale = *sales[rng.bounded(quint32(sales.size()))];
                OrderedMap<int, double> chosen;
                chosen.insertOrAssign(0, 1);
                state.refundNow(sale, chosen, PayMethod::cash, rng.bounded(2) == 0).saved.waitForFinished();
                break;
            }
            case 5:  // a payment on account or to the supplier
                if (rng.bounded(2))
                    state.recordCustomerPayment(*customers[rng.bounded(quint32(customers.size()))], 500, PayMethod::cash)
                        .waitForFinished();
                else
                    state.recordSupplierPayment(*state.data().suppliers.find(supplier.id), 900).waitForFinished();
                break;
            case 6:  // a shift opened or closed
                if (state.data().currentShift())
                    state.closeShift(Money(rng.bounded(50000))).waitForFinished();
                else
                    state.openShift(Money(rng.bounded(20000))).waitForFinished();
                break;
            case 7:  // a sale held
                state.addToCart(products[rng.bounded(quint32(products.size()))]);
                state.holdSale().waitForFinished();
                break;
            }
        } catch (const AppError&) {
            state.clearCart();  // a refusal (a refund with nothing left): the shop goes on
        }
    }
    state.store().drain();
}

class BackupRoundTrip : public ::testing::TestWithParam<quint32> {
protected:
    void TearDown() override { setLanguage(QStringLiteral("en")); }
};

// A random shop over fourteen months, backed up and restored into an empty folder, loads to the
// same data, with every document the same byte for byte.
TEST_P(BackupRoundTrip, RandomShopLoadsTheSameFromAnEmptyFolder) {
    const LocalTime first = LocalTime::fromParts(2023, 11, 3, 8);
    TempState from;
    trade(from, GetParam(), first, 430);
    const std::string backup = from.state->exportBackup();

    TempState to(from.now);
    AppState& restored = to.open();
    restored.reloadAfterRestore(backup);
    restored.store().drain();

    EXPECT_EQ(files(to.dir()), files(from.dir()));
    const LocalTime history = LocalTime::fromParts(first.year() - 2, 1, 1);
    const AppData whole = loadWhole(from.folder(), history, from.now);
    EXPECT_EQ(test::dataText(loadWhole(to.folder(), history, to.now)), test::dataText(whole));
    // What the restored program holds is what a start over the original folder would load.
    EXPECT_EQ(test::dataText(restored.data()), test::dataText(JsonStore(from.folder()).loadAll(from.now)));
    EXPECT_FALSE(restored.store().savesBlocked());
    // The history the check covers: months of receipts without a sale and the old ledger year.
    EXPECT_GT(whole.sales.size(), 40u);
    EXPECT_TRUE(std::any_of(whole.moves.begin(), whole.moves.end(), [](const StockMove& m) {
        return m.time.month() % 4 == 0 && m.reason == MoveReason::receive;
    }));
    EXPECT_TRUE(std::any_of(whole.entries.begin(), whole.entries.end(),
                            [&](const LedgerEntry& e) { return e.time.year() == first.year() - 2; }));
}

INSTANTIATE_TEST_SUITE_P(Seeds, BackupRoundTrip, ::testing::Values(1u, 2u));

// ---- reloadAfterRestore ----

class ReloadAfterRestore : public ::testing::Test, public TempState {
protected:
    void TearDown() override {
        state.reset();
        setLanguage(QStringLiteral("en"));
    }

    // A running shop with a product in the cart.
    AppState& running() {
        AppState& s = open();
        auto p = std::make_shared<Product>(q("Zinnol 50 mg"), q("box"), 800);
        p->trackStock = false;
        s.data().products.insertOrAssign(p->id, p);
        if (!s.loadError()) s.store().saveProducts(s.data()).waitForFinished();
        s.addToCart(p);
        setLanguage(q("fr"));
        notifications = 0;
        return s;
    }
};

TEST_F(ReloadAfterRestore, ReplacesDataCartLanguageAndLoadError) {
    struct Case {
        const char* name;
        QString language;
        QString expected;
        bool failedStart;
    };
    const std::vector<Case> cases = {
        {"language of the backup", q("de"), q("de"), false},
        {"empty language follows the device", QString(), deviceLanguage(), false},
        {"after a failed start-up load", q("ar"), q("ar"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string backup = test::smallShopBackup(c.language);
        QDir(dir()).removeRecursively();
        if (c.failedStart) ASSERT_TRUE(put(q("settings.json"), R"({"currency":{"code":5}})"));
        AppState& s = running();
        ASSERT_EQ(s.loadError().has_value(), c.failedStart);

        s.reloadAfterRestore(backup);
        EXPECT_EQ(s.data().settings.storeName, q("Restored Pharmacy"));
        ASSERT_EQ(s.data().products.size(), 1u);
        EXPECT_EQ(s.data().products.begin()->second->name, q("Lumidrop 10 ml"));
        EXPECT_EQ(s.operations().data().products.size(), 1u);
        EXPECT_TRUE(s.cart().lines.empty());
        ASSERT_EQ(s.data().held.size(), 1u);
        EXPECT_EQ(s.data().held[0].lines.size(), 1u);
        EXPECT_EQ(currentLanguageCode(), c.expected);
        EXPECT_FALSE(s.loadError().has_value());
        EXPECT_EQ(notifications, 1);
        EXPECT_FALSE(s.store().savesBlocked());
        // The search finds the restored catalogue, not the one before.
        EXPECT_EQ(s.searchProducts(q("lumidrop"), 5).size(), 1u);
        EXPECT_TRUE(s.searchProducts(q("zinnol"), 5).empty());
        s.store().saveProducts(s.data()).waitForFinished();
        state.reset();
    }
}

// A refused backup and a restore that fails part-way leave data, cart, language and load error
// as they were, and nothing is notified.
TEST_F(ReloadAfterRestore, FailureLeavesMemoryAsItWas) {
    struct Case {
        const char* name;
        std::string backup;
        bool failWrites;
        bool failedStart;
    };
    const std::string good = test::smallShopBackup(q("de"));
    const std::vector<Case> cases = {
        {"not a backup", R"({"format":"other","docs":{}})", false, false},
        {"unexpected document", R"({"format":"norvale-calvera-backup","docs":{"days.json":[],"notes.json":{}}})", false, true},
        {"writes fail part-way", good, true, false},
        {"writes fail after a failed start", good, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        if (c.failedStart) ASSERT_TRUE(put(q("settings.json"), R"({"currency":{"code":5}})"));
        AppState& s = running();
        const std::string before = test::dataText(s.data());
        const std::optional<QString> loadError = s.loadError();
        const auto files0 = files(dir());
        if (c.failWrites) ASSERT_TRUE(block(q("held.json")));

        EXPECT_ANY_THROW(s.reloadAfterRestore(c.backup));
        EXPECT_EQ(test::dataText(s.data()), before);
        EXPECT_EQ(s.cart().lines.size(), 1u);
        EXPECT_EQ(currentLanguageCode(), q("fr"));
        EXPECT_EQ(s.loadError(), loadError);
        EXPECT_EQ(notifications, 0);
        if (!c.failWrites) EXPECT_EQ(files(dir()), files0);
        state.reset();
    }
}

// A restore whose writes failed before any document was replaced changes nothing: the sale that
// follows is saved as any other.
TEST_F(ReloadAfterRestore, SaleAfterARestoreThatReplacedNothingIsSaved) {
    const std::string good = test::smallShopBackup(q("de"));
    AppState& s = running();
    ASSERT_TRUE(block(q("held.json")));  // the group cannot replace held.json: it never counts
    const auto before = files(dir());
    EXPECT_ANY_THROW(s.reloadAfterRestore(good));
    EXPECT_EQ(files(dir()), before);
    EXPECT_FALSE(s.store().savesBlocked());

    AppState::CompletedSale sold = s.completeSaleNow({Payment{PayMethod::cash, s.cartTotals().total}});
    ASSERT_TRUE(sold.sale.has_value());
    sold.saved.waitForFinished();
    EXPECT_TRUE(raw(q("days.json")).contains(s.now().dayKey().toUtf8()));
}

// After a restore that counted but could not be finished (the disk refuses every rename), a sale
// on the older data in memory is kept from writing; a later restore that succeeds lifts that.
TEST_F(ReloadAfterRestore, SaleAfterAPartWayFailureLeavesTheRestoredDocuments) {
    const std::string good = test::smallShopBackup(q("de"));
    AppState& s = running();
    const DataFolder seam = s.store().folder();
    seam.setFaultsForTests({.failRename = 2, .andAfter = true});
    EXPECT_ANY_THROW(s.reloadAfterRestore(good));
    EXPECT_TRUE(s.store().savesBlocked());

    AppState::CompletedSale sold = s.completeSaleNow({Payment{PayMethod::cash, s.cartTotals().total}});
    EXPECT_ANY_THROW(sold.saved.waitForFinished());
    EXPECT_ANY_THROW(s.commitSettings().waitForFinished());
    s.store().drain();
    seam.setFaultsForTests({});
    EXPECT_EQ(raw(q("days.json")), QByteArrayLiteral("(missing)"));

    s.reloadAfterRestore(good);
    EXPECT_EQ(s.data().settings.storeName, q("Restored Pharmacy"));
    EXPECT_TRUE(raw(q("products.json")).contains("Lumidrop"));
    EXPECT_FALSE(raw(q("products.json")).contains("Zinnol"));
    s.commitSettings().waitForFinished();
}

// Restoring an older backup and selling on: the sales made after the backup do not come back,
// no number is issued twice, and the folder holds only what the backup and the new sale wrote.
TEST_F(ReloadAfterRestore, OlderBackupThenSellingRepeatsNoNumber) {
    AppState& s = running();
    const auto sell = [&] {
        AppState::CompletedSale sold = s.completeSaleNow({Payment{PayMethod::cash, s.cartTotals().total}});
        EXPECT_TRUE(sold.sale.has_value());
        sold.saved.waitForFinished();
        return sold.sale ? sold.sale->number : QString();
    };
    const std::shared_ptr<const Product> product = s.data().products.begin()->second;
    EXPECT_EQ(sell(), q("S-000001"));
    const std::string backup = s.exportBackup();
    now = now.addSecs(24 * 3600);
    s.addToCart(product);
    EXPECT_EQ(sell(), q("S-000002"));  // after the backup, on the next day

    // S-000002 stays given: it is on a receipt, and its sale is kept aside with the replaced shop.
    s.reloadAfterRestore(backup);
    s.addToCart(s.data().products.begin()->second);
    EXPECT_EQ(sell(), q("S-000003"));
    ASSERT_EQ(s.data().sales.size(), 2u);

    AppState& again = open();
    QStringList numbers;
    for (const Sale& sale : again.data().sales) numbers.append(sale.number);
    EXPECT_EQ(numbers, QStringList({q("S-000001"), q("S-000003")}));
}

// The restore on a worker thread: while it runs every saver refuses with its own message and a
// second restore or an export is refused; then the result is in place and saving works.
TEST_F(ReloadAfterRestore, RestoreOnAWorkerRefusesSaversWhileItRuns) {
    AppState& s = running();
    const std::string good = test::smallShopBackup(q("de"));
    QFuture<QString> restored = s.startRestore(QByteArray::fromStdString(good));
    EXPECT_TRUE(s.restoring());
    try {
        s.store().saveSettings(s.data()).waitForFinished();
        ADD_FAILURE() << "saved while restoring";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(kRestoreRunning));
    }
    EXPECT_ANY_THROW(s.startRestore(QByteArray::fromStdString(good)).waitForFinished());
    while (!restored.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(s.restoring());
    EXPECT_FALSE(restored.result().isEmpty());  // the earlier documents are kept aside
    EXPECT_EQ(s.data().settings.storeName, q("Restored Pharmacy"));
    EXPECT_EQ(notifications, 1);
    s.commitSettings().waitForFinished();

    // Bytes that are not UTF-8 are refused there, with nothing changed.
    QFuture<QString> bad = s.startRestore(QByteArray("\xff\xfe"));
    while (!bad.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_ANY_THROW(bad.waitForFinished());
    EXPECT_EQ(s.data().settings.storeName, q("Restored Pharmacy"));
    s.commitSettings().waitForFinished();
}

}  // namespace
}  // namespace calvera
