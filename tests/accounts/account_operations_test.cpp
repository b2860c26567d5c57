// Payments, balances, ledger entries and deletion: the operations and the AppState handlers that
// notify and write the documents, over a real data folder.
#include "frame/app_state.h"
#include "frame/operations.h"

#include "support/state_fixture.h"
#include "support/print_to.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace calvera {
namespace {

// The fixed clock of these tests. Entries are compared with this exact time, and its year gives
// the ledger document its name, entries-2025.json.
const LocalTime kNow = LocalTime::fromParts(2025, 6, 1, 10, 30, 0);

// The message of the AppError that fn throws or whose future it gives holds, or nothing when there
// is none.
template <class F>
std::optional<QString> appErrorOf(F&& fn) {
    try {
        // The choice is made at compile time because a void result has no waitForFinished to call.
        // For a future, waiting rethrows the exception it holds, so an error thrown at once and
        // one delivered later end in the same catch. Exceptions of other types pass through and
        // fail the test.
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>)
            fn();
        else
            fn().waitForFinished();
    } catch (const AppError& e) {
        return e.text();
    }
    return std::nullopt;
}

// Opens a fresh state for each test through TempState, which also supplies the notification count,
// the reread of the disk and the blocking of documents. The helpers put records straight into
// memory, without a notification or a write, so what a test counts or finds on disk comes from the
// handler it calls.
class AccountsTest : public ::testing::Test, protected test::TempState {
protected:
    AccountsTest() : TempState(kNow) {}
    void SetUp() override { open(); }

