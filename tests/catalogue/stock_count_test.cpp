// Counting stock by product and by batch, and writing off expired batches: what the operations
// change in memory, the moves they record, their refusals, and what reaches the disk.
#include "catalogue/stock_count.h"

#include "catalogue/product_store.h"
#include "frame/formatters.h"
#include "frame/operations.h"

#include "support/state_test.h"

#include <map>

namespace calvera {
namespace {

using test::batch;
using test::errorText;
using test::settle;

// Checks counting and write-offs at two levels: the operations, run directly on a stored record,
// and the record* actions, which also notify listeners and save. Tests store products with
// stored(), keep the returned reference, and compare the record and the list of moves after each
// step. Operations run through inPlace, so that they work on the stored record as the actions do,
// and expected moves are built by move() and compared whole. The tables run their cases within one
// test on one state, so moves are cleared between cases where a case makes any.
class StockCountTest : public test::StateTest {
protected:
    // A stored product at cost 250 with the given stock or batches.
    const Product& stored(double stock, std::vector<Batch> batches = {}) {
        // Each call adds another record and does not replace the one before, even under the same
        // name. The reference is to the stored record, so a test sees later changes through it and
        // needs a copy to remember the old values.
        return *storeProduct("Feverfen 200 mg", stock, 250, std::move(batches));
    }
    // Runs f on the stored record p in place, as the record* actions store their changed copies.
    void inPlace(const Product& p, const std::function<void(Product&)>& f) {
        // A failed ASSERT_TRUE leaves only this helper, not the test that called it. An exception
        // thrown by f passes through to the caller, which RefusedCountsChangeNothing relies on.
        ASSERT_TRUE(data().products.change(p.id, f));
    }
    Operations& ops() { return state->operations(); }

    // Builds the move an operation should record, with the fixture's clock as its time and the
    // cost of 250 that stored() gives. Moves are compared whole, so a field left at its default
    // here must be left so by the operation too. number stays empty for a product without batches.
    StockMove move(const Product& p, double delta, MoveReason reason, const QString& note, const QString& number = {}) {
        StockMove m;
        m.productId = p.id;
        m.productName = p.name;
        m.delta = delta;
        m.reason = reason;
        m.time = now;
        m.note = note;
        m.unitCost = 250;
        m.batch = number;
        return m;
    }
};

TEST_F(StockCountTest, CountingAProductWithoutBatches) {
    // An empty delta means that no move may be recorded. The rounded case counts 2.0000004 as 2,
    // which from 1.5 gives exactly 0.5. The last case counts exactly 1,000,000, which is still
    // accepted.
    struct Case {
        const char* what;
        double stock;
        double counted;
        std::optional<double> delta;  // the move's delta, when one is made
        double after;
    } cases[] = {
        {"counted lower", 10, 7, -3.0, 7},
        {"counted negative", 10, -2, -12.0, -2},
        {"counted higher, rounded", 1.5, 2.0000004, 0.5, 2},
        {"counted as it stands", 10, 10, std::nullopt, 10},
        {"limit", 0, 1'000'000, 1'000'000.0, 1'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data().moves.clear();
        const Product& p = stored(c.stock);
        // The operation gets the record itself, so p, which refers to it, shows the result
        // straight after.
        inPlace(p, [&](Product& q) { ops().countStock(q, QStringLiteral("Shelf check"), c.counted); });
        EXPECT_EQ(p.stock, c.after);
        std::vector<StockMove> expected;
        if (c.delta) expected.push_back(move(p, *c.delta, MoveReason::count, QStringLiteral("Shelf check")));
        EXPECT_EQ(data().moves, expected);
    }
}

TEST_F(StockCountTest, RefusedCountsChangeNothing) {
    const Product& plain = stored(10);
    const Product& withBatches = stored(0, {batch("A", 5), batch("B", 3)});
    const Product plainBefore = plain;
    const Product batchesBefore = withBatches;
    // The cases share both products, which works only because each refusal leaves them as they
    // were. In the batch cases the first entry, batch A counted as 1, is good on its own, so the
    // counts must all be checked before one is applied. NaN needs its own check, since comparing
    // it with the limit is false either way.
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* error;
    } cases[] = {
        {"single count of a product with batches",
         [&] { inPlace(withBatches, [&](Product& q) { ops().countStock(q, {}, 4); }); },
         "This medicine has batches. Count each batch instead."},
        {"single count not finite", [&] { inPlace(plain, [&](Product& q) { ops().countStock(q, {}, std::nan("")); }); },
         "A count must be a number of at most 1,000,000 packs."},
        {"single count too large", [&] { inPlace(plain, [&](Product& q) { ops().countStock(q, {}, -1'000'001); }); },
         "A count must be a number of at most 1,000,000 packs."},
        {"a negative batch count after a good one",
         [&] { inPlace(withBatches, [&](Product& q) { ops().countBatches(q, {{0, 1}, {1, -1}}, {}); }); },
         "Counts cannot be negative."},
        {"a batch count too large",
         [&] { inPlace(withBatches, [&](Product& q) { ops().countBatches(q, {{0, 1}, {1, 2e6}}, {}); }); },
         "A count must be a number of at most 1,000,000 packs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            // Reached only when the operation returns without throwing.
            ADD_FAILURE() << "not refused";
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), QString::fromLatin1(c.error));
        }
        // Both products are compared after each case, also the one the case didn't touch.
        EXPECT_EQ(plain, plainBefore);
        EXPECT_EQ(withBatches, batchesBefore);
        EXPECT_TRUE(data().moves.empty());
    }
}

