/*
 * Checks how carts are set aside and taken up again, first on plain lists and then through the
 * application state with a real file behind it. Holding moves the current cart to the end of the
 * held list and starts an empty one; resuming takes a cart out of the list and parks the current
 * one if it has lines. Each change is made in memory first and then written as a whole document,
 * so tests wait for the returned future before reading the file. The prescription tests in between
 * cover the text rules and which products call for a prescription.
 */
#include "selling/held_sales.h"

#include "frame/app_state.h"
#include "records/cart_ids.h"
#include "selling/sale_completion.h"
#include "storage/json_store.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace calvera;

namespace {

// Times differ by day and hour alone, which is enough to tell a new cart's creation time from that
// of an older one.
LocalTime at(int day, int hour = 10) { return LocalTime::fromParts(2025, 6, day, hour, 0, 0); }

// Returned as a shared pointer because cart lines refer to product records: several lines can name
// the same one, and tests can compare identity as well as content.
std::shared_ptr<Product> product(const char* name, Money price, bool rxOnly = false) {
    auto p = std::make_shared<Product>(QString::fromUtf8(name), QStringLiteral("box"), price);
    p->rxOnly = rxOnly;
    return p;
}

// Every line gets a product record of its own, with quantities 1, 2, 3 and so on. Tests use the
// number of lines to recognise a cart whose id may change.
Cart cartWith(int lines, const QString& id) {
    Cart c(at(1));
    c.id = id;
    for (int i = 0; i < lines; ++i) c.lines.emplace_back(product("Gauze", 250), 1.0 + i, false);
    return c;
}

std::vector<QString> idsOf(const std::vector<Cart>& carts) {
    std::vector<QString> ids;
    for (const Cart& c : carts) ids.push_back(c.id);
    return ids;
}

// ---- the held list in memory ----

TEST(HeldSalesTest, HoldParksOnlyACartWithLines) {
    for (const int lines : {0, 1, 3}) {
        SCOPED_TRACE(lines);
        std::vector<Cart> held{cartWith(1, QStringLiteral("a"))};
        Cart current = cartWith(lines, QStringLiteral("cur"));
        // The return value is the sole sign that something was parked. With no lines, both the
        // list and the current cart must stay as they were, including the cart's id.
        const bool parked = holdCart(held, current, at(2, 15));
        EXPECT_EQ(parked, lines > 0);
        if (parked) {
            EXPECT_EQ(idsOf(held), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("cur")}));
            EXPECT_EQ(held.back().lines.size(), std::size_t(lines));
            // A new empty cart, created now, with an id of its own.
            EXPECT_TRUE(current.lines.empty());
            EXPECT_EQ(current.createdAt, at(2, 15));
            EXPECT_NE(current.id, QStringLiteral("cur"));
            EXPECT_EQ(current.id.size(), 10);
            EXPECT_FALSE(current.customer || current.rx);
        } else {
            EXPECT_EQ(idsOf(held), std::vector<QString>{QStringLiteral("a")});
            EXPECT_EQ(current.id, QStringLiteral("cur"));
        }
    }
}

