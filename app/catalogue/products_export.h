#pragma once
// The products export: the whole catalogue as CSV, one row per batch.

#include "records/app_data.h"
#include "records/catalogue_records.h"
#include "records/values.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace calvera {

// The file name the save dialog suggests.
inline constexpr const char* kProductsExportName = "medicines.csv";

// The 18 column headers, in order (not translated).
const QStringList& productsCsvHeader();

// The header row, then for each product in the given order one row per batch in batch order (a
// product without batches gives one row with its own stock). Money is plain (no grouping, no
// symbol) in the currency; made by writeCsv, so it starts with a byte order mark.
QString productsCsv(const std::vector<const Product*>& products, const Currency& currency);

// productsCsv of every product of the catalogue, hidden ones included, in catalogue order, with
// the Settings currency.
QString catalogueCsv(const AppData& data);

}  // namespace calvera
