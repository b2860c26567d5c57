// Cash shifts: opening with a float, paying in and out, closing against the expected cash, and
// the summary of what the drawer should hold.
#include "frame/operations.h"
#include "records/record_io.h"
#include "records/time_window.h"
#include "selling/shift_summary.h"

namespace calvera {

namespace {

using recordio::saturatingAdd;
using recordio::saturatingSub;

// Counts only the cash part of a split payment: 300 in cash and 700 by another method give 300.
Money cashOf(const Sale& sale) {
    Money cash = 0;
    for (const Payment& p : sale.payments)
        if (p.method == PayMethod::cash) cash = saturatingAdd(cash, p.amount);
    return cash;
}

}  // namespace

ShiftSummary Operations::shiftSummary(const Shift& shift) const {
    ShiftSummary sum(shift);
    // An open shift is summed up to the present moment, so the figures can be asked for before it
    // is closed.
    const LocalTime end = shift.closedAt ? *shift.closedAt : now();
    // With the end included, a sale stamped at the very time of closing still belongs to the
    // shift.
    const TimeWindow window(shift.openedAt, end, TimeWindow::End::Included);

    for (const Sale& sale : data_.sales) {
        if (!window.contains(sale.time)) continue;
        // Refunded cash is gathered apart and taken off at the end; a refund does not raise
        // salesCount.
        if (sale.kind == SaleKind::refund) {
            sum.cashRefunds = saturatingAdd(sum.cashRefunds, cashOf(sale));
        } else {
            sum.cashSales = saturatingAdd(sum.cashSales, cashOf(sale));
            ++sum.salesCount;
        }
    }
    for (const LedgerEntry& e : data_.entries) {
        if (e.method != PayMethod::cash || !window.contains(e.time)) continue;
        // Cash entries of customers raise the expected cash below, and those of any other party
        // lower it.
        Money& to = e.party == QLatin1String("customer") ? sum.customerPayments : sum.otherPayments;
        to = saturatingAdd(to, e.amount);
    }
    for (const CashMove& m : shift.moves) sum.paidInOut = saturatingAdd(sum.paidInOut, m.amount);

    // A float of 10000, cash sales of 5000, customer payments of 2000, moves of -1000, refunds of
    // 500 and other payments of 1500 give 14000.
    Money expected = shift.openingFloat;
    expected = saturatingAdd(expected, sum.cashSales);
    expected = saturatingAdd(expected, sum.customerPayments);
    expected = saturatingAdd(expected, sum.paidInOut);
    expected = saturatingSub(expected, sum.cashRefunds);
    expected = saturatingSub(expected, sum.otherPayments);
    sum.expected = expected;
    return sum;
}

Shift Operations::openShift(Money openingFloat) {
    if (data_.currentShift()) throw AppError(QStringLiteral("A shift is already open."));
    if (openingFloat < 0) throw AppError(QStringLiteral("The opening float cannot be negative."));

    data_.shifts.emplace_back(data_.settings.cashierName, now(), openingFloat);
    return data_.shifts.back();
}

void Operations::payInOut(Money amount, const QString& reason) {
    Shift* shift = data_.currentShift();
    if (!shift) throw AppError(QStringLiteral("Open a shift first."));
    if (amount == 0) throw AppError(QStringLiteral("Enter an amount."));

    // The sign carries the direction: a positive amount raises the shift's expected cash and a
    // negative one lowers it.
    shift->moves.push_back(CashMove{amount, reason, now()});
}

ShiftSummary Operations::closeShift(Money counted) {
    Shift* shift = data_.currentShift();
    if (!shift) throw AppError(QStringLiteral("No shift is open."));
    if (counted < 0) throw AppError(QStringLiteral("The counted cash cannot be negative."));

    // The closing time must be set before the summary is made, since shiftSummary ends its window
    // there and would otherwise read the clock again.
    shift->closedAt = now();
    shift->counted = counted;
    return shiftSummary(*shift);
}

}  // namespace calvera