// The list has a, b and c before each case. Resuming a while a cart with two lines is open removes
// a and appends the open one, giving b, c, cur. If the open cart has no lines, the list simply
// gets one shorter.
TEST(HeldSalesTest, ResumeParksACurrentCartWithLinesAtTheEnd) {
    struct Case {
        int currentLines;
        std::size_t index;
        std::vector<const char*> heldAfter;
    } const cases[] = {
        {0, 0, {"b", "c"}},            // an empty current cart is dropped
        {0, 2, {"a", "b"}},
        {2, 0, {"b", "c", "cur"}},     // the list keeps its length
        {2, 1, {"a", "c", "cur"}},
        {1, 2, {"a", "b", "cur"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.currentLines << " lines, index " << c.index);
        std::vector<Cart> held{cartWith(1, QStringLiteral("a")), cartWith(2, QStringLiteral("b")),
                               cartWith(3, QStringLiteral("c"))};
        // Copied first, because resuming takes the chosen cart out of the list and the index then
        // means another cart or none.
        const QString chosen = held[c.index].id;
        Cart current = cartWith(c.currentLines, QStringLiteral("cur"));
        ASSERT_TRUE(resumeHeldCart(held, current, c.index));
        std::vector<QString> expected;
        for (const char* id : c.heldAfter) expected.push_back(QString::fromLatin1(id));
        EXPECT_EQ(idsOf(held), expected);
        EXPECT_EQ(current.id, chosen);
    }
}

// Index 1 is one past the end of a list of one, the nearest wrong value. Both functions report it
// by returning false, and index 0 then still works.
TEST(HeldSalesTest, IndexesOutOfRangeChangeNothing) {
    std::vector<Cart> held{cartWith(1, QStringLiteral("a"))};
    Cart current = cartWith(1, QStringLiteral("cur"));
    EXPECT_FALSE(resumeHeldCart(held, current, 1));
    EXPECT_FALSE(deleteHeldCart(held, 5));
    EXPECT_EQ(idsOf(held), std::vector<QString>{QStringLiteral("a")});
    EXPECT_EQ(current.id, QStringLiteral("cur"));
    EXPECT_TRUE(deleteHeldCart(held, 0));
    EXPECT_TRUE(held.empty());
}

// An index is good until the list next changes, whereas an id can be looked up again. After the
// first cart is deleted, x is found at 1 instead of 2.
TEST(HeldSalesTest, FindHeldGoesByIdAlone) {
    std::vector<Cart> held{cartWith(1, QStringLiteral("a")), cartWith(2, QStringLiteral("b")),
                           cartWith(1, QStringLiteral("x"))};
    EXPECT_EQ(findHeld(held, QStringLiteral("b")), std::optional<std::size_t>(1));
    EXPECT_EQ(findHeld(held, QStringLiteral("x")), std::optional<std::size_t>(2));
    EXPECT_EQ(findHeld(held, QStringLiteral("y")), std::nullopt);
    // The list changes under a chosen id: it still names its own cart, wherever it went.
    ASSERT_TRUE(deleteHeldCart(held, 0));
    EXPECT_EQ(findHeld(held, QStringLiteral("x")), std::optional<std::size_t>(1));
}

// An empty id is treated like any other: the first cart with it keeps it and the second gets a new
// one. Of x, empty, x, empty and y, the carts at 2 and 3 are therefore renamed.
TEST(HeldSalesTest, RepeatedIdsAreMadeDistinctKeepingTheFirst) {
    std::vector<Cart> held{cartWith(1, QStringLiteral("x")), cartWith(2, QString()), cartWith(3, QStringLiteral("x")),
                           cartWith(4, QString()), cartWith(5, QStringLiteral("y"))};
    makeCartIdsDistinct(held);
    EXPECT_EQ(held[0].id, QStringLiteral("x"));
    EXPECT_EQ(held[1].id, QString());
    EXPECT_EQ(held[4].id, QStringLiteral("y"));
    QSet<QString> ids;
    for (const Cart& c : held) ids.insert(c.id);
    EXPECT_EQ(ids.size(), 5);
    // The carts were built with 1 to 5 lines, so matching counts show that order and contents
    // stayed put while ids changed.
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i].lines.size(), i + 1);
}

// ---- prescriptions ----

TEST(PrescriptionTest, BlankIgnoresTheNoteAndSpaces) {
    // The note comes last and does not count: a prescription with nothing but a note is still
    // blank. The no-break space must be treated as a space, like the tab.
    struct Case {
        Prescription rx;
        bool blank;
    } const cases[] = {
        {{}, true},
        {{QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral("\u00a0"), QString()}, true},
        {{QString(), QString(), QString(), QStringLiteral("take with food")}, true},
        {{QStringLiteral("Mira"), QString(), QString(), QString()}, false},
        {{QString(), QStringLiteral("Dr. Okafor"), QString(), QString()}, false},
        {{QString(), QString(), QStringLiteral("RX-1"), QString()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rx.toJson());
        EXPECT_EQ(isBlank(c.rx), c.blank);
    }
}

// All four texts lose their outer white space, including tabs and line ends. A patient of nothing
// but white space gives no prescription, even when the other texts are filled in.
TEST(PrescriptionTest, SaveTrimsEveryTextAndNeedsAPatient) {
    const auto saved = readPrescription({QStringLiteral("  Mira Osei "), QStringLiteral(" Dr. Okafor"),
                                         QStringLiteral("RX-7  "), QStringLiteral("\ttwice a day\n")});
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, (Prescription{QStringLiteral("Mira Osei"), QStringLiteral("Dr. Okafor"),
                                    QStringLiteral("RX-7"), QStringLiteral("twice a day")}));
    // The last text is an ideographic space and U+FEFF. QString::trimmed would leave the second
    // one standing, as Qt does not class it as a space, so the blank check has to cover it
    // separately.
    for (const char* patient : {"", "   ", "\u3000\ufeff"}) {
        EXPECT_FALSE(readPrescription({QString::fromUtf8(patient), QStringLiteral("Dr. Okafor"),
                                       QStringLiteral("RX-7"), QString()}))
            << patient;
    }
}

