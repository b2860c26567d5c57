// Refunds of completed sales: the checks and their order, the pro-rata amounts, restocking into
// the batches the packs came from, store credit, and the refund's documents on disk.

#include "selling/refunds.h"

#include "frame/app_state.h"
#include "catalogue/stock_count.h"
#include "frame/operations.h"
#include "records/json.h"
#include "selling/cart_pricing.h"
#include "selling/sale_completion.h"
#include "storage/json_store.h"
#include "support/print_to.h"
#include "support/settle.h"
#include "support/shop_data.h"
#include "support/state_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>


namespace calvera {
namespace {

const LocalTime kSaleTime = LocalTime::fromParts(2025, 4, 10, 14, 30);
const LocalTime kMarch = LocalTime::fromParts(2026, 3, 31);
const LocalTime kMay = LocalTime::fromParts(2026, 5, 31);

QString q(const char* s) { return QString::fromUtf8(s); }

// A shop whose clock can be moved on, with a catalogue and one completed sale at a time.
struct Shop : test::ShopData {
    LocalTime now = kSaleTime;
    Operations ops{data, [this] { return now; }};

    Shop() { data.settings.cashierName = q("Noor"); }

    // Sells the lines (product, qty, loose) for cash, or on account when customer is given.
    Sale sell(std::vector<std::tuple<std::shared_ptr<const Product>, double, bool>> lines,
              std::shared_ptr<const Customer> customer = {}, PayMethod method = PayMethod::cash) {
        Cart cart{now};
        for (auto& [p, qty, loose] : lines) cart.lines.emplace_back(p, qty, loose);
        cart.customer = customer;
        const Money total = cartTotals(cart, data.settings).total;
        return ops.completeSale(cart, {Payment{method, total}});
    }
    Sale refund(const Sale& sale, RefundChoice chosen, PayMethod method = PayMethod::cash, bool restock = true) {
        now = now.addSecs(60);
        return ops.refund(sale, chosen, method, restock);
    }
};

double batchQty(const Product& p, const char* number) {
    for (const Batch& b : p.batches)
        if (b.number == q(number)) return b.qty;
    return -1;
}

// ---- the checks and their order ----

TEST(RefundChecks, RefuseInOrderBeforeAnyChange) {
    struct Case {
        const char* name;
        // Makes the sale to refund and the choice; may refund first.
        std::function<Sale(Shop&, RefundChoice&, PayMethod&)> setup;
        const char* message;
        TextArgs args;
    };
    const auto threeLines = [](Shop& s) {
        return s.sell({{s.product("Zinnol", 100), 3, false},
                       {s.product("Cortavex", 200), 1, false},
                       {s.product("Meladrin", 300), 2, false}});
    };
    const std::vector<Case> cases = {
        {"a refund is not refunded",
         [&](Shop& s, RefundChoice& c, PayMethod&) {
             Sale sale = threeLines(s);
             Sale r = s.refund(sale, {{0, 1}});
             c = {{5, 1}};  // would be an unknown line too
             return r;
         },
         "A refund cannot be refunded.", {}},
        {"index beyond the lines",
         [&](Shop& s, RefundChoice& c, PayMethod&) {
             c = {{0, 1}, {5, 1}};
             return threeLines(s);
         },
         "Unknown line.", {}},
        {"negative index",
         [&](Shop& s, RefundChoice& c, PayMethod&) {
             c = {{-1, 1}};
             return threeLines(s);
         },
         "Unknown line.", {}},
        {"more than is left after an earlier refund",
         [&](Shop& s, RefundChoice& c, PayMethod&) {
             Sale sale = threeLines(s);
             s.refund(sale, {{0, 2}});
             c = {{0, 2}};
             return sale;
         },
         "Only {qty} of {name} can still be refunded.", {{q("qty"), q("1")}, {q("name"), q("Zinnol")}}},
        {"too much before an unknown line later in the choice",
         [&](Shop& s, RefundChoice& c, PayMethod&) {
             c = {{1, 2}, {7, 1}};
             return threeLines(s);
         },
         "Only {qty} of {name} can still be refunded.", {{q("qty"), q("1")}, {q("name"), q("Cortavex")}}},
        {"all zeros",
         [&](Shop& s, RefundChoice& c, PayMethod&) {
             c = {{0, 0}, {1, 0}, {9, -1}};
             return threeLines(s);
         },
         "Choose what to refund.", {}},
        {"empty choice before the credit check",
         [&](Shop& s, RefundChoice&, PayMethod& m) {
             m = PayMethod::credit;
             return threeLines(s);
         },
         "Choose what to refund.", {}},
        {"credit on a sale without a customer",
         [&](Shop& s, RefundChoice& c, PayMethod& m) {
             m = PayMethod::credit;
             c = {{0, 1}};
             return threeLines(s);
         },
         "This sale has no customer account to credit.", {}},
        {"credit to a customer who has been deleted",
         [&](Shop& s, RefundChoice& c, PayMethod& m) {
             auto ilse = s.customer("Ilse Marrow");
             Sale sale = s.sell({{s.product("Zinnol", 100), 1, false}}, ilse);
             s.data.customers.erase(ilse->id);
             m = PayMethod::credit;
             c = {{0, 1}};
             return sale;
         },
         "This sale has no customer account to credit.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop;
        RefundChoice chosen;
        PayMethod method = PayMethod::cash;
        const Sale sale = c.setup(shop, chosen, method);
        const std::string before = shop.snapshot();
        try {
            shop.refund(sale, chosen, method);
            ADD_FAILURE() << "refunded; expected " << c.message;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), q(c.message));
            EXPECT_EQ(e.args(), c.args);
        }
        EXPECT_EQ(shop.snapshot(), before);  // counters included: no number was used
    }
}

// ---- the refund Sale ----

TEST(Refund, IsNumberedAndPointsToTheSale) {
    Shop shop;
    shop.data.settings.taxMode = TaxMode::inclusive;
    auto ilse = shop.customer("Ilse Marrow");
    auto zinnol = shop.product("Zinnol", 1000);
    shop.data.products.change(zinnol->id, [&](auto& r) { r.taxRate = 10; });
    Sale sale = shop.sell({{zinnol, 2, false}, {shop.product("Cortavex", 250), 1, false}}, ilse);
    ASSERT_EQ(sale.taxMode, TaxMode::inclusive);

    // The settings change after the sale: the refund keeps the sale's tax mode, not the cashier.
    shop.data.settings.taxMode = TaxMode::exclusive;
    shop.data.settings.cashierName = q("Rafe");
    const Sale r = shop.refund(sale, {{1, 0}, {0, 1}}, PayMethod::card);

    EXPECT_EQ(r.number, q("R-000001"));
    EXPECT_EQ(r.kind, SaleKind::refund);
    EXPECT_EQ(r.time, kSaleTime.addSecs(60));
    EXPECT_EQ(r.refundOf, sale.id);
    EXPECT_EQ(r.note, q("Refund of S-000001"));
    EXPECT_EQ(r.customerId, ilse->id);
    EXPECT_EQ(r.customerName, q("Ilse Marrow"));
    EXPECT_EQ(r.cashier, q("Rafe"));
    EXPECT_EQ(r.taxMode, TaxMode::inclusive);
    EXPECT_EQ(r.change, 0);
    EXPECT_FALSE(r.rx.has_value());
    ASSERT_EQ(r.lines.size(), 1u);  // the line chosen at 0 is passed over
    const SaleLine& l = r.lines[0];
    EXPECT_EQ(l.sku, q("#0"));
    EXPECT_EQ(l.name, q("Zinnol"));
    EXPECT_DOUBLE_EQ(l.qty, 1);
    EXPECT_EQ(l.gross, sale.lines[0].gross / 2);
    EXPECT_EQ(l.tax, sale.lines[0].tax / 2);
    EXPECT_EQ(l.total, 1000);  // inclusive: the price holds the tax
    EXPECT_EQ(r.payments, (std::vector<Payment>{{PayMethod::card, 1000}}));
    EXPECT_EQ(shop.data.counters.value(q("refund")), 1);
    EXPECT_EQ(shop.data.counters.value(q("sale")), 1);
    EXPECT_EQ(ilse->balance, 0);  // card: no balance change
    ASSERT_EQ(shop.data.sales.size(), 2u);
    EXPECT_EQ(shop.data.sales.back(), r);
    EXPECT_EQ(shop.refund(sale, {{0, 1}}).number, q("R-000002"));

    EXPECT_TRUE(isRefundOf(r, sale));
    EXPECT_FALSE(isRefundOf(sale, sale));
    EXPECT_FALSE(isRefundOf(r, r));
    EXPECT_EQ(refundedQuantities(shop.data, sale), (std::vector<double>{2, 0}));
}

TEST(Refund, RefundedQuantitiesReadOnlyLineMarksInRange) {
    Shop shop;
    Sale sale = shop.sell({{shop.product("Zinnol", 100), 3, false}, {shop.product("Cortavex", 100), 4, false}});
    Sale odd;
    odd.kind = SaleKind::refund;
    odd.refundOf = sale.id;
    for (const char* sku : {"#1", "#2", "#-1", "1", "#x", ""}) {
        SaleLine l;
        l.sku = q(sku);
        l.qty = 1;
        odd.lines.push_back(l);
    }
    shop.data.sales.push_back(odd);
    Sale other = odd;
    other.refundOf = q("someone-else");
    shop.data.sales.push_back(other);
    EXPECT_EQ(refundedQuantities(shop.data, sale), (std::vector<double>{0, 1}));
}

// A line of 3 with total 1000 refunded one at a time: 333, 333, then what is left, 334; every
// amount of the line adds up exactly once it is wholly refunded.
TEST(Refund, ProRataAmountsAddUpToTheLine) {
    Shop shop;
    auto zinnol = shop.product("Zinnol", 1000);
    shop.data.products.change(zinnol->id, [&](auto& r) { r.taxRate = 7; });
    Cart cart{shop.now};
    cart.lines.emplace_back(zinnol, 3, false);
    cart.lines.back().unitPrice = 33333;  // 99999 gross
    cart.lines.back().discount = Discount{0, 98999};
    const Money total = cartTotals(cart, shop.data.settings).total;
    const Sale sale = shop.ops.completeSale(cart, {Payment{PayMethod::cash, total}});
    const SaleLine& line = sale.lines[0];
    ASSERT_EQ(line.gross - line.discount, 1000);

    std::vector<Money> totals;
    Money gross = 0, discount = 0, tax = 0, sum = 0;
    for (int i = 0; i < 3; ++i) {
        const Sale r = shop.refund(sale, {{0, 1}});
        totals.push_back(r.lines[0].gross - r.lines[0].discount);
        gross += r.lines[0].gross;
        discount += r.lines[0].discount;
        tax += r.lines[0].tax;
        sum += r.lines[0].total;
        EXPECT_EQ(r.payments[0].amount, r.lines[0].total);
    }
    EXPECT_EQ(totals, (std::vector<Money>{333, 333, 334}));
    EXPECT_EQ(gross, line.gross);
    EXPECT_EQ(discount, line.discount);
    EXPECT_EQ(tax, line.tax);
    EXPECT_EQ(sum, line.total);
}

TEST(Refund, ProRataRule) {
    struct Case {
        Money amount;
        double qty, sold, left;
        Money earlier, expected;
    };
    const std::vector<Case> cases = {
        {1000, 1, 3, 3, 0, 333},
        {1000, 2, 3, 3, 0, 667},     // 666.67 rounds up
        {1000, 3, 3, 3, 0, 1000},    // the whole line
        {1000, 1, 3, 1, 666, 334},   // what is left
        {1001, 1, 2, 2, 0, 501},     // 500.5: half away from zero
        {-1001, 1, 2, 2, 0, -501},
        {1000, 1.0000000001, 3, 1, 666, 334},  // within the tolerance of the rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " x " << c.qty << " / " << c.sold);
        EXPECT_EQ(proRataRefund(c.amount, c.qty, c.sold, c.left, c.earlier), c.expected);
    }
}

// ---- restocking ----

struct Batches {
    std::shared_ptr<const Product> product;
    Sale sale;
};

// A product with a March and a May batch of 2 each, and a sale of all 4 packs (March first).
Batches marchAndMay(Shop& shop) {
    auto p = shop.product("Zinnol", 100, {Batch{q("M-03"), kMarch, 2}, Batch{q("M-05"), kMay, 2}});
    Sale sale = shop.sell({{p, 4, false}});
    return {p, sale};
}

TEST(RefundRestock, PutsPacksBackIntoTheBatchesTheyCameFrom) {
    struct Case {
        const char* name;
        std::vector<double> refunds;  // one refund of line 0 after another, all with restock
        bool removeMarch;             // the March batch written off before the refunds
        double march, may, stock;     // afterwards
        std::vector<std::pair<double, const char*>> moves;  // delta and batch of each refund move
    };
    const std::vector<Case> cases = {
        {"one pack goes to the last batch taken", {1}, false, 0, 1, 1, {{1, "M-05"}}},
        {"all four packs", {4}, false, 2, 2, 4, {{4, "M-05, M-03"}}},
        {"March gone: two to May, two without a batch", {4}, true, -1, 2, 4, {{4, "M-05"}}},
        {"two then two: May gets two, then March two", {2, 2}, false, 2, 2, 4, {{2, "M-05"}, {2, "M-03"}}},
        {"one, two, one", {1, 2, 1}, false, 2, 2, 4, {{1, "M-05"}, {2, "M-05, M-03"}, {1, "M-03"}}},
        {"March gone: two then two", {2, 2}, true, -1, 2, 4, {{2, "M-05"}, {2, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop;
        auto [p, sale] = marchAndMay(shop);
        ASSERT_EQ(sale.lines[0].batches.size(), 2u);
        if (c.removeMarch) shop.data.products.change(p->id, [](Product& r) { r.batches.erase(r.batches.begin()); });
        shop.data.moves.clear();
        for (double qty : c.refunds) shop.refund(sale, {{0, qty}});
        EXPECT_DOUBLE_EQ(batchQty(*p, "M-03"), c.march);
        EXPECT_DOUBLE_EQ(batchQty(*p, "M-05"), c.may);
        EXPECT_DOUBLE_EQ(p->stock, c.stock);
        ASSERT_EQ(shop.data.moves.size(), c.moves.size());
        for (size_t i = 0; i < c.moves.size(); ++i) {
            const StockMove& m = shop.data.moves[i];
            EXPECT_DOUBLE_EQ(m.delta, c.moves[i].first);
            EXPECT_EQ(m.batch, q(c.moves[i].second));
            EXPECT_EQ(m.reason, MoveReason::refund);
            EXPECT_EQ(m.ref, shop.data.sales[i + 1].number);
            EXPECT_EQ(m.productId, p->id);
            EXPECT_EQ(m.unitCost, 50);
            EXPECT_EQ(m.time, shop.data.sales[i + 1].time);
        }
    }
}

// A refund without restock gives nothing back to the batches, so a later restocked refund may
// still fill the last take first.
TEST(RefundRestock, EarlierRefundWithoutRestockLeavesTheTakesOpen) {
    Shop shop;
    auto [p, sale] = marchAndMay(shop);
    shop.data.moves.clear();
    shop.refund(sale, {{0, 2}}, PayMethod::cash, false);
    EXPECT_TRUE(shop.data.moves.empty());
    EXPECT_DOUBLE_EQ(p->stock, 0);
    shop.refund(sale, {{0, 2}});
    EXPECT_DOUBLE_EQ(batchQty(*p, "M-05"), 2);
    EXPECT_DOUBLE_EQ(batchQty(*p, "M-03"), 0);
}

TEST(RefundRestock, LooseUntrackedAndMissingProducts) {
    Shop shop;
    auto loose = shop.product("Zinnol strip", 500, {}, 3);
    shop.data.products.change(loose->id, [&](auto& r) { r.packSize = 10; });
    shop.data.products.change(loose->id, [&](auto& r) { r.loosePrice = 60; });
    auto untracked = shop.product("Gift bag", 100, {}, 0);
    shop.data.products.change(untracked->id, [&](auto& r) { r.trackStock = false; });
    auto gone = shop.product("Cortavex", 100, {}, 5);
    Sale sale = shop.sell({{loose, 5, true}, {untracked, 1, false}, {gone, 1, false}});
    shop.data.products.erase(gone->id);
    shop.data.moves.clear();

    const Sale r = shop.refund(sale, {{0, 5}, {1, 1}, {2, 1}});
    EXPECT_EQ(r.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(loose->stock, 3);  // 3 - 0.5 + 0.5
    ASSERT_EQ(shop.data.moves.size(), 1u);
    EXPECT_DOUBLE_EQ(shop.data.moves[0].delta, 0.5);
    EXPECT_EQ(shop.data.moves[0].productId, loose->id);
    EXPECT_EQ(shop.data.moves[0].batch, QString());
    EXPECT_DOUBLE_EQ(untracked->stock, 0);
}

// ---- store credit ----

TEST(Refund, StoreCreditLowersTheBalance) {
    Shop shop;
    auto ilse = shop.customer("Ilse Marrow", 0);
    Sale sale = shop.sell({{shop.product("Zinnol", 700), 2, false}}, ilse, PayMethod::credit);
    EXPECT_EQ(ilse->balance, 1400);
    shop.refund(sale, {{0, 2}}, PayMethod::credit);
    EXPECT_EQ(ilse->balance, 0);
    Sale cash = shop.sell({{shop.product("Cortavex", 300), 1, false}}, ilse);
    shop.refund(cash, {{0, 1}}, PayMethod::credit);
    EXPECT_EQ(ilse->balance, -300);  // a credit the customer holds
}

// ---- through the AppState, on disk ----

class AppStateRefund : public ::testing::Test {
protected:
    test::TempState temp{kSaleTime};
    AppState* state = nullptr;
    LocalTime& now = temp.now;
    int& notified = temp.notifications;

    void SetUp() override { state = &temp.open(); }
    AppData reload() { return temp.reread(); }
    DataFolder folder() const { return temp.folder(); }
    bool customersOnDisk() { return QFile::exists(temp.fileOf(q("customers.json"))); }
};

using test::errorOf;

TEST_F(AppStateRefund, RefundIsWrittenWithItsDocuments) {
    auto ilse = std::make_shared<Customer>(q("Ilse Marrow"));
    state->data().customers.insertOrAssign(ilse->id, ilse);
    auto zinnol = std::make_shared<Product>(q("Zinnol"), q("box"), 700);
    zinnol->batches = {Batch{q("M-03"), kMarch, 2}, Batch{q("M-05"), kMay, 2}};
    zinnol->recomputeStock();
    state->data().products.insertOrAssign(zinnol->id, zinnol);

    // Without a customer and paid back in cash: no customers document.
    state->addToCart(zinnol);
    const Sale plain = state->completeSale({{PayMethod::cash, 700}}).result();
    now = now.addSecs(60);
    notified = 0;
    QFuture<Sale> cash = state->refund(plain, {{0, 1}}, PayMethod::cash, true);
    ASSERT_EQ(errorOf(cash), QString());
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(customersOnDisk());

    // On account, then back as store credit: the customers document holds the credit.
    state->addToCart(zinnol);
    state->setCustomer(ilse);
    const Sale onAccount = state->completeSale({{PayMethod::credit, 700}}).result();
    now = now.addSecs(60);
    const Sale credit = state->refund(onAccount, {{0, 1}}, PayMethod::credit, true).result();
    EXPECT_EQ(credit.number, q("R-000002"));

    const AppData disk = reload();
    ASSERT_EQ(disk.sales.size(), 4u);
    EXPECT_EQ(disk.sales[1].number, q("R-000001"));
    EXPECT_EQ(disk.sales[1].refundOf, plain.id);
    EXPECT_EQ(disk.sales[3], credit);
    EXPECT_EQ(disk.counters.value(q("refund")), 2);
    EXPECT_EQ((*disk.customers.find(ilse->id))->balance, 0);
    const Product& stored = **disk.products.find(zinnol->id);
    EXPECT_DOUBLE_EQ(stored.stock, 4);
    EXPECT_DOUBLE_EQ(stored.batches[0].qty, 2);
    ASSERT_EQ(disk.moves.size(), 4u);
    EXPECT_EQ(disk.moves[1].ref, q("R-000001"));
    EXPECT_EQ(disk.moves[1].batch, q("M-03"));
}

// A refused refund changes and writes nothing; a failed write reaches the caller with the refund
// already in memory, so it is not offered again.
TEST_F(AppStateRefund, RefusalAndFailedWrite) {
    auto zinnol = std::make_shared<Product>(q("Zinnol"), q("box"), 700);
    zinnol->stock = 5;
    state->data().products.insertOrAssign(zinnol->id, zinnol);
    state->addToCart(zinnol);
    const Sale sale = state->completeSale({{PayMethod::cash, 700}}).result();

    notified = 0;
    EXPECT_EQ(errorOf(state->refund(sale, {{0, 1}}, PayMethod::credit, true)),
              q("This sale has no customer account to credit."));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(state->data().sales.size(), 1u);

    state->store().drain();
    ASSERT_TRUE(QFile::remove(temp.fileOf(q("counters.json"))));
    ASSERT_TRUE(temp.block(q("counters.json")));
    AppState::CompletedSale made = state->refundNow(sale, {{0, 1}}, PayMethod::cash, true);
    EXPECT_TRUE(errorOf(made.saved).startsWith(q("storage: ")));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(state->data().sales.size(), 2u);
    EXPECT_EQ(refundedQuantities(state->data(), sale), std::vector<double>{1});
    EXPECT_EQ(errorOf(state->refund(sale, {{0, 1}}, PayMethod::cash, true)),
              q("Only {qty} of {name} can still be refunded."));
}

// ---- what earlier refunds put back, whatever is loaded ----

// One step of a refund sequence over a data folder. Refunds give back packs of line 0 with restock.
struct Step {
    enum Kind {
        refund,   // qty packs
        restart,  // the program starts again at `at`; the sales back to the sale's day are then
                  // loaded as the reports load them, so the sale and its refunds are in memory
        writeOff, // the expired batches written off, at the current time
        asOlder,  // the last refund as the program stored it before it recorded its restocks
    } kind;
    double qty = 0;
    LocalTime at{};
};

Step refundOf(double qty) { return {Step::refund, qty, {}}; }
Step restartOn(int year, int month, int day) { return {Step::restart, 0, LocalTime::fromParts(year, month, day, 9, 0)}; }
const Step kWriteOff{Step::writeOff, 0, {}};
const Step kAsOlder{Step::asOlder, 0, {}};

// A sale of 4 packs that takes 2 from a batch expiring in July 2025 and then 2 from the second
// batch (numbered, or without a number and so last by expiry); then the steps, each followed by
// the checks that no batch holds more than before the sale and that a fresh load, with the clock
// moved on, reads the same product.
TEST(RefundRestock, EachPackGoesBackOnceWhateverIsLoaded) {
    struct Case {
        const char* name;
        const char* second;  // the second batch's number; "" for a batch without a number
        std::vector<Step> steps;
        double july, other, stock;  // afterwards; -1 for a batch no longer there
    };
    const std::vector<Case> cases = {
        {"two partial refunds in one month", "L-1225", {refundOf(1), refundOf(2)}, 1, 2, 3},
        {"a month later, then four months later with the first months unloaded", "L-1225",
         {refundOf(1), restartOn(2025, 5, 12), refundOf(1), restartOn(2025, 9, 15), refundOf(2)}, 2, 2, 4},
        {"a batch without a number, over unloaded months", "",
         {refundOf(1), restartOn(2025, 5, 12), refundOf(1), restartOn(2025, 9, 15), refundOf(2)}, 2, 2, 4},
        {"a batch without a number, refunded by the older program", "", {refundOf(1), kAsOlder, refundOf(2)}, 1, 2, 3},
        {"both batches refunded by the older program", "", {refundOf(3), kAsOlder, refundOf(1)}, 2, 2, 4},
        {"numbered batches refunded by the older program", "L-1225", {refundOf(3), kAsOlder, refundOf(1)}, 2, 2, 4},
        {"the July batch written off between the refunds", "L-1225",
         {refundOf(3), restartOn(2025, 8, 5), kWriteOff, refundOf(1)}, -1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempState temp{kSaleTime};
        AppState* state = &temp.open();
        std::optional<LocalTime> secondExpiry;
        if (*c.second) secondExpiry = LocalTime::fromParts(2025, 12, 31);
        const std::vector<Batch> before = {Batch{q(c.second), secondExpiry, 2},
                                           Batch{q("L-0725"), LocalTime::fromParts(2025, 7, 31), 2}};
        auto p = std::make_shared<Product>(q("Zinnol"), q("box"), 100);
        p->batches = before;
        p->recomputeStock();
        state->data().products.insertOrAssign(p->id, p);
        state->addToCart(p);
        state->setLineQty(state->cart().lines[0].id, 4);
        const Sale sale = state->completeSale({{PayMethod::cash, 400}}).result();
        ASSERT_EQ(sale.lines[0].batches.size(), 2u);
        ASSERT_EQ(sale.lines[0].batches[0].number, q("L-0725"));

        const auto stored = [&]() -> const Product& { return **state->data().products.find(p->id); };
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.kind) {
            case Step::refund:
                temp.now = temp.now.addSecs(60);
                ASSERT_EQ(errorOf(state->refund(sale, {{0, step.qty}}, PayMethod::cash, true)), QString());
                break;
            case Step::restart: {
                temp.now = step.at;
                state = &temp.open();
                state->store().loadSalesRange(state->data(), kSaleTime, temp.now);
                bool loaded = false;
                for (const Sale& s : state->data().sales) loaded = loaded || s.id == sale.id;
                ASSERT_TRUE(loaded);
                break;
            }
            case Step::writeOff:
                ASSERT_GT(recordWriteOff(*state, stored(), q("expired")).result(), 0);
                break;
            case Step::asOlder: {
                Sale& last = state->data().sales.back();
                ASSERT_EQ(last.kind, SaleKind::refund);
                for (SaleLine& l : last.lines) l.restocked.clear();
                state->store().saveSalesDay(state->data(), last.time).waitForFinished();
                break;
            }
            }
            for (const Batch& b : before)
                EXPECT_LE(batchQty(stored(), b.number.toUtf8().constData()), b.qty + kQtyTolerance)
                    << "batch '" << b.number.toStdString() << "' after step " << i;
            const LocalTime now = temp.now;
            temp.now = now.addDays(200);
            const AppData fresh = temp.reread();
            temp.now = now;
            ASSERT_NE(fresh.products.find(p->id), nullptr);
            EXPECT_EQ((*fresh.products.find(p->id))->toJson(), stored().toJson());
        }
        EXPECT_DOUBLE_EQ(batchQty(stored(), "L-0725"), c.july);
        EXPECT_DOUBLE_EQ(batchQty(stored(), c.second), c.other);
        EXPECT_DOUBLE_EQ(stored().stock, c.stock);
    }
}

// What a refund line put back into each take is written with it and read back; a line written
// without it (an older program's, or one whose record does not fit) reads as having none.
TEST(RefundRestock, RecordOfWhatWentBackIsStoredOnTheLine) {
    Shop shop;
    auto [p, sale] = marchAndMay(shop);
    const Sale r = shop.refund(sale, {{0, 3}});
    EXPECT_EQ(r.lines[0].restocked, (std::vector<double>{1, 2}));
    const std::string json = r.lines[0].toJson();
    EXPECT_NE(json.find(R"("restocked":[1.0,2.0])"), std::string::npos) << json;
    const auto parsed = JsonDocument::parse(QByteArray::fromStdString(json));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(SaleLine::fromJson(parsed->root().object()), r.lines[0]);

    for (const char* text : {R"({"sku":"#0","qty":1})", R"({"sku":"#0","restocked":[1,"x"]})",
                             R"({"sku":"#0","restocked":{"0":1}})"}) {
        SCOPED_TRACE(text);
        const auto other = JsonDocument::parse(QByteArray(text));
        ASSERT_TRUE(other);
        EXPECT_TRUE(SaleLine::fromJson(other->root().object()).restocked.empty());
    }
    // A sale line and a refund line that put nothing into a batch are written as before.
    EXPECT_EQ(sale.lines[0].toJson().find("restocked"), std::string::npos);
    EXPECT_EQ(shop.refund(sale, {{0, 1}}, PayMethod::cash, false).lines[0].toJson().find("restocked"),
              std::string::npos);
}

}  // namespace
}  // namespace calvera
