/*
 * Checks cart pricing from the smallest step up: what a discount takes off a base, how a cart
 * discount is spread over the lines, the priced totals, and then the operations that add, find,
 * change and remove lines. Small builders make the products, carts and settings, and several tests
 * pass their priced carts through one shared check that lines and totals agree. Money is whole
 * units in int64, so many expected numbers depend on where rounding happens: per line first, with
 * the totals added from the rounded figures.
 */
#include "selling/cart_pricing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

using namespace calvera;

namespace {

constexpr Money kMax = std::numeric_limits<Money>::max();

// Leaving out taxRate and passing 0.0 are different cases. Without a rate the product falls back
// to the default rate of the settings, while 0.0 is a rate of its own and gives no tax even when
// the store charges 20 percent.
std::shared_ptr<Product> product(const char* name, Money price, std::optional<double> taxRate = {},
                                 int packSize = 1, Money cost = 0) {
    auto p = std::make_shared<Product>(QString::fromUtf8(name), QStringLiteral("box"), price);
    p->taxRate = taxRate;
    p->packSize = packSize;
    p->cost = cost;
    return p;
}

Cart cartOf(std::vector<CartLine> lines, Discount discount = {}) {
    Cart cart(LocalTime::fromParts(2025, 6, 10, 9, 30));
    cart.lines = std::move(lines);
    cart.discount = discount;
    return cart;
}

// The rate is in percent, 20 for 20 %, and applies to products that carry no rate of their own.
Settings settingsWith(TaxMode mode, double rate) {
    Settings s;
    s.taxMode = mode;
    s.defaultTaxRate = rate;
    return s;
}

// Each helper sets one member and leaves the other at 0. That matters for a percent that is not
// above 0, such as NaN: the amount is then used, and it is 0 here, so nothing comes off.
Discount percent(double p) { return Discount{p, 0}; }
Discount amount(Money a) { return Discount{0, a}; }

Money sum(const std::vector<Money>& v) { return std::accumulate(v.begin(), v.end(), Money(0)); }

// The invariants every priced cart keeps, whatever its lines.
void expectConsistent(const CartTotals& t, TaxMode mode) {
    // Plain additions, so this suits carts whose sums stay inside int64; the test with huge
    // amounts does not call it.
    Money gross = 0, discount = 0, tax = 0, total = 0;
    for (const SaleLine& l : t.lines) {
        // In inclusive mode the tax is already inside the gross and must not be added again: 1000
        // at 15 % stays 1000 with 130 of tax in it. In exclusive mode 150 comes on top and the
        // total is 1150.
        EXPECT_EQ(l.total, mode == TaxMode::inclusive ? l.gross - l.discount : l.gross - l.discount + l.tax);
        gross += l.gross;
        discount += l.discount;
        tax += l.tax;
        total += l.total;
    }
    EXPECT_EQ(t.subtotal, gross);
    EXPECT_EQ(t.discounts, discount);
    EXPECT_EQ(t.tax, tax);
    EXPECT_EQ(t.total, total);
}

}  // namespace

