#include "catalogue/product_store.h"

#include "catalogue/stock_count.h"
#include "catalogue/stock_receipt.h"
#include "support/store_folder.h"

#include "storage/data_folder.h"

#include <QFileInfo>

#include "support/state_test.h"

#include <algorithm>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace calvera {
namespace {

using test::errorText;
using test::settle;

Product makeProduct(const QString& name, const QString& barcode = {}, double stock = 0) {
    Product p(name, QStringLiteral("box"), 500);
    p.barcode = barcode;
    p.stock = stock;
    p.cost = 320;
    return p;
}

Sale saleOf(const QString& productId, SaleKind kind, const LocalTime& time) {
    Sale s;
    s.number = kind == SaleKind::sale ? QStringLiteral("S-000001") : QStringLiteral("R-000001");
    s.kind = kind;
    s.time = time;
    SaleLine line;
    line.productId = productId;
    line.name = QStringLiteral("Feverfen 200 mg");
    line.qty = 1;
    s.lines.push_back(line);
    return s;
}

std::vector<QString> namesOf(const AppData& d) {
    std::vector<QString> out;
    for (const auto& [id, p] : d.products) out.push_back(p->name);
    return out;
}

std::vector<QString> namesOf(const std::vector<Product>& list) {
    std::vector<QString> out;
    for (const Product& p : list) out.push_back(p.name);
    return out;
}

class ProductStoreTest : public test::StateTest {
protected:
    // Stores p and waits for its writes; fails the test when they fail.
    void save(const Product& p) { ASSERT_EQ(errorText(settle(saveProduct(*state, p))), QString()); }
};

// ---- barcode check ----

TEST_F(ProductStoreTest, BarcodeClashesAreExactAfterTrimmingTheNewCodeOnly) {
    Product active = makeProduct(QStringLiteral("Feverfen 200 mg"), QStringLiteral("5012345678900"));
    Product hidden = makeProduct(QStringLiteral("Old Coldex syrup"), QStringLiteral("4006381333931"));
    hidden.active = false;
    Product spaced = makeProduct(QStringLiteral("Dermil cream"), QStringLiteral(" 7770001 "));
    Product lettered = makeProduct(QStringLiteral("Nasafree spray"), QStringLiteral("ABC123"));
    Product noCode = makeProduct(QStringLiteral("Bandage roll"));
    for (const Product& p : {active, hidden, spaced, lettered, noCode}) save(p);

    struct Case {
        const char* what;
        QString barcode;
        QString error;  // "" when the save goes through
    } cases[] = {
        {"same code", "5012345678900", "Barcode 5012345678900 is already used by Feverfen 200 mg."},
        {"typed with spaces", "  5012345678900\t", "Barcode 5012345678900 is already used by Feverfen 200 mg."},
        {"hidden product's code", "4006381333931", "Barcode 4006381333931 is already used by Old Coldex syrup."},
        {"stored with spaces around it", "7770001", ""},
        {"other letter case", "abc123", ""},
        {"empty", "", ""},
        {"blank", "   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<QString> before = namesOf(data());
        const size_t moves = data().moves.size();
        notifications = 0;
        Product p = makeProduct(QStringLiteral("New product"), c.barcode, 3);
        // A refusal comes in the future, never as a throw.
        QFuture<void> saved = saveProduct(*state, p);
        EXPECT_EQ(errorText(settle(saved)), c.error);
        if (c.error.isEmpty()) {
            data().products.erase(p.id);  // back to the five stored products
            ASSERT_EQ(errorText(settle(state->store().saveProducts(data()))), QString());
        } else {
            // Refused before anything changed.
            EXPECT_EQ(namesOf(data()), before);
            EXPECT_EQ(data().moves.size(), moves);
            EXPECT_EQ(notifications, 0);
        }
    }
    // The refused saves wrote nothing: the stored catalogue is the five products.
    EXPECT_EQ(namesOf(storedProducts()), (std::vector<QString>{"Feverfen 200 mg", "Old Coldex syrup", "Dermil cream",
                                                               "Nasafree spray", "Bandage roll"}));
}

TEST_F(ProductStoreTest, SavingAProductAgainKeepsItsPlaceAndDoesNotClashWithItself) {
    Product a = makeProduct(QStringLiteral("Feverfen 200 mg"), QStringLiteral("5012345678900"));
    Product b = makeProduct(QStringLiteral("Dermil cream"));
    save(a);
    save(b);
    a.name = QStringLiteral("Feverfen 400 mg");
    a.price = 900;
    save(a);
    EXPECT_EQ(namesOf(data()), (std::vector<QString>{"Feverfen 400 mg", "Dermil cream"}));
    const std::vector<Product> onDisk = storedProducts();
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[0], a);
}

// The search keeps lower-cased fields between calls: a save or a delete must show in the very next
// search, though the catalogue keeps its size.
TEST_F(ProductStoreTest, SavesAndDeletesShowInTheNextSearch) {
    auto found = [&](const char* query) {
        std::vector<QString> out;
        for (const auto& p : state->searchProducts(QString::fromUtf8(query), 10)) out.push_back(p->name);
        return out;
    };
    Product a = makeProduct(QStringLiteral("Feverfen 200 mg"), QStringLiteral("5012345678900"));
    save(a);
    save(makeProduct(QStringLiteral("Dermil cream")));
    ASSERT_EQ(found("fever"), std::vector<QString>{"Feverfen 200 mg"});

    a.name = QStringLiteral("Coldex 200 mg");
    a.barcode = QStringLiteral("4006381333931");
    save(a);
    EXPECT_EQ(found("fever"), std::vector<QString>{});
    EXPECT_EQ(found("coldex"), std::vector<QString>{"Coldex 200 mg"});
    EXPECT_EQ(found("4006381333931"), std::vector<QString>{"Coldex 200 mg"});
    EXPECT_EQ(found("5012345678900"), std::vector<QString>{});

    data().sales.push_back(saleOf(a.id, SaleKind::sale, now));  // so the delete hides it
    ASSERT_EQ(errorText(settle(deleteOrHideProduct(*state, a))), QString());
    ASSERT_NE(data().products.find(a.id), nullptr);
    EXPECT_EQ(found("coldex"), std::vector<QString>{});
}

// Each change a writer makes to a searched field shows in the very next scan and search, with no
// call to tell the index: the editor's save (a changed copy), deleting a sold product (hidden in
// place) and an unsold one (removed), and reading the documents back at start.
TEST_F(ProductStoreTest, EveryWriterChangeShowsInTheNextScanAndSearch) {
    enum class Writer { editor, deleteSold, deleteUnsold, reload };
    struct Case {
        const char* what;
        Writer writer;
        std::function<void(Product&)> change;
        const char* scan;   // a code that must now find the product ("": none)
        const char* query;  // a search that must now find it alone ("": none)
        const char* gone;   // a code and a search that must no longer find it
    };
    const Case cases[] = {
        {"barcode", Writer::editor, [](Product& p) { p.barcode = QStringLiteral("4006381333931"); }, "4006381333931",
         "4006381333931", "5012345678900"},
        {"sku", Writer::editor, [](Product& p) { p.sku = QStringLiteral("NEW-7"); }, "new-7", "new-7", "FEV-1"},
        {"name", Writer::editor, [](Product& p) { p.name = QStringLiteral("Coldex 200 mg"); }, "FEV-1", "coldex",
         "feverfen"},
        {"generic", Writer::editor, [](Product& p) { p.generic = QStringLiteral("Ibuprofen"); }, "FEV-1", "ibupro",
         "paracet"},
        {"category", Writer::editor, [](Product& p) { p.category = QStringLiteral("Cold and flu"); }, "FEV-1",
         "cold and", "pain relief"},
        {"active, by the editor", Writer::editor, [](Product& p) { p.active = false; }, "", "", "FEV-1"},
        {"active, by deleting a sold product", Writer::deleteSold, {}, "", "", "5012345678900"},
        {"removed, by deleting an unsold product", Writer::deleteUnsold, {}, "", "", "FEV-1"},
        {"barcode and name, read back at start", Writer::reload,
         [](Product& p) {
             p.name = QStringLiteral("Coldex 200 mg");
             p.barcode = QStringLiteral("4006381333931");
         },
         "4006381333931", "coldex", "5012345678900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        data().products.clear();  // what an earlier case stored
        ASSERT_EQ(errorText(settle(state->store().saveProducts(data()))), QString());
        Product p = makeProduct(QStringLiteral("Feverfen 200 mg"), QStringLiteral("5012345678900"));
        p.sku = QStringLiteral("FEV-1");
        p.generic = QStringLiteral("Paracetamol");
        p.category = QStringLiteral("Pain relief");
        save(p);
        save(makeProduct(QStringLiteral("Dermil cream")));
        // The index has seen the catalogue before the change.
        ASSERT_NE(state->findProductByCode(QStringLiteral("FEV-1")), nullptr);
        ASSERT_EQ(state->searchProducts(QStringLiteral("fever"), 10).size(), 1u);

        switch (c.writer) {
        case Writer::editor:
            c.change(p);
            save(p);
            break;
        case Writer::deleteSold:
            data().sales.push_back(saleOf(p.id, SaleKind::sale, now));
            [[fallthrough]];
        case Writer::deleteUnsold:
            ASSERT_EQ(errorText(settle(deleteOrHideProduct(*state, p))), QString());
            break;
        case Writer::reload:
            c.change(p);
            save(p);
            start();
            break;
        }
        auto found = [&](const char* query) {
            std::vector<QString> out;
            for (const auto& hit : state->searchProducts(QString::fromUtf8(query), 10)) out.push_back(hit->id);
            return out;
        };
        if (*c.scan) {
            const auto scanned = state->findProductByCode(QString::fromUtf8(c.scan));
            ASSERT_NE(scanned, nullptr);
            EXPECT_EQ(scanned->id, p.id);
        }
        if (*c.query) EXPECT_EQ(found(c.query), std::vector<QString>{p.id});
        EXPECT_EQ(state->findProductByCode(QString::fromUtf8(c.gone)), nullptr);
        EXPECT_EQ(found(c.gone), std::vector<QString>{});
    }
}

// The test programs check the index at every notification: a product changed in place against the
// rule stops the program at the next one, naming the product and the field.
TEST_F(ProductStoreTest, AChangeInPlaceStopsTheNextNotification) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Product p = makeProduct(QStringLiteral("Feverfen 200 mg"), QStringLiteral("5012345678900"));
    save(p);
    const std::shared_ptr<const Product> stored = *data().products.find(p.id);
    data().products.change(p.id, [](Product& q) { q.stock = 3; });  // not searched: the stamp stays
    state->notify();
    EXPECT_DEATH(
        {
            // Behind the catalogue's back, which its const records allow only through a cast.
            const_cast<Product&>(*stored).barcode = QStringLiteral("1");
            state->notify();
        },
        "product index no longer matches the catalogue: product .* its barcode was changed in place");
}

// ---- opening stock ----

TEST_F(ProductStoreTest, ANewProductWithStockGetsOneOpeningMove) {
    struct Case {
        const char* what;
        double stock;
        std::vector<double> batches;
        bool trackStock;
        bool existing;              // saved once before with stock 0
        std::optional<double> move;  // the opening move's delta, when one is made
    } cases[] = {
        {"stock 0", 0, {}, true, false, std::nullopt},
        {"stock not tracked", 5, {}, false, false, std::nullopt},
        {"one opening batch", 0, {24}, true, false, 24.0},
        {"batches summed and rounded", 0, {0.1, 0.2}, true, false, 0.3},
        {"negative opening stock", -2, {}, true, false, -2.0},
        {"batches summing to 0", 7, {3, -3}, true, false, std::nullopt},
        {"existing product given stock", 0, {}, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Product p = makeProduct(QString::fromLatin1(c.what), {}, c.stock);
        p.trackStock = c.trackStock;
        for (double q : c.batches) p.batches.push_back(Batch{QStringLiteral("B1"), std::nullopt, q});
        if (c.existing) {
            Product first = p;
            first.stock = 0;
            save(first);
            p.stock = 12;
        }
        const std::vector<StockMove> before = data().moves;
        save(p);
        std::vector<StockMove> expected = before;
        if (c.move) {
            StockMove m;
            m.productId = p.id;
            m.productName = p.name;
            m.delta = *c.move;
            m.reason = MoveReason::adjust;
            m.time = now;
            m.note = QStringLiteral("Opening stock");
            m.unitCost = 320;
            expected.push_back(m);
        }
        EXPECT_EQ(data().moves, expected);
        EXPECT_EQ(storedMoves(), expected);
        if (!c.batches.empty()) {
            EXPECT_EQ(data().products.find(p.id)->get()->stock, c.move ? *c.move : 0.0);
        }
    }
}

// Memory changes first (the move and the product together), the listeners hear of it, and only
// then are the documents written.
TEST_F(ProductStoreTest, ListenersSeeTheWholeChangeBeforeAnyWrite) {
    Product p = makeProduct(QStringLiteral("Feverfen 200 mg"), {}, 10);
    bool seen = false;
    QObject::connect(state.get(), &AppState::changed, [&] {
        seen = true;
        EXPECT_TRUE(data().products.contains(p.id));
        EXPECT_EQ(data().moves.size(), 1u);
        EXPECT_FALSE(QFile::exists(fileOf("products.json")));
    });
    save(p);
    EXPECT_TRUE(seen);
    EXPECT_EQ(notifications, 1);
}

// A failed write is reported to the caller; the retry (pressing Save again, or writing what is
// due) stores the product without a second opening move and writes the moves document of the
// first one with it.
TEST_F(ProductStoreTest, SavingAgainAfterAFailedWriteRecordsNoSecondOpeningMove) {
    const QString movesDoc = QStringLiteral("moves-2025-06.json");
    struct Retry {
        const char* name;
        std::function<QFuture<void>(AppState&, const Product&)> run;
    };
    const Retry retries[] = {
        {"save again", [](AppState& s, const Product& p) { return saveProduct(s, p); }},
        {"write what is due", [](AppState& s, const Product&) { return s.saveDue(); }},
    };
    for (const Retry& retry : retries) {
        for (const QString& failing : {movesDoc, QStringLiteral("products.json")}) {
            SCOPED_TRACE(std::string(retry.name) + ", " + failing.toStdString());
            start();
            data().moves.clear();
            Product p = makeProduct(QStringLiteral("Feverfen 200 mg"), {}, 0);
            p.batches.push_back(Batch{QStringLiteral("FV1"), std::nullopt, 24});
            block(failing);
            EXPECT_NE(settle(saveProduct(*state, p)), nullptr);
            EXPECT_TRUE(data().products.contains(p.id));
            EXPECT_EQ(data().moves.size(), 1u);
            // The product and its opening move are written together: the failed attempt wrote neither.
            EXPECT_TRUE(storedProducts().empty());
            EXPECT_TRUE(storedMoves().empty());

            unblock(failing);
            EXPECT_EQ(settle(retry.run(*state, p)), nullptr);
            ASSERT_EQ(data().moves.size(), 1u);
            EXPECT_EQ(data().moves[0].delta, 24);
            EXPECT_EQ(namesOf(storedProducts()), std::vector<QString>{"Feverfen 200 mg"});
            ASSERT_EQ(storedMoves().size(), 1u);
            EXPECT_EQ(storedMoves()[0].delta, 24);
            QFile::remove(fileOf("products.json"));
            QFile::remove(fileOf(movesDoc));
        }
    }
}

TEST_F(ProductStoreTest, SavesAreRefusedAfterAFailedLoad) {
    put(QStringLiteral("days.json"), "{}");  // a days list that is no list fails the load
    start();
    ASSERT_TRUE(state->loadError().has_value());
    const std::exception_ptr error = settle(saveProduct(*state, makeProduct(QStringLiteral("Feverfen 200 mg"))));
    EXPECT_EQ(errorText(error), QString::fromLatin1(kSavedDataUnreadable));
    EXPECT_FALSE(QFile::exists(fileOf("products.json")));
}

// ---- deleting and hiding ----

TEST_F(ProductStoreTest, DeletingHidesSoldProductsAndRemovesTheOthers) {
    // A sale from before the loaded days stays on disk only.
    const LocalTime old = LocalTime::fromParts(2025, 1, 2, 9, 0);
    Product oldSold = makeProduct(QStringLiteral("Sold long ago"), QStringLiteral("111"), 4);
    put(QStringLiteral("days.json"), R"(["2025-01-02"])");
    put(QStringLiteral("sales-2025-01-02.json"),
        QByteArray("[") + QByteArray::fromStdString(saleOf(oldSold.id, SaleKind::sale, old).toJson()) + "]");
    start();

    struct Case {
        const char* what;
        std::optional<SaleKind> loadedLine;  // a loaded sale or refund with a line of the product
        bool soldLongAgo;                     // the product of the sale that is not loaded
        bool hidden;
    } cases[] = {
        {"on a loaded sale", SaleKind::sale, false, true},
        {"on a loaded refund", SaleKind::refund, false, true},
        {"never sold", std::nullopt, false, false},
        {"only on a sale that is not loaded", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Product p = c.soldLongAgo ? oldSold : makeProduct(QString::fromLatin1(c.what), QStringLiteral("222"), 6);
        p.batches = {Batch{QStringLiteral("B7"), std::nullopt, 6}};
        Product other = makeProduct(QStringLiteral("Other"));
        save(p);
        save(other);
        if (c.loadedLine) data().sales.push_back(saleOf(p.id, *c.loadedLine, now));
        const size_t moves = data().moves.size();
        notifications = 0;

        ASSERT_EQ(errorText(settle(deleteOrHideProduct(*state, p))), QString());
        EXPECT_EQ(notifications, 1);
        EXPECT_EQ(data().moves.size(), moves);
        const std::vector<Product> onDisk = storedProducts();
        if (c.hidden) {
            ASSERT_NE(data().products.find(p.id), nullptr);
            const Product* stored = data().products.find(p.id)->get();
            EXPECT_FALSE(stored->active);
            EXPECT_EQ(stored->stock, 6);
            EXPECT_EQ(stored->batches.size(), 1u);
            EXPECT_EQ(namesOf(data()), (std::vector<QString>{p.name, "Other"}));
            ASSERT_EQ(onDisk.size(), 2u);
            EXPECT_FALSE(onDisk[0].active);
            // The hidden product still holds its barcode.
            EXPECT_EQ(errorText(settle(saveProduct(*state, makeProduct(QStringLiteral("New"), QStringLiteral("222"))))),
                      QStringLiteral("Barcode 222 is already used by %1.").arg(p.name));
        } else {
            EXPECT_EQ(namesOf(data()), std::vector<QString>{"Other"});
            EXPECT_EQ(namesOf(onDisk), std::vector<QString>{"Other"});
        }
        data().products.clear();
        data().sales.clear();
    }
}

TEST_F(ProductStoreTest, ProductWasSoldLooksAtEveryLineOfEveryLoadedSale) {
    Product p = makeProduct(QStringLiteral("Feverfen 200 mg"));
    EXPECT_FALSE(productWasSold(data(), p));
    Sale s = saleOf(QStringLiteral("someone-else"), SaleKind::sale, now);
    data().sales.push_back(s);
    EXPECT_FALSE(productWasSold(data(), p));
    SaleLine second = s.lines[0];
    second.productId = p.id;
    data().sales.back().lines.push_back(second);
    EXPECT_TRUE(productWasSold(data(), p));
}

}  // namespace
}  // namespace calvera

namespace calvera {
namespace {

using test::errorText;
using test::settle;

// ---- the catalogue-full guard and the value bounds ----

class CatalogueRoomTest : public test::StateTest {};

// The size the guard computes is the size of the document the store writes.
TEST_F(CatalogueRoomTest, ComputedSizeIsTheWrittenDocumentsSize) {
    for (int n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        data().products.clear();
        for (int i = 0; i < n; ++i) {
            auto p = std::make_shared<Product>(QStringLiteral("Feverfen %1").arg(i), QStringLiteral("box"), 500 + i);
            data().products.insertOrAssign(p->id, p);
        }
        ASSERT_EQ(errorText(settle(state->store().saveProducts(data()))), QString());
        state->store().drain();
        EXPECT_EQ(productsDocumentSizeWith(data(), {}), QFileInfo(fileOf("products.json")).size());
    }
    // A replaced product counts once, at its new size; a new one adds itself and a comma.
    Product replaced = *data().products.at(1).second;
    replaced.name += QStringLiteral(" forte");
    Product added(QStringLiteral("Dermil cream"), QStringLiteral("tube"), 900);
    const int64_t base = productsDocumentSizeWith(data(), {});
    EXPECT_EQ(productsDocumentSizeWith(data(), {&replaced}), base + 6);
    EXPECT_EQ(productsDocumentSizeWith(data(), {&replaced, &added}),
              base + 6 + 1 + int64_t(added.toJson().size()));
}

TEST_F(CatalogueRoomTest, ANewProductThatWouldOverfillTheDocumentIsRefusedBeforeAnyChange) {
    // A few large products bring the document close to the cap.
    const QString filler(100'000, QLatin1Char('x'));
    while (productsDocumentSizeWith(data(), {}) < kDocumentCap - 200'000) {
        auto p = std::make_shared<Product>(QStringLiteral("Filler"), QStringLiteral("box"), 1);
        p->generic = filler;
        data().products.insertOrAssign(p->id, p);
    }
    ASSERT_EQ(errorText(settle(state->store().saveProducts(data()))), QString());
    const size_t count = data().products.size();
    notifications = 0;

    Product big(QStringLiteral("Too big"), QStringLiteral("box"), 1);
    big.generic = QString(210'000, QLatin1Char('y'));
    big.stock = 5;
    EXPECT_EQ(errorText(settle(saveProduct(*state, big))), QString::fromLatin1(kCatalogueFullMessage));
    EXPECT_EQ(data().products.size(), count);
    EXPECT_TRUE(data().moves.empty());
    EXPECT_EQ(notifications, 0);

    // A product that fits is still stored.
    Product small(QStringLiteral("Small"), QStringLiteral("box"), 1);
    EXPECT_EQ(errorText(settle(saveProduct(*state, small))), QString());
    EXPECT_EQ(data().products.size(), count + 1);
}

// Receiving stock, counting it, writing it off and hiding a product change a stored record; when
// the changed record would take the products document past its cap, each is refused before
// anything changes (the document would otherwise fail every later write, every sale's too).
TEST_F(CatalogueRoomTest, StockChangesThatWouldOverfillTheDocumentAreRefusedBeforeAnyChange) {
    using Change = std::function<QFuture<void>(const std::shared_ptr<const Product>&)>;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"receive a batch",
         [&](const std::shared_ptr<const Product>& p) {
             ReceiveLine line{p, 4, 300, QStringLiteral("B-2291"), now.addDays(400)};
             return receiveStockNow(*state, {line}, 0, QString(), nullptr).saved;
         }},
        {"count", [&](const std::shared_ptr<const Product>& p) { return recordStockCount(*state, *p, QString(), 123456); }},
        {"hide a sold product",
         [&](const std::shared_ptr<const Product>& p) { return deleteOrHideProduct(*state, *p); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        data().products.clear();
        data().sales.clear();
        auto counted = std::make_shared<Product>(makeProduct(QStringLiteral("Feverfen 200 mg"), {}, 12));
        data().products.insertOrAssign(counted->id, counted);
        data().sales.push_back(saleOf(counted->id, SaleKind::sale, now));  // so it is hidden, not deleted
        // A filler that brings the document to exactly the cap: any byte more is too many.
        Product filler = makeProduct(QStringLiteral("Filler"));
        filler.generic = QString(qsizetype(kDocumentCap - productsDocumentSizeWith(data(), {&filler})), QLatin1Char('x'));
        ASSERT_EQ(productsDocumentSizeWith(data(), {&filler}), kDocumentCap);
        data().products.insertOrAssign(filler.id, std::make_shared<Product>(filler));
        notifications = 0;
        const std::string before = test::dataText(data());

        EXPECT_EQ(errorText(settle(change(counted))), QString::fromLatin1(kCatalogueFullMessage));
        EXPECT_EQ(test::dataText(data()), before);
        EXPECT_EQ(notifications, 0);
        EXPECT_FALSE(state->store().hasDue());

        // With room, the same change goes through.
        Product smaller = filler;
        smaller.generic.chop(1000);
        data().products.insertOrAssign(smaller.id, std::make_shared<Product>(smaller));
        EXPECT_EQ(errorText(settle(change(counted))), QString());
    }
}

TEST_F(CatalogueRoomTest, ValuesThatBreakPricingOrStockValueAreRefused) {
    struct Case {
        const char* what;
        int packSize;
        Money cost;
        std::optional<Money> loose;
        const char* error;
    } cases[] = {
        {"limits", 100'000, 0, 0, ""},
        {"pack size above 100,000", 100'001, 0, {}, "Units per pack must be 1 to 100,000."},
        {"pack size 0", 0, 0, {}, "Units per pack must be 1 to 100,000."},
        {"negative cost", 10, -1, {}, "Cost cannot be negative."},
        {"negative loose price", 10, 5, -1, "Loose price cannot be negative."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Product p(QString::fromLatin1(c.what), QStringLiteral("box"), 100);
        p.packSize = c.packSize;
        p.cost = c.cost;
        p.loosePrice = c.loose;
        EXPECT_EQ(errorText(settle(saveProduct(*state, p))), QString::fromLatin1(c.error));
        EXPECT_EQ(data().products.contains(p.id), *c.error == 0);
    }
}

}  // namespace
}  // namespace calvera
