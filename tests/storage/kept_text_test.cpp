// The texts kept with the records (records/kept_text.h): every change, in place or whole, moves
// the record's change mark, and a copy starts without a text.

#include "records/app_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace calvera {
namespace {

// ---- the marks ----

TEST(KeptText, CopiesStartWithoutTextAndMovesKeepIt) {
    // (keptText takes records reached as const only, as the containers give them.)
    Product p(QStringLiteral("Feverfen"), QStringLiteral("box"), 500);
    const std::string text = keptText(std::as_const(p));
    EXPECT_EQ(text, p.toJson());
    EXPECT_TRUE(p.kept.kept());

    const Product copy = p;
    EXPECT_FALSE(copy.kept.kept());
    EXPECT_EQ(keptText(copy), text);

    Product moved = std::move(p);
    EXPECT_TRUE(moved.kept.kept());
    EXPECT_EQ(keptText(std::as_const(moved)), text);

    // An assignment is a change of the record assigned to.
    Product other(QStringLiteral("Zinnol"), QStringLiteral("box"), 700);
    keptText(std::as_const(other));
    const uint32_t before = other.kept.mark();
    other = copy;
    EXPECT_NE(other.kept.mark(), before);
    EXPECT_FALSE(other.kept.kept());
    EXPECT_EQ(keptText(std::as_const(other)), copy.toJson());
    Product third(QStringLiteral("Cortavex"), QStringLiteral("box"), 900);
    keptText(std::as_const(third));
    const uint32_t third0 = third.kept.mark();
    third = std::move(moved);
    EXPECT_GT(third.kept.mark(), third0);
    EXPECT_TRUE(third.kept.kept());
    EXPECT_EQ(keptText(std::as_const(third)), text);

    // Not part of the value.
    EXPECT_EQ(copy, third);
}

TEST(KeptText, EveryChangeThroughAContainerMovesTheMark) {
    AppData d;
    auto p = std::make_shared<Product>(QStringLiteral("Feverfen"), QStringLiteral("box"), 500);
    const QString id = p->id;
    d.products.insertOrAssign(id, std::move(p));
    const Product& stored = **d.products.find(id);
    keptText(stored);
    const uint32_t mark = stored.kept.mark();
    const uint64_t stamp = d.products.stamp();

    // Stock and prices: the mark moves, the catalogue's stamp stays.
    EXPECT_TRUE(d.products.change(id, [](Product& q) { q.stock = 4; }));
    EXPECT_NE(stored.kept.mark(), mark);
    EXPECT_FALSE(stored.kept.kept());
    EXPECT_EQ(d.products.stamp(), stamp);
    EXPECT_EQ(keptText(stored), stored.toJson());
    // A searched field: the stamp moves too.
    EXPECT_TRUE(d.products.change(id, [](Product& q) { q.barcode = QStringLiteral("590"); }));
    EXPECT_NE(d.products.stamp(), stamp);
    EXPECT_FALSE(stored.kept.kept());
    // A change that throws halfway still moves the mark.
    keptText(stored);
    EXPECT_THROW(d.products.change(id,
                                   [](Product& q) {
                                       q.price = 1;
                                       throw std::runtime_error("halfway");
                                   }),
                 std::runtime_error);
    EXPECT_FALSE(stored.kept.kept());
    EXPECT_FALSE(d.products.change(QStringLiteral("none"), [](Product&) { ADD_FAILURE(); }));

    auto c = std::make_shared<Customer>(QStringLiteral("Ilse"));
    const QString cid = c->id;
    d.customers.insertOrAssign(cid, std::move(c));
    keptText(**d.customers.find(cid));
    EXPECT_TRUE(d.customers.change(cid, [](Customer& x) { x.balance = 5; }));
    EXPECT_FALSE((*d.customers.find(cid))->kept.kept());

    Supplier s(QStringLiteral("Norvale"));
    d.suppliers.insertOrAssign(s.id, s);
    keptText(*d.suppliers.find(s.id));
    EXPECT_TRUE(d.suppliers.change(s.id, [](Supplier& x) { x.balance = 5; }));
    EXPECT_FALSE(d.suppliers.find(s.id)->kept.kept());

    // The period lists keep their texts beside the records: nothing until one is asked for, then
    // moved with the records, dropped with them, and left behind by a change.
    StockMove first, second, third;
    first.note = QStringLiteral("first");
    second.note = QStringLiteral("second");
    third.note = QStringLiteral("third");
    d.moves.push_back(first);
    d.moves.push_back(second);
    EXPECT_FALSE(d.moves.kept(0));
    EXPECT_EQ(d.moves.keptText(0), first.toJson());
    EXPECT_EQ(d.moves.keptText(1), second.toJson());
    d.moves.push_back(third);
    EXPECT_FALSE(d.moves.kept(2));
    d.moves.reorder({2, 0, 1});
    EXPECT_FALSE(d.moves.kept(0));
    EXPECT_TRUE(d.moves.kept(1) && d.moves.kept(2));
    EXPECT_EQ(d.moves.keptText(1), first.toJson());
    EXPECT_EQ(d.moves.keptText(2), second.toJson());
    d.moves.prepend({StockMove{}});
    EXPECT_FALSE(d.moves.kept(0));
    EXPECT_EQ(d.moves.keptText(3), second.toJson());
    const uint32_t moveMark = d.moves.mark(3);
    d.moves.change(3, [](StockMove& m) { m.delta = 2; });
    EXPECT_NE(d.moves.mark(3), moveMark);
    EXPECT_FALSE(d.moves.kept(3));
    EXPECT_EQ(d.moves.keptText(3), d.moves[3].toJson());
    d.moves.truncate(2);
    d.moves.push_back(third);
    EXPECT_FALSE(d.moves.kept(2));
    EXPECT_EQ(d.moves.keptText(2), third.toJson());
}

}  // namespace
}  // namespace calvera
