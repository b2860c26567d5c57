#pragma once
// The cash a shift's drawer should hold: what came in and went out in cash between the shift's
// opening and its close (or now, while it is open). All amounts in minor units; sums stay at the
// int64 bounds instead of overflowing.

#include "records/sale_records.h"
#include "records/values.h"

namespace calvera {

struct ShiftSummary {
    Shift shift;
    Money cashSales = 0;         // cash of the sales in the window, net of change given
    Money cashRefunds = 0;       // cash paid back by the refunds in the window (positive)
    Money customerPayments = 0;  // cash payments on customer accounts in the window
    Money otherPayments = 0;     // every other cash ledger payment (to suppliers)
    Money paidInOut = 0;         // the shift's pay-ins less its pay-outs
    // openingFloat + cashSales + customerPayments + paidInOut - cashRefunds - otherPayments
    Money expected = 0;
    int salesCount = 0;  // sales, not refunds, whatever they were paid with

    explicit ShiftSummary(Shift s) : shift(std::move(s)) {}
};

}  // namespace calvera