TEST(DiscountAmountOn, TakesAPercentOrAnAmountUpToTheBase) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Discount discount;
        Money base, expected;
    };
    // The last row rounds at the top of the range: kMax is odd, so half of it ends in .5 and goes
    // away from zero, one above the integer division kMax / 2.
    const Case cases[] = {
        {percent(10), 999, 100},    // 99.9
        {percent(12.5), 100, 13},   // 12.5, half away from zero
        {percent(12.5), 99, 12},    // 12.375
        {percent(150), 640, 640},   // limited to 100 percent
        {percent(100), 640, 640},
        {percent(0.0001), 100, 0},
        {percent(nan), 100, 0},     // not above 0: the (empty) amount
        {amount(50), 999, 50},
        {amount(5000), 999, 999},   // never more than the base
        {amount(-20), 999, 0},      // never below 0
        {Discount{}, 999, 0},
        // Nothing off a base below 1, whatever the discount.
        {percent(50), 0, 0},
        {amount(10), 0, 0},
        {amount(10), -500, 0},
        {percent(50), kMax, kMax / 2 + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(discountAmountOn(c.discount, c.base), c.expected)
            << c.discount.percent << "% / " << c.discount.amount << " on " << c.base;
}

// Exact shares are rounded down, and the units still missing go to the largest fractions. For 100
// over 100, 200 and 300 the shares are 16.67, 33.33 and 50; rounded down they add up to 99, so the
// last unit goes to the first line and the result is 17, 33, 50.
TEST(SpreadDiscount, LargestRemainderInCartOrder) {
    struct Case {
        Money amount;
        std::vector<Money> amounts, expected;
    };
    // Amounts that add up to 0 or less leave no base to share over, so the shares are all 0, but
    // the result still has one entry per line.
    const Case cases[] = {
        {100, {100, 200, 300}, {17, 33, 50}},
        {100, {100, 100, 100}, {34, 33, 33}},
        {7, {100, 100, 100, 100}, {2, 2, 2, 1}},
        {2, {1, 1, 1, 1, 1}, {1, 1, 0, 0, 0}},       // equal remainders: the earlier lines
        {7, {5, 3, 2}, {4, 2, 1}},                   // 3.5, 2.1, 1.4
        {10, {3, 3, 4}, {3, 3, 4}},                  // exact shares
        {1, {999}, {1}},
        {0, {100, 200}, {0, 0}},
        {50, {0, 0}, {0, 0}},
        {50, {}, {}},
        {50, {100, -300}, {0, 0}},                   // amounts adding up to below 0
        {50, {200, -100}, {100, -50}},               // a negative line takes a negative share
        {-30, {100, 200}, {-10, -20}},
    };
    for (const Case& c : cases) {
        const std::vector<Money> shares = spreadDiscount(c.amount, c.amounts);
        EXPECT_EQ(shares, c.expected) << c.amount;
    }
    // Equal remainders keep the cart's order in a long cart too: 33 equal lines, 7 off.
    std::vector<Money> expected(33, 0);
    // 7 / 33 is about 0.21, so the lines all round down to 0 and the 7 units are handed out by
    // order alone. A sort that is not stable can keep a short list in order by chance.
    std::fill(expected.begin(), expected.begin() + 7, 1);
    EXPECT_EQ(spreadDiscount(7, std::vector<Money>(33, 250)), expected);
}

TEST(SpreadDiscount, SharesAlwaysAddUpToTheAmount) {
    std::mt19937_64 rng(11);
    for (int round = 0; round < 2000; ++round) {
        const size_t n = 1 + rng() % 60;
        std::vector<Money> amounts(n);
        // In every fourth round the amounts go up to 2^60. Nine of them can already pass int64 and
        // up to 60 are drawn, so the sum is first taken in 128 bits and held at kMax.
        const Money scale = round % 4 == 0 ? Money(1) << 60 : Money(100000);
        for (Money& a : amounts) a = Money(rng() % uint64_t(scale));
        const Money total = std::accumulate(amounts.begin(), amounts.end(), __int128(0)) > kMax
                                ? kMax
                                : sum(amounts);
        // A remainder by 0 is undefined, so a round whose amounts are all 0 spreads 0. Otherwise
        // the amount stays below total.
        const Money amount = total > 0 ? Money(rng() % uint64_t(total)) : 0;
        const std::vector<Money> shares = spreadDiscount(amount, amounts);
        ASSERT_EQ(shares.size(), n);
        if (total > 0) {
            EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), __int128(0)), __int128(amount)) << round;
        }
    }
    // Amounts whose products pass the int64 range are multiplied exactly.
    const Money half = kMax / 2;
    // The two lines add up to 2^63 - 2 and still fit, while half x half is near 2^124. half is
    // odd, so the shares cannot be equal, which is why a difference of 1 is allowed below.
    const std::vector<Money> shares = spreadDiscount(half, {half, half});
    EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), __int128(0)), __int128(half));
    EXPECT_LE(std::abs(shares[0] - shares[1]), 1);
}

TEST(CartTotals, EmptyCart) {
    const CartTotals t = cartTotals(cartOf({}), Settings{});
    EXPECT_EQ(t, CartTotals{});
    EXPECT_TRUE(t.lines.empty());
}

