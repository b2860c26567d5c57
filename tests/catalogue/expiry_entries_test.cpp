// The expiry card's entries: which batches are listed, in which order, and their values.
#include "catalogue/expiry_entries.h"

#include <gtest/gtest.h>

namespace calvera {
namespace {

// The time of day is 18:30 while the batch dates below stand at midnight, so a batch of the same
// date is 18.5 hours past and must still count as 0 days.
const LocalTime kNow = LocalTime::fromParts(2025, 6, 1, 18, 30);

// Gives midnight of the date that many days from the date of kNow; a negative number gives a past
// date.
LocalTime inDays(int days) { return LocalTime::fromParts(2025, 6, 1, 0, 0).addDays(days); }

// Products go in through add in the order of the calls, which is the order the tie between equal
// days relies on. Each is stored under its own id, so several may share one name.
struct Catalogue {
    ProductCatalogue products;
    std::shared_ptr<const Product> add(const char* name, std::vector<Batch> batches, Money cost = 100, bool active = true) {
        auto p = std::make_shared<Product>(QString::fromLatin1(name), QStringLiteral("box"), 500);
        p->cost = cost;
        p->active = active;
        p->batches = std::move(batches);
        // The batches were assigned directly, so the stock has to be brought in line with them
        // before the product is stored.
        p->recomputeStock();
        products.insertOrAssign(p->id, p);
        return p;
    }
};

// Reduces each entry to "product/batch" and its days, so one comparison checks choice, order and
// day count together.
std::vector<std::pair<QString, int64_t>> listed(const std::vector<ExpiryEntry>& entries) {
    std::vector<std::pair<QString, int64_t>> out;
    for (const ExpiryEntry& e : entries) out.emplace_back(e.product->name + u'/' + e.batch.number, e.days);
    return out;
}

// The window includes its last day: with 90 days F90 is listed and F91 is not. A batch without an
// expiry, one with a quantity of 0, 1e-10 or below 0, and a batch of an inactive product are left
// out.
TEST(ExpiryEntriesTest, ListsBatchesWithinTheWindowFewestDaysFirst) {
    Catalogue c;
    c.add("Feverfen", {Batch{"F90", inDays(90), 2}, Batch{"F91", inDays(91), 2}, Batch{"Fold", inDays(-40), 1}});
    c.add("Dermil", {Batch{"Dtoday", inDays(0), 3}, Batch{"Dnone", std::nullopt, 3}, Batch{"Dempty", inDays(5), 0},
                     Batch{"Dtiny", inDays(5), 1e-10}, Batch{"Dneg", inDays(5), -2}});
    c.add("Hidden", {Batch{"H1", inDays(-1), 5}}, 100, false);
    auto untracked = c.add("Bandage", {Batch{"B1", inDays(1), 1}});
    // Switching off stock tracking does not hide a batch: Bandage/B1 is still expected below.
    c.products.change(untracked->id, [](Product& p) { p.trackStock = false; });
    c.add("Coldex", {Batch{"C1", inDays(-40), 1}});  // same days as Fold: catalogue order

    using L = std::vector<std::pair<QString, int64_t>>;
    EXPECT_EQ(listed(expiryEntries(c.products, kNow, 90)),
              (L{{"Feverfen/Fold", -40}, {"Coldex/C1", -40}, {"Dermil/Dtoday", 0}, {"Bandage/B1", 1},
                 {"Feverfen/F90", 90}}));
    // The window limits only the days ahead. Shrinking it to 1 drops F90 but keeps the batches 40
    // days past.
    EXPECT_EQ(listed(expiryEntries(c.products, kNow, 1)),
              (L{{"Feverfen/Fold", -40}, {"Coldex/C1", -40}, {"Dermil/Dtoday", 0}, {"Bandage/B1", 1}}));
    const std::vector<ExpiryEntry> entries = expiryEntries(c.products, kNow, 90);
    // A batch counts as expired on its expiry date itself: entry 2 is Dtoday with 0 days, entry 3
    // is B1 with 1 day left.
    EXPECT_TRUE(entries[2].expired());
    EXPECT_FALSE(entries[3].expired());
}

TEST(ExpiryEntriesTest, ValuesRoundHalfAwayFromZeroAndTotalsCountEveryEntry) {
    Catalogue c;
    c.add("Half", {Batch{"A", inDays(-1), 2.5}}, 101);      // 252.5 -> 253
    c.add("Third", {Batch{"B", inDays(3), 0.333}}, 1000);   // 333
    c.add("Big", {Batch{"C", inDays(-2), 1e6}}, int64_t(1) << 62);
    c.add("Big2", {Batch{"D", inDays(-3), 1e6}}, int64_t(1) << 62);
    // Sorted by days the entries are Big2 (-3), Big (-2), Half (-1) and Third (3), so index 2 is
    // Half and index 3 is Third.
    const std::vector<ExpiryEntry> entries = expiryEntries(c.products, kNow, 90);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(expiryEntryValue(entries[2]), 253);
    EXPECT_EQ(expiryEntryValue(entries[3]), 333);
    const ExpiryTotals totals = expiryTotals(entries);
    EXPECT_EQ(totals.expired, 3);
    EXPECT_EQ(totals.expiredValue, std::numeric_limits<Money>::max());  // saturates
    EXPECT_EQ(totals.expiring, 1);
    EXPECT_EQ(totals.expiringValue, 333);
}

TEST(ExpiryEntriesTest, FortyFiveEntriesAreAllCounted) {
    Catalogue c;
    // The days run from 34 down to -10 as i grows, the reverse of the expected order, so the
    // entries must really be sorted.
    for (int i = 0; i < 45; ++i) c.add("P", {Batch{QString::number(i), inDays(44 - i - 10), 1}});
    const std::vector<ExpiryEntry> entries = expiryEntries(c.products, kNow, 90);
    ASSERT_EQ(entries.size(), 45u);
    EXPECT_EQ(entries.front().days, -10);
    EXPECT_EQ(entries.back().days, 34);
    const ExpiryTotals totals = expiryTotals(entries);
    EXPECT_EQ(totals.expired + totals.expiring, 45);
    // Days -10 to 0 make 11 expired entries, today's included; the other 34 are still to expire.
    EXPECT_EQ(totals.expired, 11);
}

}  // namespace
}  // namespace calvera
