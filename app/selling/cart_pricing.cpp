/*
 * Prices a cart in steps that build on each other: each line's own discount comes off its gross,
 * the cart's discount is spread over what the lines have left, and tax is worked out last on each
 * line's remainder. The sums are added up from the rounded lines, so they agree with the lines
 * shown. Sums are formed in 128 bits and held at the int64 bounds. The functions that change a
 * cart touch only its lines and leave pricing to the next cartTotals call.
 */
#include "selling/cart_pricing.h"

#include "catalogue/product_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace calvera {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Without the two bounds the narrowing would wrap, and a huge sum could come out negative.
int64_t clampToInt64(__int128 v) { return v > kMax ? kMax : v < kMin ? kMin : int64_t(v); }

int64_t add(int64_t a, int64_t b) { return clampToInt64(__int128(a) + b); }
int64_t sub(int64_t a, int64_t b) { return clampToInt64(__int128(a) - b); }

// A floored double as int64, held at the bounds.
int64_t floorToInt64(double x) {
    // NaN compares false with everything, so it would slip past both bounds to a cast that is
    // undefined for it.
    if (std::isnan(x)) return 0;
    // As a double this literal becomes 2^63, the first value that no longer fits, hence >= and not
    // >.
    if (x >= 9223372036854775807.0) return kMax;
    if (x <= -9223372036854775808.0) return kMin;
    return int64_t(x);
}

// Which line of the cart has the id; -1 when none has.
ptrdiff_t indexOfLine(const Cart& cart, CartLineId lineId) {
    for (size_t i = 0; i < cart.lines.size(); ++i)
        if (cart.lines[i].id == lineId) return ptrdiff_t(i);
    return -1;
}

}  // namespace

Money discountAmountOn(const Discount& discount, Money base) {
    // This also keeps a negative base away from the clamp below, whose upper bound must not lie
    // under its lower one.
    if (base < 1) return 0;
    Money off = discount.amount;
    // A percent above 0 wins over an amount set beside it. 12.5 percent of 999 is 124.875, so 125
    // comes off; an amount of 1500 on the same base is cut to 999.
    if (discount.percent > 0) {
        const double p = std::min(discount.percent, 100.0);
        off = roundHalfAway(double(base) * p / 100);
    }
    return std::clamp<Money>(off, 0, base);
}

std::vector<Money> spreadDiscount(Money amount, const std::vector<Money>& amounts) {
    const size_t n = amounts.size();
    std::vector<Money> shares(n, 0);
    const __int128 d = std::accumulate(amounts.begin(), amounts.end(), __int128(0));
    // An empty list sums to 0 and leaves here too, so neither d nor count is zero in the divisions
    // below.
    if (amount == 0 || d <= 0) return shares;

    std::vector<double> remainder(n);
    __int128 given = 0;
    // Spreading 100 over 333, 333 and 334 gives 33.3, 33.3 and 33.4: the floors add up to 99, and
    // the one unit left goes to the third line for its remainder of .4.
    for (size_t i = 0; i < n; ++i) {
        // The whole-number product is exact; the division is in double.
        const double x = double(__int128(amount) * amounts[i]) / double(d);
        const double whole = std::floor(x);
        shares[i] = floorToInt64(whole);
        remainder[i] = x - whole;
        given += shares[i];
    }

    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    // The sort must be stable to keep equal remainders in line order: 100 over three equal amounts
    // gives 34, 33, 33.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return remainder[a] > remainder[b]; });

    // The units left go one by one down that order, round after round. Binary error in very
    // large amounts could leave a deficit instead; it is taken back from the smallest remainders
    // so the shares always add up to amount.
    const __int128 left = __int128(amount) - given;
    const __int128 count = __int128(n);
    const __int128 magnitude = left < 0 ? -left : left;
    // In exact arithmetic left stays below n, so rounds is 0 and the first extra lines get one
    // unit each. With 3 lines and 7 left, rounds is 2 and extra is 1, which hands out 3, 2 and 2.
    const int64_t rounds = clampToInt64(magnitude / count);
    const size_t extra = size_t(magnitude % count);
    for (size_t k = 0; k < n; ++k) {
        const size_t i = left >= 0 ? order[k] : order[n - 1 - k];
        const int64_t step = rounds + (k < extra ? 1 : 0);
        shares[i] = left >= 0 ? add(shares[i], step) : sub(shares[i], step);
    }
    return shares;
}

