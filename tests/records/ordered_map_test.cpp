/*
 * Exercises an insertion-ordered map by changing it and then comparing both of its views: the
 * order of iteration and the lookup by key. The tests flatten the map to text to check order, then
 * ask for each entry's position and value again, so an index left stale by an erase shows up.
 */
#include "records/ordered_map.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace calvera;

namespace {

std::string order(const OrderedMap<QString, int>& m) {
    std::string s;
    for (const auto& [k, v] : m) s += k.toStdString() + "=" + std::to_string(v) + " ";
    return s;
}

// Every key must still be found at its position after a change.
void expectIndexed(const OrderedMap<QString, int>& m) {
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m.indexOf(m.at(i).first), ptrdiff_t(i));
        EXPECT_EQ(*m.find(m.at(i).first), m.at(i).second);
    }
}

}  // namespace

TEST(OrderedMap, KeepsFirstInsertionOrderAndLastValue) {
    OrderedMap<QString, int> m;
    EXPECT_TRUE(m.insertOrAssign("c", 1));
    EXPECT_TRUE(m.insertOrAssign("a", 2));
    EXPECT_TRUE(m.insertOrAssign("b", 3));
    EXPECT_FALSE(m.insertOrAssign("c", 4));  // existing key: new value, old place
    // Writing through the brackets adds a missing key at the end, and for "a" it yields the stored
    // 2, which becomes 12 in place.
    m["d"] = 5;
    m["a"] += 10;
    EXPECT_EQ(order(m), "c=4 a=12 b=3 d=5 ");
    EXPECT_EQ(m.value("zz", -1), -1);
    EXPECT_EQ(m.find("zz"), nullptr);
    EXPECT_FALSE(m.contains("zz"));
    expectIndexed(m);
}

TEST(OrderedMap, EraseKeepsTheOrderOfTheRest) {
    struct Case {
        std::vector<const char*> erase;
        const char* want;
    };
    const Case cases[] = {
        {{"a"}, "b=2 c=3 d=4 "},
        {{"d"}, "a=1 b=2 c=3 "},
        {{"b", "c"}, "a=1 d=4 "},
        {{"x"}, "a=1 b=2 c=3 d=4 "},
        {{"a", "b", "c", "d"}, ""},
    };
    for (const Case& c : cases) {
        OrderedMap<QString, int> m{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
        // Erasing "x", which is absent, must change nothing.
        for (const char* k : c.erase) m.erase(k);
        EXPECT_EQ(order(m), c.want);
        expectIndexed(m);
        // A key inserted again after erasing goes to the end.
        for (const char* k : c.erase) m.insertOrAssign(k, 9);
        EXPECT_EQ(m.at(m.size() - 1).first, c.erase.back());
        expectIndexed(m);
    }
}

TEST(OrderedMap, ManyKeys) {
    OrderedMap<QString, int> m;
    // 2003 is prime and does not divide 7919, so these 2000 products leave distinct remainders and
    // no insert overwrites another.
    for (int i = 0; i < 2000; ++i) m.insertOrAssign(QString::number(i * 7919 % 2003), i);
    for (int i = 0; i < 2000; i += 3) m.erase(QString::number(i * 7919 % 2003));
    expectIndexed(m);
    int prev = -1;
    for (const auto& [k, v] : m) {
        // Values were inserted in rising order, so a rising sequence proves the order survived 667
        // erasures.
        EXPECT_GT(v, prev);
        EXPECT_NE(v % 3, 0);
        prev = v;
    }
}
