#pragma once
// Cart pricing in whole minor units: the discount rule, the spread of a cart discount over the
// lines, the priced lines and sums of a cart, and the changes of a cart's lines that carry logic
// (adding a product, setting a quantity, removing a line).
//
// Pricing never fails. Money x quantity products are rounded half away from zero and saturate at
// the int64 bounds; sums saturate instead of overflowing. The checks of quantities and prices are
// the sale completion's.

#include "records/app_data.h"
#include "records/catalogue_records.h"
#include "records/sale_records.h"
#include "records/values.h"

#include <QString>

#include <memory>
#include <vector>

namespace calvera {

// A cart priced: one SaleLine per cart line, in cart order, and the four sums of the lines.
// total = subtotal - discounts in the inclusive tax mode, subtotal - discounts + tax in the
// exclusive one, for each line and for the sums.
struct CartTotals {
    Money subtotal = 0;   // sum of the lines' gross
    Money discounts = 0;  // sum of the lines' discount
    Money tax = 0;
    Money total = 0;
    std::vector<SaleLine> lines;
    // Per line, in cart order: its gross less its own discount, before the share of the cart's
    // discount and the tax (what the cart shows beside each line).
    std::vector<Money> lineAmounts;

    bool operator==(const CartTotals&) const = default;
};

// The money (0 to base) that a discount takes off base: a percent (limited to 100) of base,
// rounded, or else its amount; nothing off a base below 1.
Money discountAmountOn(const Discount& discount, Money base);

// Divides amount over lines in proportion to amounts by largest remainder: each share is the
// floor of amount x amounts[i] / sum, and the units left go one by one to the largest remainders
// (equal remainders in line order). The shares add up to amount; all 0 when amount is 0 or the
// amounts add up to 0 or less.
std::vector<Money> spreadDiscount(Money amount, const std::vector<Money>& amounts);

// Prices the cart with the settings' tax mode and default tax rate. Changes nothing.
CartTotals cartTotals(const Cart& cart, const Settings& settings);

// Adds one pack (or one loose unit) of product: to the first line of the same product, the same
// looseness, no discount of its own and the product's current price, else as a new line.
void addProduct(Cart& cart, std::shared_ptr<const Product> product, bool loose = false);

// The cart's line with this id; null when none of its lines has it.
CartLine* findLine(Cart& cart, CartLineId lineId);
const CartLine* findLine(const Cart& cart, CartLineId lineId);

// A quantity above 0 becomes the line's; 0 or less removes the line. A quantity that is not a
// finite number changes nothing. Gives false when no line of the cart has the id or the quantity
// is not a finite number.
bool setLineQty(Cart& cart, CartLineId lineId, double qty);

// Removes the line with this id. Gives false when no line of the cart has it.
bool removeLine(Cart& cart, CartLineId lineId);

}  // namespace calvera
