/*
 * Exercises completing a sale: what is refused and in which order, how payments, stock, batches
 * and customer balances are recorded, and how numbers are given out. A test fills a fresh shop
 * with products, cart lines and payments, then completes the sale through the shop's operations,
 * which change the shop's data in place. Refusals are checked by comparing a snapshot of the shop
 * taken before the attempt with one taken after it. Successful sales are checked on the returned
 * sale and on the product, customer, move and counter records left in the data.
 */
#include "selling/sale_completion.h"

#include "frame/operations.h"
#include "records/app_data.h"
#include "selling/cart_pricing.h"
#include "support/print_to.h"
#include "support/shop_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace calvera {
namespace {

// The sale and its stock moves must carry exactly this time, down to the millisecond. It is also
// the moment against which batch expiry is judged.
const LocalTime kNow = LocalTime::fromParts(2025, 4, 10, 14, 30, 5, 250);

LocalTime date(int y, int m, int d) { return LocalTime::fromParts(y, m, d); }
const LocalTime kMarch = date(2026, 3, 31);
const LocalTime kMay = date(2026, 5, 31);
const LocalTime kJune = date(2026, 6, 30);
const LocalTime kLastMonth = date(2025, 3, 1);  // expired on kNow
const LocalTime kToday = date(2025, 4, 10);     // expires today: expired

QString q(const char* s) { return QString::fromUtf8(s); }

// A shop with a catalogue, a clock fixed at kNow and the operations over it. Settings: exclusive
// tax at 0 percent, so a cart's total is the sum of price x qty.
struct Shop : test::ShopData {
    // The base class is built before the members, so data already exists here. The operations work
    // on that same data, which is why the tests can read the results of a sale from it.
    Operations ops{data, [] { return kNow; }};
    Cart cart{kNow};
    std::vector<Payment> payments;

    // Returns the line just added, so a test can alter its price or discount in the same
    // statement. Do not hold the reference while adding another line, as growing the list may move
    // its elements.
    CartLine& line(const std::shared_ptr<const Product>& p, double qty, bool loose = false) {
        cart.lines.emplace_back(p, qty, loose);
        return cart.lines.back();
    }
    void pay(PayMethod m, Money amount) { payments.push_back(Payment{m, amount}); }