    // The map and the caller share one record, so a test can read the new balance through the
    // returned pointer after a payment.
    std::shared_ptr<const Customer> customer(const QString& name, Money balance) {
        auto c = std::make_shared<Customer>(name);
        c->balance = balance;
        state->data().customers.insertOrAssign(c->id, c);
        return c;
    }
    // Suppliers are held by value, so the local s is a separate copy once inserted. The reference
    // returned is to the stored record, where payments show.
    const Supplier& supplier(const QString& name, Money balance) {
        Supplier s(name);
        s.balance = balance;
        state->data().suppliers.insertOrAssign(s.id, s);
        return *state->data().suppliers.find(s.id);
    }
    void blockDocument(const QString& doc) { ASSERT_TRUE(block(doc)); }
    // Waits for the write and gives its error text, or nothing when it succeeded. It accepts any
    // std::exception, since a failed write need not be an AppError.
    static std::optional<QString> failureOf(QFuture<void> write) {
        try {
            write.waitForFinished();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return std::nullopt;
    }
};

// ---- customer payments ----

TEST_F(AccountsTest, CustomerPaymentChecksComeFirstAndInOrder) {
    struct Case {
        const char* label;
        Money balance;
        Money amount;
        PayMethod method;
        std::optional<QString> error;
        Money after;
    };
    // The amount that is refused leaves the balance as it was. Accepted amounts are subtracted
    // with no floor at zero: 3000 less 5000 is -2000, and a credit of -250 grows to -500 when 250
    // more is paid.
    const Case cases[] = {
        {"zero is refused", 3000, 0, PayMethod::cash, u"Enter an amount more than zero."_s, 3000},
        {"a negative amount is refused", 3000, -5, PayMethod::card, u"Enter an amount more than zero."_s, 3000},
        {"the amount is checked before the method", 3000, 0, PayMethod::credit,
         u"Enter an amount more than zero."_s, 3000},
        {"the customer account is no way to pay it", 3000, 100, PayMethod::credit,
         u"Choose how the customer paid."_s, 3000},
        {"part of the balance", 3000, 1000, PayMethod::card, std::nullopt, 2000},
        {"more than owed leaves a credit", 3000, 5000, PayMethod::mobile, std::nullopt, -2000},
        {"a customer who owes nothing", 0, 1, PayMethod::other, std::nullopt, -1},
        {"a customer already in credit", -250, 250, PayMethod::cash, std::nullopt, -500},
    };
    for (const Case& c : cases) {
        // Clearing the ledger lets each row expect exactly one entry or none. Customers of earlier
        // rows stay in the map under their own ids.
        state->data().entries.clear();
        auto cust = customer(u"Amal Haddad"_s, c.balance);
        // Calls the operation itself, below the AppState handler, so this test covers the rules
        // and the ledger entry but not the notification or the writes.
        const auto error = appErrorOf([&] { state->operations().receiveCustomerPayment(*cust, c.amount, c.method); });
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_EQ(cust->balance, c.after) << c.label;
        // This must be an ASSERT: back() on an empty ledger would be undefined behaviour.
        ASSERT_EQ(state->data().entries.size(), c.error ? 0u : 1u) << c.label;
        if (c.error) continue;
        const LedgerEntry& e = state->data().entries.back();
        EXPECT_EQ(e.id.size(), 10) << c.label;
        EXPECT_EQ(e.party, u"customer"_s);
        EXPECT_EQ(e.partyId, cust->id);
        EXPECT_EQ(e.partyName, u"Amal Haddad"_s);
        EXPECT_EQ(e.amount, c.amount);
        EXPECT_EQ(e.method, c.method);
        EXPECT_EQ(e.time, kNow);
        EXPECT_EQ(e.note, u""_s);
    }
}

TEST_F(AccountsTest, RecordedCustomerPaymentIsNotifiedAndWritten) {
    auto amal = customer(u"Amal Haddad"_s, 3000);
    auto boris = customer(u"Boris Kell"_s, 700);
    // Empty until the signal arrives, so a missing notification can't be mistaken for a balance of
    // zero.
    std::optional<Money> balanceWhenNotified;
    QObject::connect(state.get(), &AppState::changed, [&] { balanceWhenNotified = amal->balance; });

    QFuture<void> written = state->recordCustomerPayment(*amal, 5000, PayMethod::card);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(balanceWhenNotified, std::optional<Money>(-2000));  // memory first, then the writes
    EXPECT_EQ(failureOf(written), std::nullopt);

    // The name in the entry is the name at the time of the payment.
    state->data().customers.change(amal->id, [](Customer& c) { c.name = u"Amal H. Haddad"_s; });
    const AppData disk = reread();
    ASSERT_TRUE(disk.customers.contains(amal->id));
    EXPECT_EQ(disk.customers.value(amal->id)->balance, -2000);
    EXPECT_EQ(disk.customers.value(boris->id)->balance, 700);
    ASSERT_EQ(disk.entries.size(), 1u);
    // The whole entry is compared, so a field lost on the way to the file or back would show here.
    EXPECT_EQ(disk.entries[0], state->data().entries.back());
    EXPECT_EQ(disk.entries[0].partyName, u"Amal Haddad"_s);
    EXPECT_TRUE(QFile::exists(fileOf(u"entries-2025.json"_s)));
}

TEST_F(AccountsTest, RefusedPaymentChangesNothingAndWritesNothing) {
    auto amal = customer(u"Amal Haddad"_s, 3000);
    EXPECT_EQ(appErrorOf([&] { return state->recordCustomerPayment(*amal, 0, PayMethod::cash); }),
              u"Enter an amount more than zero."_s);
    EXPECT_EQ(appErrorOf([&] { return state->recordCustomerPayment(*amal, 10, PayMethod::credit); }),
              u"Choose how the customer paid."_s);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(amal->balance, 3000);
    EXPECT_TRUE(state->data().entries.empty());
    // Lets queued writes finish before looking for files. Without it a document could be missing
    // merely because its write had not run yet.
    state->store().drain();
    EXPECT_FALSE(QFile::exists(fileOf(u"customers.json"_s)));
    EXPECT_FALSE(QFile::exists(fileOf(u"entries-2025.json"_s)));
}

TEST_F(AccountsTest, FailedWriteOfAPaymentIsReportedAndMemoryKeepsIt) {
    // A payment touches two documents, the customer's balance and the ledger, and the failure of
    // either one must reach the future. Each round has its own folder and state, so nothing
    // blocked or recorded in the first affects the second.
    for (const QString& blocked : {u"customers.json"_s, u"entries-2025.json"_s}) {
        QTemporaryDir other;
        AppState s(std::make_unique<JsonStore>(DataFolder(u"calvera"_s, other.path())), [] { return kNow; });
        s.load();
        auto c = std::make_shared<Customer>(u"Amal Haddad"_s);
        c->balance = 3000;
        s.data().customers.insertOrAssign(c->id, c);
        // The path is the document name with .json added. A folder at that path keeps the store
        // from putting a file there.
        ASSERT_TRUE(QDir().mkpath(other.path() + u"/calvera/"_s + blocked + u".json"_s));

        EXPECT_NE(failureOf(s.recordCustomerPayment(*c, 1000, PayMethod::cash)), std::nullopt)
            << blocked.toStdString();
        // The payment is not rolled back: 3000 less 1000 stays 2000 in memory and the ledger entry
        // stays too, although the disk lacks part of it.
        EXPECT_EQ(c->balance, 2000);
        EXPECT_EQ(s.data().entries.size(), 1u);
    }
}

// ---- supplier payments ----

TEST_F(AccountsTest, SupplierPaymentsAreCashAndRefuseNothingButTheAmount) {
    struct Case {
        const char* label;
        Money balance;
        Money amount;
        std::optional<QString> error;
        Money after;
    };
    // Paying a supplier may also pass zero: 500 paid on 300 owed leaves -200, which means the
    // supplier holds money in advance.
    const Case cases[] = {
        {"zero is refused", 800, 0, u"Enter an amount more than zero."_s, 800},
        {"a negative amount is refused", 800, -1, u"Enter an amount more than zero."_s, 800},
        {"all that is owed", 800, 800, std::nullopt, 0},
        {"more than owed goes below zero", 300, 500, std::nullopt, -200},
    };
    for (const Case& c : cases) {
        state->data().entries.clear();
        const Supplier& s = supplier(u"Medline Supply"_s, c.balance);
        // paySupplier takes no method. The entry is checked below for cash, which the operation
        // fills in itself.
        const auto error = appErrorOf([&] { state->operations().paySupplier(s, c.amount); });
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_EQ(s.balance, c.after) << c.label;
        ASSERT_EQ(state->data().entries.size(), c.error ? 0u : 1u) << c.label;
        if (c.error) continue;
        const LedgerEntry& e = state->data().entries.back();
        EXPECT_EQ(e.party, u"supplier"_s);
        EXPECT_EQ(e.partyId, s.id);
        EXPECT_EQ(e.partyName, u"Medline Supply"_s);
        EXPECT_EQ(e.amount, c.amount);
        EXPECT_EQ(e.method, PayMethod::cash);
        EXPECT_EQ(e.time, kNow);
        EXPECT_EQ(e.note, u""_s);
    }
}

TEST_F(AccountsTest, RecordedSupplierPaymentIsWritten) {
    // Copies the id out of the reference, then looks the record up again by id for the payment and
    // for the check on disk.
    const QString id = supplier(u"Medline Supply"_s, 1500).id;
    QFuture<void> written = state->recordSupplierPayment(*state->data().suppliers.find(id), 600);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(failureOf(written), std::nullopt);
    const AppData disk = reread();
    EXPECT_EQ(disk.suppliers.value(id).balance, 900);
    ASSERT_EQ(disk.entries.size(), 1u);
    EXPECT_EQ(disk.entries[0].party, u"supplier"_s);
    EXPECT_EQ(disk.entries[0].amount, 600);
}

// ---- saving records ----

TEST_F(AccountsTest, SavedRecordsKeepTheirPlaceOrGoToTheEnd) {
    // Zoe is stored before Amal so that the order of the keys can't be confused with name order.
    auto first = customer(u"Zoe"_s, 0);
    auto second = customer(u"Amal"_s, 0);
    auto added = std::make_shared<Customer>(u"Boris"_s);
    EXPECT_EQ(failureOf(state->saveCustomer(added)), std::nullopt);
    // The copy keeps the id of the first customer, so saving it replaces that record where it
    // stands. Only a new id, like Boris's, goes to the end.
    auto phoned = std::make_shared<Customer>(*first);
    phoned->phone = u"555"_s;
    EXPECT_EQ(failureOf(state->saveCustomer(phoned)), std::nullopt);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(state->data().customers.keys(), (std::vector<QString>{first->id, second->id, added->id}));
    const AppData disk = reread();
    EXPECT_EQ(disk.customers.keys(), (std::vector<QString>{first->id, second->id, added->id}));
    EXPECT_EQ(disk.customers.value(first->id)->phone, u"555"_s);

    Supplier s(u"Medline"_s);
    // Saved twice under one id: the first save adds the supplier, the second overwrites it, so one
    // record remains.
    EXPECT_EQ(failureOf(state->saveSupplier(s)), std::nullopt);
    s.email = u"orders@medline.test"_s;
    EXPECT_EQ(failureOf(state->saveSupplier(s)), std::nullopt);
    EXPECT_EQ(state->data().suppliers.size(), 1u);
    EXPECT_EQ(reread().suppliers.value(s.id), s);
}

TEST_F(AccountsTest, FailedWriteOfARecordComesBackInTheFuture) {
    // The folder is put in place before the first save, so this write fails while the change in
    // memory has already been made.
    blockDocument(u"customers.json"_s);
    auto c = std::make_shared<Customer>(u"Amal"_s);
    EXPECT_NE(failureOf(state->saveCustomer(c)), std::nullopt);
    EXPECT_TRUE(state->data().customers.contains(c->id));  // memory keeps the change
    blockDocument(u"suppliers.json"_s);
    EXPECT_NE(failureOf(state->saveSupplier(Supplier(u"Medline"_s))), std::nullopt);
}

// ---- deleting customers ----

TEST_F(AccountsTest, OnlyACustomerWithoutABalanceIsDeleted) {
    struct Case {
        Money balance;
        bool deleted;
    };
    // The rows 1 and -1 are the smallest debt and the smallest credit, and both block a deletion;
    // the balance must be exactly 0.
    for (const Case c : {Case{1, false}, Case{-1, false}, Case{125000, false}, Case{0, true}}) {
        // The count runs on through the loop, so it is reset to judge each deletion by itself.
        notifications = 0;
        auto cust = customer(u"Amal Haddad"_s, c.balance);
        auto other = customer(u"Boris Kell"_s, 0);
        // Waiting inside the lambda makes it return void, so a refusal is caught whether
        // deleteCustomer throws it or puts it in the future.
        const auto error = appErrorOf([&] { state->deleteCustomer(cust).waitForFinished(); });
        if (c.deleted) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_FALSE(state->data().customers.contains(cust->id));
            EXPECT_EQ(notifications, 1);
            const AppData disk = reread();
            EXPECT_FALSE(disk.customers.contains(cust->id));
            // A second settled customer shows that the deletion removes one record and not all
            // that could be deleted.
            EXPECT_TRUE(disk.customers.contains(other->id));
        } else {
            EXPECT_EQ(error, u"Amal Haddad still has a balance. Settle it first."_s) << c.balance;
            EXPECT_TRUE(state->data().customers.contains(cust->id));
            EXPECT_EQ(notifications, 0);
        }
    }
}

TEST_F(AccountsTest, DeletingKeepsLedgerEntriesAsWritten) {
    auto cust = customer(u"Amal Haddad"_s, 400);
    // Paying 400 on a balance of 400 brings it to 0, which the deletion requires, and leaves an
    // entry that must outlive the customer.
    state->recordCustomerPayment(*cust, 400, PayMethod::cash).waitForFinished();
    // The map's own pointer may be the one passed in.
    const std::shared_ptr<const Customer>& stored = *state->data().customers.find(cust->id);
    // Gives up the test's own share of the record. The argument below is then a reference into the
    // map, which ends when the record is erased, so deleteCustomer must not use it after that
    // unless it took a copy first.
    cust.reset();
    state->deleteCustomer(stored).waitForFinished();
    EXPECT_TRUE(state->data().customers.empty());
    const AppData disk = reread();
    EXPECT_TRUE(disk.customers.empty());
    ASSERT_EQ(disk.entries.size(), 1u);
    // The entry carries its own copy of the name, so the history stays readable without the
    // customer.
    EXPECT_EQ(disk.entries[0].partyName, u"Amal Haddad"_s);
}

}  // namespace
}  // namespace calvera
