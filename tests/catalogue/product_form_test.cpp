// The product editor's Save without its widgets: the checks in their order and the product built
// from the form for a new and for an existing product.
#include "catalogue/product_form.h"

#include "catalogue/product_store.h"

#include "support/state_test.h"

namespace calvera {
namespace {

using test::errorText;
using test::settle;

// Amounts in this currency carry two decimals and are stored as whole minor units, so the text
// "4.50" becomes 450 and a stored 700 is shown as "7.00".
const Currency kUsd = freshCurrency();

// Gives the smallest form that Save accepts: a name, a price and a pack size of 1. Tests then
// change single fields, so a refusal can be traced to that change.
ProductFormInput named(const char* name, const char* price) {
    ProductFormInput in;
    in.name = QString::fromUtf8(name);
    in.price = QString::fromUtf8(price);
    in.packSize = QStringLiteral("1");
    return in;
}

// Runs the build only for its outcome and drops the product. The result is the AppError's text, or
// an empty string when the build succeeds; an exception of another type is not caught here and
// fails the test.
QString refusal(const ProductFormInput& in, bool isNew = true) {
    try {
        (void)buildEditedProduct(in, newEditorProduct(), isNew, kUsd);
    } catch (const AppError& e) {
        return e.text();
    }
    // A null QString compares equal to an empty one, so this matches the "" that the table uses
    // for an accepted form.
    return {};
}

// Rows with two faults pin the order: an empty price together with tax 101 reports the price, and
// tax -1 together with pack 0 reports the tax.
TEST(ProductFormTest, ChecksComeInOrderAndTheFirstFailureIsShown) {
    const LocalTime expiry = LocalTime::fromParts(2026, 6, 1);
    // Each row breaks a valid form through its edit. Pack size shows two kinds of bad text: "abc"
    // falls back to 1, while 99999999999, too big for a 32-bit int, must still be refused as out
    // of range and not pass as unreadable.
    struct Case {
        const char* what;
        std::function<void(ProductFormInput&)> edit;
        const char* error;  // "" when Save goes through
    } cases[] = {
        {"name and price 0", [](ProductFormInput&) {}, ""},
        {"blank name", [](ProductFormInput& in) { in.name = QStringLiteral("  "); }, "Enter a name and a selling price."},
        {"unreadable price", [](ProductFormInput& in) { in.price = QStringLiteral("abc"); }, "Enter a name and a selling price."},
        {"empty price", [](ProductFormInput& in) { in.price.clear(); }, "Enter a name and a selling price."},
        {"negative price", [](ProductFormInput& in) { in.price = QStringLiteral("-1"); }, "Enter a name and a selling price."},
        {"price before tax", [](ProductFormInput& in) { in.price.clear(); in.taxRate = QStringLiteral("101"); },
         "Enter a name and a selling price."},
        {"tax 100.5", [](ProductFormInput& in) { in.taxRate = QStringLiteral("100.5"); }, "Tax rate must be 0 to 100."},
        {"tax -1", [](ProductFormInput& in) { in.taxRate = QStringLiteral("-1"); }, "Tax rate must be 0 to 100."},
        {"tax text", [](ProductFormInput& in) { in.taxRate = QStringLiteral("seven"); }, "Tax rate must be 0 to 100."},
        {"tax nan", [](ProductFormInput& in) { in.taxRate = QStringLiteral("nan"); }, "Tax rate must be 0 to 100."},
        {"tax 100%", [](ProductFormInput& in) { in.taxRate = QStringLiteral(" 100 %"); }, ""},
        {"tax before pack", [](ProductFormInput& in) { in.taxRate = QStringLiteral("-1"); in.packSize = QStringLiteral("0"); },
         "Tax rate must be 0 to 100."},
        {"pack 0", [](ProductFormInput& in) { in.packSize = QStringLiteral("0"); }, "Units per pack must be 1 or more."},
        {"pack abc is 1", [](ProductFormInput& in) { in.packSize = QStringLiteral("abc"); }, ""},
        {"pack 100000", [](ProductFormInput& in) { in.packSize = QStringLiteral("100000"); }, ""},
        {"pack above 100000", [](ProductFormInput& in) { in.packSize = QStringLiteral("100001"); },
         "Units per pack must be 1 to 100,000."},
        {"pack far above", [](ProductFormInput& in) { in.packSize = QStringLiteral("99999999999"); },
         "Units per pack must be 1 to 100,000."},
        {"negative cost", [](ProductFormInput& in) { in.cost = QStringLiteral("-0.01"); }, "Cost cannot be negative."},
        {"negative loose price", [](ProductFormInput& in) { in.packSize = QStringLiteral("10"); in.loosePrice = QStringLiteral("-2"); },
         "Loose price cannot be negative."},
        {"negative loose price of a whole pack is dropped", [](ProductFormInput& in) { in.loosePrice = QStringLiteral("-2"); }, ""},
        {"opening too large", [](ProductFormInput& in) { in.openingStock = QStringLiteral("1e7"); },
         "Opening stock cannot be more than 1,000,000 packs."},
        {"expiry without batch number",
         [&](ProductFormInput& in) { in.expiry = expiry; in.batchNumber = QStringLiteral(" "); in.name = QStringLiteral(" Feverfen "); },
         "Enter the batch number for Feverfen."},
        {"batch number without expiry", [](ProductFormInput& in) { in.batchNumber = QStringLiteral("B1"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The form is built anew for each row so that edits do not add up. Its pack size of 1
        // matters too: a loose price of -2 is then dropped unchecked, and the row that expects a
        // refusal has to set the pack to 10.
        ProductFormInput in = named("Feverfen 200 mg", "0");
        c.edit(in);
        // The whole message is compared, including the name inside it: " Feverfen " must appear
        // trimmed in the batch number message.
        EXPECT_EQ(refusal(in), QString::fromUtf8(c.error));
    }
    // An existing product has no opening stock: its leftover texts are not looked at.
    ProductFormInput in = named("Feverfen", "1");
    // For a new product either of these would be refused: an expiry with no batch number, or 1e9
    // packs against the limit of 1,000,000. Passing isNew as false is what lets the form through.
    in.expiry = expiry;
    in.openingStock = QStringLiteral("1e9");
    EXPECT_EQ(refusal(in, false), QString());
}

// The descriptive fields stay the same for all rows and only the stock fields vary, so each row
// also proves that stock input does not disturb the rest.
TEST(ProductFormTest, ANewProductIsBuiltFromTheForm) {
    const LocalTime expiry = LocalTime::fromParts(2026, 6, 1);
    // The padding here and in several fields below checks that the texts are trimmed before they
    // are stored.
    ProductFormInput in = named("  Feverfen 200 mg ", "4.50");
    in.generic = QStringLiteral(" Ibuprofen ");
    in.strength = QStringLiteral("200 mg");
    in.form = QStringLiteral("Tablet");
    in.sku = QStringLiteral(" FV-200 ");
    in.barcode = QStringLiteral(" 5012345678900 ");
    in.category = QStringLiteral(" Pain relief ");
    // A pack of more than one unit is needed for the loose price below to be kept.
    in.packSize = QStringLiteral(" 20 ");
    in.cost = QStringLiteral("3.1");
    in.loosePrice = QStringLiteral("0.3");
    in.taxRate = QStringLiteral("7.5%");
    in.lowStockAt = QStringLiteral("2.5");
    in.rxOnly = true;

    // One base serves all rows. The id comes from it and not from the build, which is why each
    // result can be compared with base.id.
    const Product base = newEditorProduct();
    EXPECT_EQ(base.unit, QStringLiteral("pack"));
    EXPECT_EQ(base.id.size(), 10);

    struct Case {
        const char* what;
        const char* opening;
        const char* batchNumber;
        bool withExpiry;
        // Switching tracking off does not discard the typed opening: that row still expects the
        // batch and a stock of 24.
        bool trackStock;
        // A batch is expected only when there is both a batch number and an opening above zero;
        // the expiry may be absent.
        std::vector<Batch> batches;
        // Stock follows the opening even when no batch is made: 24 without a batch number gives
        // 24, and -3 gives -3. Unreadable text counts as 0.
        double stock;
    } cases[] = {
        {"opening with batch", "24", " B1 ", true, true, {Batch{"B1", expiry, 24}}, 24},
        {"opening with batch, no expiry", "24", "B1", false, true, {Batch{"B1", std::nullopt, 24}}, 24},
        {"opening without batch", "24", "", false, true, {}, 24},
        {"batch with opening 0", "0", "B1", true, true, {}, 0},
        {"batch with negative opening", "-3", "B1", false, true, {}, -3},
        {"unreadable opening", "lots", "B1", false, true, {}, 0},
        {"fields read with Track stock off", "24", "B1", false, false, {Batch{"B1", std::nullopt, 24}}, 24},
        {"nothing", "", "", false, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in.openingStock = QString::fromLatin1(c.opening);
        in.batchNumber = QString::fromLatin1(c.batchNumber);
        // The optional type is spelled out because a LocalTime and std::nullopt have no common
        // type for the conditional operator.
        in.expiry = c.withExpiry ? std::optional<LocalTime>(expiry) : std::nullopt;
        in.trackStock = c.trackStock;
        const Product p = buildEditedProduct(in, base, true, kUsd);
        EXPECT_EQ(p.id, base.id);
        EXPECT_EQ(p.name, QStringLiteral("Feverfen 200 mg"));
        EXPECT_EQ(p.generic, QStringLiteral("Ibuprofen"));
        EXPECT_EQ(p.sku, QStringLiteral("FV-200"));
        EXPECT_EQ(p.barcode, QStringLiteral("5012345678900"));
        EXPECT_EQ(p.category, QStringLiteral("Pain relief"));
        EXPECT_EQ(p.unit, QStringLiteral("pack"));
        EXPECT_EQ(p.packSize, 20);
        // Prices are checked in minor units: "4.50" gives 450, and the short forms "3.1" and "0.3"
        // below give 310 and 30.
        EXPECT_EQ(p.price, 450);
        EXPECT_EQ(p.cost, 310);
        EXPECT_EQ(p.loosePrice, std::optional<Money>(30));
        // The percent sign typed in "7.5%" is accepted and left out of the value.
        EXPECT_EQ(p.taxRate, std::optional<double>(7.5));
        EXPECT_EQ(p.lowStockAt, std::optional<double>(2.5));
        EXPECT_TRUE(p.rxOnly);
        EXPECT_EQ(p.trackStock, c.trackStock);
        EXPECT_TRUE(p.active);
        EXPECT_EQ(p.batches, c.batches);
        EXPECT_EQ(p.stock, c.stock);
    }
}

// Unreadable text is not treated alike everywhere: a cost of "abc" is quietly stored as 0, while a
// tax rate refuses unreadable text and only a blank one means no rate.
TEST(ProductFormTest, OptionalTextsStoreNothingWhenEmptyOrUnreadable) {
    struct Case {
        const char* what;
        const char* pack;
        const char* loose;
        const char* cost;
        const char* tax;
        const char* low;
        // "0.5" is readable in two rows but is stored as 50 only with a pack of 2; with a pack of
        // 1 it is dropped.
        std::optional<Money> loosePrice;
        // Cost is a plain amount without an unset state, so empty text and a real zero both end up
        // as 0.
        Money storedCost;
        // No rate and a rate of 0 are different results: blank text gives nullopt, "0" gives 0.0.
        std::optional<double> taxRate;
        // "inf" counts as unreadable and stores nothing, whereas -1 is kept because this field has
        // no lower limit.
        std::optional<double> lowStockAt;
    } cases[] = {
        {"all empty", "1", "", "", "", "", std::nullopt, 0, std::nullopt, std::nullopt},
        {"loose price of a single-unit pack", "1", "0.5", "abc", " ", "x", std::nullopt, 0, std::nullopt, std::nullopt},
        {"unreadable loose price", "2", "half", "1", "0", "inf", std::nullopt, 100, 0.0, std::nullopt},
        {"readable", "2", "0.5", "1.01", "100", "-1", 50, 101, 100.0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProductFormInput in = named("Feverfen", "1");
        in.packSize = QString::fromLatin1(c.pack);
        in.loosePrice = QString::fromLatin1(c.loose);
        in.cost = QString::fromLatin1(c.cost);
        in.taxRate = QString::fromLatin1(c.tax);
        in.lowStockAt = QString::fromLatin1(c.low);
        const Product p = buildEditedProduct(in, newEditorProduct(), true, kUsd);
        EXPECT_EQ(p.loosePrice, c.loosePrice);
        EXPECT_EQ(p.cost, c.storedCost);
        EXPECT_EQ(p.taxRate, c.taxRate);
        EXPECT_EQ(p.lowStockAt, c.lowStockAt);
    }
}

TEST(ProductFormTest, AnExistingProductKeepsItsIdUnitStockAndBatches) {
    Product stored(QStringLiteral("Coldex"), QStringLiteral("bottle"), 700);
    stored.batches = {Batch{QStringLiteral("C1"), std::nullopt, 4}};
    // Brings stock in line with the batches just assigned, giving the 4 that the edited product
    // must still have at the end.
    stored.recomputeStock();
    stored.taxRate = 5;
    stored.loosePrice = 80;
    stored.packSize = 10;
    // Stored as inactive so that the last check means something: the product built from the form
    // comes out active.
    stored.active = false;
    // Turns the stored product back into form texts, so the test covers the round trip: 80 becomes
    // "0.80" and is read back as 80.
    ProductFormInput in = formInputOf(stored, kUsd);
    EXPECT_EQ(in.price, QStringLiteral("7.00"));
    EXPECT_EQ(in.loosePrice, QStringLiteral("0.80"));
    EXPECT_EQ(in.taxRate, QStringLiteral("5"));
    EXPECT_EQ(in.packSize, QStringLiteral("10"));
    // The opening stays empty although the product holds 4 in stock.
    EXPECT_EQ(in.openingStock, QString());
    in.name = QStringLiteral("Coldex syrup");
    // Clearing the text must remove the stored rate of 5, not leave it in place.
    in.taxRate.clear();
    // An opening and a batch number are filled in on purpose. With isNew false they must change
    // neither the stock of 4 nor the batch C1.
    in.openingStock = QStringLiteral("99");
    in.batchNumber = QStringLiteral("NEW");
    const Product p = buildEditedProduct(in, stored, false, kUsd);
    EXPECT_EQ(p.id, stored.id);
    EXPECT_EQ(p.unit, QStringLiteral("bottle"));
    EXPECT_EQ(p.batches, stored.batches);
    EXPECT_EQ(p.stock, 4);
    EXPECT_EQ(p.name, QStringLiteral("Coldex syrup"));
    EXPECT_EQ(p.taxRate, std::nullopt);
    EXPECT_EQ(p.loosePrice, std::optional<Money>(80));
    EXPECT_TRUE(p.active);
}

TEST(ProductFormTest, SuggestionsContainTheTypedTextInAnyCase) {
    EXPECT_EQ(dosageForms().size(), 14);
    // Empty typed text filters nothing and returns the full list in its order.
    EXPECT_EQ(matchingSuggestions(dosageForms(), {}), dosageForms());
    // Contained anywhere, so Capsule is offered beside Suspension and Suppository.
    EXPECT_EQ(matchingSuggestions(dosageForms(), QStringLiteral("su")),
              (QStringList{QStringLiteral("Capsule"), QStringLiteral("Suspension"), QStringLiteral("Suppository")}));
    // The whole list is compared, so a further match would fail the test as well.
    EXPECT_EQ(matchingSuggestions(dosageForms(), QStringLiteral("GEL")), QStringList{QStringLiteral("Gel")});
}

// Save through saveProduct: a refused barcode, then a fixed one, stores one opening batch and one
// opening move.
class ProductFormSaveTest : public test::StateTest {};

TEST_F(ProductFormSaveTest, ARefusedBarcodeThenAFixedOneStoresOneBatchAndOneMove) {
    auto other = std::make_shared<Product>(QStringLiteral("Dermil cream"), QStringLiteral("tube"), 900);
    other->barcode = QStringLiteral("111");
    // Placed straight into the in-memory products, without a save, so that its barcode is taken
    // before the first attempt.
    data().products.insertOrAssign(other->id, other);

    // Both attempts build from this same product, so the retry keeps the id and starts without any
    // batch from the refused attempt.
    const Product working = newEditorProduct();
    ProductFormInput in = named("Feverfen", "4");
    in.barcode = QStringLiteral("111");
    in.openingStock = QStringLiteral("24");
    in.batchNumber = QStringLiteral("B1");
    in.expiry = LocalTime::fromParts(2026, 1, 31);
    // The clash is found by saveProduct, which has the state to search; buildEditedProduct sees
    // only the form and the base, and accepts the barcode.
    EXPECT_EQ(errorText(settle(saveProduct(*state, buildEditedProduct(in, working, true, kUsd)))),
              QStringLiteral("Barcode 111 is already used by Dermil cream."));
    // Only the other product is there: the refused save added nothing in memory.
    EXPECT_EQ(data().products.size(), 1u);
    in.barcode = QStringLiteral("222");
    ASSERT_EQ(errorText(settle(saveProduct(*state, buildEditedProduct(in, working, true, kUsd)))), QString());
    const std::vector<Product> onDisk = storedProducts();
    // Stops the test here on a wrong count, since the checks below index the second product.
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[1].batches, (std::vector<Batch>{Batch{QStringLiteral("B1"), in.expiry, 24}}));
    EXPECT_EQ(onDisk[1].stock, 24);
    // A move left behind by the refused attempt would make this two.
    ASSERT_EQ(storedMoves().size(), 1u);
    EXPECT_EQ(storedMoves()[0].delta, 24);
    EXPECT_EQ(storedMoves()[0].note, QStringLiteral("Opening stock"));
}

}  // namespace
}  // namespace calvera