    // Reads the cart and payments as they stand at the call, so a test can correct them after a
    // refusal and call it again.
    Sale complete() { return ops.completeSale(cart, payments); }
};

// Records as their JSON texts, so that a failure shows them readably.
template <typename R>
std::vector<std::string> json(const std::vector<R>& records) {
    std::vector<std::string> out;
    for (const R& r : records) out.push_back(r.toJson());
    return out;
}

// An expiry of std::nullopt makes a batch that has no expiry date. The quantity is in packs and
// may be fractional.
Batch batch(const char* number, std::optional<LocalTime> expiry, double qty) { return Batch{q(number), expiry, qty}; }

// Expects the AppError with that message and arguments, and no change to the shop.
void expectRefused(Shop& shop, const QString& message, const TextArgs& args = {}) {
    // Taken after the case's setup, so only changes made by the refused attempt can show up as a
    // difference.
    const std::string before = shop.snapshot();
    try {
        shop.complete();
        // This failure does not end the function, so the snapshot comparison below still runs and
        // also shows what the unexpected sale changed.
        ADD_FAILURE() << "completed; expected " << message.toStdString();
    } catch (const AppError& e) {
        // The message is compared with its placeholders unfilled, and the values are compared
        // apart from it. A shortfall of 2500 gives the text with {amount} still in it and the
        // argument amount = $25.00.
        EXPECT_EQ(e.message(), message);
        EXPECT_EQ(e.args(), args);
    }
    EXPECT_EQ(shop.snapshot(), before);
}

// ---- the checks and their order ----

struct RefusalCase {
    const char* name;
    // Puts a new shop into the state to be refused. Several cases break two rules at once, and the
    // expected message then shows which check comes first.
    std::function<void(Shop&)> setup;
    const char* message;
    TextArgs args;
};

// These texts must equal the thrown messages character for character, including the placeholder
// names in braces, which are also the keys of the expected arguments.
const char* const kNoLines = "Add at least one product.";
const char* const kQty = "Quantities must be more than zero.";
const char* const kPrice = "Prices cannot be negative.";
const char* const kShort = "Payment is short by {amount}.";
const char* const kOnlyCash = "Only cash can be more than the total (to give change).";
const char* const kCustomer = "Choose a customer to put this sale on their account.";
const char* const kRx = "{name} needs a prescription. Add the prescription details.";
const char* const kExpired = "Only {qty} of {name} is in date. The rest has expired.";
const char* const kTooLarge = "The quantities or amounts in this sale are too large.";

// Taken together the cases fix this order: lines present, quantity and price line by line, payment
// short, non-cash over the total, customer for credit, prescription, expired stock. Moving a check
// in the code under test changes which message a cart with two faults gets.
TEST(SaleCompletionChecks, RefuseInOrderBeforeAnyChange) {
    const std::vector<RefusalCase> cases = {
        {"empty cart", [](Shop& s) { s.pay(PayMethod::cash, 100); }, kNoLines, {}},
        {"qty 0",
         [](Shop& s) {
             // The payment of 100 is more than enough for a line of quantity 0, so only the
             // quantity can be the reason for the refusal.
             s.line(s.product("Zinnol", 100), 0);
             s.pay(PayMethod::cash, 100);
         },
         kQty, {}},
        {"qty negative", [](Shop& s) { s.line(s.product("Zinnol", 100), -2); }, kQty, {}},
        {"qty NaN", [](Shop& s) { s.line(s.product("Zinnol", 100), std::nan("")); }, kQty, {}},
        {"negative price",
         [](Shop& s) { s.line(s.product("Zinnol", 100), 1).unitPrice = -1; }, kPrice, {}},
        {"qty before price on one line",
         [](Shop& s) { s.line(s.product("Zinnol", 100), 0).unitPrice = -1; }, kQty, {}},
        {"price -1 on line 1, qty 0 on line 2",
         [](Shop& s) {
             // The price fault on the first line wins over the quantity fault on the second. The
             // lines are therefore checked one after another, not all quantities first and then
             // all prices.
             s.line(s.product("Zinnol", 100), 1).unitPrice = -1;
             s.line(s.product("Cortavex", 100), 0);
         },
         kPrice, {}},
        {"qty 0 on line 1, price -1 on line 2",
         [](Shop& s) {
             // The mirror of the case above: with the quantity fault on the first line, the
             // quantity message is the one expected.
             s.line(s.product("Zinnol", 100), 0);
             s.line(s.product("Cortavex", 100), 1).unitPrice = -1;
         },
         kQty, {}},
        {"no payments at all",
         [](Shop& s) { s.line(s.product("Zinnol", 1250), 2); }, kShort, {{q("amount"), q("$25.00")}}},
        {"short, zero and negative payments ignored",
         [](Shop& s) {
             // Only the 3000 in cash counts, so 3740 - 3000 = 740 is missing, or $7.40. If the
             // -500 were added in, the shortfall would come out as $12.40.
             s.line(s.product("Zinnol", 3740), 1);
             s.pay(PayMethod::cash, 0);
             s.pay(PayMethod::card, -500);
             s.pay(PayMethod::cash, 3000);
         },
         kShort, {{q("amount"), q("$7.40")}}},
        {"short before the customer check",
         [](Shop& s) {
             // Credit of 99 against 100 has two faults, one cent missing and no customer. The
             // shortfall is reported.
             s.line(s.product("Zinnol", 100), 1);
             s.pay(PayMethod::credit, 99);
         },
         kShort, {{q("amount"), q("$0.01")}}},
        {"card over the total",
         [](Shop& s) {
             // A card payment of 120 for 100 leaves 20 over, and there is no cash from which to
             // give it back.
             s.line(s.product("Zinnol", 100), 1);
             s.pay(PayMethod::card, 120);
         },
         kOnlyCash, {}},
        {"card and credit over the total, without a customer",
         [](Shop& s) {
             // Neither payment passes the total by itself, but 60 + 60 = 120 does. The rule
             // therefore looks at the sum of the non-cash payments, with credit among them, and
             // comes before the customer check.
             s.line(s.product("Zinnol", 100), 1);
             s.pay(PayMethod::card, 60);
             s.pay(PayMethod::credit, 60);
         },
         kOnlyCash, {}},
        {"credit without a customer, covering exactly",
         [](Shop& s) {
             s.line(s.product("Zinnol", 100), 1);
             s.pay(PayMethod::credit, 100);
         },
         kCustomer, {}},
        {"credit for a customer no longer in the catalogue",
         [](Shop& s) {
             s.line(s.product("Zinnol", 100), 1);
             // Built directly and not through the shop's customer helper, so the cart has a
             // customer whom the catalogue does not know. Credit needs a stored record whose
             // balance can be raised.
             s.cart.customer = std::make_shared<Customer>(q("Ilse Marrow"));
             s.pay(PayMethod::credit, 100);
         },
         kCustomer, {}},
        {"customer before the prescription",
         [](Shop& s) {
             auto p = s.product("Cortavex", 100);
             // The flag is set on the stored record after the product was made. The cart line made
             // from p must still see it, so p and the catalogue share one record.
             s.data.products.change(p->id, [&](auto& r) { r.rxOnly = true; });
             s.line(p, 1);
             s.pay(PayMethod::credit, 100);
         },
         kCustomer, {}},
        {"prescription missing: the first prescription-only line names it",
         [](Shop& s) {
             // The ordinary product comes first and is skipped. Of the two prescription-only lines
             // after it, the earlier one, Cortavex, gives the name.
             s.line(s.product("Zinnol", 100), 1);
             auto a = s.product("Cortavex", 100);
             s.data.products.change(a->id, [&](auto& r) { r.rxOnly = true; });
             auto b = s.product("Somnira", 100);
             s.data.products.change(b->id, [&](auto& r) { r.rxOnly = true; });
             s.line(a, 1);
             s.line(b, 1);
             s.pay(PayMethod::cash, 300);
         },
         kRx, {{q("name"), q("Cortavex")}}},
        {"prescription whose patient is blank",
         [](Shop& s) {
             auto p = s.product("Cortavex", 100);
             s.data.products.change(p->id, [&](auto& r) { r.rxOnly = true; });
             s.line(p, 1);
             // Spaces and tabs count as blank. A filled doctor and number do not make up for a
             // missing patient when a prescription is required.
             s.cart.rx = Prescription{q(" \t "), q("Dr Vell"), q("RX-1"), q("")};
             s.pay(PayMethod::cash, 100);
         },
         kRx, {{q("name"), q("Cortavex")}}},
        {"prescription before expired stock",
         [](Shop& s) {
             // Only 1 pack is in date for the 3 wanted and 4 have expired, so the stock check
             // would refuse this as well. The missing prescription is reported first.
             auto p = s.product("Cortavex", 100, {batch("E1", kLastMonth, 4), batch("G1", kMay, 1)});
             s.data.products.change(p->id, [&](auto& r) { r.rxOnly = true; });
             s.line(p, 3);
             s.pay(PayMethod::cash, 300);
         },
         kRx, {{q("name"), q("Cortavex")}}},
        {"expired stock: the in-date packs are named",
         [](Shop& s) {
             // Three are wanted, two are in date and one has expired. The shortfall is refused
             // because expired stock exists; with nothing expired the sale would go through and
             // leave the stock negative.
             s.line(s.product("Lumidrop", 100, {batch("G1", kMay, 2), batch("E1", kLastMonth, 1)}), 3);
             s.pay(PayMethod::cash, 300);
         },
         kExpired, {{q("qty"), q("2")}, {q("name"), q("Lumidrop")}}},
        {"a batch expiring today is expired",
         [](Shop& s) {
             // The 5 packs dated today do not count, which leaves 2.5 for the 3 wanted. The
             // argument keeps the fraction.
             s.line(s.product("Lumidrop", 100, {batch("T1", kToday, 5), batch("G1", kMay, 2.5)}), 3);
             s.pay(PayMethod::cash, 300);
         },
         kExpired, {{q("qty"), q("2.5")}, {q("name"), q("Lumidrop")}}},
        {"expired stock: lines of one product are summed",
         [](Shop& s) {
             // Each line would fit the 2 packs in date by itself, but 1 + 2 = 3 does not. The
             // other product between them shows that the lines need not be adjacent to be summed.
             auto p = s.product("Lumidrop", 100, {batch("G1", kMay, 2), batch("E1", kLastMonth, 1)});
             s.line(p, 1);
             s.line(s.product("Zinnol", 100), 1);
             s.line(p, 2);
             s.pay(PayMethod::cash, 400);
         },
         kExpired, {{q("qty"), q("2")}, {q("name"), q("Lumidrop")}}},
        {"expired stock: loose units count as part packs",
         [](Shop& s) {
             auto p = s.product("Lumidrop", 1000, {batch("G1", kMay, 0.5), batch("E1", kLastMonth, 1)});
             s.data.products.change(p->id, [&](auto& r) { r.packSize = 10; });
             s.line(p, 6, true);  // 0.6 pack
             s.pay(PayMethod::cash, 600);
         },
         kExpired, {{q("qty"), q("0.5")}, {q("name"), q("Lumidrop")}}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shop for each case, so that stock, counters and payments from one case cannot
        // affect the next.
        Shop shop;
        c.setup(shop);
        expectRefused(shop, q(c.message), c.args);
    }
}

// Amounts or quantities that would wrap around an int64 or become infinite are refused.
TEST(SaleCompletionChecks, RefuseWhatCannotBeRecorded) {
    // The largest amount that can be stored. The cases below sit just past it or far past it, and
    // each must be refused before anything is written.
    constexpr Money kMax = std::numeric_limits<Money>::max();
    const std::vector<RefusalCase> cases = {
        {"price x qty beyond int64",
         [](Shop& s) { s.line(s.product("Zinnol", kMax / 2), 3); }, kTooLarge, {}},
        {"lines summing beyond int64",
         [](Shop& s) {
             // Each line fits by itself, but the two add up to kMax + 19. No payment is made, so
             // the size check must come before the shortfall check.
             s.line(s.product("Zinnol", kMax / 2 + 10), 1);
             s.line(s.product("Cortavex", kMax / 2 + 10), 1);
         },
         kTooLarge, {}},
        {"cost x qty beyond int64 at price 0",
         [](Shop& s) {
             auto p = s.product("Zinnol", 0);
             // The price of 0 keeps the total at 0 and needs no payment. Only the cost overflows,
             // as a quarter of the maximum times 8 is about twice the maximum.
             s.data.products.change(p->id, [&](auto& r) { r.cost = kMax / 4; });
             s.line(p, 8);
         },
         kTooLarge, {}},
        {"a quantity that rounds to infinity",
         [](Shop& s) { s.line(s.product("Zinnol", 0), 1e305); }, kTooLarge, {}},
        {"an infinite quantity", [](Shop& s) { s.line(s.product("Zinnol", 0), INFINITY); }, kTooLarge, {}},
        {"payments summing beyond int64",
         [](Shop& s) {
             s.line(s.product("Zinnol", 100), 1);
             // The cash alone already reaches the maximum, and the card's 100 pushes the sum past
             // it. The card equals the total exactly, so the rule that only cash may exceed it
             // does not apply.
             s.pay(PayMethod::cash, kMax);
             s.pay(PayMethod::card, 100);
         },
         kTooLarge, {}},
        {"a customer balance that would pass int64",
         [](Shop& s) {
             s.line(s.product("Zinnol", 100), 1);
             // Only 50 more fits on this balance, so putting 100 on account would pass the limit.
             s.cart.customer = s.customer("Ilse Marrow", kMax - 50);
             s.pay(PayMethod::credit, 100);
         },
         kTooLarge, {}},
        {"the sale counter at its end",
         [](Shop& s) {
             s.line(s.product("Zinnol", 100), 1);
             s.pay(PayMethod::cash, 100);
             // The counter holds the last number used, so at the maximum there is no next one. The
             // refusal must come before stock or balances are touched.
             s.data.counters.insertOrAssign(q("sale"), kMax);
         },
         kTooLarge, {}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop;
        c.setup(shop);
        expectRefused(shop, q(c.message), c.args);
    }
}

// ---- payments and change ----

TEST(SaleCompletionPayments, StoredCashFirstNetOfChange) {
    // Change is everything paid less the total, and it is taken out of the cash. For card 60 and
    // cash 50 against 100, the change is 10, so cash 40 is stored, ahead of the card although it
    // was paid later. A cash amount that falls to 0 leaves no entry.
    struct Case {
        const char* name;
        Money total;
        std::vector<Payment> paid;
        std::vector<Payment> stored;
        Money change;
    };
    const PayMethod cash = PayMethod::cash, card = PayMethod::card, mobile = PayMethod::mobile;
    const std::vector<Case> cases = {
        {"cash with change", 3740, {{cash, 5000}}, {{cash, 3740}}, 1260},
        {"card then cash", 100, {{card, 60}, {cash, 50}}, {{cash, 40}, {card, 60}}, 10},
        {"cash used up by the change", 100, {{card, 100}, {cash, 20}}, {{card, 100}}, 20},
        {"several cash payments become one", 100, {{cash, 30}, {mobile, 50}, {cash, 40}}, {{cash, 50}, {mobile, 50}}, 20},
        {"zero and negative payments dropped", 100, {{cash, 0}, {card, 100}, {mobile, -5}}, {{card, 100}}, 0},
        {"non-cash order kept", 300, {{mobile, 100}, {card, 200}}, {{mobile, 100}, {card, 200}}, 0},
        {"total 0, no payments", 0, {}, {}, 0},
        {"total 0, a cash payment is all change", 0, {{cash, 500}}, {}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop;
        // One line of quantity 1 priced at the wanted total. With tax at 0 percent the sale's
        // total is then exactly that number.
        shop.line(shop.product("Zinnol", c.total), 1);
        shop.payments = c.paid;
        const Sale sale = shop.complete();
        EXPECT_EQ(json(sale.payments), json(c.stored));
        EXPECT_EQ(sale.change, c.change);
        EXPECT_EQ(sale.total(), c.total);
    }
}

TEST(SaleCompletionPayments, OnAccountRaisesTheStoredCustomersBalance) {
    Shop shop;
    auto owner = shop.customer("Ilse Marrow", 250);
    // A second customer who takes no part in the sale, so that raising the wrong balance would be
    // noticed.
    auto other = shop.customer("Tomas Brenn", 0);
    shop.line(shop.product("Zinnol", 1000), 1);
    shop.cart.customer = owner;
    shop.pay(PayMethod::credit, 700);
    shop.pay(PayMethod::cash, 500);  // 300 of it, 200 change
    const Sale sale = shop.complete();
    // Only the 700 on account is added: 250 + 700 = 950. The cash and its change leave the balance
    // alone.
    EXPECT_EQ(owner->balance, 950);
    EXPECT_EQ(other->balance, 0);
    EXPECT_EQ(sale.customerId, owner->id);
    EXPECT_EQ(sale.customerName, q("Ilse Marrow"));
    EXPECT_EQ(json(sale.payments), json(std::vector<Payment>{{PayMethod::cash, 300}, {PayMethod::credit, 700}}));
    EXPECT_EQ(sale.change, 200);
}

TEST(SaleCompletionPayments, CustomerMissingFromTheCatalogueWithoutCreditIsNoError) {
    Shop shop;
    shop.line(shop.product("Zinnol", 1000), 1);
    // Never added to the catalogue. Without a credit payment there is no balance to raise, so the
    // sale goes through and copies the id and name from the cart's customer.
    shop.cart.customer = std::make_shared<Customer>(q("Gone Away"));
    shop.pay(PayMethod::card, 1000);
    const Sale sale = shop.complete();
    EXPECT_EQ(sale.customerId, shop.cart.customer->id);
    EXPECT_EQ(sale.customerName, q("Gone Away"));
    // Completing the sale must not add the unknown customer to the catalogue.
    EXPECT_TRUE(shop.data.customers.empty());
}

// ---- batches, stock and stock moves ----

struct LineSpec {
    // Counts single units when loose is set and packs otherwise. Five loose units of a 10-pack
    // take 0.5 pack from stock.
    double qty;
    bool loose = false;
};

struct Take {
    const char* number;
    // In packs even when the line was sold loose, like the batch quantities it is taken from.
    double qty;
};

struct StockCase {
    const char* name;
    std::vector<Batch> batches;
    double stock;  // for a product without batches
    int packSize;
    std::vector<LineSpec> lines;
    std::vector<std::vector<Take>> takes;  // per line
    // In the order of the batches field, not in expiry order, since a sale changes quantities but
    // does not reorder the list.
    std::vector<double> batchQty;          // after the sale
    // May fall below the sum of the batches. Selling 3 from a single batch of 2 empties the batch
    // and leaves the stock at -1.
    double stockAfter;
    std::vector<double> deltas;     // one move per line
    std::vector<const char*> refs;  // each move's batch text
};

// Batches are used up in expiry order, and lines in cart order. For 4 packs from NONE 5, JUN 1 and
// MAR 1, the sale takes MAR 1, JUN 1 and NONE 2, leaving 3, 0, 0. Stock goes on counting expired
// packs, and a move records the full quantity sold even when the batches could not supply it all.
TEST(SaleCompletionStock, TakesBatchesByEarliestExpiry) {
    const std::vector<StockCase> cases = {
        {"one batch covers it: the earliest",
         {batch("MAY", kMay, 3), batch("MAR", kMarch, 5)}, 0, 1,
         {{4}}, {{{"MAR", 4}}}, {3, 1}, 4, {-4}, {"MAR"}},
        {"across two batches",
         {batch("MAR", kMarch, 2), batch("MAY", kMay, 5)}, 0, 1,
         {{4}}, {{{"MAR", 2}, {"MAY", 2}}}, {0, 3}, 3, {-4}, {"MAR, MAY"}},
        {"across three batches, no expiry last",
         {batch("NONE", std::nullopt, 5), batch("JUN", kJune, 1), batch("MAR", kMarch, 1)}, 0, 1,
         {{4}}, {{{"MAR", 1}, {"JUN", 1}, {"NONE", 2}}}, {3, 0, 0}, 3, {-4}, {"MAR, JUN, NONE"}},
        {"equal dates keep the list order",
         {batch("B", kMay, 1), batch("A", kMay, 4)}, 0, 1,
         {{2}}, {{{"B", 1}, {"A", 1}}}, {0, 3}, 3, {-2}, {"B, A"}},
        {"expired and empty batches are passed over when enough is in date",
         {batch("OLD", kLastMonth, 3), batch("NIL", kMarch, 0), batch("MAY", kMay, 5)}, 0, 1,
         {{4}}, {{{"MAY", 4}}}, {3, 0, 1}, 4, {-4}, {"MAY"}},
        {"a shortfall with nothing expired sells below the batches",
         {batch("MAY", kMay, 2)}, 0, 1,
         {{3}}, {{{"MAY", 2}}}, {0}, -1, {-3}, {"MAY"}},
        {"a later line takes what the earlier left",
         {batch("MAR", kMarch, 3), batch("MAY", kMay, 5)}, 0, 1,
         {{2}, {3}}, {{{"MAR", 2}}, {{"MAR", 1}, {"MAY", 2}}}, {0, 3}, 3, {-2, -3}, {"MAR", "MAR, MAY"}},
        {"a loose line takes part of a pack",
         {batch("MAR", kMarch, 1), batch("MAY", kMay, 2)}, 0, 10,
         {{5, true}}, {{{"MAR", 0.5}}}, {0.5, 2}, 2.5, {-0.5}, {"MAR"}},
        {"loose units across batches",
         {batch("MAR", kMarch, 0.25), batch("MAY", kMay, 2)}, 0, 4,
         {{3, true}}, {{{"MAR", 0.25}, {"MAY", 0.5}}}, {0, 1.5}, 1.5, {-0.75}, {"MAR, MAY"}},
        {"a product without batches",
         {}, 1, 1,
         {{3}}, {{}}, {}, -2, {-3}, {""}},
        {"a loose line of a product without batches",
         {}, 2, 3,
         {{1, true}}, {{}}, {}, 1.666667, {-0.333333}, {""}},
    };
    for (const StockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop;
        auto p = shop.product("Lumidrop", 600, c.batches, c.stock);
        shop.data.products.change(p->id, [&](auto& r) { r.packSize = c.packSize; });
        // The moves are expected to carry this cost unchanged, also for loose lines, because their
        // delta is in packs.
        shop.data.products.change(p->id, [&](auto& r) { r.cost = 240; });
        Money total = 0;
        // The cast drops nothing, because the line quantities in these cases are whole numbers.
        for (const LineSpec& l : c.lines) total += shop.line(p, l.qty, l.loose).unitPrice * Money(l.qty);
        // The extra 1000 comes back as change. It has to be cash, since another method above the
        // total would be refused.
        shop.pay(PayMethod::cash, total + 1000);
        const Sale sale = shop.complete();

        // Stops the test on a mismatch, so the loop below cannot index past the end of the sale's
        // lines.
        ASSERT_EQ(sale.lines.size(), c.takes.size());
        for (size_t i = 0; i < c.takes.size(); ++i) {
            std::vector<BatchTake> expected;
            for (const Take& t : c.takes[i]) {
                // The expiry is looked up by number in the case's own batches, so a number used in
                // takes must name one of them and should be unique within the case.
                const auto it = std::find_if(c.batches.begin(), c.batches.end(),
                                             [&](const Batch& b) { return b.number == q(t.number); });
                expected.push_back(BatchTake{q(t.number), it->expiry, t.qty});
            }
            EXPECT_EQ(json(sale.lines[i].batches), json(expected)) << "line " << i;
        }
        // The sizes must match because a batch that has been used up stays in the list with
        // quantity 0.
        ASSERT_EQ(p->batches.size(), c.batchQty.size());
        for (size_t i = 0; i < c.batchQty.size(); ++i) EXPECT_DOUBLE_EQ(p->batches[i].qty, c.batchQty[i]);
        EXPECT_DOUBLE_EQ(p->stock, c.stockAfter);

        ASSERT_EQ(shop.data.moves.size(), c.deltas.size());
        for (size_t i = 0; i < c.deltas.size(); ++i) {
            const StockMove& m = shop.data.moves[i];
            EXPECT_DOUBLE_EQ(m.delta, c.deltas[i]);
            // The numbers of the batches used, joined by a comma and a space in the order they
            // were taken. It is empty for a product without batches.
            EXPECT_EQ(m.batch, q(c.refs[i]));
            EXPECT_EQ(m.productId, p->id);
            EXPECT_EQ(m.productName, q("Lumidrop"));
            EXPECT_EQ(m.reason, MoveReason::sale);
            EXPECT_EQ(m.time, kNow);
            EXPECT_EQ(m.ref, sale.number);
            EXPECT_EQ(m.note, QString());
            EXPECT_EQ(m.unitCost, 240);
        }
    }
}

TEST(SaleCompletionStock, UntrackedMissingAndTrackedProductsInOneSale) {
    Shop shop;
    auto tracked = shop.product("Zinnol", 100, {}, 10);
    auto untracked = shop.product("Gift bag", 50, {}, 7);
    shop.data.products.change(untracked->id, [&](auto& r) { r.trackStock = false; });
    // A product deleted after it was put in the cart: the cart still holds its record.
    auto deleted = shop.product("Allerqin", 200, {batch("A1", kMay, 4)});
    // Removes only the catalogue entry. The shared pointer keeps the record alive, so the test can
    // still add it to the cart and look at its batches afterwards.
    shop.data.products.erase(deleted->id);
    shop.line(untracked, 2);
    shop.line(deleted, 1);
    shop.line(tracked, 3);
    shop.pay(PayMethod::cash, 600);
    const Sale sale = shop.complete();

    // Two were sold, yet the stock is still 7 because tracking is off for this product.
    EXPECT_DOUBLE_EQ(untracked->stock, 7);
    // A product no longer in the catalogue is sold and paid for, but nothing is taken from its
    // batches.
    EXPECT_DOUBLE_EQ(deleted->batches[0].qty, 4);
    EXPECT_DOUBLE_EQ(tracked->stock, 7);
    // Three lines but one move: neither the untracked nor the deleted product gets one.
    ASSERT_EQ(shop.data.moves.size(), 1u);
    EXPECT_EQ(shop.data.moves[0].productId, tracked->id);
    // Every line is stored as priced, in cart order.
    const CartTotals priced = [&] {
        // Prices a separate cart with the same lines in the same order, which gives the expected
        // lines independently of the completed sale.
        Cart c(kNow);
        c.lines.emplace_back(untracked, 2, false);
        c.lines.emplace_back(deleted, 1, false);
        c.lines.emplace_back(tracked, 3, false);
        return cartTotals(c, shop.data.settings);
    }();
    EXPECT_EQ(json(sale.lines), json(priced.lines));
}

TEST(SaleCompletionStock, BatchOrderHelpers) {
    const std::vector<Batch> batches = {batch("N", std::nullopt, 1), batch("J", kJune, 1), batch("M1", kMarch, 1),
                                        batch("X", date(9999, 6, 1), 1), batch("M2", kMarch, 1),
                                        batch("E", kLastMonth, 1)};
    // The two March batches keep their list order, 2 before 4. The batch without an expiry, 0,
    // comes after June 2026 but before the one dated 9999, so a missing expiry does not simply
    // sort last.
    EXPECT_EQ(batchesByExpiry(batches), (std::vector<size_t>{5, 2, 4, 1, 0, 3}));
    Product p;
    p.batches = batches;
    p.batches[4].qty = 1e-10;  // counts as empty
    // The same order with two left out: 5 has expired by kNow, and 4 is now as good as empty. The
    // results are positions in the product's own list.
    EXPECT_EQ(usableBatchesByExpiry(p, kNow), (std::vector<size_t>{2, 1, 0, 3}));
}

// ---- the Sale itself and its number ----

TEST(SaleCompletionSale, RecordsTheCartAndIsAppended) {
    Shop shop;
    shop.data.settings.cashierName = q("Ana");
    shop.data.settings.taxMode = TaxMode::inclusive;
    shop.data.settings.defaultTaxRate = 15;
    auto customer = shop.customer("Ilse Marrow");
    shop.line(shop.product("Zinnol", 1000), 2).discount = Discount{10, 0};
    shop.line(shop.product("Cortavex", 333), 1);
    shop.cart.discount = Discount{0, 100};
    shop.cart.customer = customer;
    shop.cart.note = q("deliver Friday");
    shop.data.counters.insertOrAssign(q("sale"), 41);
    // Worked out before the sale, both to pay by card exactly, since a card may not exceed the
    // total, and to have figures to compare the stored sale with.
    const CartTotals totals = cartTotals(shop.cart, shop.data.settings);
    shop.pay(PayMethod::card, totals.total);

    const Sale sale = shop.complete();
    // The counter was at 41, so this sale takes 42, padded with zeros to six digits.
    EXPECT_EQ(sale.number, q("S-000042"));
    EXPECT_EQ(sale.kind, SaleKind::sale);
    EXPECT_EQ(sale.time, kNow);
    EXPECT_EQ(json(sale.lines), json(totals.lines));
    EXPECT_EQ(sale.total(), totals.total);
    EXPECT_EQ(sale.cashier, q("Ana"));
    EXPECT_EQ(sale.note, q("deliver Friday"));
    EXPECT_EQ(sale.taxMode, TaxMode::inclusive);
    EXPECT_EQ(sale.customerId, customer->id);
    EXPECT_FALSE(sale.refundOf.has_value());
    EXPECT_FALSE(sale.rx.has_value());
    EXPECT_EQ(customer->balance, 0);
    EXPECT_EQ(shop.data.counters.value(q("sale")), 42);
    ASSERT_EQ(shop.data.sales.size(), 1u);
    // What the caller receives must equal what was stored, in all that the comparison covers.
    EXPECT_EQ(shop.data.sales.back(), sale);

    // A sale without a customer stores none.
    Shop plain;
    // A price of 0 gives a total of 0, so the sale can be completed without a payment.
    plain.line(plain.product("Zinnol", 0), 1);
    const Sale anonymous = plain.complete();
    EXPECT_FALSE(anonymous.customerId.has_value());
    EXPECT_EQ(anonymous.customerName, QString());
    EXPECT_EQ(anonymous.number, q("S-000001"));
}

TEST(SaleCompletionSale, Numbering) {
    struct Case {
        // The last number given out, so the next one is one higher. Six digits is a minimum width
        // and not a limit: 999999 is followed by S-1000000. A missing key counts as 0.
        std::optional<int64_t> counter;  // none: the key is missing
        const char* number;
    };
    for (const Case& c : std::vector<Case>{{0, "S-000001"}, {41, "S-000042"}, {99999, "S-100000"},
                                           {999998, "S-999999"}, {999999, "S-1000000"}, {std::nullopt, "S-000001"}}) {
        SCOPED_TRACE(c.number);
        AppData data;
        if (c.counter)
            data.counters.insertOrAssign(q("sale"), *c.counter);
        else
            data.counters.erase(q("sale"));
        Operations ops(data, [] { return kNow; });
        EXPECT_EQ(ops.nextNumber(q("sale"), q("S")), q(c.number));
        EXPECT_EQ(data.counters.value(q("sale")), c.counter.value_or(0) + 1);
        // Sales and refunds count separately, so taking a sale number must not move the refund
        // counter.
        EXPECT_EQ(data.counters.value(q("refund")), 0);
    }
    AppData data;
    Operations ops(data, [] { return kNow; });
    EXPECT_EQ(ops.nextNumber(q("refund"), q("R")), q("R-000001"));
    // A call uses up its number at once, so asking again gives the next one even if no refund was
    // recorded.
    EXPECT_EQ(ops.nextNumber(q("refund"), q("R")), q("R-000002"));
    EXPECT_EQ(data.counters.value(q("sale")), 0);
}

TEST(SaleCompletionSale, ARefusedSaleUsesNoNumber) {
    Shop shop;
    shop.line(shop.product("Zinnol", 100), 1);
    shop.pay(PayMethod::cash, 50);
    EXPECT_THROW(shop.complete(), AppError);
    // Only the payments are replaced. The cart survives the refusal unchanged, and the second
    // attempt still gets number 1, so the counter moves only once the checks have passed.
    shop.payments = {{PayMethod::cash, 100}};
    EXPECT_EQ(shop.complete().number, q("S-000001"));
}

TEST(SaleCompletionSale, Prescriptions) {
    struct Case {
        const char* name;
        bool requireRx;
        bool rxOnlyLine;
        std::optional<Prescription> rx;
        // A prescription is stored when the cart has a prescription-only line and the patient,
        // doctor or number is more than white space. A note alone does not count.
        bool kept;
    };
    const Prescription filled{q("Mara Quill"), q("Dr Vell"), q("RX-7"), q("twice daily")};
    const Prescription noteOnly{q(" "), q(""), q("\t"), q("patient will call")};
    const Prescription doctorOnly{q(""), q("Dr Vell"), q(""), q("")};
    const std::vector<Case> cases = {
        {"required and filled", true, true, filled, true},
        {"not required, filled", false, true, filled, true},
        {"not required, only a note: blank", false, true, noteOnly, false},
        {"not required, only a doctor", false, true, doctorOnly, true},
        {"not required, none", false, true, std::nullopt, false},
        {"no prescription-only line", true, false, filled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shop shop;
        // Set explicitly here. The refusal cases above leave it alone and rely on the shop
        // requiring prescriptions from the start.
        shop.data.settings.requireRx = c.requireRx;
        auto p = shop.product("Cortavex", 100);
        shop.data.products.change(p->id, [&](auto& r) { r.rxOnly = c.rxOnlyLine; });
        shop.line(p, 1);
        shop.cart.rx = c.rx;
        shop.pay(PayMethod::cash, 100);
        const Sale sale = shop.complete();
        // A kept prescription is stored whole, including its blank fields and its note. One that
        // is not kept is left out without an error.
        EXPECT_EQ(sale.rx, c.kept ? c.rx : std::nullopt);
    }
}

}  // namespace
}  // namespace calvera
