#pragma once
// The GoogleTest fixture over TempState: a loaded AppState in English for each test, dropped at
// its end. Checks on the folder fail the test instead of giving a flag.

#include "support/print_to.h"
#include "support/settle.h"
#include "support/state_fixture.h"

#include "frame/translations.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace calvera::test {

// A batch of qty units with its number and, when given, its expiry.
inline Batch batch(const char* number, double qty, std::optional<LocalTime> expiry = std::nullopt) {
    return Batch{QString::fromLatin1(number), expiry, qty};
}

class StateTest : public ::testing::Test, public TempState {
protected:
    StateTest() = default;
    explicit StateTest(LocalTime at) : TempState(at) {}

    void SetUp() override { start(); }
    void TearDown() override {
        state.reset();
        setLanguage(QStringLiteral("en"));
    }

    // A new AppState over the folder, loaded as at the program's start, in English.
    void start() {
        open();
        setLanguage(QStringLiteral("en"));
    }

    void block(const QString& document) { ASSERT_TRUE(TempState::block(document)); }
    void unblock(const QString& document) { ASSERT_TRUE(TempState::unblock(document)); }
    void put(const QString& document, const QByteArray& bytes) { ASSERT_TRUE(TempState::put(document, bytes)); }

    // A product sold by the "box" at 500 and bought at cost, with the batches (the stock follows
    // them) or else stock, stored in the catalogue.
    std::shared_ptr<const Product> storeProduct(const char* name, double stock, Money cost, std::vector<Batch> batches = {},
                                                bool trackStock = true) {
        auto p = std::make_shared<Product>(QString::fromUtf8(name), QStringLiteral("box"), 500);
        p->stock = stock;
        p->cost = cost;
        p->batches = std::move(batches);
        p->trackStock = trackStock;
        p->recomputeStock();
        data().products.insertOrAssign(p->id, p);
        return p;
    }

    std::vector<Product> storedProducts() { return stored<Product>(QStringLiteral("products.json")); }
    std::vector<StockMove> storedMoves() {
        return stored<StockMove>(QStringLiteral("moves-") + now.monthKey() + QStringLiteral(".json"));
    }
};

}  // namespace calvera::test
