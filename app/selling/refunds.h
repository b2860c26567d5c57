#pragma once
// What a refund needs besides Operations::refund (declared in frame/operations.h): the choice of
// quantities, what has been refunded of a sale so far, and the pro-rata share of a line's amounts.
// Only the sales in memory count: what is refundable is always worked out again from them.

#include "records/app_data.h"
#include "records/ordered_map.h"
#include "records/sale_records.h"
#include "records/values.h"

#include <QString>

#include <vector>

namespace calvera {

// Line index of the refunded sale to the quantity to refund, in the line's own units, in the
// order the choice was made.
using RefundChoice = OrderedMap<int, double>;

// True when candidate is a refund of sale.
bool isRefundOf(const Sale& candidate, const Sale& sale);

// The line index a refund line stands for ("#" and the index), or -1 when its SKU is not of that
// form.
int refundedLineIndex(const SaleLine& refundLine);

// One quantity per line of sale: how much of it the refunds in data have taken so far.
std::vector<double> refundedQuantities(const AppData& data, const Sale& sale);

// The share of amount (of a line that sold soldQty) for qty of it. When qty is the whole of what
// is left (within 1e-9), the share is what earlier refunds left of the amount (amount less
// earlierSum), so the refunds of a line add up to its amount exactly.
Money proRataRefund(Money amount, double qty, double soldQty, double left, Money earlierSum);

}  // namespace calvera