// The order comes from the first line on which each product appears, so the insulin pen precedes
// the amoxicillin. Further lines of the same product add no name, even when one is sold loose.
TEST(PrescriptionTest, NamesEachPrescriptionOnlyProductOnceInLineOrder) {
    Cart cart(at(1));
    auto amox = product("Amoxicillin 250", 1000, true);
    auto gauze = product("Gauze", 250);
    auto insulin = product("Insulin pen", 4000, true);
    EXPECT_FALSE(hasRxOnly(cart));
    cart.lines.emplace_back(gauze, 1.0, false);
    EXPECT_FALSE(hasRxOnly(cart));
    EXPECT_TRUE(rxOnlyNames(cart).isEmpty());
    cart.lines.emplace_back(insulin, 1.0, false);
    cart.lines.emplace_back(amox, 1.0, false);
    cart.lines.emplace_back(amox, 2.0, true);     // the same product again, loose
    cart.lines.emplace_back(insulin, 1.0, false);
    EXPECT_TRUE(hasRxOnly(cart));
    EXPECT_EQ(rxOnlyNames(cart), (QStringList{QStringLiteral("Insulin pen"), QStringLiteral("Amoxicillin 250")}));
}

// Without a customer or a prescription the draft is empty. The customer's name is merely a
// starting value and must not be merged into a stored prescription that lacks a patient.
TEST(PrescriptionTest, DraftTakesThePrescriptionElseTheCustomersName) {
    Cart cart(at(1));
    EXPECT_EQ(prescriptionDraft(cart), Prescription{});
    cart.customer = std::make_shared<Customer>(QStringLiteral("Ana Ruiz"));
    EXPECT_EQ(prescriptionDraft(cart).patient, QStringLiteral("Ana Ruiz"));
    // A stored prescription wins, even with an empty patient.
    cart.rx = Prescription{QString(), QStringLiteral("Dr. Okafor"), QStringLiteral("RX-1"), QStringLiteral("n")};
    EXPECT_EQ(prescriptionDraft(cart), *cart.rx);
}

// ---- through the AppState and the held-sales document ----

class HeldDocumentTest : public ::testing::Test {
protected:
    // A fresh folder for each test. States opened one after the other within a test share it,
    // which is how a restart is played through.
    QTemporaryDir tmp;
    // The state reads this through the function it is given, so assigning a new value moves the
    // clock of a state that is already open.
    LocalTime clockNow = at(3, 9);

    // The clock function holds a pointer to the fixture, so the state must not outlive it. Loading
    // happens here, which means a test that prepares a document by hand has to write it before
    // calling this.
    std::unique_ptr<AppState> openState() {
        auto state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), tmp.path())),
            [this] { return clockNow; });
        state->load();
        return state;
    }

    // The held-sales document as stored, or "" when there is none.
    std::string heldOnDisk() {
        // A separate store on the same folder sees what has reached the disk and nothing of the
        // state's memory. Callers must wait for the write first.
        JsonStore reader(DataFolder(QStringLiteral("calvera"), tmp.path()));
        // The store adds its own extension to this name, so the file on disk is held.json.json,
        // the path other tests use directly.
        const auto doc = reader.readJson(QStringLiteral("held.json"));
        return doc ? doc->root().toJson() : std::string();
    }

    // Builds the document text by hand, with a comma before every cart but the first, so it can be
    // written without going through the store.
    static std::string listJson(const std::vector<const Cart*>& carts) {
        std::string s = "[";
        for (const Cart* c : carts) s += (s.size() > 1 ? "," : "") + c->toJson();
        return s + "]";
    }

    // A cart worth holding: two products of the catalogue, a customer, a discount, a note and a
    // prescription.
    static void fillCart(AppState& state, const char* customerName) {
        // The catalogue and the cart lines share the same product records, which lets tests
        // compare pointers after a resume. Lines are appended, so call this on an empty cart.
        auto amox = product("Amoxicillin 250", 1000, true);
        auto gauze = product("Gauze", 250);
        state.data().products.insertOrAssign(amox->id, amox);
        state.data().products.insertOrAssign(gauze->id, gauze);
        auto customer = std::make_shared<Customer>(QString::fromUtf8(customerName));
        customer->phone = QStringLiteral("0700 111");
        customer->balance = 1250;
        state.data().customers.insertOrAssign(customer->id, customer);
        Cart& cart = state.cart();
        cart.lines.emplace_back(amox, 2.0, false, Discount{10, 0});
        cart.lines.emplace_back(gauze, 3.0, true, Discount{}, 99);
        cart.discount = Discount{0, 150};
        cart.customer = customer;
        cart.note = QStringLiteral("pick up at 5");
        cart.rx = Prescription{QString::fromUtf8(customerName), QStringLiteral("Dr. Okafor"),
                               QStringLiteral("RX-1"), QString()};
    }
};