TEST(CartTotals, LineDiscountsAndTax) {
    struct Case {
        const char* what;
        Money price;
        double qty;
        Discount lineDiscount;
        std::optional<double> productRate;
        TaxMode mode;
        Money gross, discount, tax, total;
    };
    // The gross is rounded first, the discount comes off the rounded gross, and the tax is worked
    // out on what is left: 500 less 40 is 460, 20 % of that is 92, total 552. In inclusive mode
    // the part without tax is rounded and the tax is the rest: 1000 / 1.15 is 869.57, so 870 and
    // 130. A gross below 0 gets no discount but is still taxed.
    const Case cases[] = {
        {"10 % of 999", 333, 3, percent(10), 0.0, TaxMode::exclusive, 999, 100, 0, 899},
        {"12.5 % of 100", 100, 1, percent(12.5), 0.0, TaxMode::exclusive, 100, 13, 0, 87},
        {"150 % takes the whole base", 250, 2, percent(150), 0.0, TaxMode::exclusive, 500, 500, 0, 0},
        {"a base of 0 gets no discount", 0, 3, amount(50), 0.0, TaxMode::exclusive, 0, 0, 0, 0},
        {"price x qty rounded", 333, 0.5, {}, 0.0, TaxMode::exclusive, 167, 0, 0, 167},
        {"inclusive 15 %", 1000, 1, {}, 15.0, TaxMode::inclusive, 1000, 0, 130, 1000},
        {"exclusive 15 %", 1000, 1, {}, 15.0, TaxMode::exclusive, 1000, 0, 150, 1150},
        {"exclusive 7.5 % of 333", 333, 1, {}, 7.5, TaxMode::exclusive, 333, 0, 25, 358},
        // f x rate / 100 in this order: 180 x 17.5 / 100 is exactly 31.5 (180 x 0.175 is not).
        {"exclusive 17.5 % of 180", 180, 1, {}, 17.5, TaxMode::exclusive, 180, 0, 32, 212},
        {"exclusive 17.5 % of 999", 999, 1, {}, 17.5, TaxMode::exclusive, 999, 0, 175, 1174},
        {"inclusive 17.5 % of 1000", 1000, 1, {}, 17.5, TaxMode::inclusive, 1000, 0, 149, 1000},
        // 999 / 1.2 is exactly 832.5: the excluded part rounds up, the tax down.
        {"inclusive 20 % of 999", 999, 1, {}, 20.0, TaxMode::inclusive, 999, 0, 166, 999},
        {"inclusive 20 % of 3", 3, 1, {}, 20.0, TaxMode::inclusive, 3, 0, 0, 3},
        {"exclusive 20 % after 40 off", 500, 1, amount(40), 20.0, TaxMode::exclusive, 500, 40, 92, 552},
        {"store rate when the product has none", 1000, 1, {}, std::nullopt, TaxMode::exclusive, 1000, 0, 200, 1200},
        {"a negative price is priced as it is", -250, 2, percent(10), 10.0, TaxMode::exclusive, -500, 0, -50, -550},
    };
    for (const Case& c : cases) {
        CartLine line(product("Item", c.price, c.productRate), c.qty, false, c.lineDiscount);
        const CartTotals t = cartTotals(cartOf({line}), settingsWith(c.mode, 20));
        ASSERT_EQ(t.lines.size(), 1u);
        const SaleLine& l = t.lines[0];
        EXPECT_EQ(l.gross, c.gross) << c.what;
        EXPECT_EQ(l.discount, c.discount) << c.what;
        EXPECT_EQ(l.tax, c.tax) << c.what;
        EXPECT_EQ(l.total, c.total) << c.what;
        EXPECT_EQ(l.taxRate, c.productRate.value_or(20)) << c.what;
        EXPECT_EQ(t.subtotal, c.gross);
        EXPECT_EQ(t.total, c.total);
        expectConsistent(t, c.mode);
    }
}

