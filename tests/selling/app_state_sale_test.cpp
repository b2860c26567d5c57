// Completing a sale through the AppState on a real data folder, and the cart operations.

#include "frame/app_state.h"

#include "support/state_fixture.h"

#include "selling/cart_pricing.h"
#include "storage/json_store.h"
#include "support/print_to.h"
#include "support/settle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace calvera {
namespace {

// The fixed time the tests run at. It also places the documents they look for: a sale made now
// goes to sales-2025-04-10.json, and days.json lists 2025-04-10.
const LocalTime kNow = LocalTime::fromParts(2025, 4, 10, 14, 30);
// Both batch dates lie after kNow, and March comes before May, so stock leaves the March batch
// first.
const LocalTime kMarch = LocalTime::fromParts(2026, 3, 31);
const LocalTime kMay = LocalTime::fromParts(2026, 5, 31);

QString q(const char* s) { return QString::fromUtf8(s); }

// Joins the test framework to a state on a temporary data folder. Each test calls open() before it
// uses the state. The add helpers change memory only, so a test that compares files before and
// after a sale calls saveCatalogue() once its records are in place.
class AppStateSale : public ::testing::Test, protected test::TempState {
protected:
    AppStateSale() : TempState(kNow) {}

    using TempState::fileOf;
    // This overload would hide the inherited one taking a QString, which does the work here, but
    // for the using declaration above it.
    QString fileOf(const char* document) const { return fileOf(q(document)); }

    // The stock argument counts only for a product without batches; with batches the stock is
    // their sum, so 5 and 3 packs give 8 whatever is passed. The returned pointer is the object
    // put into the state, so a test can read its stock through it after a sale.
    std::shared_ptr<const Product> addProduct(const char* name, Money price, const char* barcode, std::vector<Batch> batches,
                                              double stock = 0) {
        auto p = std::make_shared<Product>(q(name), q("box"), price);
        p->barcode = q(barcode);
        p->cost = price / 2;
        p->batches = std::move(batches);
        p->stock = stock;
        // Runs after both batches and stock are set, and before the product is put into the state.
        p->recomputeStock();
        state->data().products.insertOrAssign(p->id, p);
        return p;
    }

    // The balance is what the customer already owes: the credit part of a sale is added to it.
    std::shared_ptr<const Customer> addCustomer(const char* name, Money balance = 0) {
        auto c = std::make_shared<Customer>(q(name));
        c->balance = balance;
        state->data().customers.insertOrAssign(c->id, c);
        return c;
    }

    // Writes the catalogue as it is now, as if it had been saved earlier.
    void saveCatalogue() {
        // Each save is waited for, so the files are complete when a test reads them, and a save
        // that fails throws here instead of passing unnoticed.
        state->store().saveProducts(state->data()).waitForFinished();
        state->store().saveCustomers(state->data()).waitForFinished();
        state->store().saveCounters(state->data()).waitForFinished();
    }

    // Gives an AppData apart from the state's own, so that a test can set what was written against
    // what is in memory.
    AppData reload() { return reread(); }