TEST_F(HeldDocumentTest, HoldThenResumeGivesBackTheSameCart) {
    auto state = openState();
    fillCart(*state, "Ana Ruiz");
    // The copy of the cart has its own list of lines but points at the same products and customer,
    // so it can serve as the reference for the identity checks at the end.
    const Cart before = state->cart();
    const std::string beforeJson = before.toJson();

    // Without the wait, the file could be read before the write has reached it.
    state->holdSale().waitForFinished();
    ASSERT_EQ(state->data().held.size(), 1u);
    EXPECT_TRUE(state->cart().lines.empty());
    EXPECT_EQ(heldOnDisk(), "[" + beforeJson + "]");

    state->resumeHeld(state->data().held.front()).waitForFinished();
    EXPECT_TRUE(state->data().held.empty());
    // Resuming the last held cart leaves an empty list in the document and does not remove the
    // file.
    EXPECT_EQ(heldOnDisk(), "[]");
    const Cart& back = state->cart();
    EXPECT_EQ(back.toJson(), beforeJson);
    // In memory the lines and the customer are still the stored records themselves.
    ASSERT_EQ(back.lines.size(), 2u);
    for (std::size_t i = 0; i < back.lines.size(); ++i) EXPECT_EQ(back.lines[i].product, before.lines[i].product);
    EXPECT_EQ(back.customer, before.customer);
}

TEST_F(HeldDocumentTest, AHeldCartReadBackHoldsCopiesOfItsRecords) {
    // Lives outside the block because the first state, and the cart with it, is gone when the
    // comparison is made.
    std::string heldJson;
    {
        auto state = openState();
        fillCart(*state, "Ana Ruiz");
        heldJson = state->cart().toJson();
        // fillCart puts its records in memory alone. Without these two saves the restarted state
        // would have no stored records to compare the copies with.
        state->store().saveProducts(state->data());
        state->store().saveCustomers(state->data());
        state->holdSale().waitForFinished();
    }
    auto state = openState();  // a restart
    ASSERT_EQ(state->data().held.size(), 1u);
    const Cart& held = state->data().held.front();
    EXPECT_EQ(held.toJson(), heldJson);
    // Full copies, apart from the stored records of the same ids.
    ASSERT_EQ(held.lines.size(), 2u);
    for (const CartLine& line : held.lines) {
        const auto stored = state->data().products.value(line.product->id);
        ASSERT_TRUE(stored);
        // The pointers must differ while the contents agree: after a restart, the held cart is
        // built from its own document and not linked to the catalogue.
        EXPECT_NE(line.product, stored);
        EXPECT_EQ(line.product->toJson(), stored->toJson());
    }
    ASSERT_TRUE(held.customer);
    const auto storedCustomer = state->data().customers.value(held.customer->id);
    ASSERT_TRUE(storedCustomer);
    EXPECT_NE(held.customer, storedCustomer);
    EXPECT_EQ(*held.customer, *storedCustomer);
    EXPECT_EQ(held.customer->balance, 1250);

    // The reference points into the held list, which loses this cart on resuming, so the checks
    // that follow use the saved text and not the reference.
    state->resumeHeld(held).waitForFinished();
    EXPECT_EQ(state->cart().toJson(), heldJson);
    EXPECT_EQ(state->cart().rx->doctor, QStringLiteral("Dr. Okafor"));
}

TEST_F(HeldDocumentTest, TheDocumentFollowsHoldResumeAndDelete) {
    auto state = openState();
    fillCart(*state, "Ana Ruiz");
    const std::string first = state->cart().toJson();
    // Not waited for, because the second hold writes the whole list again. Waiting for that later
    // write is enough to find both carts in the file.
    state->holdSale();
    // Applies to carts created from now on. The cart filled next was already created at 9, when
    // the first hold replaced the current cart.
    clockNow = at(3, 10);
    fillCart(*state, "Bo Lee");
    const std::string second = state->cart().toJson();
    state->holdSale().waitForFinished();
    EXPECT_EQ(heldOnDisk(), "[" + first + "," + second + "]");

    // Resuming the first while a third cart is being sold parks the third at the end.
    fillCart(*state, "Cy Dunn");
    const std::string third = state->cart().toJson();
    // The list is first and second while the third is open. Taking out the first and appending the
    // third leaves second, third.
    state->resumeHeld(state->data().held[0]).waitForFinished();
    EXPECT_EQ(state->cart().toJson(), first);
    EXPECT_EQ(heldOnDisk(), "[" + second + "," + third + "]");

    state->deleteHeld(state->data().held[0]).waitForFinished();
    EXPECT_EQ(heldOnDisk(), "[" + third + "]");

    // Holding an empty cart and deleting a cart that is not held write nothing.
    state->resetCart();
    // With the file gone, any write at all would bring it back, even one with unchanged contents.
    QFile::remove(tmp.path() + QStringLiteral("/calvera/held.json.json"));
    state->holdSale().waitForFinished();
    state->deleteHeld(cartWith(1, QStringLiteral("nowhere"))).waitForFinished();
    // Lets any write still queued finish, so that an unwanted one would show in the check below.
    state->store().drain();
    EXPECT_EQ(heldOnDisk(), "");
    // The third cart is still held in memory, which shows that the missing file comes from the
    // removal above and not from a change to the list.
    EXPECT_EQ(state->data().held.size(), 1u);
}