TEST(CartTotals, CartDiscountSpreadOverTheNets) {
    const Settings settings = settingsWith(TaxMode::exclusive, 10);
    // Nets 100, 200 and 300 after the lines' own discounts; 100 off the cart: 17, 33, 50.
    Cart cart = cartOf({CartLine(product("A", 100), 1, false),
                        CartLine(product("B", 125), 2, false, amount(50)),
                        CartLine(product("C", 400), 1, false, percent(25))},
                       amount(100));
    CartTotals t = cartTotals(cart, settings);
    ASSERT_EQ(t.lines.size(), 3u);
    // A line's discount holds both parts, its own and its share of the cart's, so the second line
    // shows 50 + 33.
    EXPECT_EQ(t.lines[0].discount, 17);
    EXPECT_EQ(t.lines[1].discount, 50 + 33);
    EXPECT_EQ(t.lines[2].discount, 100 + 50);
    // Tax is worked out per line after both discounts, on 83, 167 and 250, and rounded there. The
    // cart's tax is the sum of these rounded figures.
    EXPECT_EQ(t.lines[0].tax, 8);   // 8.3
    EXPECT_EQ(t.lines[1].tax, 17);  // 16.7
    EXPECT_EQ(t.lines[2].tax, 25);
    EXPECT_EQ(t.subtotal, 100 + 250 + 400);
    EXPECT_EQ(t.discounts, 17 + 83 + 150);
    EXPECT_EQ(t.tax, 50);
    EXPECT_EQ(t.total, 500 + 50);
    expectConsistent(t, settings.taxMode);

    // Three equal lines and 100 off: 34, 33, 33.
    cart = cartOf({CartLine(product("A", 100), 1, false), CartLine(product("B", 100), 1, false),
                   CartLine(product("C", 100), 1, false)},
                  amount(100));
    t = cartTotals(cart, settings);
    EXPECT_EQ(t.lines[0].discount, 34);
    EXPECT_EQ(t.lines[1].discount, 33);
    EXPECT_EQ(t.lines[2].discount, 33);

    // A percentage of the cart: 10 % of nets of 300, 100 and 100.
    cart.discount = percent(10);
    // Pricing reads the price held by the line, not the product's, which is still 100. The nets
    // become 300, 100 and 100, and 10 % of 500 is the 50 expected.
    cart.lines[0].unitPrice = 300;
    t = cartTotals(cart, settings);
    EXPECT_EQ(t.discounts, 50);
    expectConsistent(t, settings.taxMode);

    // An amount above the sum of the nets takes off exactly that sum.
    cart.discount = amount(100000);
    t = cartTotals(cart, settings);
    EXPECT_EQ(t.discounts, 500);
    EXPECT_EQ(t.total, 0);
    EXPECT_EQ(t.tax, 0);
}

TEST(CartTotals, FillsEachPricedLine) {
    auto p = product("Amoxil", 1000, std::nullopt, 3, 500);
    p->sku = QStringLiteral("AMX-1");
    p->generic = QStringLiteral("Amoxicillin");
    p->strength = QStringLiteral("500 mg");
    p->form = QStringLiteral("Capsule");
    const Cart cart = cartOf({CartLine(p, 2, false), CartLine(p, 4, true)});
    const CartTotals t = cartTotals(cart, settingsWith(TaxMode::inclusive, 5));
    ASSERT_EQ(t.lines.size(), 2u);

    const SaleLine& pack = t.lines[0];
    EXPECT_EQ(pack.productId, p->id);
    EXPECT_EQ(pack.name, QStringLiteral("Amoxil"));
    EXPECT_EQ(pack.sku, QStringLiteral("AMX-1"));
    EXPECT_EQ(pack.unit, QStringLiteral("box"));
    EXPECT_EQ(pack.perPack, 1);
    EXPECT_EQ(pack.unitPrice, 1000);
    EXPECT_EQ(pack.unitCost, 500);
    EXPECT_EQ(pack.taxRate, 5);
    EXPECT_EQ(pack.qty, 2);
    EXPECT_EQ(pack.gross, 2000);
    EXPECT_TRUE(pack.batches.empty());
    EXPECT_EQ(pack.detail, QString::fromUtf8("Amoxicillin 500 mg · Capsule"));

    // A loose line: price 1000 / 3 rounded, unit "unit", a third of a pack, cost 500 / 3 rounded.
    const SaleLine& loose = t.lines[1];
    EXPECT_EQ(loose.unitPrice, 333);
    EXPECT_EQ(loose.unit, QStringLiteral("unit"));
    EXPECT_DOUBLE_EQ(loose.perPack, 1.0 / 3.0);
    EXPECT_EQ(loose.unitCost, 167);
    // Taken from the rounded unit price: 4 x 333 is 1332, whereas 4 x 1000 / 3 would round to
    // 1333.
    EXPECT_EQ(loose.gross, 1332);
    expectConsistent(t, TaxMode::inclusive);
}