CartTotals cartTotals(const Cart& cart, const Settings& settings) {
    CartTotals t;
    const size_t n = cart.lines.size();
    if (n == 0) return t;

    std::vector<Money> bases(n), lineOff(n), nets(n);
    Money netSum = 0;
    // All nets must be known before the cart's discount can be spread, so pricing takes two passes
    // over the lines.
    for (size_t i = 0; i < n; ++i) {
        const CartLine& line = cart.lines[i];
        bases[i] = roundHalfAway(double(line.unitPrice) * line.qty);
        lineOff[i] = discountAmountOn(line.discount, bases[i]);
        nets[i] = bases[i] - lineOff[i];
        netSum = add(netSum, nets[i]);
    }
    const Money cartDiscount = discountAmountOn(cart.discount, netSum);
    const std::vector<Money> shares = spreadDiscount(cartDiscount, nets);

    const bool inclusive = settings.taxMode == TaxMode::inclusive;
    t.lines.reserve(n);
    t.lineAmounts = nets;
    for (size_t i = 0; i < n; ++i) {
        const CartLine& line = cart.lines[i];
        static const Product noProduct;  // a line always has one; this keeps pricing total
        const Product& p = line.product ? *line.product : noProduct;
        // A product's own rate of 0 still counts as a rate; only a missing one takes the default.
        const double rate = p.taxRate.value_or(settings.defaultTaxRate);
        const Money f = sub(nets[i], shares[i]);

        // The max keeps a pack size of 0 or less from dividing by zero or making the cost
        // negative. A pack of 20 that costs 500 gives 0.05 here and a unit cost of 25.
        const double perPack = line.loose ? 1 / double(std::max(p.packSize, 1)) : 1;
        Money tax = 0, total = 0;
        if (inclusive) {
            // f already contains the tax, so the tax is taken as the rest after rounding and the
            // two parts add up to f. At 20 percent, 1000 splits into 833 and 167.
            const Money excl = roundHalfAway(double(f) / (rate / 100 + 1));
            tax = sub(f, excl);
            total = f;
        } else {
            tax = roundHalfAway(double(f) * rate / 100);
            total = add(f, tax);
        }
        SaleLine s{
            .productId = p.id,
            .name = p.name,
            .sku = p.sku,
            .unit = line.loose ? QStringLiteral("unit") : p.unit,
            .qty = line.qty,
            .unitPrice = line.unitPrice,
            .unitCost = roundHalfAway(double(p.cost) * perPack),
            .taxRate = rate,
            .gross = bases[i],
            .discount = add(lineOff[i], shares[i]),
            .tax = tax,
            .total = total,
            .perPack = perPack,
            .batches = {},
            .detail = productDescription(p),
        };

        t.subtotal = add(t.subtotal, s.gross);
        t.discounts = add(t.discounts, s.discount);
        t.tax = add(t.tax, s.tax);
        t.total = add(t.total, s.total);
        t.lines.push_back(std::move(s));
    }
    return t;
}

void addProduct(Cart& cart, std::shared_ptr<const Product> product, bool loose) {
    if (!product) return;
    CartLine candidate(std::move(product), 1, loose);
    for (CartLine& line : cart.lines) {
        // The price must match as well, so a line sold at another price keeps it and the product
        // gets a new line.
        if (line.product && line.product->id == candidate.product->id && line.loose == loose &&
            line.discount.percent == 0 && line.discount.amount == 0 &&
            line.unitPrice == candidate.unitPrice) {
            // Rounding to thousandths keeps binary error from piling up over repeated adds; 0.3333
            // plus 1 becomes 1.333.
            line.qty = double(roundHalfAway((line.qty + 1) * 1000)) / 1000;
            return;
        }
    }
    cart.lines.push_back(std::move(candidate));
}

// The pointer leads into cart.lines, so adding or removing a line can make it invalid.
CartLine* findLine(Cart& cart, CartLineId lineId) {
    const ptrdiff_t i = indexOfLine(cart, lineId);
    return i < 0 ? nullptr : &cart.lines[size_t(i)];
}

const CartLine* findLine(const Cart& cart, CartLineId lineId) {
    const ptrdiff_t i = indexOfLine(cart, lineId);
    return i < 0 ? nullptr : &cart.lines[size_t(i)];
}

bool setLineQty(Cart& cart, CartLineId lineId, double qty) {
    const ptrdiff_t i = indexOfLine(cart, lineId);
    // NaN would fail the test for qty > 0 and erase the line, while infinity would pass it and be
    // stored, so both are turned away first.
    if (i < 0 || std::isnan(qty) || std::isinf(qty)) return false;
    if (qty > 0) {
        cart.lines[size_t(i)].qty = qty;
        return true;
    }
    cart.lines.erase(cart.lines.begin() + i);
    return true;
}

bool removeLine(Cart& cart, CartLineId lineId) {
    const ptrdiff_t i = indexOfLine(cart, lineId);
    if (i < 0) return false;
    cart.lines.erase(cart.lines.begin() + i);
    return true;
}

}  // namespace calvera
