#include "selling/sales_history.h"

#include "frame/formatters.h"
#include "frame/translations.h"
#include "records/record_io.h"

#include <QStringList>

#include <algorithm>

namespace calvera {

bool matchesSaleQuery(const Sale& sale, const QString& query) {
    if (query.isEmpty()) return true;
    if (sale.number.toLower().contains(query)) return true;
    if (sale.customerName.toLower().contains(query)) return true;
    for (const SaleLine& line : sale.lines)
        if (line.name.toLower().contains(query)) return true;
    return false;
}

QString saleRowTitle(const Sale& sale) {
    if (sale.customerName.isEmpty()) return sale.number;
    return sale.number + QStringLiteral(" · ") + sale.customerName;
}

QString saleRowSubtitle(const Sale& sale) {
    QStringList methods;
    for (const Payment& p : sale.payments) {
        const QString label = translate(payMethodLabel(p.method));
        if (!methods.contains(label)) methods.append(label);
    }
    const QString time = pad2(sale.time.hour()) + QLatin1Char(':') + pad2(sale.time.minute());
    const QString items = translateWith(QStringLiteral("{n} items"), {{QStringLiteral("n"), formatQty(sale.itemCount())}});
    return time + QStringLiteral(" · ") + items + QStringLiteral(" · ") + methods.join(QStringLiteral(", "));
}

std::vector<HistoryRow> historyRows(const AppData& data, const QString& searchText) {
    const QString query = trimText(searchText).toLower();
    std::vector<size_t> matching;
    for (size_t i = 0; i < data.sales.size(); ++i)
        if (matchesSaleQuery(data.sales[i], query)) matching.push_back(i);
    if (matching.empty()) return {};

    // Newest first; of two sales with the same time the one stored later comes first.
    const auto newer = [&](size_t a, size_t b) {
        const LocalTime& ta = data.sales[a].time;
        const LocalTime& tb = data.sales[b].time;
        return tb < ta || (!(ta < tb) && a > b);
    };
    const size_t shown = std::min(matching.size(), kHistoryLimit);
    std::partial_sort(matching.begin(), matching.begin() + ptrdiff_t(shown), matching.end(), newer);

    std::vector<HistoryRow> rows;
    rows.reserve(shown * 2 + 1);
    QString lastHeading;
    const Currency& currency = data.settings.currency;
    for (size_t k = 0; k < shown; ++k) {
        const Sale& sale = data.sales[matching[k]];
        const QString heading = formatDate(sale.time);
        if (k == 0 || heading != lastHeading) {
            rows.push_back(HistoryRow{HistoryRow::Kind::heading, heading, {}, {}, {}});
            lastHeading = heading;
        }
        const bool refund = sale.kind == SaleKind::refund;
        HistoryRow row;
        row.kind = refund ? HistoryRow::Kind::refund : HistoryRow::Kind::sale;
        row.title = saleRowTitle(sale);
        row.subtitle = saleRowSubtitle(sale);
        row.amount = (refund ? QStringLiteral("-") : QString()) + formatMoney(sale.total(), currency);
        row.saleId = sale.id;
        rows.push_back(std::move(row));
    }
    if (matching.size() > shown) {
        rows.push_back(HistoryRow{
            HistoryRow::Kind::note,
            translateWith(QStringLiteral("Showing the latest {n}. Search to find older sales, or export them from Reports."),
                          {{QStringLiteral("n"), QString::number(shown)}}),
            {}, {}, {}});
    }
    return rows;
}

Money refundEstimate(const Sale& sale, const RefundChoice& chosen) {
    Money sum = 0;
    for (const auto& [index, qty] : chosen) {
        if (index < 0 || size_t(index) >= sale.lines.size()) continue;
        const SaleLine& line = sale.lines[size_t(index)];
        if (!(line.qty > 0)) continue;
        sum = recordio::saturatingAdd(sum, roundHalfAway(double(line.total) * qty / line.qty));
    }
    return sum;
}

bool isPartlyRefunded(const AppData& data, const Sale& sale) {
    for (double q : refundedQuantities(data, sale))
        if (q > 0) return true;
    return false;
}

}  // namespace calvera
