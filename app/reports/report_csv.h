#pragma once
// The two CSV exports of a report period: the summary (figures, payments by method, products sold)
// and every sale (one row per line of each sale and refund). Headers and labels are English and
// never translated; amounts are formatMoneyPlain in the given currency.

#include "frame/formatters.h"
#include "records/sale_records.h"
#include "records/values.h"
#include "reports/report_summary.h"

#include <QString>

#include <vector>

namespace calvera {

// True when start <= the sale's time < end, comparing instants.
bool saleInRange(const Sale& sale, const LocalTime& start, const LocalTime& end);

QString summaryCsv(const ReportSummary& report, const Currency& currency);

// The 14 cells of one line of a sale; a refund's quantity and amounts are negative, its SKU empty.
std::vector<CsvValue> salesCsvRow(const Sale& sale, const SaleLine& line, const Currency& currency);
// The header and one row per line of each sale, in the given order.
QString salesCsv(const std::vector<const Sale*>& sales, const Currency& currency);

}  // namespace calvera
