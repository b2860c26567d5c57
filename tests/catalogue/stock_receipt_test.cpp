// Receiving stock: weighted average cost, batches, moves, the supplier's balance and ledger entry,
// the checks before any change, and the documents written.
#include "catalogue/stock_receipt.h"

#include "frame/operations.h"

#include "support/state_test.h"

namespace calvera {
namespace {

using test::batch;
using test::errorText;
using test::settle;

// Gives each test its own product and supplier in the in-memory state that the operations change.
// The base class supplies state, data() and the clock now; the expected reference "Receive
// 2025-06-01" further down depends on that clock's date.
class StockReceiptTest : public test::StateTest {
protected:
    // The tests read cost, stock and batches through the returned pointer after a receipt, so they
    // count on the stored product being changed in place.
    std::shared_ptr<const Product> storedAt(double stock, Money cost, std::vector<Batch> batches = {}, bool track = true) {
        return storeProduct("Feverfen", stock, cost, std::move(batches), track);
    }
    // Returns the record inside data().suppliers, not the local s, so a test sees the new balance
    // through the same reference.
    const Supplier& supplier(Money balance = 0) {
        Supplier s(QStringLiteral("Medline"));
        s.balance = balance;
        data().suppliers.insertOrAssign(s.id, s);
        return *data().suppliers.find(s.id);
    }
    Operations& ops() { return state->operations(); }
    // An expiry one year after the tests' date of 2025-06-01, so a batch that carries it is not
    // refused as expired.
    LocalTime nextYear() const { return LocalTime::fromParts(2026, 6, 1); }
};

// The new cost is (stock x cost + qty x line cost) / (stock + qty), rounded to a whole unit. With
// 3 at 100 and 1 at 102 that is 402 / 4 = 100.5, so 101; with 1 at 101 it is 401 / 4 = 100.25, so
// 100.
TEST_F(StockReceiptTest, CostMovesToTheWeightedAverage) {
    struct Case {
        const char* what;
        double stock;
        Money cost;
        double qty;
        Money lineCost;
        Money expected;
    } cases[] = {
        {"10 at 100 and 10 at 200", 10, 100, 10, 200, 150},
        {"100.5 rounds up", 3, 100, 1, 102, 101},
        {"100.25 rounds down", 3, 100, 1, 101, 100},
        {"no stock", 0, 500, 4, 300, 300},
        {"negative stock counts as none", -2, 500, 4, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = storedAt(c.stock, c.cost);
        // The return value is the delivery's total. Nothing is paid and no supplier is named,
        // which is accepted as long as the paid amount is zero.
        EXPECT_EQ(ops().receiveStock({ReceiveLine{p, c.qty, c.lineCost, {}, {}}}, 0, {}, nullptr), roundHalfAway(c.qty * c.lineCost));
        EXPECT_EQ(p->cost, c.expected);
        // Negative stock is taken as zero only for the average. The count itself starts from the
        // real figure, so -2 plus 4 leaves 2 packs, all at the new cost of 300.
        EXPECT_EQ(p->stock, roundQty(c.stock + c.qty));
    }
}

// Once a product has batches, packs without a number need a batch of their own, or the batches
// would no longer add up to the stock. The two unnumbered lines of 2 and 1 packs therefore share
// one unnamed batch of 3.
TEST_F(StockReceiptTest, PacksGoIntoStockOrBatches) {
    const LocalTime later = LocalTime::fromParts(2027, 1, 31);
    struct Case {
        const char* what;
        double stock;
        std::vector<Batch> batches;
        std::vector<ReceiveLine> lines;  // product filled in below
        std::vector<Batch> after;
        double stockAfter;
    } cases[] = {
        {"stock held so far becomes an unnamed batch", 5, {}, {ReceiveLine{{}, 3, 100, "B1", later}},
         {batch("", 5), batch("B1", 3, later)}, 8},
        {"no batch number, no batches", 5, {}, {ReceiveLine{{}, 3, 100, "", {}}}, {}, 8},
        {"no batch number, with batches", 0, {batch("A", 1), batch("B", 2)}, {ReceiveLine{{}, 2, 100, "", {}}, ReceiveLine{{}, 1, 100, "", {}}},
         {batch("A", 1), batch("B", 2), batch("", 3)}, 6},
        {"exact match only", 0, {batch("B1", 2)}, {ReceiveLine{{}, 1, 100, "b1", {}}}, {batch("B1", 2), batch("b1", 1)}, 3},
        {"matched after trimming, expiry replaced", 0, {batch("B1", 2)}, {ReceiveLine{{}, 1, 100, "  B1 ", later}},
         {batch("B1", 3, later)}, 3},
        {"a line without expiry keeps the batch's", 0, {batch("B1", 2, later)}, {ReceiveLine{{}, 1, 100, "B1", {}}},
         {batch("B1", 3, later)}, 3},
        {"batch number without expiry", 0, {}, {ReceiveLine{{}, 1, 100, "N", {}}}, {batch("N", 1)}, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one state, so old moves must go before moves[0] can be this case's first
        // line.
        data().moves.clear();
        auto p = storedAt(c.stock, 100, c.batches);
        // The product exists only once storedAt has run for the case, so the table cannot hold it.
        for (ReceiveLine& l : c.lines) l.product = p;
        ops().receiveStock(c.lines, 0, {}, nullptr);
        // Compares the whole list, order included: batches already there keep their places and a
        // new one goes to the end.
        EXPECT_EQ(p->batches, c.after);
        EXPECT_EQ(p->stock, c.stockAfter);
        ASSERT_EQ(data().moves.size(), c.lines.size());
        // A move keeps the trimmed number as typed, so "  B1 " is logged as "B1" while "b1" stays
        // in lower case.
        EXPECT_EQ(data().moves[0].batch, trimText(c.lines[0].batchNumber));
        EXPECT_EQ(data().moves[0].reason, MoveReason::receive);
    }
}

// The average still uses the stock figure on the product: (4 x 100 + 4 x 200) / 8 = 150. The
// figure stays at 4 and the line's batch and expiry are dropped, but the move is still logged.
TEST_F(StockReceiptTest, AProductThatDoesNotTrackStockOnlyAveragesItsCost) {
    auto p = storedAt(4, 100, {}, false);
    ops().receiveStock({ReceiveLine{p, 4, 200, "B1", nextYear()}}, 0, {}, nullptr);
    EXPECT_EQ(p->cost, 150);
    EXPECT_EQ(p->stock, 4);
    EXPECT_TRUE(p->batches.empty());
    EXPECT_EQ(data().moves.size(), 1u);
}

// The second line must start from the result of the first: 10 at 100 and 10 at 200 give 20 at 150,
// and only then do the 20 at 300 come in. The total is 2000 + 6000 = 8000.
TEST_F(StockReceiptTest, TwoLinesOfOneProductAverageInTurn) {
    auto p = storedAt(10, 100);
    EXPECT_EQ(ops().receiveStock({ReceiveLine{p, 10, 200, {}, {}}, ReceiveLine{p, 20, 300, {}, {}}}, 0, {}, nullptr), 8000);
    EXPECT_EQ(p->cost, 225);  // (150 x 20 + 300 x 20) / 40
    EXPECT_EQ(p->stock, 40);
}

TEST_F(StockReceiptTest, RefusalsComeBeforeAnyChange) {
    auto p = storedAt(10, 100);
    const Supplier& s = supplier(1000);
    // Copies taken by value, because p and s refer to the live records and would follow an
    // unwanted change.
    const Product before = *p;
    const Supplier supplierBefore = s;
    // The expiry check goes by the day: an expiry dated today is refused even with a time of
    // 23:00.
    const LocalTime today = LocalTime::fromParts(2025, 6, 1, 23, 0);
    // Each row breaks one rule and keeps the others, so the message shows which check answered.
    // The line with 1e6 packs is at the allowed quantity, and times 2^62 its cost is far beyond 64
    // bits. NaN needs a row of its own because every ordered comparison with it is false, so a
    // test for qty <= 0 would let it through.
    struct Case {
        const char* what;
        std::vector<ReceiveLine> lines;
        Money paid;
        // The rows with a wrong paid amount name a supplier, so that the rule about unpaid
        // balances cannot be what refuses them.
        bool withSupplier;
        const char* error;
    } cases[] = {
        {"no lines", {}, 0, false, "Add at least one product."},
        {"qty 0", {ReceiveLine{p, 0, 100, {}, {}}}, 0, false, "Quantities must be more than zero."},
        {"qty NaN", {ReceiveLine{p, std::nan(""), 100, {}, {}}}, 0, false, "Quantities must be more than zero."},
        {"qty too large", {ReceiveLine{p, 2e6, 100, {}, {}}}, 0, false, "A line cannot receive more than 1,000,000 packs."},
        {"negative cost", {ReceiveLine{p, 1, -1, {}, {}}}, 0, false, "Cost cannot be negative."},
        {"expiry without batch", {ReceiveLine{p, 1, 1, " ", nextYear()}}, 0, false, "Enter the batch number for Feverfen."},
        {"expires today", {ReceiveLine{p, 1, 1, "B", today}}, 0, false, "Feverfen: that batch has already expired."},
        {"second line checked too", {ReceiveLine{p, 1, 1, {}, {}}, ReceiveLine{p, 1, -5, {}, {}}}, 0, false, "Cost cannot be negative."},
        {"total too large", {ReceiveLine{p, 1e6, int64_t(1) << 62, {}, {}}}, 0, false, "The delivery's total is too large."},
        {"paid above the total", {ReceiveLine{p, 2, 100, {}, {}}}, 201, true, "Paid amount must be between zero and the total."},
        {"paid below 0", {ReceiveLine{p, 2, 100, {}, {}}}, -1, true, "Paid amount must be between zero and the total."},
        {"part paid without supplier", {ReceiveLine{p, 2, 100, {}, {}}}, 50, false, "Choose a supplier to record an unpaid balance."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ops().receiveStock(c.lines, c.paid, {}, c.withSupplier ? &s : nullptr);
            ADD_FAILURE() << "not refused";
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.error));
        }
        // Checked after every case and never reset, so a change made before a refusal fails at the
        // case that made it.
        EXPECT_EQ(*p, before);
        EXPECT_EQ(s, supplierBefore);
        EXPECT_TRUE(data().moves.empty());
        EXPECT_TRUE(data().entries.empty());
    }
    // Without a supplier, nothing or everything paid is accepted.
    EXPECT_EQ(ops().receiveStock({ReceiveLine{p, 2, 100, {}, {}}}, 0, {}, nullptr), 200);
    EXPECT_EQ(ops().receiveStock({ReceiveLine{p, 2, 100, {}, {}}}, 200, {}, nullptr), 200);
    // Even the delivery paid in full with 200 leaves no ledger entry when there is no supplier to
    // enter it for.
    EXPECT_TRUE(data().entries.empty());
}

// The total is 3 x 150 = 450 and the balance grows by what is left unpaid: paying 200 takes 1000
// to 1250, paying 450 leaves 1000. A ledger entry appears only when something was paid, and an
// empty reference becomes "Receive" with the date.
TEST_F(StockReceiptTest, SupplierBalanceLedgerAndMoves) {
    struct Case {
        const char* what;
        Money paid;
        const char* reference;
        Money balance;
        bool entry;
        const char* ref;
    } cases[] = {
        {"nothing paid", 0, "INV-7", 1000 + 450, false, "INV-7"},
        {"part paid", 200, "", 1000 + 250, true, "Receive 2025-06-01"},
        {"all paid", 450, "INV-8", 1000, true, "INV-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data().moves.clear();
        data().entries.clear();
        auto p = storedAt(0, 100);
        const Supplier& s = supplier(1000);
        EXPECT_EQ(ops().receiveStock({ReceiveLine{p, 3, 150, " L1 ", nextYear()}}, c.paid, QString::fromLatin1(c.reference), &s), 450);
        EXPECT_EQ(s.balance, c.balance);
        ASSERT_EQ(data().moves.size(), 1u);
        const StockMove& m = data().moves[0];
        EXPECT_EQ(m.ref, QString::fromLatin1(c.ref));
        EXPECT_EQ(m.note, QStringLiteral("Medline"));
        EXPECT_EQ(m.unitCost, 150);
        EXPECT_EQ(m.batch, QStringLiteral("L1"));
        EXPECT_EQ(m.time, now);
        // An ASSERT, because entries[0] is read next and must exist when the case expects an
        // entry.
        ASSERT_EQ(data().entries.size(), c.entry ? 1u : 0u);
        if (c.entry) {
            const LedgerEntry& e = data().entries[0];
            EXPECT_EQ(e.party, QStringLiteral("supplier"));
            EXPECT_EQ(e.partyId, s.id);
            EXPECT_EQ(e.partyName, QStringLiteral("Medline"));
            // The entry records the payment, not the value of the delivery: 200 in the part-paid
            // case, not 450.
            EXPECT_EQ(e.amount, c.paid);
            EXPECT_EQ(e.method, PayMethod::cash);
            EXPECT_EQ(e.note, QString::fromLatin1(c.ref));
        }
    }
}

TEST_F(StockReceiptTest, RecordingWritesEveryDocumentAndARetryDoesNotReceiveTwice) {
    auto p = storedAt(0, 100);
    const Supplier& s = supplier();
    // Kept by value so the supplier can be found again after the first save, without relying on
    // the earlier reference.
    const QString supplierId = s.id;
    ASSERT_EQ(errorText(settle(QFuture<void>(recordStockReceipt(*state, {ReceiveLine{p, 4, 100, {}, {}}}, 0, {}, &s)))), QString());
    // The product, the move and the supplier change together and are announced once.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(storedProducts()[0].stock, 4);
    EXPECT_EQ(storedMoves().size(), 1u);
    EXPECT_EQ(stored<Supplier>(QStringLiteral("suppliers.json"))[0].balance, 400);
    // Nothing paid: the ledger document of the year is still written.
    EXPECT_TRUE(QFile::exists(fileOf("entries-2025.json")));

    // With the file gone, the one entry read at the end can only have been written by the retry.
    ASSERT_TRUE(QFile::remove(fileOf("entries-2025.json")));
    block(QStringLiteral("entries-2025.json"));
    const Supplier* live = data().suppliers.find(supplierId);
    // The write fails, but the delivery stays in memory: it has been received and only its
    // documents are still due.
    EXPECT_NE(settle(QFuture<void>(recordStockReceipt(*state, {ReceiveLine{p, 1, 100, {}, {}}}, 100, {}, live))), nullptr);
    unblock(QStringLiteral("entries-2025.json"));
    // Writes the documents still due and does not receive again, so the stock ends at 4 + 1 = 5
    // and not 6, with two moves in all.
    ASSERT_EQ(errorText(settle(state->saveDue())), QString());
    EXPECT_EQ(storedProducts()[0].stock, 5);
    EXPECT_EQ(storedMoves().size(), 2u);
    EXPECT_EQ(stored<LedgerEntry>(QStringLiteral("entries-2025.json")).size(), 1u);
}

// A delivery whose write failed on the last evening of the year is written again the next
// morning into the documents of its own month and year, not those of the day of the retry.
TEST_F(StockReceiptTest, ARetryWritesTheDocumentsOfTheReceiptsOwnMonthAndYear) {
    // Ten minutes before the year ends, so the retry below falls in another month and another
    // year.
    now = LocalTime::fromParts(2025, 12, 31, 23, 50);
    auto p = storedAt(0, 100);
    const Supplier& s = supplier();
    block(QStringLiteral("entries-2025.json"));
    const StockReceipt receipt = receiveStockNow(*state, {ReceiveLine{p, 3, 100, {}, {}}}, 100, {}, &s);
    // The total is there although the save is about to fail, since the change in memory does not
    // wait for the write.
    ASSERT_TRUE(receipt.total);
    EXPECT_NE(settle(receipt.saved), nullptr);
    EXPECT_EQ(receipt.at, now);
    unblock(QStringLiteral("entries-2025.json"));

    // If file names came from the clock at the time of writing, the documents would now go to
    // January 2026 and the reads below would not find them.
    now = LocalTime::fromParts(2026, 1, 1, 8, 0);
    ASSERT_EQ(errorText(settle(state->saveDue())), QString());
    const std::vector<StockMove> moves = stored<StockMove>(QStringLiteral("moves-2025-12.json"));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].delta, 3);
    EXPECT_EQ(stored<LedgerEntry>(QStringLiteral("entries-2025.json")).size(), 1u);
    EXPECT_EQ(storedProducts()[0].stock, 3);
}

}  // namespace
}  // namespace calvera
