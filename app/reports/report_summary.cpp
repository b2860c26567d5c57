/*
 * Adds up the sales of a period into one ReportSummary in a single pass over the list. Each sale
 * inside the window feeds the period's totals, its payment methods, its day and hour, and then,
 * line by line, its products. Refunds carry positive amounts and are subtracted through addSigned.
 * margin and bestSellers are worked out from the finished sums on each call.
 */
#include "reports/report_summary.h"

#include "records/time_window.h"

#include <algorithm>

namespace calvera {

namespace {

using recordio::saturatingAdd;
using recordio::saturatingSub;

// sum + v x amount, with v = 1 or -1.
Money addSigned(Money sum, Money amount, bool refund) {
    return refund ? saturatingSub(sum, amount) : saturatingAdd(sum, amount);
}

}  // namespace

double ReportSummary::margin() const {
    if (net == 0) return 0;
    // Subtracting as doubles cannot overflow; net 200 and cost 150 give 0.25.
    return (double(net) - double(cost)) / double(net);
}

std::vector<ProductSales> ReportSummary::bestSellers(size_t n) const {
    std::vector<ProductSales> all;
    all.reserve(byProduct.size());
    // Sorting works on copies, so byProduct keeps its order of first occurrence.
    for (const auto& [id, p] : byProduct) all.push_back(p);
    std::stable_sort(all.begin(), all.end(), [](const ProductSales& a, const ProductSales& b) { return a.net > b.net; });
    if (all.size() > n) all.resize(n);
    return all;
}

ReportSummary summarize(const std::vector<Sale>& sales, const LocalTime& start, const LocalTime& end) {
    ReportSummary r;
    r.start = start;
    r.end = end;
    const TimeWindow window(start, end, TimeWindow::End::Excluded);
    // Sales come mostly in time order: the day's entry is looked up once per run of one day.
    Money* dayTotal = nullptr;
    int lastY = 0, lastM = 0, lastD = 0;

    for (const Sale& s : sales) {
        if (!window.contains(s.time)) continue;
        const bool refund = s.kind == SaleKind::refund;
        const Money total = s.total();
        const Money taxTotal = s.taxTotal();
        const Money netTotal = saturatingSub(total, taxTotal);
        // Gross, discounts and items count sales alone; refunds show up in refunded and in the
        // signed sums below.
        if (refund) {
            ++r.refundCount;
            r.refunded = saturatingAdd(r.refunded, total);
        } else {
            ++r.salesCount;
            r.gross = saturatingAdd(r.gross, s.grossTotal());
            r.discounts = saturatingAdd(r.discounts, s.discountTotal());
            r.items += s.itemCount();
        }
        // A sale of 120 with tax 20, then a refund of 60 with tax 10, leave net 50, tax 10 and
        // collected 60.
        r.net = addSigned(r.net, netTotal, refund);
        r.tax = addSigned(r.tax, taxTotal, refund);
        r.collected = addSigned(r.collected, total, refund);
        r.cost = addSigned(r.cost, s.costTotal(), refund);

        for (const Payment& p : s.payments) {
            // The method's value is the index, so it must stay below the size of kPayMethods.
            Money& paid = r.byMethod[size_t(p.method)];
            paid = addSigned(paid, p.amount, refund);
        }
        if (!dayTotal || s.time.year() != lastY || s.time.month() != lastM || s.time.day() != lastD) {
            const QString key = s.time.dayKey();
            // The check keeps the sum of a day that comes up again after another day; assigning 0
            // unconditionally would wipe it.
            if (!r.byDay.contains(key)) r.byDay.insertOrAssign(key, 0);
            // Looked up again after the insertion, so dayTotal never relies on entries staying in
            // place while the map grows.
            dayTotal = r.byDay.find(key);
            lastY = s.time.year();
            lastM = s.time.month();
            lastD = s.time.day();
        }
        *dayTotal = addSigned(*dayTotal, total, refund);
        Money& hour = r.byHour[size_t(s.time.hour())];
        hour = addSigned(hour, total, refund);

        const double v = refund ? -1.0 : 1.0;
        for (const SaleLine& l : s.lines) {
            ProductSales* p = r.byProduct.find(l.productId);
            if (!p) {
                r.byProduct.insertOrAssign(l.productId, ProductSales{l.name, 0, 0, 0});
                p = r.byProduct.find(l.productId);
            }
            const Money lineNet = saturatingSub(l.total, l.tax);
            // Rounded to whole minor units for each line before summing: 333 x 0.7 = 233.1 counts
            // as 233.
            const Money lineCost = roundHalfAway(double(l.unitCost) * l.qty);
            // Loose units become parts of a pack: 5 units with perPack 0.1 add 0.5, and a refund
            // of them takes 0.5 away.
            p->qty += l.perPack * l.qty * v;
            p->net = addSigned(p->net, lineNet, refund);
            p->profit = addSigned(p->profit, saturatingSub(lineNet, lineCost), refund);
        }
    }
    return r;
}

}  // namespace calvera