TEST(CartTotals, RandomCartsKeepTheirSums) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<CartLine> lines;
        const int n = 1 + int(rng() % 40);
        for (int i = 0; i < n; ++i) {
            // Prices run from -500 to 99499, so some lines can fall below 0, and about a third
            // have no rate of their own. The order in which call arguments are evaluated is left
            // to the compiler, so the same seed may build different carts elsewhere.
            auto p = product("X", Money(rng() % 100000) - 500,
                             rng() % 3 ? std::optional<double>(double(rng() % 400) / 8) : std::nullopt,
                             1 + int(rng() % 30), Money(rng() % 50000));
            CartLine line(p, double(1 + rng() % 5000) / 1000, rng() % 4 == 0);
            if (rng() % 3 == 0) line.discount = rng() % 2 ? percent(double(rng() % 1200) / 8) : amount(Money(rng() % 3000));
            lines.push_back(line);
        }
        const Discount cartDiscount = rng() % 2 ? percent(double(rng() % 800) / 8) : amount(Money(rng() % 20000));
        const Cart cart = cartOf(lines, cartDiscount);
        for (TaxMode mode : {TaxMode::inclusive, TaxMode::exclusive}) {
            const CartTotals t = cartTotals(cart, settingsWith(mode, 17.5));
            ASSERT_EQ(t.lines.size(), size_t(n));
            expectConsistent(t, mode);
            // The cart discount is spread exactly: the lines' discounts beyond their own.
            Money own = 0, nets = 0;
            for (const CartLine& l : cart.lines) {
                const Money base = roundHalfAway(double(l.unitPrice) * l.qty);
                own += discountAmountOn(l.discount, base);
                nets += base - discountAmountOn(l.discount, base);
            }
            // When the nets add up to 0 or less, discountAmountOn gives 0 and the lines must hold
            // only their own discounts.
            EXPECT_EQ(t.discounts - own, discountAmountOn(cartDiscount, nets)) << round;
        }
    }
}

TEST(CartTotals, HugeAmountsDoNotOverflow) {
    // Prices and quantities far beyond any till: the sums stay at the int64 bound instead of
    // wrapping (the sanitizer build checks that nothing overflows on the way).
    const Cart cart = cartOf({CartLine(product("A", kMax), 3, false), CartLine(product("B", kMax), 1e9, false),
                              CartLine(product("C", -kMax), 2, false, percent(50))},
                             percent(10));
    // The first line's total is kMax in inclusive mode too, so no cart discount may reach it.
    // Added in cart order and held at the bounds, the nets go kMax, kMax, then -1 after the third
    // line's minimum, and a base below 1 gets nothing off.
    for (TaxMode mode : {TaxMode::inclusive, TaxMode::exclusive}) {
        const CartTotals t = cartTotals(cart, settingsWith(mode, 20));
        EXPECT_EQ(t.lines[0].gross, kMax);
        EXPECT_EQ(t.lines[1].gross, kMax);
        EXPECT_EQ(t.lines[2].gross, std::numeric_limits<Money>::min());
        EXPECT_EQ(t.lines[0].total, kMax);
    }
}

// ---- changes of the cart ----

TEST(AddProduct, MergesIntoAPlainLineOfTheSameProduct) {
    auto a = product("A", 1000, std::nullopt, 3);
    auto b = product("B", 250);
    Cart cart = cartOf({});

    // A line takes the new unit only if product, loose flag and price agree and it has no discount
    // of its own; otherwise a new line goes to the end of the cart.
    addProduct(cart, a);
    addProduct(cart, a);
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.lines[0].qty, 2);

    addProduct(cart, a, true);  // a loose unit is a line of its own
    addProduct(cart, b);
    addProduct(cart, a, true);
    ASSERT_EQ(cart.lines.size(), 3u);
    EXPECT_TRUE(cart.lines[1].loose);
    EXPECT_EQ(cart.lines[1].qty, 2);
    EXPECT_EQ(cart.lines[1].unitPrice, 333);
    EXPECT_EQ(cart.lines[1].discount, Discount{});

    // A stored copy of the product (a held cart read back) is the same product by id.
    addProduct(cart, std::make_shared<Product>(a->copy()));
    // The copy is another object with the same id, so the match cannot rest on the pointer.
    EXPECT_EQ(cart.lines[0].qty, 3);

    // A line with a discount of its own, or a price changed for this sale, is never merged into.
    cart.lines[0].discount = percent(5);
    addProduct(cart, a);
    ASSERT_EQ(cart.lines.size(), 4u);
    EXPECT_EQ(cart.lines[3].qty, 1);
    cart.lines[2].unitPrice = 200;
    addProduct(cart, b);
    ASSERT_EQ(cart.lines.size(), 5u);
    addProduct(cart, a);  // the new plain line takes it
    EXPECT_EQ(cart.lines[3].qty, 2);
    // A price change of the product itself starts a new line too.
    a->price = 1100;
    addProduct(cart, a);
    ASSERT_EQ(cart.lines.size(), 6u);
    EXPECT_EQ(cart.lines[5].unitPrice, 1100);

    // The merged quantity is kept to three decimals.
    cart.lines[5].qty = 0.3334;
    addProduct(cart, a);
    EXPECT_EQ(cart.lines[5].qty, 1.333);

    addProduct(cart, nullptr);
    EXPECT_EQ(cart.lines.size(), 6u);
}

