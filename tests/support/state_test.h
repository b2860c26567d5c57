#pragma once
// The GoogleTest fixture over TempState: a loaded AppState in English for each test, dropped at
// its end. Checks on the folder fail the test instead of giving a flag.

#include "support/print_to.h"
#include "support/settle.h"
#include "support/state_fixture.h"

#include "frame/translations.h"

#include <gtest/gtest.h>

namespace calvera::test {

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

    std::vector<Product> storedProducts() { return stored<Product>(QStringLiteral("products.json")); }
    std::vector<StockMove> storedMoves() {
        return stored<StockMove>(QStringLiteral("moves-") + now.monthKey() + QStringLiteral(".json"));
    }
};

}  // namespace calvera::test
