// The guard of every action that saves: while the store refuses to save (here after a failed
// start-up load), each handler refuses with the load-error text before it changes anything.

#include "catalogue/example_products.h"
#include "catalogue/import_file.h"
#include "catalogue/product_import.h"
#include "catalogue/product_store.h"
#include "catalogue/stock_count.h"
#include "catalogue/stock_receipt.h"
#include "frame/app_state.h"
#include "selling/cart_pricing.h"
#include "selling/shift_summary.h"
#include "support/shop_data.h"
#include "support/state_test.h"
#include "support/store_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace calvera {
namespace {

// Gives every action valid material to work on: a completed sale, a held sale, a filled cart, and
// a customer, supplier and product. A refusal then comes from the blocked store and not from
// missing input.
class SaveGuard : public test::StateTest, protected test::ActionRecords {
protected:
    void SetUp() override {
        // A days list that is not a list fails the load: the savers are blocked.
        put(QStringLiteral("days.json"), "{}");
        // The damaged document has to be in place before the start, because the load reads it
        // there.
        start();
        // If the load had succeeded, the actions would really save. A failed ASSERT in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(state->loadError().has_value());
        ASSERT_TRUE(state->store().savesBlocked());

        // Memory holds what each action needs, as if typed in after the failed load.
        storeIn(data(), 20, 0, 700, 900);
        Cart sold(now);
        sold.lines.push_back(CartLine(product, 1, false));
        // Goes to the operations directly, because completeSaleNow on the state is one of the
        // guarded handlers and would refuse.
        sale = state->operations().completeSale(sold, {{PayMethod::cash, 500}});
        Cart held(now);
        held.lines.push_back(CartLine(product, 2, false));
        data().held.push_back(held);
        state->addToCart(product);
        // Reset last, so that notifications caused by the preparation are not counted against the
        // actions.
        notifications = 0;
    }

    Sale sale;
};

TEST_F(SaveGuard, EveryActionThatSavesRefusesBeforeChangingAnything) {
    using Run = std::function<QFuture<void>()>;
    // Each entry only runs when the loop calls it, after the state has been noted. The handlers
    // return different types, so each lambda reduces its result to a QFuture<void>: through the
    // saved or written member, or by a conversion that drops the value.
    const std::vector<std::pair<const char*, Run>> actions = {
        {"sale", [&] { return state->completeSaleNow({{PayMethod::cash, 500}}).saved; }},
        {"refund",
         [&] {
             OrderedMap<int, double> chosen;
             chosen.insertOrAssign(0, 1);
             return state->refundNow(sale, chosen, PayMethod::cash, true).saved;
         }},
        {"hold", [&] { return state->holdSale(); }},
        {"resume held", [&] { return state->resumeHeld(data().held.front()); }},
        {"delete held", [&] { return state->deleteHeld(data().held.front()); }},
        {"customer payment", [&] { return state->recordCustomerPayment(*customer, 100, PayMethod::cash); }},
        {"supplier payment", [&] { return state->recordSupplierPayment(*data().suppliers.find(supplierId), 100); }},
        {"save customer",
         [&] { return state->saveCustomer(std::make_shared<Customer>(QStringLiteral("Tomas Reed"))); }},
        {"save supplier",
         [&] {
             Supplier s;
             s.name = QStringLiteral("Other");
             return state->saveSupplier(s);
         }},
        {"delete customer",
         [&] {
             data().customers.change(customer->id, [](Customer& c) { c.balance = 0; });  // deletable but for the guard
             return state->deleteCustomer(customer);
         }},
        {"receipt",
         [&] {
             return receiveStockNow(*state, {ReceiveLine{product, 3, 200, {}, {}}}, 0, QString(), nullptr).saved;
         }},
        {"count", [&] { return recordStockCount(*state, *product, QStringLiteral("Count"), 5); }},
        {"write-off", [&] { return QFuture<void>(recordWriteOff(*state, *product, QStringLiteral("Expired"))); }},
        {"product editor",
         [&] {
             // Edits a copy, so any change to the stored product could only come from saveProduct.
             Product p = *product;
             p.price = 650;
             return saveProduct(*state, p);
         }},
        {"delete product", [&] { return deleteOrHideProduct(*state, *product); }},
        {"import",
         [&]() -> QFuture<void> {
             const ImportTable table = parseImportFile("name,price\nZinnol,4.50\n", QStringLiteral("a.csv"));
             // A refusal may be thrown by the call itself instead of arriving in the future.
             // Turning it into a failed future lets the loop check both in the same way.
             try {
                 return applyImport(*state, table).written;
             } catch (...) {
                 return QtFuture::makeExceptionalFuture(std::current_exception());
             }
         }},
        {"settings", [&] { return state->changeSettings([](Settings& s) { s.storeName = QStringLiteral("X"); }); }},
        {"language", [&] { return state->chooseLanguage(QStringLiteral("de")); }},
        {"set-up", [&] { return state->completeSetup(SetupChoices{QStringLiteral("Shop"), {}, TaxMode::exclusive, QStringLiteral("5")}); }},
        {"example products", [&] { return addExampleProducts(*state); }},
        {"open shift", [&] { return QFuture<void>(state->openShift(100)); }},
        {"pay in", [&] { return state->payInOut(100, QStringLiteral("Float")); }},
        {"close shift", [&] { return QFuture<void>(state->closeShift(0)); }},
        {"retry of a failed write", [&] { return state->saveDue(); }},
    };
    // The actions share one fixture and run in order. This works because each must leave
    // everything as it was, so the next starts from the same state.
    for (const auto& [name, run] : actions) {
        SCOPED_TRACE(name);
        const std::string before = test::dataText(data());
        const std::string cart = state->cart().toJson();
        // Noted before the run because the "delete customer" entry sets the balance to zero
        // itself.
        const Money customerBalance = customer->balance;
        EXPECT_EQ(test::errorText(test::settle(run())), AppState::kLoadErrorText);
        // Puts back the balance that the "delete customer" entry cleared. Otherwise the comparison
        // below could fail on the test's own change.
        data().customers.change(customer->id, [&](Customer& c) { c.balance = customerBalance; });
        EXPECT_EQ(test::dataText(data()), before);
        EXPECT_EQ(state->cart().toJson(), cart);
        // Nothing changed, so nobody may be told of a change.
        EXPECT_EQ(notifications, 0);
        // A refused action must not leave a write waiting either, as it could go out later.
        EXPECT_FALSE(state->store().hasDue());
    }
}

}  // namespace
}  // namespace calvera
