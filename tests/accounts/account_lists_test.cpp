/*
 * Checks the customer search, the totals of what is owed and the name order of suppliers, on
 * AppData filled in memory. The search tests share a fixture of customers and compare whole lists
 * of names, so a wrong match and a wrong order both fail. One test calls the preparation of the
 * query and the match separately, because the match relies on a query already trimmed and
 * lower-cased. The tests of totals and suppliers build their own data.
 */
#include "accounts/account_lists.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace calvera {
namespace {

class CustomerSearch : public ::testing::Test {
protected:
    AppData data;

    void add(const QString& name, const QString& phone, const QString& email, const QString& note,
             Money balance = 0) {
        // The record is stored under its own new id, so a second customer with the same name would
        // be added and would not replace the first.
        auto c = std::make_shared<Customer>(name, newId(), phone, email, note, balance);
        data.customers.insertOrAssign(c->id, c);
    }
    void SetUp() override {
        // Stored in an order that is not the name order.
        add(u"émile Roux"_s, u"5550199"_s, u""_s, u""_s);
        add(u"Chen Wei"_s, u""_s, u"chen@mail.test"_s, u"0711 call after six"_s);
        add(u"BORIS Kell"_s, u"+44 20 7946"_s, u""_s, u""_s);
        add(u"Amal Haddad"_s, u"0711 234 567"_s, u"amal@example.com"_s, u"likes mornings"_s);
        add(u"Dana Pike"_s, u"12 EXT 4"_s, u""_s, u""_s);
    }
    std::vector<QString> namesFound(const QString& search) const {
        std::vector<QString> names;
        for (const auto& c : findCustomers(data, search)) names.push_back(c->name);
        return names;
    }
};

TEST_F(CustomerSearch, MatchesNamesAndPhonesInNameOrder) {
    struct Case {
        QString search;
        std::vector<QString> expected;
    };
    // Queries are matched inside the text, not just at its start: "7946" is found in "+44 20
    // 7946", and "5" in both "0711 234 567" and "5550199". A blank query finds everyone.
    const Case cases[] = {
        {u""_s, {u"Amal Haddad"_s, u"BORIS Kell"_s, u"Chen Wei"_s, u"Dana Pike"_s, u"émile Roux"_s}},
        {u"   "_s, {u"Amal Haddad"_s, u"BORIS Kell"_s, u"Chen Wei"_s, u"Dana Pike"_s, u"émile Roux"_s}},
        {u"  amal "_s, {u"Amal Haddad"_s}},
        {u"AMAL"_s, {u"Amal Haddad"_s}},  // capitals find the same names as small letters
        {u"boris"_s, {u"BORIS Kell"_s}},
        {u"ÉMILE"_s, {u"émile Roux"_s}},
        {u"a"_s, {u"Amal Haddad"_s, u"Dana Pike"_s}},
        {u"0711"_s, {u"Amal Haddad"_s}},  // a phone, but not the note that holds the same digits
        {u"7946"_s, {u"BORIS Kell"_s}},
        {u"+44"_s, {u"BORIS Kell"_s}},
        {u"5"_s, {u"Amal Haddad"_s, u"émile Roux"_s}},
        {u"example"_s, {}},   // email is never searched
        {u"mornings"_s, {}},  // nor the note
        // The query is lower-cased before it meets the phone, which is not.
        {u"EXT"_s, {}},
        {u"zzz"_s, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(namesFound(c.search), c.expected) << "search " << c.search.toStdString();
}

TEST_F(CustomerSearch, MatchesTakeAPreparedQuery) {
    const Customer amal(u"Amal Haddad"_s, u"c1"_s, u"0711 234 567"_s);
    EXPECT_EQ(searchQuery(u"  AmAl\t"_s), u"amal"_s);
    EXPECT_TRUE(customerMatches(amal, u""_s));
    EXPECT_TRUE(customerMatches(amal, u"amal"_s));
    EXPECT_FALSE(customerMatches(amal, u"AMAL"_s));  // the caller lower-cases
    EXPECT_TRUE(customerMatches(amal, u"234 5"_s));
}

TEST(AccountTotals, SumOnlyWhatIsOwed) {
    struct Case {
        const char* label;
        std::vector<Money> balances;
        Money owed;
    };
    // Each row is used for customers and for suppliers. In the last one INT64_MAX - 5 plus 10
    // would pass the top of the range, so the sum stops at INT64_MAX; the -3 after it is skipped
    // and must not pull the total down.
    const Case cases[] = {
        {"no accounts", {}, 0},
        {"credits and zeros count for nothing", {0, -250, -1}, 0},
        {"owed amounts add up", {1200, -250, 0, 800, 1}, 2001},
        {"huge balances saturate", {INT64_MAX - 5, 10, -3}, INT64_MAX},
    };
    for (const Case& c : cases) {
        AppData data;
        int i = 0;
        for (Money b : c.balances) {
            const QString id = QString::number(++i);
            data.customers.insertOrAssign(id, std::make_shared<Customer>(u"C"_s, id, u""_s, u""_s, u""_s, b));
            data.suppliers.insertOrAssign(id, Supplier(u"S"_s, id, u""_s, u""_s, b));
        }
        EXPECT_EQ(customersOwed(data), c.owed) << c.label;
        EXPECT_EQ(suppliersOwed(data), c.owed) << c.label;
    }
}

TEST(SupplierList, AllSuppliersInNameOrder) {
    AppData data;
    // A byte order would put "medline" after "Zen Pharma". Compared lower-cased, "acme" comes
    // first as the shorter of two names with a common start.
    for (const QString& name : {u"medline"_s, u"Acme Drugs"_s, u"Zen Pharma"_s, u"ACME"_s}) {
        Supplier s(name);
        data.suppliers.insertOrAssign(s.id, s);
    }
    std::vector<QString> names;
    for (const Supplier& s : suppliersByName(data)) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<QString>{u"ACME"_s, u"Acme Drugs"_s, u"medline"_s, u"Zen Pharma"_s}));
}

}  // namespace
}  // namespace calvera
