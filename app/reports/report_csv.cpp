/*
 * Builds the two CSV texts of a report period in memory; saving them is left to the caller.
 * summaryCsv prints figures already summed in a ReportSummary, while salesCsv goes back to the
 * sales themselves and makes one row per line through salesCsvRow. saleInRange is how a caller
 * picks those sales. Refunds are stored with positive amounts, so the sales rows turn the sign
 * here.
 */
#include "reports/report_csv.h"

#include "records/record_io.h"
#include "records/time_window.h"

#include <QStringList>

namespace calvera {

namespace {

using recordio::saturatingSub;

QString plain(Money amount, const Currency& currency) { return formatMoneyPlain(amount, currency); }

// -amount for a refund, staying at the int64 bounds.
Money signedFor(const Sale& sale, Money amount) {
    // Subtracting from 0 with saturation avoids the overflow that plain negation of the lowest
    // int64 would cause.
    return sale.kind == SaleKind::refund ? saturatingSub(0, amount) : amount;
}

}  // namespace

bool saleInRange(const Sale& sale, const LocalTime& start, const LocalTime& end) {
    // The same half-open window as in summarize, so both exports of a period cover the same sales.
    return TimeWindow(start, end, TimeWindow::End::Excluded).contains(sale.time);
}

QString summaryCsv(const ReportSummary& r, const Currency& currency) {
    std::vector<std::vector<CsvValue>> rows;
    rows.push_back({"From", r.start.dayKey()});
    // The end is excluded, so the last day covered is the one before: a period ending at midnight
    // on the 8th prints the 7th.
    rows.push_back({"To", r.end.addDays(-1).dayKey()});
    rows.push_back({"Sales", int64_t(r.salesCount)});
    rows.push_back({"Refunds", int64_t(r.refundCount)});
    rows.push_back({"Gross sales", plain(r.gross, currency)});
    rows.push_back({"Discounts", plain(r.discounts, currency)});
    rows.push_back({"Refunded", plain(r.refunded, currency)});
    rows.push_back({"Net sales (excl. tax)", plain(r.net, currency)});
    rows.push_back({"Tax", plain(r.tax, currency)});
    rows.push_back({"Total collected", plain(r.collected, currency)});
    rows.push_back({"Cost of goods", plain(r.cost, currency)});
    rows.push_back({"Gross profit", plain(saturatingSub(r.net, r.cost), currency)});
    for (PayMethod method : kPayMethods) {
        // Only an exact 0 is left out; a method with more refunded than paid keeps its row, with a
        // negative amount.
        if (r.paidBy(method) == 0) continue;
        rows.push_back({QStringLiteral("Paid by ") + payMethodLabel(method), plain(r.paidBy(method), currency)});
    }
    // The empty row parts the figures from the product table, whose four headings are an ordinary
    // row because writeCsv takes a single header.
    rows.push_back({});
    rows.push_back({"Product", "Qty sold", "Net sales", "Profit"});
    // At most 1000 products are listed, highest net first; the totals above still count the
    // others.
    for (const ProductSales& p : r.bestSellers(1000))
        rows.push_back({p.name, formatQty(p.qty), plain(p.net, currency), plain(p.profit, currency)});
    return writeCsv({QStringLiteral("Item"), QStringLiteral("Value")}, rows);
}

std::vector<CsvValue> salesCsvRow(const Sale& sale, const SaleLine& line, const Currency& currency) {
    const bool refund = sale.kind == SaleKind::refund;
    // Date and time are cut by position: characters 0 to 9 are the date, 11 to 15 the hour and
    // minutes, so the ISO text must keep that layout.
    const QString iso = sale.time.toIso();
    // Payments belong to the whole sale and are repeated on each of its rows; adding up that
    // column would count them once per line.
    QStringList payments;
    for (const Payment& p : sale.payments)
        payments << payMethodLabel(p.method) + u' ' + plain(p.amount, currency);
    // The cells must stay in the order of the header in salesCsv. The unit price keeps its sign,
    // since the negative quantity already marks a refund.
    return {
        sale.number,
        refund ? QStringLiteral("Refund") : QStringLiteral("Sale"),
        iso.left(10),
        iso.mid(11, 5),
        sale.customerName,
        line.name,
        refund ? QString() : line.sku,
        formatQty(refund ? -line.qty : line.qty),
        plain(line.unitPrice, currency),
        plain(signedFor(sale, line.discount), currency),
        plain(signedFor(sale, line.tax), currency),
        plain(signedFor(sale, line.total), currency),
        payments.join(QStringLiteral("; ")),
        sale.cashier,
    };
}

QString salesCsv(const std::vector<const Sale*>& sales, const Currency& currency) {
    const QStringList header = {
        QStringLiteral("Number"),   QStringLiteral("Type"),       QStringLiteral("Date"),
        QStringLiteral("Time"),     QStringLiteral("Customer"),   QStringLiteral("Item"),
        QStringLiteral("SKU"),      QStringLiteral("Qty"),        QStringLiteral("Unit price"),
        QStringLiteral("Discount"), QStringLiteral("Tax"),        QStringLiteral("Line total"),
        QStringLiteral("Payments"), QStringLiteral("Cashier"),
    };
    std::vector<std::vector<CsvValue>> rows;
    // A sale without lines gives no row.
    for (const Sale* sale : sales)
        for (const SaleLine& line : sale->lines) rows.push_back(salesCsvRow(*sale, line, currency));
    return writeCsv(header, rows);
}

}  // namespace calvera
