// Storing an import over a real data folder: what it stores loads back equal at the next start,
// and a failed write leaves the catalogue as it was.
#include "catalogue/import_file.h"
#include "catalogue/product_import.h"

#include "support/print_to.h"
#include "support/state_fixture.h"

#include <gtest/gtest.h>

namespace calvera {
namespace {

std::vector<std::string> productTexts(const AppData& data) {
    std::vector<std::string> out;
    for (const auto& [id, p] : data.products) out.push_back(id.toStdString() + p->toJson());
    return out;
}

// Every value of the file at the edge of what a product holds, in a file written with decimal
// commas: what the import keeps is what the next start reads.
TEST(ImportApply, WhatTheImportStoresLoadsBackEqual) {
    const QByteArray csv =
        "Name;Price;Cost;Stock;Reorder;VAT %;Pack;Loose price;Batch;Expiry;Barcode\n"
        "Feverfen;5,50;2,25;1000000000;1000000000;7,5;10;0,60;;;111\n"
        "Coughex;4;-1;3;1e10;19%;;;L1;03/2027;222\n"
        "Coughex;4;1;0.1234567;-1e12;;;;L2;2027-04-30;222\n"
        "Dermacalm;6;0;999999999.5;1e-7;0;100000;;;;\n"
        "Big;1000000000000;0;-1000000000;-1e9;100;1;;;;333\n"
        "Huge;1;0;1e10;;;;;L1;;444\n";
    test::TempState shop;
    shop.open();
    shop.data().settings.currency = Currency{QStringLiteral("EUR"), QStringLiteral("€"), 2};
    const AppliedImport applied = applyImport(*shop.state, parseImportFile(csv, QStringLiteral("list.csv")));
    ASSERT_NO_THROW(QFuture<void>(applied.written).waitForFinished());
    // The rows with a cost below 0, a low-stock level or a stock past the limit are left out.
    ASSERT_EQ(shop.data().products.size(), 3u);
    EXPECT_EQ(shop.data().products.at(0).second->taxRate, 7.5);
    EXPECT_EQ(applied.result.problems.size(), 3u);
    EXPECT_EQ(productTexts(shop.reread()), productTexts(shop.data()));
}

TEST(ImportApply, AFailedWriteLeavesTheCatalogueAsItWas) {
    test::TempState shop;
    shop.open();
    auto stored = std::make_shared<Product>(QStringLiteral("Feverfen 200"), QStringLiteral("box"), 900);
    stored->barcode = QStringLiteral("111");
    shop.data().products.insertOrAssign(stored->id, stored);
    const std::vector<std::string> before = productTexts(shop.data());
    const QByteArray csv = "Name,Price,Barcode\nFeverfen 200 mg,2.75,111\nCoughex,4,222\n";
    for (const bool changedSince : {false, true}) {
        SCOPED_TRACE(changedSince);
        ASSERT_TRUE(shop.block(QStringLiteral("products.json")));
        const AppliedImport applied = applyImport(*shop.state, parseImportFile(csv, QStringLiteral("list.csv")));
        EXPECT_ANY_THROW(QFuture<void>(applied.written).waitForFinished());
        ASSERT_EQ(shop.data().products.size(), 2u);
        if (changedSince) {
            // A later change of the catalogue writes the imported products with its own: kept.
            shop.data().products.setActive(stored->id, true);
            EXPECT_FALSE(putBackImport(*shop.state, applied.undo));
            EXPECT_EQ(shop.data().products.size(), 2u);
        } else {
            const int notified = shop.notifications;
            EXPECT_TRUE(putBackImport(*shop.state, applied.undo));
            EXPECT_EQ(productTexts(shop.data()), before);
            EXPECT_EQ(shop.data().products.value(stored->id), stored);  // the same record, carts included
            EXPECT_EQ(shop.notifications, notified + 1);
        }
        ASSERT_TRUE(shop.unblock(QStringLiteral("products.json")));
    }
}

}  // namespace
}  // namespace calvera
