// Memory and disk through failed writes, over a real data folder: every action's group of
// documents failing at one of its steps, then a second action, then the folder read again as at
// the next start. The fresh load must hold exactly what memory holds, and no sale or refund
// number may be issued twice.

#include "catalogue/import_file.h"
#include "catalogue/product_import.h"
#include "catalogue/stock_count.h"
#include "catalogue/stock_receipt.h"
#include "frame/app_state.h"
#include "selling/cart_pricing.h"
#include "support/shop_data.h"
#include "support/state_test.h"
#include "support/store_folder.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace calvera {
namespace {

const LocalTime kToday = LocalTime::fromParts(2025, 6, 12, 10, 0);

class StoreInvariant : public test::StateTest, public test::ActionRecords {
public:
    StoreInvariant() : StateTest(kToday) {}

    // A shop on disk: one product in stock, a customer who owes 1,000, a supplier, and one sale on
    // the customer's account made earlier today (to refund).
    void makeShop() {
        storeIn(data(), 50, 200, 1000, 0);
        ASSERT_EQ(test::errorText(test::settle(state->store().saveTogether(
                      data(), {SavedDocument::products(), SavedDocument::customers(), SavedDocument::suppliers()}))),
                  QString());
        sell();
        ASSERT_EQ(test::errorText(settleAll()), QString());
    }

    std::exception_ptr settleAll() {
        std::exception_ptr last = lastSaved;
        lastSaved = nullptr;
        return last;
    }

    // The document's file is taken by a folder, so every write of it fails; its earlier content is
    // gone, and only a later write of it brings it back.
    void take(const QString& document, const char* suffix = "") {
        QFile::remove(fileOf(document));
        ASSERT_TRUE(QDir().mkpath(fileOf(document) + QLatin1String(suffix)));
    }
    void untake(const QString& document, const char* suffix = "") {
        ASSERT_TRUE(QDir(fileOf(document) + QLatin1String(suffix)).removeRecursively());
    }

    std::exception_ptr lastSaved;
    void keep(QFuture<void> f) { lastSaved = test::settle(std::move(f)); }

    // ---- the actions, each one group of documents ----
    void sell() {
        state->addToCart(product);
        state->setCustomer(customer);
        const Money total = state->cartTotals().total;
        keep(state->completeSaleNow({{PayMethod::credit, total}}).saved);
    }
    void refund() {
        ASSERT_FALSE(data().sales.empty());
        const Sale sale = data().sales.front();
        OrderedMap<int, double> chosen;
        chosen.insertOrAssign(0, 1);
        keep(state->refundNow(sale, chosen, PayMethod::credit, true).saved);
    }
    void receive() {
        ReceiveLine line{product, 5, 180, {}, {}};
        keep(receiveStockNow(*state, {line}, 400, QString(), data().suppliers.find(supplierId)).saved);
    }
    void count() {
        keep(recordStockCount(*state, *product, QStringLiteral("Shelf count"), product->stock - 2));
    }
    void pay() { keep(state->recordCustomerPayment(*customer, 100, PayMethod::cash)); }
    void openShift() { keep(QFuture<void>(state->openShift(2000))); }
    void import() {
        const ImportTable table = parseImportFile("name,price\nZinnol 10 mg,4.50\n", QStringLiteral("new.csv"));
        keep(applyImport(*state, table).written);
    }
    void hold() {
        state->addToCart(product);
        keep(state->holdSale());
    }

