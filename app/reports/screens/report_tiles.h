#pragma once
// The six figure tiles of a report period: takings, net sales, gross profit, average sale,
// discounts and tax, with their notes, amounts in the currency.

#include "frame/screens/stat_tiles.h"
#include "frame/screens/theme.h"
#include "records/values.h"

#include <QList>

namespace calvera {

struct ReportSummary;

// The tiles in their order, texts translated; the gross profit in the bad colour below 0, else good.
QList<StatTile> reportTiles(const ReportSummary& report, const Currency& currency, const StatusColors& colors);

// (collected + refunded) / salesCount as whole numbers, truncated toward zero; 0 without sales.
Money averageSale(const ReportSummary& report);

// The margin as a percentage with exactly one decimal ("25.0").
QString marginPercent(double margin);

}  // namespace calvera