TEST_F(HeldDocumentTest, ACartWithARepeatedIdIsResumedByItsOwnRow) {
    // A hand-edited document holds two carts with one id: each keeps a cart of its own.
    Cart first = cartWith(0, QStringLiteral("same"));
    // The notes tell the carts apart, as they have the same id and no lines.
    first.note = QStringLiteral("first");
    Cart second = cartWith(0, QStringLiteral("same"));
    second.note = QStringLiteral("second");
    // No state has been opened yet, so the data folder does not exist and has to be made by hand.
    QDir().mkpath(tmp.path() + QStringLiteral("/calvera"));
    QFile doc(tmp.path() + QStringLiteral("/calvera/held.json.json"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write(QByteArray::fromStdString(listJson({&first, &second})));
    doc.close();
    auto state = openState();
    // Rules out a failed load first, which would make the checks on the list misleading.
    ASSERT_FALSE(state->loadError());
    ASSERT_EQ(state->data().held.size(), 2u);
    EXPECT_EQ(state->data().held[0].id, QStringLiteral("same"));
    // Loading gives the second cart a new id. Otherwise a lookup by id would find the first cart
    // for either row, and resuming the second would bring back the wrong note.
    EXPECT_NE(state->data().held[1].id, QStringLiteral("same"));
    state->resumeHeld(state->data().held[1]).waitForFinished();
    EXPECT_EQ(state->cart().note, QStringLiteral("second"));
    ASSERT_EQ(state->data().held.size(), 1u);
    EXPECT_EQ(state->data().held[0].note, QStringLiteral("first"));
}

// Counts the change signals: one for a hold that parks a cart, none for a hold of an empty cart
// and one for setting a prescription. The prescription goes on the new cart that the first hold
// left behind.
TEST_F(HeldDocumentTest, NotificationComesBeforeTheWrite) {
    auto state = openState();
    fillCart(*state, "Ana Ruiz");
    int notified = 0;
    QObject::connect(state.get(), &AppState::changed, [&] { ++notified; });
    state->holdSale().waitForFinished();
    EXPECT_EQ(notified, 1);
    state->holdSale().waitForFinished();  // empty now: no change, no notification
    EXPECT_EQ(notified, 1);
    state->setPrescription(Prescription{QStringLiteral("Mira"), {}, {}, {}});
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(state->cart().rx->patient, QStringLiteral("Mira"));
}

// A failed write does not undo the change. The caller learns of it through the future, while the
// held list and the current cart already show the new state.
TEST_F(HeldDocumentTest, AFailedWriteKeepsTheChangeInMemoryAndReportsIt) {
    auto state = openState();
    // Loading must have succeeded before the folder below is put in the way, so that the errors
    // seen later come from writing.
    ASSERT_FALSE(state->loadError());
    // A folder where the held-sales document belongs makes its writes fail.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/calvera/held.json.json")));
    fillCart(*state, "Ana Ruiz");
    const std::string held = state->cart().toJson();

    QFuture<void> write = state->holdSale();
    // QFuture stores an exception thrown by its task and throws it again from waitForFinished, so
    // a caller that drops the future would not hear of the failure.
    EXPECT_THROW(write.waitForFinished(), StorageError);
    ASSERT_EQ(state->data().held.size(), 1u);
    EXPECT_EQ(state->data().held[0].toJson(), held);
    // This write fails too, yet the cart moves back. The current cart was empty after the hold, so
    // nothing is parked in its place and the list ends up empty.
    EXPECT_THROW(state->resumeHeld(state->data().held[0]).waitForFinished(), StorageError);
    EXPECT_EQ(state->cart().toJson(), held);
    EXPECT_TRUE(state->data().held.empty());
}

}  // namespace