    // Every sale and refund number on the disk is issued once, and each counter is at least the
    // highest number of its kind, so the next one is new too.
    static void expectNumbersUnique(const AppData& fresh) {
        QSet<QString> numbers;
        int64_t highest[2] = {0, 0};
        for (const Sale& s : fresh.sales) {
            EXPECT_FALSE(numbers.contains(s.number)) << s.number.toStdString();
            numbers.insert(s.number);
            const int64_t n = s.number.section(QLatin1Char('-'), 1).toLongLong();
            int64_t& high = highest[s.kind == SaleKind::refund ? 1 : 0];
            high = std::max(high, n);
        }
        EXPECT_GE(fresh.counters.value(QStringLiteral("sale")), highest[0]);
        EXPECT_GE(fresh.counters.value(QStringLiteral("refund")), highest[1]);
    }
};

struct Action {
    const char* name;
    void (StoreInvariant::*run)();
};

std::vector<Action> actions() {
    return {
        {"sale", &StoreInvariant::sell},     {"refund", &StoreInvariant::refund},
        {"receipt", &StoreInvariant::receive}, {"count", &StoreInvariant::count},
        {"payment", &StoreInvariant::pay},   {"shift", &StoreInvariant::openShift},
        {"import", &StoreInvariant::import},
    };
}

// Each action's group fails at its first, middle and last write, sync and rename (the data folder's
// failure seam: a full disk, an input/output error), then another action succeeds: the second
// group writes everything the first left due, so a fresh load equals memory, and no sale or
// refund number is issued twice. The second actions take turns, so every pair of actions meets.
TEST_F(StoreInvariant, AFailedGroupOfAnyActionIsWrittenWholeByTheNextAction) {
    const std::vector<Action> all = actions();
    const std::vector<Action> second = {all[0], all[4], all[2], {"hold", &StoreInvariant::hold}};
    const auto fresh = [&] {
        state.reset();
        QDir(dir()).removeRecursively();
        start();
        makeShop();
    };
    size_t turn = 0;
    for (const Action& first : all) {
        // The steps the action's group takes when nothing fails.
        fresh();
        if (HasFatalFailure()) return;
        const DataFolder seam = state->store().folder();
        seam.setFaultsForTests({});
        (this->*first.run)();
        ASSERT_EQ(test::errorText(settleAll()), QString()) << first.name;
        const FaultCounts steps = seam.faultCountsForTests();

        struct Fault {
            const char* kind;
            int n;
            FaultPlan plan;
        };
        std::vector<Fault> faults;
        const auto add = [&](const char* kind, int count, auto plan) {
            std::vector<int> ns = {1, (count + 1) / 2, count};
            std::sort(ns.begin(), ns.end());
            ns.erase(std::unique(ns.begin(), ns.end()), ns.end());
            for (int n : ns)
                if (n >= 1) faults.push_back({kind, n, plan(n)});
        };
        add("write", steps.writes, [](int n) { return FaultPlan{.failWrite = n}; });
        add("sync", steps.syncs, [](int n) { return FaultPlan{.failSync = n}; });
        add("rename", steps.renames, [](int n) { return FaultPlan{.failRename = n}; });
        ASSERT_FALSE(faults.empty()) << first.name;

        for (const Fault& fault : faults) {
            const Action& then = second[turn++ % second.size()];
            SCOPED_TRACE(testing::Message() << first.name << " failing at " << fault.kind << " " << fault.n << ", then "
                                            << then.name);
            fresh();
            if (HasFatalFailure()) return;
            const DataFolder folder = state->store().folder();
            folder.setFaultsForTests(fault.plan);
            (this->*first.run)();
            EXPECT_NE(test::errorText(settleAll()), QString()) << "the write did not fail";
            folder.setFaultsForTests({});

            (this->*then.run)();
            EXPECT_EQ(test::errorText(settleAll()), QString());
            EXPECT_TRUE(state->store().dueDocuments().isEmpty());

            const AppData again = reread();
            EXPECT_EQ(test::dataText(again), test::dataText(data()));
            expectNumbersUnique(again);
        }
    }
}

// The three ways a failed write used to reach the disk half-written, each followed by a fresh
// load: (a) a sale on account whose write failed, then a payment by that customer; (b) a sale
// whose write failed, then a stock receipt (and the sale's number is not issued again); (c) a
// receipt whose write failed, then a sale.
TEST_F(StoreInvariant, TheNextGroupWritesWhatAnEarlierFailureLeft) {
    struct Case {
        const char* name;
        void (StoreInvariant::*first)();
        QString blocked;
        void (StoreInvariant::*second)();
    };
    const std::vector<Case> cases = {
        {"sale on account, then a payment", &StoreInvariant::sell, QStringLiteral("sales-2025-06-12.json"),
         &StoreInvariant::pay},
        {"sale, then a receipt", &StoreInvariant::sell, QStringLiteral("counters.json"), &StoreInvariant::receive},
        {"receipt, then a sale", &StoreInvariant::receive, QStringLiteral("suppliers.json"), &StoreInvariant::sell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.reset();
        QDir(dir()).removeRecursively();
        start();
        makeShop();
        if (HasFatalFailure()) return;
        take(c.blocked);
        (this->*c.first)();
        ASSERT_NE(test::errorText(settleAll()), QString());
        untake(c.blocked);
        (this->*c.second)();
        ASSERT_EQ(test::errorText(settleAll()), QString());

        // At the next start, the next sale takes a number no sale has.
        start();
        EXPECT_EQ(test::dataText(data()), test::dataText(reread()));
        const size_t before = data().sales.size();
        product = data().products.value(product->id);
        customer = data().customers.value(customer->id);
        sell();
        ASSERT_EQ(test::errorText(settleAll()), QString());
        ASSERT_EQ(data().sales.size(), before + 1);
        expectNumbersUnique(reread());
    }
}

// The retry after a failed write only writes: what is due goes out once, memory is not changed
// again, and with nothing due it writes nothing.
TEST_F(StoreInvariant, SaveDueWritesWhatIsDueWithoutApplyingAnythingAgain) {
    makeShop();
    block(QStringLiteral("entries-2025.json"));
    pay();
    ASSERT_NE(test::errorText(settleAll()), QString());
    const std::string memory = test::dataText(data());
    EXPECT_EQ(state->store().dueDocuments(),
              (QStringList{QStringLiteral("customers.json"), QStringLiteral("entries-2025.json")}));
    EXPECT_NE(test::errorText(test::settle(state->store().saveDue(data()))), QString());  // still blocked
    unblock(QStringLiteral("entries-2025.json"));
    EXPECT_EQ(test::errorText(test::settle(state->store().saveDue(data()))), QString());
    EXPECT_EQ(test::dataText(data()), memory);
    EXPECT_TRUE(state->store().dueDocuments().isEmpty());
    EXPECT_EQ(test::dataText(reread()), memory);
    EXPECT_EQ(test::errorText(test::settle(state->store().saveDue(data()))), QString());
}

}  // namespace
}  // namespace calvera