TEST_F(StockCountTest, CountingEachBatch) {
    // The keys of counts are positions in the list as it stood before the call. With both batches
    // counted as 0, removing A at once would shift B to position 0 and leave the count for
    // position 1 without a batch, so removal has to wait. A batch without a count keeps its
    // quantity: in the unnamed case B stays at 3 and the stock is 6 + 3 = 9. A difference as small
    // as 0.0000000004 makes no move.
    struct Case {
        const char* what;
        std::vector<Batch> batches;
        std::map<int, double> counts;
        std::vector<Batch> after;
        std::vector<std::pair<const char*, double>> moves;  // batch number, delta
        double stock;
    } cases[] = {
        {"second batch gone", {batch("A", 5), batch("B", 3)}, {{0, 5}, {1, 0}}, {batch("A", 5)}, {{"B", -3}}, 5},
        {"all counted as 0", {batch("A", 5), batch("B", 3)}, {{0, 0}, {1, 0}}, {}, {{"A", -5}, {"B", -3}}, 0},
        {"within the tolerance", {batch("A", 2)}, {{0, 2.0000000004}}, {batch("A", 2)}, {}, 2},
        {"raised and rounded", {batch("A", 2)}, {{0, 2.5000004}}, {batch("A", 2.5)}, {{"A", 0.5}}, 2.5},
        {"positions outside the list passed over", {batch("A", 2)}, {{-1, 9}, {0, 1}, {4, 9}}, {batch("A", 1)},
         {{"A", -1}}, 1},
        {"unnamed batch", {batch("", 4), batch("B", 3)}, {{0, 6}}, {batch("", 6), batch("B", 3)}, {{"", 2}}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data().moves.clear();
        const Product& p = stored(0, c.batches);
        inPlace(p, [&](Product& q) { ops().countBatches(q, c.counts, QStringLiteral("Stock count")); });
        EXPECT_EQ(p.batches, c.after);
        EXPECT_EQ(p.stock, c.stock);
        std::vector<StockMove> expected;
        // Moves are expected in the order of the batch list, one for each batch whose quantity
        // changed.
        for (const auto& [number, delta] : c.moves)
            expected.push_back(move(p, delta, MoveReason::count, QStringLiteral("Stock count"), QString::fromLatin1(number)));
        EXPECT_EQ(data().moves, expected);
    }
}

TEST(StockCountField, ReadsTypedNumbersAndKeepsAnUntouchedFieldExact) {
    // Text that matches the prefilled text once trimmed gives back the held quantity in full, so
    // "8.833" returns 8.833333. Other text is read as a number: "8.8330" differs as text and gives
    // 8.833. An empty result means the text is no number, which covers a decimal comma, a space
    // between digits, NaN and a blank field.
    const struct {
        const char* text;
        const char* prefilled;
        double held;
        std::optional<double> counted;
    } cases[] = {
        {"8.833", "8.833", 8.833333, 8.833333},
        {" 8.833 ", "8.833", 8.833333, 8.833333},
        {"-0.333", "-0.333", -1.0 / 3, -1.0 / 3},
        {"8.8330", "8.833", 8.833333, 8.833},
        {"8.834", "8.833", 8.833333, 8.834},
        {"9", "8.833", 8.833333, 9.0},
        {"1.5", "2", 2, 1.5},
        {"1e1", "2", 2, 10.0},
        {"+4", "2", 2, 4.0},
        {"1,5", "2", 2, std::nullopt},
        {"NaN", "2", 2, std::nullopt},
        {"", "2", 2, std::nullopt},
        {"  ", "2", 2, std::nullopt},
        {"1 000", "2", 2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readCountedQty(QString::fromUtf8(c.text), QString::fromUtf8(c.prefilled), c.held), c.counted)
            << c.text << " / " << c.prefilled;
}

// Batches and stock left with fractions of a pack by sales of loose units, counted with every
// field as it was prefilled: nothing changes and no move is made.
TEST_F(StockCountTest, AnUntouchedCountChangesNothing) {
    // Only A loses digits when shown, as "8.833"; 0.5 and 12 read back exactly, so the batches
    // cover both situations.
    const Product& withBatches = stored(0, {batch("A", 8.833333), batch("B", 0.5), batch("C", 12)});
    const Product batchesBefore = withBatches;
    std::map<int, double> counts;
    for (size_t i = 0; i < withBatches.batches.size(); ++i) {
        const double held = withBatches.batches[i].qty;
        // Passing the same formatted text as typed and as prefilled stands for a field nobody
        // touched. Reading the optional without a check requires formatQty to yield text that
        // readCountedQty accepts.
        counts.emplace(int(i), *readCountedQty(formatQty(held), formatQty(held), held));
    }
    // All three batches are counted, so an unchanged record comes from the counts being equal and
    // not from batches being skipped.
    inPlace(withBatches, [&](Product& q) { ops().countBatches(q, counts, QStringLiteral("Stock count")); });
    EXPECT_EQ(withBatches, batchesBefore);

    const Product& plain = stored(34.666667);
    const Product plainBefore = plain;
    const std::optional<double> counted = readCountedQty(formatQty(plain.stock), formatQty(plain.stock), plain.stock);
    inPlace(plain, [&](Product& q) { ops().countStock(q, QStringLiteral("Stock count"), *counted); });
    EXPECT_EQ(plain, plainBefore);
    EXPECT_TRUE(data().moves.empty());
}

TEST_F(StockCountTest, WritingOffExpiredBatches) {
    // The times sit at the edges of the days: a batch dated today at 23:00 counts as expired, one
    // dated tomorrow at 0:00 does not, so it is the day that decides and not the hour.
    const LocalTime yesterday = LocalTime::fromParts(2025, 5, 31, 0, 0);
    const LocalTime today = LocalTime::fromParts(2025, 6, 1, 23, 0);
    const LocalTime tomorrow = LocalTime::fromParts(2025, 6, 2, 0, 0);
    // Expired batches holding 0 or less stay in the list, as there is nothing to write off, and
    // the stock keeps their sum of -1. In the last case 0.1 + 0.2 in doubles is slightly more than
    // 0.3, and the exact comparison with 0.3 passes only if the sum is rounded.
    struct Case {
        const char* what;
        std::vector<Batch> batches;
        double stock;  // without batches
        std::vector<Batch> after;
        std::vector<std::pair<const char*, double>> moves;
        double removed;
        double stockAfter;
    } cases[] = {
        {"one expired, one good", {batch("X", 4, yesterday), batch("G", 6, tomorrow)}, 0, {batch("G", 6, tomorrow)},
         {{"X", -4}}, 4, 6},
        {"expiring today is expired", {batch("G", 6, tomorrow), batch("T", 2.5, today)}, 0, {batch("G", 6, tomorrow)},
         {{"T", -2.5}}, 2.5, 6},
        {"the only batch", {batch("X", 4, yesterday)}, 0, {}, {{"X", -4}}, 4, 0},
        {"expired but empty or below 0", {batch("E", 0, yesterday), batch("N", -1, yesterday)}, 0,
         {batch("E", 0, yesterday), batch("N", -1, yesterday)}, {}, 0, -1},
        {"no expiry", {batch("Z", 3)}, 0, {batch("Z", 3)}, {}, 0, 3},
        {"no batches", {}, 7, {}, {}, 0, 7},
        {"sum rounded", {batch("A", 0.1, yesterday), batch("B", 0.2, today)}, 0, {}, {{"A", -0.1}, {"B", -0.2}}, 0.3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data().moves.clear();
        const Product& p = stored(c.stock, c.batches);
        // Starts at a value no case expects, so that an expected 0 must come from the operation.
        double removed = -1;
        inPlace(p, [&](Product& q) { removed = ops().writeOffExpired(q, QStringLiteral("Expired")); });
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(p.batches, c.after);
        EXPECT_EQ(p.stock, c.stockAfter);
        std::vector<StockMove> expected;
        for (const auto& [number, delta] : c.moves)
            expected.push_back(move(p, delta, MoveReason::expired, QStringLiteral("Expired"), QString::fromLatin1(number)));
        EXPECT_EQ(data().moves, expected);
    }
}

// Batch counts name their batches by number: typed against a copy of the product, they reach the
// same batches after the stored list has been reordered and has lost one; a repeated number counts
// its first batch only.
TEST_F(StockCountTest, BatchCountsFollowTheirBatchesByNumber) {
    const Product& p = stored(0, {batch("A", 5), batch("B", 3), batch("C", 2)});
    // Taken before the list changes, this copy plays the part of the product a form was opened
    // with.
    const Product typedAgainst = p;
    inPlace(p, [](Product& q) {
        q.batches = {batch("N", 7), batch("C", 2), batch("B", 3), batch("B", 1)};
        q.recomputeStock();
    });
    // A is no longer stored, and its count is passed over without an error. The map is sorted by
    // number, yet the moves below come in list order, C before B.
    const std::map<QString, double> counts{{QStringLiteral("A"), 5}, {QStringLiteral("B"), 1}, {QStringLiteral("C"), 4}};
    ASSERT_EQ(errorText(settle(recordBatchCount(*state, typedAgainst, counts, QStringLiteral("Shelf")))), QString());
    EXPECT_EQ(p.batches, (std::vector<Batch>{batch("N", 7), batch("C", 4), batch("B", 1), batch("B", 1)}));
    // N 7, C 4 and the two B batches at 1 each make 13.
    EXPECT_EQ(p.stock, 13);
    ASSERT_EQ(data().moves.size(), 2u);
    EXPECT_EQ(data().moves[0].batch, QStringLiteral("C"));
    EXPECT_EQ(data().moves[0].delta, 2);
    EXPECT_EQ(data().moves[1].batch, QStringLiteral("B"));
    EXPECT_EQ(data().moves[1].delta, -2);
}

// The record* actions: the stored record changes, listeners hear of it before the writes, and
// both documents hold the change; a failed write is reported and the change stays in memory.
TEST_F(StockCountTest, RecordedActionsNotifyThenWriteProductsAndMoves) {
    const LocalTime yesterday = LocalTime::fromParts(2025, 5, 31, 0, 0);
    const Product& plain = stored(10);
    const Product& expiring = stored(0, {batch("X", 4, yesterday), batch("G", 6)});
    const Product plainCopy = plain;  // a copy names the stored record by its id

    ASSERT_EQ(errorText(settle(recordStockCount(*state, plainCopy, QStringLiteral("Shelf"), 7))), QString());
    EXPECT_EQ(plain.stock, 7);
    // Only G is named, so X keeps its 4 packs until the write-off that follows.
    ASSERT_EQ(errorText(settle(recordBatchCount(*state, expiring, {{QStringLiteral("G"), 5}}, QStringLiteral("Shelf")))), QString());
    // The future is kept because settle only reports an error, and the number of packs written off
    // is read from the future itself.
    QFuture<double> off = recordWriteOff(*state, expiring, QStringLiteral("Expired"));
    ASSERT_EQ(errorText(settle(QFuture<void>(off))), QString());
    EXPECT_EQ(off.result(), 4);
    // One notification for each of the three actions.
    EXPECT_EQ(notifications, 3);

    const std::vector<Product> onDisk = storedProducts();
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[0].stock, 7);
    EXPECT_EQ(onDisk[1].batches, std::vector<Batch>{batch("G", 5)});
    EXPECT_EQ(onDisk[1].stock, 5);
    // The moves on disk equal those in memory: -3 for the single count, -1 for G and -4 for X.
    EXPECT_EQ(storedMoves(), data().moves);
    ASSERT_EQ(data().moves.size(), 3u);

    // A product no longer stored is refused with nothing changed.
    Product gone = plainCopy;
    gone.id = QStringLiteral("0000000000");
    EXPECT_EQ(errorText(settle(recordStockCount(*state, gone, {}, 1))),
              QStringLiteral("This product is no longer in the catalogue."));
    EXPECT_EQ(notifications, 3);

    // A failed write is reported; the count stays in memory and goes with the next save.
    ASSERT_TRUE(QFile::remove(fileOf("products.json")));
    block(QStringLiteral("products.json"));
    // Only the write fails: the stock has already gone from 7 to 9 and the move of +2 is recorded.
    EXPECT_NE(settle(recordStockCount(*state, plain, QStringLiteral("Shelf"), 9)), nullptr);
    EXPECT_EQ(plain.stock, 9);
    unblock(QStringLiteral("products.json"));
    // Counting 9 again finds the stock already at 9 and records nothing, but the action still
    // writes, which is how the earlier count reaches the disk.
    ASSERT_EQ(errorText(settle(recordStockCount(*state, plain, QStringLiteral("Shelf"), 9))), QString());
    EXPECT_EQ(storedProducts()[0].stock, 9);
    EXPECT_EQ(data().moves.size(), 4u);  // the second count of 9 made no move
}

}  // namespace
}  // namespace calvera
