// Cash shifts: the summary of the drawer, the operations' checks, the AppState handlers over a real
// data folder (failed writes and their retry), and the shifts document's window of 200.

#include "frame/app_state.h"
#include "frame/operations.h"
#include "selling/shift_rules.h"
#include "selling/shift_summary.h"
#include "storage/json_store.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/print_to.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>


using namespace Qt::Literals::StringLiterals;

namespace calvera {
namespace {

// Both ends carry microseconds, so the window case can place a sale one microsecond outside either
// of them.
const LocalTime kOpened = LocalTime::fromParts(2025, 6, 2, 8, 0, 0, 250000);
const LocalTime kClosed = LocalTime::fromParts(2025, 6, 2, 18, 0, 0, 500000);

// Adds one line whose total equals the payments, so the sale is paid in full. Payments are
// positive for a refund as well; kind alone decides whether the cash came in or went out.
Sale saleAt(const LocalTime& time, std::vector<Payment> payments, SaleKind kind = SaleKind::sale) {
    Sale s;
    s.kind = kind;
    s.time = time;
    s.payments = std::move(payments);
    Money total = 0;
    for (const Payment& p : s.payments) total += p.amount;
    SaleLine line;
    line.total = total;
    s.lines.push_back(line);
    return s;
}

// The party text picks the column: "customer" lands in customerPayments and "supplier" in
// otherPayments, which lowers the expected cash. The amount is positive for both.
LedgerEntry entryAt(const LocalTime& time, const char* party, Money amount, PayMethod method) {
    LedgerEntry e;
    e.party = QString::fromUtf8(party);
    e.amount = amount;
    e.method = method;
    e.time = time;
    return e;
}

// Turns a refusal into its text and returns nullopt when nothing was thrown. Exceptions of other
// types pass through and fail the test.
template <class F>
std::optional<QString> appErrorOf(F&& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.text();
    }
    return std::nullopt;
}

// ---- the summary ----

struct SummaryCase {
    const char* name;
    std::function<void(AppData&, Shift&)> setUp;
    // expected is float + cashSales - cashRefunds + customerPayments - otherPayments + paidInOut,
    // with a float of 10000 in each case. The first one: 10000 + 50000 - 5000 + 20000 - 30000 -
    // 10000 = 35000.
    Money cashSales, cashRefunds, customerPayments, otherPayments, paidInOut, expected;
    int salesCount;
};

TEST(ShiftSummaryTest, CountsTheDrawersCash) {
    const LocalTime mid = LocalTime::fromParts(2025, 6, 2, 12, 0);
    const std::vector<SummaryCase> cases = {
        {"float, sales, refund, account payments and a take-out",
         [&](AppData& d, Shift& s) {
             d.sales.push_back(saleAt(mid, {{PayMethod::cash, 50000}}));
             d.sales.push_back(saleAt(mid, {{PayMethod::cash, 5000}}, SaleKind::refund));
             d.entries.push_back(entryAt(mid, "customer", 20000, PayMethod::cash));
             d.entries.push_back(entryAt(mid, "supplier", 30000, PayMethod::cash));
             s.moves.push_back(CashMove{-10000, u"bank"_s, mid});
         },
         50000, 5000, 20000, 30000, -10000, 35000, 1},
        {"the change given is never counted",
         [&](AppData& d, Shift&) {
             Sale sale = saleAt(mid, {{PayMethod::cash, 3740}});
             sale.change = 1260;  // paid 50.00 for 37.40: the stored cash is net of the change
             d.sales.push_back(sale);
         },
         3740, 0, 0, 0, 0, 13740, 1},
        {"card-only sales count as sales but bring no cash; refunds are not sales",
         [&](AppData& d, Shift&) {
             // Only the 500 paid in cash reaches the drawer, from a sale split between card and
             // cash. That sale and the card-only one make the count 2; the card refund adds to
             // neither figure.
             d.sales.push_back(saleAt(mid, {{PayMethod::card, 9900}}));
             d.sales.push_back(saleAt(mid, {{PayMethod::card, 1000}, {PayMethod::cash, 500}}));
             d.sales.push_back(saleAt(mid, {{PayMethod::card, 900}}, SaleKind::refund));
         },
         500, 0, 0, 0, 0, 10500, 2},
        {"both ends of the window belong to it, to the microsecond",
         [&](AppData& d, Shift&) {
             // The amounts double from sale to sale, so the sum shows which ones were counted: 300
             // is 100 + 200, the two at the exact ends, without the 400 and 800 just outside.
             d.sales.push_back(saleAt(kOpened, {{PayMethod::cash, 100}}));
             d.sales.push_back(saleAt(kClosed, {{PayMethod::cash, 200}}));
             d.sales.push_back(saleAt(LocalTime::fromParts(2025, 6, 2, 8, 0, 0, 249999), {{PayMethod::cash, 400}}));
             d.sales.push_back(saleAt(LocalTime::fromParts(2025, 6, 2, 18, 0, 0, 500001), {{PayMethod::cash, 800}}));
             d.entries.push_back(entryAt(kOpened, "customer", 1000, PayMethod::cash));
             d.entries.push_back(entryAt(LocalTime::fromParts(2025, 6, 2, 18, 0, 0, 500001), "customer", 2000,
                                         PayMethod::cash));
         },
         300, 0, 1000, 0, 0, 11300, 2},
        {"account payments count only in cash",
         [&](AppData& d, Shift&) {
             d.entries.push_back(entryAt(mid, "customer", 7000, PayMethod::card));
             d.entries.push_back(entryAt(mid, "customer", 3000, PayMethod::cash));
             d.entries.push_back(entryAt(mid, "customer", 500, PayMethod::mobile));
         },
         0, 0, 3000, 0, 0, 13000, 0},
        {"sales of other days stay out",
         [&](AppData& d, Shift&) {
             d.sales.push_back(saleAt(LocalTime::fromParts(2025, 6, 1, 12, 0), {{PayMethod::cash, 100}}));
             d.sales.push_back(saleAt(LocalTime::fromParts(2025, 6, 9, 12, 0), {{PayMethod::cash, 100}}));
         },
         0, 0, 0, 0, 0, 10000, 0},
        {"pay-ins and pay-outs add up with their signs",
         [&](AppData&, Shift& s) {
             s.moves.push_back(CashMove{2500, u"change float"_s, mid});
             s.moves.push_back(CashMove{-700, u"petty cash"_s, mid});
         },
         0, 0, 0, 0, 1800, 11800, 0},
        {"sums stay at the money bounds instead of overflowing",
         [&](AppData& d, Shift&) {
             // The second sale already passes int64, and the float of 10000 would push the
             // expected cash further; both figures stop at INT64_MAX while the count still reaches
             // 2.
             d.sales.push_back(saleAt(mid, {{PayMethod::cash, INT64_MAX}}));
             d.sales.push_back(saleAt(mid, {{PayMethod::cash, INT64_MAX}}));
         },
         INT64_MAX, 0, 0, 0, 0, INT64_MAX, 2},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppData data;
        // Operations works on this data object and asks the given function for the time, so
        // records that setUp adds after this line are seen.
        Operations ops(data, [] { return kClosed; });
        Shift shift(u"Ann"_s, kOpened, 10000);
        shift.closedAt = kClosed;
        shift.counted = 0;
        c.setUp(data, shift);
        const ShiftSummary sum = ops.shiftSummary(shift);
        EXPECT_EQ(sum.cashSales, c.cashSales);
        EXPECT_EQ(sum.cashRefunds, c.cashRefunds);
        EXPECT_EQ(sum.customerPayments, c.customerPayments);
        EXPECT_EQ(sum.otherPayments, c.otherPayments);
        EXPECT_EQ(sum.paidInOut, c.paidInOut);
        EXPECT_EQ(sum.expected, c.expected);
        EXPECT_EQ(sum.salesCount, c.salesCount);
    }
}

TEST(ShiftSummaryTest, AnOpenShiftsWindowEndsNow) {
    AppData data;
    LocalTime now = LocalTime::fromParts(2025, 6, 2, 12, 0);
    Operations ops(data, [&] { return now; });
    Shift shift(u"Ann"_s, kOpened, 0);
    data.sales.push_back(saleAt(LocalTime::fromParts(2025, 6, 2, 12, 0), {{PayMethod::cash, 100}}));
    // One microsecond past the clock, so it stays out until now moves on, while the sale at
    // exactly now is already in. The function given to ops captures now by reference, so assigning
    // to it moves the end of the window.
    data.sales.push_back(saleAt(LocalTime::fromParts(2025, 6, 2, 12, 0, 0, 1), {{PayMethod::cash, 200}}));
    EXPECT_EQ(ops.shiftSummary(shift).cashSales, 100);
    now = LocalTime::fromParts(2025, 6, 2, 13, 0);
    EXPECT_EQ(ops.shiftSummary(shift).cashSales, 300);
}

// ---- the operations ----

class ShiftOperationsTest : public ::testing::Test {
protected:
    AppData data;
    // Declared ahead of ops, whose function reads it at the time of the call, so a test moves the
    // clock by assigning to it.
    LocalTime now = LocalTime::fromParts(2025, 6, 2, 9, 15);
    Operations ops{data, [this] { return now; }};
};

TEST_F(ShiftOperationsTest, OpenChecksBeforeChanging) {
    data.settings.cashierName = u"Ann"_s;
    EXPECT_EQ(appErrorOf([&] { ops.openShift(-1); }), u"The opening float cannot be negative."_s);
    EXPECT_TRUE(data.shifts.empty());

    const Shift opened = ops.openShift(0);  // an empty float opens with 0
    ASSERT_EQ(data.shifts.size(), 1u);
    EXPECT_EQ(data.shifts[0], opened);
    EXPECT_EQ(opened.openingFloat, 0);
    EXPECT_EQ(opened.cashier, u"Ann"_s);
    EXPECT_EQ(opened.openedAt, now);
    EXPECT_FALSE(opened.closedAt);
    EXPECT_EQ(data.currentShift(), &data.shifts[0]);

    // An open shift is refused before the float is looked at.
    EXPECT_EQ(appErrorOf([&] { ops.openShift(-5); }), u"A shift is already open."_s);
    EXPECT_EQ(appErrorOf([&] { ops.openShift(100); }), u"A shift is already open."_s);
    EXPECT_EQ(data.shifts.size(), 1u);
}

TEST_F(ShiftOperationsTest, PayInOutNeedsAnOpenShiftAndAnAmount) {
    EXPECT_EQ(appErrorOf([&] { ops.payInOut(100, u"x"_s); }), u"Open a shift first."_s);
    ops.openShift(1000);
    // 0 has no direction, so it is refused; a negative amount takes cash out and a positive one
    // puts it in. An empty reason is accepted.
    EXPECT_EQ(appErrorOf([&] { ops.payInOut(0, u"x"_s); }), u"Enter an amount."_s);
    EXPECT_TRUE(data.shifts[0].moves.empty());

    ops.payInOut(-2500, u"bank deposit"_s);
    now = now.addSecs(60);
    ops.payInOut(300, u""_s);
    const std::vector<CashMove> expected = {{-2500, u"bank deposit"_s, LocalTime::fromParts(2025, 6, 2, 9, 15)},
                                            {300, u""_s, LocalTime::fromParts(2025, 6, 2, 9, 16)}};
    EXPECT_EQ(data.shifts[0].moves, expected);
}

TEST_F(ShiftOperationsTest, CloseCountsAgainstTheWindowUpToTheClose) {
    EXPECT_EQ(appErrorOf([&] { ops.closeShift(0); }), u"No shift is open."_s);
    ops.openShift(10000);
    data.sales.push_back(saleAt(now.addSecs(60), {{PayMethod::cash, 5000}}));
    now = now.addSecs(3600);
    EXPECT_EQ(appErrorOf([&] { ops.closeShift(-1); }), u"The counted cash cannot be negative."_s);
    EXPECT_FALSE(data.shifts[0].closedAt);

    // The drawer should hold 10000 + 5000 = 15000. A count of 14500 is 500 short, and the shift
    // closes all the same: the summary gives the expected cash beside the count.
    const ShiftSummary sum = ops.closeShift(14500);
    EXPECT_EQ(data.shifts[0].closedAt, now);
    EXPECT_EQ(data.shifts[0].counted, 14500);
    EXPECT_EQ(sum.shift, data.shifts[0]);
    EXPECT_EQ(sum.expected, 15000);
    EXPECT_EQ(data.currentShift(), nullptr);

    // A sale after the close is not the closed shift's.
    data.sales.push_back(saleAt(now.addSecs(1), {{PayMethod::cash, 999}}));
    now = now.addSecs(60);
    // Once closedAt is set the window ends there and no longer follows the clock, so the later
    // sale of 999 leaves the 15000 as it was.
    EXPECT_EQ(ops.shiftSummary(data.shifts[0]).expected, 15000);
    // A new shift may open now.
    ops.openShift(14500);
    EXPECT_EQ(data.shifts.size(), 2u);
}

// ---- the float offered and the closing message ----

TEST(ShiftRulesTest, TheFloatOfferedIsTheLastCount) {
    std::vector<Shift> shifts;
    EXPECT_EQ(lastCountedCash(shifts), std::nullopt);
    Shift early(u"a"_s, LocalTime::fromParts(2025, 6, 1, 8, 0), 0);
    early.closedAt = LocalTime::fromParts(2025, 6, 1, 18, 0);
    early.counted = 41250;
    Shift earlier(u"a"_s, LocalTime::fromParts(2025, 5, 30, 8, 0), 0);  // listed later, opened earlier
    earlier.closedAt = LocalTime::fromParts(2025, 5, 30, 18, 0);
    earlier.counted = 999;
    // Still open and without a count, so it is passed over although it is the newest. Among the
    // closed ones the date decides, not the place in the list: 41250 from June 1 wins over 999
    // from May 30.
    Shift open(u"a"_s, LocalTime::fromParts(2025, 6, 2, 8, 0), 500);
    shifts = {early, earlier, open};
    EXPECT_EQ(lastCountedCash(shifts), 41250);
}

TEST(ShiftRulesTest, ClosingMessages) {
    const Currency usd;
    struct Case {
        Money counted;
        const char* text;
        const char* n;
        bool error;
    };
    // The sign of counted - expected picks the message: 34500 - 35000 is -500, shown as $5.00
    // without a sign and marked as an error. Cash over is reported too, but not as an error.
    const Case cases[] = {
        {35000, "Shift closed. The drawer balances.", nullptr, false},
        {34500, "Shift closed. {n} short.", "$5.00", true},
        {35500, "Shift closed. {n} over.", "$5.00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counted);
        Shift s(u"a"_s, kOpened, 0);
        s.closedAt = kClosed;
        s.counted = c.counted;
        ShiftSummary sum(s);
        sum.expected = 35000;
        const ClosingMessage m = closingMessage(sum, usd);
        EXPECT_EQ(m.text, QString::fromUtf8(c.text));
        EXPECT_EQ(m.error, c.error);
        if (c.n) {
            ASSERT_EQ(m.args.size(), 1u);
            EXPECT_EQ(m.args[0].second, QString::fromUtf8(c.n));
        } else {
            EXPECT_TRUE(m.args.empty());
        }
    }
}

// ---- the AppState handlers over a data folder ----

class ShiftStateTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so state goes before the folder its store writes to.
    // Keep this declared ahead of state.
    QTemporaryDir tmp;
    LocalTime now = LocalTime::fromParts(2025, 6, 2, 9, 0);
    std::unique_ptr<AppState> state;
    int notified = 0;

    DataFolder folder() const { return DataFolder(u"calvera"_s, tmp.path()); }

    // Loads before connecting, so a signal sent during the load is not counted in notified. One
    // test calls this a second time to replace state; the old connection ends with the old object.
    void SetUp() override {
        state = std::make_unique<AppState>(std::make_unique<JsonStore>(folder()), [this] { return now; });
        state->load();
        QObject::connect(state.get(), &AppState::changed, [this] { ++notified; });
    }
    AppData reread() {
        // Waits for pending writes first. Then a second store reads the files, so what comes back
        // is what was written and not what state holds in memory.
        state->store().drain();
        JsonStore other(folder());
        return other.loadAll(now);
    }
    // A folder in the place of the shifts document makes its writes fail.
    void blockShifts(bool blocked) {
        // The file goes first, since a folder cannot be made where a file of that name stands.
        // Unblocking expects the folder to be there, so the calls have to come in pairs.
        const QString path = folder().fileOf(u"shifts.json"_s);
        if (blocked) {
            QFile::remove(path);
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            ASSERT_TRUE(QDir(path).removeRecursively());
        }
    }
    // waitForFinished throws again what was stored in the future, so refusals and write errors
    // both arrive here as text. AppError comes first to give its own text, and nullopt means
    // success.
    template <class T>
    static std::optional<QString> failureOf(QFuture<T> f) {
        try {
            f.waitForFinished();
        } catch (const AppError& e) {
            return e.text();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return std::nullopt;
    }
};

TEST_F(ShiftStateTest, EachChangeIsNotifiedAndWritten) {
    QFuture<Shift> opened = state->openShift(10000);
    // Checked before the future is waited for: the change is made and signalled during the call,
    // and a caller need not wait for the write to see it.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(failureOf(opened), std::nullopt);
    EXPECT_EQ(opened.result().openingFloat, 10000);

    now = now.addSecs(600);
    EXPECT_EQ(failureOf(state->payInOut(-2000, u"bank"_s)), std::nullopt);
    EXPECT_EQ(notified, 2);
    now = now.addSecs(600);
    QFuture<ShiftSummary> closed = state->closeShift(8000);
    EXPECT_EQ(failureOf(closed), std::nullopt);
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(closed.result().expected, 8000);

    const AppData back = reread();
    ASSERT_EQ(back.shifts.size(), 1u);
    EXPECT_EQ(back.shifts[0], state->data().shifts[0]);
}

TEST_F(ShiftStateTest, RefusalsChangeNothingAndNotifyNobody) {
    // Refusals arrive through the future, not as an exception out of the call. Thrown directly,
    // they would escape failureOf, whose try begins only after its argument has been evaluated.
    EXPECT_EQ(failureOf(state->payInOut(100, u""_s)), u"Open a shift first."_s);
    EXPECT_EQ(failureOf(state->closeShift(100)), u"No shift is open."_s);
    EXPECT_EQ(failureOf(state->openShift(-1)), u"The opening float cannot be negative."_s);
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(state->data().shifts.empty());
    EXPECT_FALSE(QFile::exists(folder().fileOf(u"shifts.json"_s)));
}

TEST_F(ShiftStateTest, AFailedWriteKeepsTheChangeOnceAndTheRetryWritesIt) {
    blockShifts(true);
    // The future fails but the change is not taken back: the shift is open in memory and the
    // pay-in below builds on it. Calling openShift again would be refused as already open, so
    // saveDue is the way to retry.
    EXPECT_TRUE(failureOf(state->openShift(5000)));
    ASSERT_EQ(state->data().shifts.size(), 1u);  // in memory once
    EXPECT_TRUE(failureOf(state->payInOut(700, u"in"_s)));
    EXPECT_EQ(state->data().shifts[0].moves.size(), 1u);
    EXPECT_TRUE(failureOf(state->saveDue()));

    blockShifts(false);
    // One retry writes the shifts as they now stand, so the opening and the pay-in that both
    // failed arrive together.
    EXPECT_EQ(failureOf(state->saveDue()), std::nullopt);
    const AppData back = reread();
    ASSERT_EQ(back.shifts.size(), 1u);
    EXPECT_EQ(back.shifts[0].openingFloat, 5000);
    EXPECT_EQ(back.shifts[0].moves.size(), 1u);
}

TEST_F(ShiftStateTest, NothingChangesWhileSavesAreBlockedAfterAFailedLoad) {
    // A days list that is not a list makes the load fail.
    QDir().mkpath(folder().directory());
    QFile days(folder().fileOf(u"days.json"_s));
    ASSERT_TRUE(days.open(QIODevice::WriteOnly));
    days.write("{}");
    days.close();
    // The fixture's first SetUp ran before this file existed. The second builds a new AppState
    // that reads it: {} is valid JSON, but an object where a list is expected.
    SetUp();
    ASSERT_TRUE(state->loadError());
    EXPECT_EQ(failureOf(state->openShift(100)), AppState::kLoadErrorText);
    EXPECT_TRUE(state->data().shifts.empty());
    EXPECT_EQ(notified, 0);
}

// ---- the shifts document keeps the last 200, and the open shift ----

TEST_F(ShiftStateTest, TheDocumentKeepsTheLast200AndTheOpenShift) {
    struct Case {
        const char* name;
        int count;
        int openAt;  // index of the open shift, or -1
        size_t written;
        bool firstKept;
    };
    // The limit keeps the newest 200. An open shift older than those is written in front of them,
    // so 250 with index 0 open gives 201, while an open shift at index 249 is already among the
    // 200.
    const Case cases[] = {
        {"201 closed: the oldest goes", 201, -1, 200, false},
        {"200 closed: all stay", 200, -1, 200, true},
        {"the oldest of 250 is open: it stays before the last 200", 250, 0, 201, true},
        {"the open one is among the last 200", 250, 249, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->data().shifts.clear();
        for (int i = 0; i < c.count; ++i) {
            // Opening dates rise by a day, so the list runs from oldest to newest, and i as the
            // float tells the shifts apart.
            Shift s(u"a"_s, LocalTime::fromParts(2024, 1, 1).addDays(i), i);
            if (i != c.openAt) {
                s.closedAt = s.openedAt.addSecs(3600);
                s.counted = i;
            }
            state->data().shifts.push_back(s);
        }
        // Goes straight to the store, past the handlers. The limit applies to the written
        // document; the list in memory keeps all its shifts, which the comparisons below rely on.
        ASSERT_EQ(failureOf(state->store().saveShifts(state->data())), std::nullopt);
        const AppData back = reread();
        ASSERT_EQ(back.shifts.size(), c.written);
        EXPECT_EQ(back.shifts.front().id == state->data().shifts.front().id, c.firstKept);
        EXPECT_EQ(back.shifts.back(), state->data().shifts.back());
        if (c.openAt >= 0) {
            ASSERT_TRUE(back.currentShift());
            EXPECT_EQ(back.currentShift()->id, state->data().shifts[size_t(c.openAt)].id);
        }
    }
}

}  // namespace
}  // namespace calvera
