/*
 * Checks the built-in example catalogue at two levels. Plain tests call exampleProducts with a
 * currency and a date and look at the list it builds: rounding of amounts, expiry dates and
 * translated texts. Fixture tests run addExampleProducts against an AppState and check the
 * products and stock moves it leaves in memory and on disk, then run it again after a change to
 * see which examples are skipped, added or refused. The expected SKU order is shared by these
 * tests, and several cases pick products by their position in it.
 */
#include "catalogue/example_products.h"

#include "catalogue/product_store.h"
#include "support/state_test.h"

#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace calvera {
namespace {

using test::errorText;
using test::settle;

Currency currencyOf(int decimals) {
    Currency c;
    c.decimals = decimals;
    return c;
}

// Follows the iteration order of the products, so comparing the result with a list checks order as
// well as content.
std::vector<QString> skusOf(const AppData& d) {
    std::vector<QString> out;
    for (const auto& [id, p] : d.products) out.push_back(p->sku);
    return out;
}

// The order matters: cases below address products by index, so 0 is PCM-500, 3 is CTZ-10 and 11 is
// THR-01.
const std::vector<QString> kSkus = {"PCM-500", "IBU-400", "AMX-500", "CTZ-10", "OMP-20", "ORS-10",
                                    "CGH-100", "MET-500", "VTC-500", "ASC-30", "BND-20", "THR-01"};

// The result refers into the list, so the list must outlive it; a temporary would leave it
// dangling. An unknown SKU throws, which fails the test with the SKU named.
const Product& bySku(const std::vector<Product>& list, const QString& sku) {
    for (const Product& p : list)
        if (p.sku == sku) return p;
    throw std::runtime_error("no example " + sku.toStdString());
}

class ExampleProductsTest : public test::StateTest {
protected:
    std::exception_ptr addExamples() { return settle(addExampleProducts(*state)); }
};

// Amounts are major units times the currency's factor, rounded half away from zero.
TEST(ExampleProducts, AmountsFollowTheCurrencysDecimals) {
    // With 0 decimals, 2.50 becomes 3 and 8.50 becomes 9, where rounding half to even would give 2
    // and 8. The loose price of 0.15 becomes 0, and with 3 decimals it is 150.
    struct Case {
        int decimals;
        Money pcmPrice, pcmCost, pcmLoose, ibuPrice, ibuLoose, thrPrice, orsLoose;
    } cases[] = {
        {2, 250, 120, 15, 340, 18, 850, 35},
        {0, 3, 1, 0, 3, 0, 9, 0},
        {3, 2500, 1200, 150, 3400, 180, 8500, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimals);
        const std::vector<Product> list = exampleProducts(currencyOf(c.decimals), QDate(2025, 6, 1));
        const Product& pcm = bySku(list, "PCM-500");
        EXPECT_EQ(pcm.price, c.pcmPrice);
        EXPECT_EQ(pcm.cost, c.pcmCost);
        EXPECT_EQ(pcm.loosePrice, c.pcmLoose);
        EXPECT_EQ(bySku(list, "IBU-400").price, c.ibuPrice);
        EXPECT_EQ(bySku(list, "IBU-400").loosePrice, c.ibuLoose);
        EXPECT_EQ(bySku(list, "THR-01").price, c.thrPrice);
        EXPECT_EQ(bySku(list, "ORS-10").loosePrice, c.orsLoose);
        // An example without a loose price must stay unset, which differs from a loose price that
        // rounded to 0.
        EXPECT_EQ(bySku(list, "AMX-500").loosePrice, std::nullopt);
    }
}

// Expiry dates are whole calendar days from today's date, whatever the time of day.
TEST(ExampleProducts, ExpiryDatesCountCalendarDaysFromToday) {
    // The dates cross month and year ends. From 2025-12-31, 800 days also pass 29 February 2028
    // and end on 2028-03-10.
    struct Case {
        QDate today;
        QString expired, soon, late;  // MF2290 (-3), IB7731 (+45), AC7701 (+800)
    } cases[] = {
        {QDate(2025, 6, 1), "2025-05-29", "2025-07-16", "2027-08-10"},
        {QDate(2025, 3, 1), "2025-02-26", "2025-04-15", "2027-05-10"},
        {QDate(2025, 12, 31), "2025-12-28", "2026-02-14", "2028-03-10"},
    };
    for (const Case& c : cases) {
        const std::vector<Product> list = exampleProducts(currencyOf(2), c.today);
        const Product& met = bySku(list, "MET-500");
        ASSERT_EQ(met.batches.size(), 2u);
        EXPECT_EQ(formatIsoDate(*met.batches[0].expiry), c.expired);
        EXPECT_EQ(*met.batches[0].expiry, LocalTime::fromDate(met.batches[0].expiry->date()));  // midnight
        EXPECT_EQ(formatIsoDate(*bySku(list, "IBU-400").batches[0].expiry), c.soon);
        EXPECT_EQ(formatIsoDate(*bySku(list, "ASC-30").batches[0].expiry), c.late);
    }
}

TEST_F(ExampleProductsTest, AddsTheTwelveExamplesWithTheirOpeningMoves) {
    // In the last moment of the day, a time of day leaking into the date arithmetic would show up
    // in the expiry checked below.
    now = LocalTime::fromParts(2025, 6, 1, 23, 59, 59, 999999);
    ASSERT_EQ(addExamples(), nullptr);
    EXPECT_EQ(skusOf(data()), kSkus);
    // One notification per example, so a product and its opening move are announced together and
    // not separately.
    EXPECT_EQ(notifications, 12);

    // Copies the products in catalogue order, so that index i matches move i and the whole list
    // can be compared with what was stored.
    std::vector<Product> list;
    for (const auto& [id, p] : data().products) list.push_back(*p);
    const Product& pcm = list[0];
    EXPECT_EQ(pcm.name, "Paracetamol 500 mg");
    EXPECT_EQ(pcm.generic, "Paracetamol");
    EXPECT_EQ(pcm.strength, "500 mg");
    EXPECT_EQ(pcm.form, "Tablet");
    EXPECT_EQ(pcm.category, "Pain relief");
    EXPECT_EQ(pcm.unit, "pack");
    EXPECT_EQ(pcm.barcode, "0000000000116");
    EXPECT_EQ(pcm.packSize, 20);
    EXPECT_EQ(pcm.stock, 30);
    EXPECT_FALSE(pcm.rxOnly);
    EXPECT_TRUE(pcm.trackStock && pcm.active);
    EXPECT_EQ(pcm.taxRate, std::nullopt);
    EXPECT_EQ(pcm.lowStockAt, std::nullopt);

    const Product& met = bySku(list, "MET-500");
    EXPECT_TRUE(met.rxOnly);
    EXPECT_EQ(met.stock, 18);
    EXPECT_EQ(formatIsoDate(*met.batches[0].expiry), "2025-05-29");
    EXPECT_TRUE(met.batches[0].isExpiredOn(now));

    const Product& bandages = bySku(list, "BND-20");
    EXPECT_EQ(bandages.name, "Adhesive bandages (20)");
    EXPECT_EQ(bandages.unit, "pack");
    EXPECT_EQ(bandages.stock, 15);
    EXPECT_TRUE(bandages.batches.empty());
    EXPECT_TRUE(bandages.generic.isEmpty() && bandages.strength.isEmpty() && bandages.form.isEmpty() &&
                bandages.barcode.isEmpty());
    const Product& thermometer = bySku(list, "THR-01");
    EXPECT_EQ(thermometer.unit, "pc");
    EXPECT_EQ(thermometer.stock, 4);
    EXPECT_EQ(thermometer.category, "First aid");

    // One opening move per example, in order, with the example's stock; all on the disk.
    ASSERT_EQ(data().moves.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(data().moves[i].productId, list[i].id);
        EXPECT_EQ(data().moves[i].delta, list[i].stock);
        EXPECT_EQ(data().moves[i].note, "Opening stock");
        EXPECT_EQ(data().moves[i].unitCost, list[i].cost);
    }
    EXPECT_EQ(storedMoves(), data().moves);
    EXPECT_EQ(storedProducts(), list);
}

TEST_F(ExampleProductsTest, ExamplesWhoseSkuIsStoredAreSkipped) {
    // Each case runs the examples on an empty catalogue, applies its change, then runs them again.
    struct Case {
        const char* what;
        std::function<void(AppData&)> change;  // applied after a first run
        std::vector<QString> skusAfter;       // after the second run
        QString error;
    } cases[] = {
        {"unchanged", [](AppData&) {}, kSkus, ""},
        {"hidden example", [](AppData& d) { d.products.setActive(d.products.at(11).first, false); }, kSkus, ""},
        {"SKU changed on a product without barcode",
         [](AppData& d) { d.products.change(d.products.at(3).first, [](Product& p) { p.sku = "CTZ-10-OLD"; }); },
         [] {
             // The renamed product keeps its place at index 3, and the example, whose SKU is now
             // free, is appended as a thirteenth entry.
             std::vector<QString> v = kSkus;
             v[3] = "CTZ-10-OLD";
             v.push_back("CTZ-10");
             return v;
         }(),
         ""},
        // Paracetamol comes back and clashes on its barcode; nothing after it is tried.
        {"SKU changed on a product with a barcode",
         [](AppData& d) {
             // Only the SKU changes, so the product still holds the barcode that the returning
             // example needs.
             d.products.change(d.products.at(0).first, [](Product& p) { p.sku = "PCM-500-OLD"; });
             // The id is copied out first because the erase destroys the entry it came from. With
             // cetirizine gone, a run that went on after the clash would add CTZ-10 again and be
             // noticed.
             const QString cetirizine = d.products.at(3).first;
             d.products.erase(cetirizine);
         },
         [] {
             std::vector<QString> v = kSkus;
             v[0] = "PCM-500-OLD";
             v.erase(v.begin() + 3);
             return v;
         }(),
         "Barcode 0000000000116 is already used by Paracetamol 500 mg."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one state, so products and moves left by the previous case must go
        // first.
        data().products.clear();
        data().moves.clear();
        ASSERT_EQ(addExamples(), nullptr);
        c.change(data());
        // Counted after the change, so the difference below comes from the second run alone.
        const size_t moves = data().moves.size();
        EXPECT_EQ(errorText(addExamples()), c.error);
        EXPECT_EQ(skusOf(data()), c.skusAfter);
        // Only the case ending with 13 SKUs gains a move. The barcode clash ends with 11 and must
        // leave no move for the refused product.
        EXPECT_EQ(data().moves.size(), moves + (c.skusAfter.size() > kSkus.size() ? 1 : 0));
    }
}

TEST_F(ExampleProductsTest, AHiddenProductsSkuKeepsItsExampleOut) {
    Product hidden(QStringLiteral("Thermometer, old model"), QStringLiteral("pc"), 700);
    hidden.sku = QStringLiteral("THR-01");
    hidden.active = false;
    // Inserted straight into the data, so it is there before the first run and takes index 0.
    data().products.insertOrAssign(hidden.id, std::make_shared<Product>(hidden));
    ASSERT_EQ(addExamples(), nullptr);
    // The hidden product plus the eleven other examples.
    EXPECT_EQ(data().products.size(), 12u);
    EXPECT_EQ(data().products.at(0).second->name, "Thermometer, old model");
}

// A failed write stops the run there: the earlier examples stay, the later ones are not added.
TEST_F(ExampleProductsTest, AFailedWriteStopsTheRun) {
    block(QStringLiteral("products.json"));
    EXPECT_NE(addExamples(), nullptr);
    // The product whose write failed stays in memory, so the next run finds its SKU and skips it.
    EXPECT_EQ(skusOf(data()), std::vector<QString>{"PCM-500"});
    unblock(QStringLiteral("products.json"));
    ASSERT_EQ(addExamples(), nullptr);
    EXPECT_EQ(skusOf(data()), kSkus);
    // The second run adds eleven products with their moves, so the twelfth move is the one PCM-500
    // got in the failed run.
    EXPECT_EQ(data().moves.size(), 12u);
}

// Names, generics, forms and categories appear in the current language; codes stay as written.
TEST(ExampleProducts, TextsFollowTheCurrentLanguage) {
    QTemporaryDir tables;
    QFile f(tables.path() + QStringLiteral("/fr.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"Paracetamol 500 mg": "Paracétamol 500 mg", "Tablet": "Comprimé",
                "Pain relief": "Douleur", "Paracetamol": "Paracétamol", "500 mg": "cinq cents"})");
    // Closing flushes the table to disk before the language is loaded from it.
    f.close();
    // The translation source and language are global, so both are put back before the checks to
    // keep later tests in English. The list keeps its French texts because they were looked up
    // when it was built.
    const QString before = translationSource();
    setTranslationSource(tables.path() + u'/');
    setLanguage(QStringLiteral("fr"));
    const std::vector<Product> list = exampleProducts(currencyOf(2), QDate(2025, 6, 1));
    setTranslationSource(before);
    setLanguage(QStringLiteral("en"));
    EXPECT_EQ(list[0].name, "Paracétamol 500 mg");
    EXPECT_EQ(list[0].generic, "Paracétamol");
    EXPECT_EQ(list[0].form, "Comprimé");
    EXPECT_EQ(list[0].category, "Douleur");
    // The table does hold an entry for "500 mg", so this proves that strengths are not looked up.
    EXPECT_EQ(list[0].strength, "500 mg");
    // A name missing from the table falls back to its English text.
    EXPECT_EQ(list[1].name, "Ibuprofen 400 mg");
}

}  // namespace
}  // namespace calvera
