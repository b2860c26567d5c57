/*
 * Turns a report summary into tile texts ready to show, and holds no state. reportTiles formats
 * all amounts with the currency it is given and gets the average and the margin text from the two
 * functions before it. Sums and differences of money go through the saturating helpers of
 * recordio.
 */
#include "reports/screens/report_tiles.h"

#include "frame/formatters.h"
#include "frame/translations.h"
#include "records/record_io.h"
#include "reports/report_summary.h"

#include <cmath>

namespace calvera {

namespace {

TextArgs countOf(const QString& n) { return {{QStringLiteral("n"), n}}; }

}  // namespace

Money averageSale(const ReportSummary& report) {
    // Also keeps the division below away from a zero count.
    if (report.salesCount <= 0) return 0;
    // The sales' totals before refunds; integer division truncates toward zero.
    return recordio::saturatingAdd(report.collected, report.refunded) / report.salesCount;
}

QString marginPercent(double margin) {
    const double percent = margin * 100;
    // Tested after the multiplication, so a finite margin that overflows here is caught along with
    // NaN and infinity.
    if (!std::isfinite(percent)) return QStringLiteral("0.0");
    QString text = QString::number(percent, 'f', 1);
    // A tiny loss rounds to a negative zero: a margin of -0.0003 is -0.03 percent, printed as
    // "-0.0", and drops its sign here.
    if (text == QLatin1String("-0.0")) text = QStringLiteral("0.0");
    return text;
}

QList<StatTile> reportTiles(const ReportSummary& r, const Currency& currency, const StatusColors& colors) {
    auto money = [&currency](Money m) { return moneyText(m, currency); };

    QString takingsNote = translate(QStringLiteral("Sales: {n}"), countOf(QString::number(r.salesCount)));
    if (r.refundCount > 0)
        takingsNote += QStringLiteral(" · ") + translate(QStringLiteral("Refunds: {n}"), countOf(QString::number(r.refundCount)));

    // The tile's colour follows the sign of this amount, not that of the margin in its note.
    const Money profit = recordio::saturatingSub(r.net, r.cost);
    std::optional<QString> taxNote;
    // Without refunds the note stays unset and the tax tile has none.
    if (r.refunded > 0) taxNote = translate(QStringLiteral("refunds {n}"), countOf(money(r.refunded)));

    return {
        {translate(QStringLiteral("Takings")), money(r.collected), takingsNote, std::nullopt},
        {translate(QStringLiteral("Net sales")), money(r.net),
         translate(QStringLiteral("after discounts and refunds, before tax")), std::nullopt},
        {translate(QStringLiteral("Gross profit")), money(profit),
         translate(QStringLiteral("{n}% margin"), countOf(marginPercent(r.margin()))),
         profit < 0 ? colors.bad : colors.good},
        {translate(QStringLiteral("Average sale")), money(averageSale(r)),
         translate(QStringLiteral("{n} items sold"), countOf(formatQty(r.items))), std::nullopt},
        {translate(QStringLiteral("Discounts")), money(r.discounts), std::nullopt, std::nullopt},
        {translate(QStringLiteral("Tax")), money(r.tax), taxNote, std::nullopt},
    };
}

}  // namespace calvera