TEST(CartLines, EachLineKeepsItsOwnIdWhileTheCartChanges) {
    auto a = product("A", 100);
    auto b = product("B", 200);
    Cart cart;
    addProduct(cart, a);
    addProduct(cart, b);
    addProduct(cart, a, true);
    ASSERT_EQ(cart.lines.size(), 3u);
    const CartLineId first = cart.lines[0].id, second = cart.lines[1].id, third = cart.lines[2].id;
    // 0 is kept free to mean no line, as the lookup of 0 further down shows.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);

    // A merge keeps the line's id; removing a line leaves the others theirs.
    addProduct(cart, b);
    EXPECT_EQ(cart.lines[1].id, second);
    EXPECT_TRUE(removeLine(cart, first));
    addProduct(cart, product("C", 300));
    ASSERT_EQ(cart.lines.size(), 3u);
    // findLine returns a pointer into the cart's own vector, so it must not be kept while lines
    // are added or removed.
    EXPECT_EQ(findLine(cart, second), &cart.lines[0]);
    EXPECT_EQ(findLine(cart, third), &cart.lines[1]);
    EXPECT_EQ(findLine(cart, first), nullptr);
    EXPECT_EQ(findLine(cart, 0), nullptr);
    EXPECT_FALSE(setLineQty(cart, first, 5));

    // A copy of the cart (a held sale) has the same ids.
    const Cart copy = cart;
    EXPECT_EQ(findLine(copy, third), &copy.lines[1]);
}

TEST(CartPricing, LineAmountsAreEachLinesOwnNet) {
    auto a = product("A", 1000);
    auto b = product("B", 333);
    Cart cart = cartOf({CartLine(a, 2, false, percent(10)), CartLine(b, 3, false, Discount{0, 99})});
    cart.discount = percent(50);
    // The nets are 2000 - 200 and 999 - 99, together 2700. Half of that comes off as the cart
    // discount and goes into the discount of the priced lines, not into lineAmounts.
    const CartTotals t = cartTotals(cart, Settings{});
    // Gross less the line's own discount; the cart's discount and the tax are not in them.
    EXPECT_EQ(t.lineAmounts, (std::vector<Money>{1800, 900}));
    ASSERT_EQ(t.lines.size(), 2u);
    EXPECT_EQ(t.lines[0].gross - t.lineAmounts[0], 200);
}

TEST(CartLines, SetQuantityAndRemove) {
    auto a = product("A", 100);
    // The lines all hold the same product, so a search by product instead of id would hit the
    // wrong one.
    Cart cart = cartOf({CartLine(a, 1, false), CartLine(a, 2, false, percent(10)), CartLine(a, 3, false)});
    Cart other = cartOf({CartLine(a, 1, false)});

    EXPECT_TRUE(setLineQty(cart, cart.lines[1].id, 2.5));
    EXPECT_EQ(cart.lines[1].qty, 2.5);
    // NaN compares false with everything, so a test for 0 or less would let it through, and -inf
    // would count as a removal. Both have to be refused before that test.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(setLineQty(cart, cart.lines[1].id, nan));
    EXPECT_FALSE(setLineQty(cart, cart.lines[1].id, inf));
    EXPECT_FALSE(setLineQty(cart, cart.lines[1].id, -inf));
    EXPECT_EQ(cart.lines[1].qty, 2.5);
    // This id belongs to a line of another cart, so ids must differ between carts as well as
    // inside one.
    EXPECT_FALSE(setLineQty(cart, other.lines[0].id, 5));
    EXPECT_EQ(other.lines[0].qty, 1);

    // 0 or less removes the line; the others keep their order.
    EXPECT_TRUE(setLineQty(cart, cart.lines[0].id, 0));
    ASSERT_EQ(cart.lines.size(), 2u);
    EXPECT_EQ(cart.lines[0].qty, 2.5);
    EXPECT_TRUE(setLineQty(cart, cart.lines[1].id, -1));
    ASSERT_EQ(cart.lines.size(), 1u);

    // removeLine takes that very line, not another of the same product.
    cart.lines.push_back(CartLine(a, 7, false, percent(10)));
    // The line just added has the same product and discount as the one that stays, so the id has
    // to decide.
    EXPECT_TRUE(removeLine(cart, cart.lines[1].id));
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.lines[0].qty, 2.5);
    EXPECT_FALSE(removeLine(cart, other.lines[0].id));
    EXPECT_FALSE(removeLine(cart, 0));
    EXPECT_EQ(other.lines.size(), 1u);
}
