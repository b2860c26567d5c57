#pragma once
// The figures of one report period: the sales and refunds whose time lies in [start, end), with
// their amounts, payments by method, takings by hour and by day, and the totals of each product.
// Refunds count negative except in refundCount and refunded. Money sums stay at the int64 bounds
// instead of overflowing. A summary is a value: nothing changes it once summarize has made it.

#include "records/ordered_map.h"
#include "records/record_io.h"
#include "records/sale_records.h"
#include "records/values.h"

#include <array>
#include <cstddef>
#include <vector>

namespace calvera {

// The totals of one product in a period.
struct ProductSales {
    QString name;     // the name on the first line of the product met in the period
    double qty = 0;   // packs (perPack x qty), refunds negative
    Money net = 0;    // the lines' total - tax
    Money profit = 0; // the lines' total - tax - cost
};

struct ReportSummary {
    LocalTime start;
    LocalTime end;
    int salesCount = 0;
    int refundCount = 0;
    Money gross = 0;      // the sales' gross totals
    Money discounts = 0;  // the sales' discounts
    Money refunded = 0;   // the refunds' totals, positive
    Money net = 0;        // total - tax
    Money tax = 0;
    Money collected = 0;  // total
    Money cost = 0;
    double items = 0;  // the sales' line quantities as sold (packs, or units on loose lines)
    // Paid amounts by method, in the order of kPayMethods (index = the method's value).
    std::array<Money, kPayMethods.size()> byMethod{};
    OrderedMap<QString, ProductSales> byProduct;  // by product id, in order of first occurrence
    std::array<Money, 24> byHour{};               // total by local hour of day
    OrderedMap<QString, Money> byDay;             // total by day key (YYYY-MM-DD)

    Money paidBy(PayMethod method) const { return byMethod[size_t(method)]; }
    // (net - cost) / net, or 0 when net is 0.
    double margin() const;
    // The products by net, highest first (equal nets keep their order of occurrence); at most n.
    std::vector<ProductSales> bestSellers(size_t n) const;
};

// The summary of the sales of the list whose time lies in [start, end), comparing instants.
ReportSummary summarize(const std::vector<Sale>& sales, const LocalTime& start, const LocalTime& end);

}  // namespace calvera
