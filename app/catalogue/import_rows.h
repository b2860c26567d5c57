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
// (even through a code an earlier row changed) is the copy already made. A value the product could
// not hold as written is never changed into another: a cost below 0, a tax rate outside 0-100
// (read with a decimal comma where the file writes one), a pack size above
// 100,000, and a stock, a sum of batches or a low-stock level beyond the quantity limit
// (kQuantityLimit, what a product document reads back) are left as the product had them, with a
// problem naming the row; the rest of their row is imported.
ImportResult rowsToProducts(const ImportTable& table, const StoredProducts& stored, const Currency& currency);
// The same, releasing each row's cells once it is read, so the table shrinks while the products
// grow and the two are not both whole at the height of a large import.
ImportResult rowsToProducts(ImportTable&& table, const StoredProducts& stored, const Currency& currency);

// The texts of the problems rowsToProducts reports.
inline constexpr const char* kNeedNameAndPrice = "The file needs at least a name column and a price column.";
inline constexpr const char* kNoValidPrice = "Row {row}: \"{name}\" has no valid price.";
inline constexpr const char* kTaxOutOfRange = "Row {row}: the tax rate \"{value}\" is not between 0 and 100 and was not imported.";
inline constexpr const char* kPackTooLarge = "Row {row}: the pack size \"{value}\" is above 100000 and was not imported.";
inline constexpr const char* kStockTooLarge = "Row {row}: the stock \"{value}\" is too large and was not imported.";
inline constexpr const char* kCostBelowZero = "Row {row}: the cost \"{value}\" is below 0 and was not imported.";
inline constexpr const char* kLowTooLarge =
    "Row {row}: the low-stock level \"{value}\" is too large and was not imported.";

}  // namespace calvera