    std::string rawDocument(const char* document) { return raw(q(document)).toStdString(); }
};

using test::errorOf;

TEST_F(AppStateSale, CompletedSaleIsWrittenToEveryDocumentItTouches) {
    open();
    auto lumidrop = addProduct("Lumidrop", 1000, "5901", {Batch{q("MAY"), kMay, 5}, Batch{q("MAR"), kMarch, 3}});
    auto zinnol = addProduct("Zinnol", 250, "5902", {}, 10);
    auto ilse = addCustomer("Ilse Marrow", 300);
    // The counter holds the last number given out, so the next sale becomes S-000042 and leaves 42
    // behind.
    state->data().counters.insertOrAssign(q("sale"), 41);
    saveCatalogue();

    state->addToCart(lumidrop);
    state->addToCart(lumidrop);
    state->addToCart(lumidrop);
    state->addToCart(lumidrop);  // one line of 4 packs
    // Spaces around a typed or scanned code are ignored.
    ASSERT_TRUE(state->addByCode(q(" 5902 ")));
    state->setCustomer(ilse);
    ASSERT_EQ(state->cart().lines.size(), 2u);
    // 4 packs at 1000 and one at 250.
    ASSERT_EQ(state->cartTotals().total, 4250);
    const QString oldCart = state->cart().id;

    // Adding to the cart and setting the customer notify too, so the count starts again just
    // before the sale.
    notifications = 0;
    // 5000 is offered for 4250, with credit named first, to show how the sale splits the payments
    // and works out change.
    QFuture<Sale> done = state->completeSale({{PayMethod::credit, 2000}, {PayMethod::cash, 3000}});
    // The cart is replaced and the screens told before the writes are done.
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(state->cart().lines.empty());
    EXPECT_NE(state->cart().id, oldCart);
    EXPECT_FALSE(state->cart().customer);

    // Checked before result(), which would throw the failure of a refused or unsaved sale.
    ASSERT_EQ(errorOf(done), QString());
    const Sale sale = done.result();
    EXPECT_EQ(sale.number, q("S-000042"));
    // The recorded cash is what stays in the till: 3000 offered less 750 change is 2250. With the
    // 2000 on credit that makes the total of 4250. Cash comes first though credit was given first.
    EXPECT_EQ(sale.payments, (std::vector<Payment>{{PayMethod::cash, 2250}, {PayMethod::credit, 2000}}));
    EXPECT_EQ(sale.change, 750);
    ASSERT_EQ(state->data().sales.size(), 1u);
    EXPECT_EQ(state->data().sales[0], sale);

    EXPECT_EQ(rawDocument("days.json"), R"(["2025-04-10"])");
    const AppData disk = reload();
    ASSERT_EQ(disk.sales.size(), 1u);
    EXPECT_EQ(disk.sales[0].toJson(), sale.toJson());
    EXPECT_EQ(disk.counters.value(q("sale")), 42);
    const Product& lumidropOnDisk = **disk.products.find(lumidrop->id);
    // The 4 packs sold take all 3 of the March batch, then 1 of the 5 in May. The batches keep
    // their order in the list, and the emptied one stays with quantity 0.
    EXPECT_EQ(lumidropOnDisk.batches, (std::vector<Batch>{Batch{q("MAY"), kMay, 4}, Batch{q("MAR"), kMarch, 0}}));
    EXPECT_DOUBLE_EQ(lumidropOnDisk.stock, 4);
    EXPECT_DOUBLE_EQ((*disk.products.find(zinnol->id))->stock, 9);
    // The 300 owed before plus the 2000 put on credit.
    EXPECT_EQ((*disk.customers.find(ilse->id))->balance, 2300);
    // Moves of equal times may come back in either order.
    ASSERT_EQ(disk.moves.size(), 2u);
    // Sorting the JSON text of the moves on both sides makes the comparison independent of their
    // order.
    std::vector<std::string> written, inMemory;
    for (const StockMove& m : disk.moves) written.push_back(m.toJson());
    for (const StockMove& m : state->data().moves) inMemory.push_back(m.toJson());
    std::sort(written.begin(), written.end());
    std::sort(inMemory.begin(), inMemory.end());
    EXPECT_EQ(written, inMemory);
    // One line of the cart makes one move, even when it draws on two batches; the batches are
    // named in the order they were used.
    const StockMove& first = state->data().moves[0];
    EXPECT_EQ(first.batch, q("MAR, MAY"));
    EXPECT_DOUBLE_EQ(first.delta, -4);
    EXPECT_EQ(first.ref, q("S-000042"));
}

TEST_F(AppStateSale, RefusedSaleChangesNothing) {
    open();
    auto zinnol = addProduct("Zinnol", 250, "5902", {}, 10);
    saveCatalogue();
    state->addToCart(zinnol);
    const QString cartId = state->cart().id;
    const std::string productsBefore = rawDocument("products.json");
    notifications = 0;

    QFuture<Sale> refused = state->completeSale({{PayMethod::cash, 100}});
    // The message is still the untranslated pattern, with its placeholder not filled in.
    EXPECT_EQ(errorOf(refused), q("Payment is short by {amount}."));
    AppState::CompletedSale none = state->completeSaleNow({});  // refused in its future, never thrown
    EXPECT_FALSE(none.sale);
    EXPECT_THROW(none.saved.waitForFinished(), AppError);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(state->cart().id, cartId);
    EXPECT_EQ(state->cart().lines.size(), 1u);
    EXPECT_TRUE(state->data().sales.empty());
    EXPECT_DOUBLE_EQ(zinnol->stock, 10);
    // Lets any write still queued reach the disk first; otherwise the unchanged file would prove
    // nothing.
    state->store().drain();
    EXPECT_EQ(rawDocument("products.json"), productsBefore);
    // saveCatalogue() does not write this document, so it would exist only if the refused sale had
    // been saved.
    EXPECT_FALSE(QFileInfo::exists(fileOf("days.json")));
}

// A failed write reaches the caller; the Sale stays in memory and the cart is new. After a file
// system failure, the next sale's save writes both sales.
TEST_F(AppStateSale, FailedWriteReachesTheCallerAndTheSaleStaysInMemory) {
    open();
    auto zinnol = addProduct("Zinnol", 250, "5902", {}, 10);
    saveCatalogue();
    // A folder where the document's temporary file goes: its writes fail.
    const QString blocker = fileOf("sales-2025-04-10.json") + q(".tmp");
    ASSERT_TRUE(QDir().mkpath(blocker));

    state->addToCart(zinnol);
    notifications = 0;
    AppState::CompletedSale first = state->completeSaleNow({{PayMethod::cash, 500}});
    ASSERT_TRUE(first.sale);
    EXPECT_EQ(first.sale->number, q("S-000001"));
    EXPECT_EQ(first.sale->change, 250);
    EXPECT_TRUE(errorOf(first.saved).startsWith(q("storage: ")));
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(state->cart().lines.empty());
    ASSERT_EQ(state->data().sales.size(), 1u);
    EXPECT_DOUBLE_EQ(zinnol->stock, 9);

    state->addToCart(zinnol);
    // The error is read while the blocking folder is still there, so this second write has failed
    // before the folder is removed.
    EXPECT_TRUE(errorOf(state->completeSale({{PayMethod::cash, 250}})).startsWith(q("storage: ")));
    EXPECT_EQ(state->data().sales.size(), 2u);

    ASSERT_TRUE(QDir(blocker).removeRecursively());
    state->addToCart(zinnol);
    QFuture<Sale> third = state->completeSale({{PayMethod::card, 250}});
    ASSERT_EQ(errorOf(third), QString());
    // The two sales whose writes failed keep their numbers, so the third gets the next one and no
    // number is used twice.
    EXPECT_EQ(third.result().number, q("S-000003"));

    const AppData disk = reload();
    ASSERT_EQ(disk.sales.size(), 3u);
    EXPECT_EQ(disk.sales[0].number, q("S-000001"));
    EXPECT_EQ(disk.counters.value(q("sale")), 3);
    // All three sales reach the disk with the third save: 10 packs less one for each sale.
    EXPECT_DOUBLE_EQ((*disk.products.find(zinnol->id))->stock, 7);
    EXPECT_EQ(disk.moves.size(), 3u);
    EXPECT_EQ(rawDocument("days.json"), R"(["2025-04-10"])");
}

TEST_F(AppStateSale, SavesRefusedAfterAFailedLoadReachTheCaller) {
    QDir().mkpath(folder().directory());
    QFile days(fileOf("days.json"));
    ASSERT_TRUE(days.open(QIODevice::WriteOnly));
    days.write("{}");  // not a list: the load fails and the savers stay blocked
    // Closing flushes the text to disk, which must happen before open() loads the folder.
    days.close();
    open();
    ASSERT_TRUE(state->loadError().has_value());

    auto zinnol = addProduct("Zinnol", 250, "5902", {}, 10);
    state->addToCart(zinnol);
    QFuture<Sale> done = state->completeSale({{PayMethod::cash, 250}});
    EXPECT_EQ(errorOf(done), QString::fromLatin1(kSavedDataUnreadable));
    // Refused before the sale is made: nothing is in memory that could never be written.
    EXPECT_TRUE(state->data().sales.empty());
    EXPECT_EQ(state->cart().lines.size(), 1u);
    EXPECT_EQ(zinnol->stock, 10);
    state->store().drain();
    // The unreadable document is left as it was found, not replaced by a new list.
    EXPECT_EQ(rawDocument("days.json"), "{}");
}

TEST_F(AppStateSale, AddByCodeAddsOnePackOfTheProductFound) {
    open();
    auto a = std::make_shared<Product>(q("Paracetamol"), q("box"), 120);
    a->sku = q("PCM-500");
    state->data().products.insertOrAssign(a->id, a);
    auto hidden = addProduct("Hidden", 50, "4000", {});
    // The product keeps its barcode, yet an inactive product is not found by it.
    state->data().products.setActive(hidden->id, false);
    Cart& cart = state->cart();
    EXPECT_FALSE(state->addByCode(q("nothing")));
    EXPECT_FALSE(state->addByCode(q("4000")));
    EXPECT_FALSE(state->addByCode(q("  ")));
    EXPECT_TRUE(cart.lines.empty());

    EXPECT_TRUE(state->addByCode(q(" pcm-500 ")));
    EXPECT_TRUE(state->addByCode(q("PCM-500")));
    // Codes match whatever their case, so both calls find the same product and the second raises
    // the quantity of its line.
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.lines[0].product, a);
    EXPECT_EQ(cart.lines[0].qty, 2);
    EXPECT_FALSE(cart.lines[0].loose);
    EXPECT_EQ(cart.lines[0].unitPrice, 120);
}

