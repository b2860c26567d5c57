#pragma once
// Turning the rows of an imported table into products: the columns are recognised by their
// headers, each row is matched to a product changed by an earlier row, to a stored product (by
// barcode or SKU) or to none, and fills in a new product or a copy of the stored one with its stock
// and batches. Nothing in the AppData changes here; applyImport stores the result.

#include "catalogue/import_types.h"
#include "records/product_catalogue.h"
#include "records/catalogue_records.h"
#include "records/ordered_map.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace calvera {

using StoredProducts = ProductCatalogue;

// The recognised fields (name, sku, barcode, ...) in a fixed order, each with the header texts that
// name it, already in the compared form (see normaliseHeader).
const std::vector<std::pair<QString, QStringList>>& headerSynonyms();

// A header as it is compared with the synonyms: lower-cased, without white space, underscores,
// hyphens, full stops and round brackets.
QString normaliseHeader(const QString& header);

// Field name to the key of the column that supplies it: the first column from the left whose
// header (its key when the header is empty) is one of the field's synonyms.
QHash<QString, QString> mapColumns(const ImportTable& table);

// The stored products by barcode and by lower-cased SKU, for findStoreMatch.
class StoreCodeIndex {
public:
    explicit StoreCodeIndex(const StoredProducts& stored);

private:
    friend const Product* findStoreMatch(const StoreCodeIndex& index, const QString& barcode,
                                         const QString& sku);
    const StoredProducts& stored_;
    QHash<QString, qsizetype> barcodes_;  // first stored position with the barcode
    QHash<QString, qsizetype> skus_;      // first stored position with the lower-cased SKU
};

// The first stored product, hidden ones included, in stored order whose barcode equals the
// non-empty barcode or whose SKU equals the non-empty sku ignoring case; nullptr when none.
const Product* findStoreMatch(const StoreCodeIndex& index, const QString& barcode, const QString& sku);

// The products, counts and problems of table against the stored products, with money read in
// currency. Each product id appears once in the result: a stored product met again by a later row
// (even through a code an earlier row changed) is the copy already made.
//
// A row is imported whole or left out. An empty cell gives its default (cost 0, stock 0,
// the product's own tax rate, low-stock level, pack size and loose price). A non-empty cell that
// its field cannot take leaves the row out with one problem naming the row and the cell, and
// changes nothing, neither a product of the file nor a stored one (never a silent 0 or a dropped
// value): a price, cost or loose price that is not an amount (a cost below 0, a loose
// price of 0 or less), a stock or low-stock level that is not a number or is beyond the quantity
// limit (kQuantityLimit, what a product document reads back), a tax rate that is not a number from
// 0 to 100 (read with a decimal comma where the file writes one), a pack size without digits or
// outside 1 to 100,000, an expiry that is not a date (when a stock column makes the row read it),
// and a batch that would take its product's batches past the quantity limit. The number fields
// (price, cost, stock, low-stock level, pack size, loose price) read a styled workbook cell's
// stored number (TextRow::numberCell); the others read its text as the sheet shows it.
//
// Bounds: each row costs the same whatever came before it: products are found by code and name
// through indexes, and batches by product and number (their stock is summed once at the end).
// The problems are at most one a row, their texts shared.
ImportResult rowsToProducts(const ImportTable& table, const StoredProducts& stored, const Currency& currency);
// The same, releasing each row's cells once it is read, so the table shrinks while the products
// grow and the two are not both whole at the height of a large import.
ImportResult rowsToProducts(ImportTable&& table, const StoredProducts& stored, const Currency& currency);

// The texts of the problems rowsToProducts reports.
inline constexpr const char* kNeedNameAndPrice = "The file needs at least a name column and a price column.";
inline constexpr const char* kNoValidPrice = "Row {row}: \"{name}\" has no valid price.";
inline constexpr const char* kCostNotAmount =
    "Row {row}: the cost \"{value}\" is not an amount of 0 or more; the row was not imported.";
inline constexpr const char* kStockNotNumber = "Row {row}: the stock \"{value}\" is not a number; the row was not imported.";
inline constexpr const char* kStockTooLarge = "Row {row}: the stock \"{value}\" is too large; the row was not imported.";
inline constexpr const char* kTaxOutOfRange =
    "Row {row}: the tax rate \"{value}\" is not a number from 0 to 100; the row was not imported.";
inline constexpr const char* kLowNotNumber =
    "Row {row}: the low-stock level \"{value}\" is not a number; the row was not imported.";
inline constexpr const char* kLowTooLarge =
    "Row {row}: the low-stock level \"{value}\" is too large; the row was not imported.";
inline constexpr const char* kPackOutOfRange =
    "Row {row}: the pack size \"{value}\" is not a number from 1 to 100000; the row was not imported.";
inline constexpr const char* kLooseNotAmount =
    "Row {row}: the loose price \"{value}\" is not an amount above 0; the row was not imported.";
inline constexpr const char* kExpiryNotDate = "Row {row}: the expiry \"{value}\" is not a date; the row was not imported.";

}  // namespace calvera
