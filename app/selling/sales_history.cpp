/*
 * Turns the loaded sales into ready-made display rows and answers small questions about refunds.
 * The search text is normalised once, filters the sales into a list of positions, and that list is
 * ordered and cut to the limit before any row text is made, so formatting is spent on the shown
 * sales alone. Nothing is cached and the data is only read, so a call reflects the sales as they
 * are at that moment.
 */
#include "selling/sales_history.h"

#include "frame/formatters.h"
#include "frame/translations.h"
#include "records/record_io.h"

#include <QStringList>

#include <algorithm>

namespace calvera {

namespace {

// True when text lower-cased contains query (lower-cased already). Texts of plain ASCII, the
// usual case, are lower-cased character by character as they are compared, without a copy: the
// history searches every loaded sale at each keystroke.
bool lowerContains(const QString& text, const QString& query) {
    const qsizetype n = text.size();
    const qsizetype m = query.size();
    const QChar* t = text.constData();
    // One character at 0x80 or above hands the whole text to Qt's Unicode lower-casing, so the
    // code below may assume plain ASCII.
    for (qsizetype i = 0; i < n; ++i)
        if (t[i].unicode() >= 0x80) return text.toLower().contains(query);
    // Also keeps the loop from starting when the query is longer than the text.
    if (m > n) return false;
    const QChar* q = query.constData();
    // Only the text is folded here. A query still holding capitals would miss its match.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype k = 0;
        while (k < m && lower(t[i + k].unicode()) == q[k].unicode()) ++k;
        if (k == m) return true;
    }
    return false;
}

}  // namespace

bool matchesSaleQuery(const Sale& sale, const QString& query) {
    if (query.isEmpty()) return true;
    if (lowerContains(sale.number, query)) return true;
    if (lowerContains(sale.customerName, query)) return true;
    for (const SaleLine& line : sale.lines)
        if (lowerContains(line.name, query)) return true;
    return false;
}

QString saleRowTitle(const Sale& sale) {
    if (sale.customerName.isEmpty()) return sale.number;
    return sale.number + QStringLiteral(" · ") + sale.customerName;
}

QString saleRowSubtitle(const Sale& sale) {
    QStringList methods;
    for (const Payment& p : sale.payments) {
        // Compared by translated label, so two cash payments and one card payment name cash once,
        // in order of first use.
        const QString label = translate(payMethodLabel(p.method));
        if (!methods.contains(label)) methods.append(label);
    }
    const QString time = pad2(sale.time.hour()) + QLatin1Char(':') + pad2(sale.time.minute());
    const QString items = translateWith(QStringLiteral("{n} items"), {{QStringLiteral("n"), formatQty(sale.itemCount())}});
    return time + QStringLiteral(" · ") + items + QStringLiteral(" · ") + methods.join(QStringLiteral(", "));
}

std::vector<HistoryRow> historyRows(const AppData& data, const QString& searchText) {
    // Meets the precondition of matchesSaleQuery, and a search of blanks alone becomes empty and
    // matches all sales.
    const QString query = trimText(searchText).toLower();
    std::vector<size_t> matching;
    for (size_t i = 0; i < data.sales.size(); ++i)
        if (matchesSaleQuery(data.sales[i], query)) matching.push_back(i);
    if (matching.empty()) return {};

    // Newest first; of two sales with the same time the one stored later comes first.
    const auto newer = [&](size_t a, size_t b) {
        // Positions break ties: with equal times, position 7 goes before position 4. This leaves
        // no two entries equal, so the unstable sort below still gives a repeatable order.
        const LocalTime& ta = data.sales[a].time;
        const LocalTime& tb = data.sales[b].time;
        return tb < ta || (!(ta < tb) && a > b);
    };
    const size_t shown = std::min(matching.size(), kHistoryLimit);
    // Only the first shown positions end up sorted; the rest stay in no particular order and just
    // count towards the note.
    std::partial_sort(matching.begin(), matching.begin() + ptrdiff_t(shown), matching.end(), newer);

    std::vector<HistoryRow> rows;
    // Worst case is a heading for each sale plus the note: 300 sales give 601 rows.
    rows.reserve(shown * 2 + 1);
    QString lastHeading;
    const Currency& currency = data.settings.currency;
    for (size_t k = 0; k < shown; ++k) {
        const Sale& sale = data.sales[matching[k]];
        const QString heading = formatDate(sale.time);
        // Comparing with the previous heading is enough because the sort puts sales of one day
        // next to each other.
        if (k == 0 || heading != lastHeading) {
            rows.push_back(HistoryRow{HistoryRow::Kind::heading, heading, {}, {}, {}});
            lastHeading = heading;
        }
        const bool refund = sale.kind == SaleKind::refund;
        HistoryRow row;
        row.kind = refund ? HistoryRow::Kind::refund : HistoryRow::Kind::sale;
        row.title = saleRowTitle(sale);
        row.subtitle = saleRowSubtitle(sale);
        row.amount = leftToRightText((refund ? QStringLiteral("-") : QString()) + formatMoney(sale.total(), currency));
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
        // Choices pointing outside the sale's lines are skipped, not treated as errors.
        if (index < 0 || size_t(index) >= sale.lines.size()) continue;
        const SaleLine& line = sale.lines[size_t(index)];
        // Avoids dividing by zero below.
        if (!(line.qty > 0)) continue;
        // A line total of 1000 for 3 packs with 1 chosen gives 333.33, so 333 is added. Rounding
        // happens per line, before the sum.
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