TEST_F(AppStateSale, CartOperationsChangeTheCurrentCartAndNotify) {
    open();
    auto zinnol = addProduct("Zinnol", 250, "5902", {}, 10);
    auto cortavex = addProduct("Cortavex", 1000, "5903", {}, 10);
    // With 4 units in a pack priced 1000, a loose unit costs 250.
    state->data().products.change(cortavex->id, [&](auto& r) { r.packSize = 4; });
    auto ilse = addCustomer("Ilse Marrow");
    Cart& cart = state->cart();

    // One operation on the cart: what it does, whether the screens must be told, and what must
    // hold afterwards.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool notifies;
        std::function<void()> check;
    };
    // Never put into the cart, so its id matches no line there.
    CartLine foreign(zinnol, 1, false);
    // The steps share one cart and run in this order; later ones rely on the lines and positions
    // earlier ones left.
    const std::vector<Step> steps = {
        {"add a pack", [&] { state->addToCart(zinnol); }, true, [&] { EXPECT_EQ(cart.lines.size(), 1u); }},
        {"add a loose unit", [&] { state->addToCart(cortavex, true); }, true,
         [&] {
             // Guards the index below: a failed assertion leaves this lambda before a missing
             // second line is read.
             ASSERT_EQ(cart.lines.size(), 2u);
             EXPECT_TRUE(cart.lines[1].loose);
             EXPECT_EQ(cart.lines[1].unitPrice, 250);
         }},
        {"add by code", [&] { EXPECT_TRUE(state->addByCode(q("5902"))); }, true,
         [&] { EXPECT_EQ(cart.lines[0].qty, 2); }},
        {"add by an unknown code", [&] { EXPECT_FALSE(state->addByCode(q("0000"))); }, false,
         [&] { EXPECT_EQ(cart.lines.size(), 2u); }},
        {"set a quantity", [&] { state->setLineQty(cart.lines[0].id, 3); }, true,
         [&] { EXPECT_EQ(cart.lines[0].qty, 3); }},
        {"set a price", [&] { state->setLinePrice(cart.lines[0].id, -5); }, true,
         [&] { EXPECT_EQ(cart.lines[0].unitPrice, -5); }},
        {"set a line discount", [&] { state->setLineDiscount(cart.lines[0].id, Discount{10, 0}); }, true,
         [&] { EXPECT_EQ(cart.lines[0].discount, (Discount{10, 0})); }},
        {"a line of another cart changes nothing",
         [&] {
             state->setLinePrice(foreign.id, 1);
             state->setLineDiscount(foreign.id, Discount{0, 5});
             state->setLineQty(foreign.id, 0);
             state->removeLine(foreign.id);
         },
         false, [&] { EXPECT_EQ(cart.lines.size(), 2u); }},
        {"set the cart discount", [&] { state->setCartDiscount(Discount{0, 100}); }, true,
         [&] { EXPECT_EQ(cart.discount, (Discount{0, 100})); }},
        {"set the customer", [&] { state->setCustomer(ilse); }, true, [&] { EXPECT_EQ(cart.customer, ilse); }},
        {"clear the customer", [&] { state->setCustomer(nullptr); }, true, [&] { EXPECT_FALSE(cart.customer); }},
        {"totals of the current cart", [&] { EXPECT_EQ(state->cartTotals(), cartTotals(cart, state->data().settings)); },
         false, [] {}},
        {"quantity 0 removes the line", [&] { state->setLineQty(cart.lines[0].id, 0); }, true,
         [&] {
             // Removing the first line moves the loose cortavex line to position 0, where the next
             // step removes it.
             ASSERT_EQ(cart.lines.size(), 1u);
             EXPECT_EQ(cart.lines[0].product, cortavex);
         }},
        {"remove a line", [&] { state->removeLine(cart.lines[0].id); }, true, [&] { EXPECT_TRUE(cart.lines.empty()); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        notifications = 0;
        s.act();
        // Exactly one notification for a change, however much it alters, and none for a call that
        // changes nothing.
        EXPECT_EQ(notifications, s.notifies ? 1 : 0);
        s.check();
    }

    state->addToCart(zinnol);
    const QString before = state->cart().id;
    notifications = 0;
    state->clearCart();
    EXPECT_EQ(notifications, 1);
    // Clearing starts a new cart with its own id and creation time, rather than emptying the old
    // one.
    EXPECT_NE(state->cart().id, before);
    EXPECT_TRUE(state->cart().lines.empty());
    EXPECT_EQ(state->cart().createdAt, kNow);
}

}  // namespace
}  // namespace calvera
