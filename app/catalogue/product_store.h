#pragma once
// Storing and removing products outside the stock operations: saveProduct stores a new or changed
// product (barcode check, opening-stock move of a new product) and deleteOrHideProduct removes a
// product, or hides it when it stands on a loaded sale. Both change the AppState's data, notify,
// then write; neither shows anything.

#include "records/app_data.h"
#include "records/catalogue_records.h"

#include <QFuture>
#include <QString>

namespace calvera {

class AppState;

// The note of the stock move that records a new product's opening stock.
inline constexpr const char* kOpeningStockNote = "Opening stock";

// True when some loaded sale or refund has a line of this product.
bool productWasSold(const AppData& data, const Product& product);

// Stores product under its id: a new id goes to the end of the catalogue, an existing one keeps
// its place and its record is replaced whole. Checks first: when the trimmed barcode is not empty
// and another product (hidden ones included) has exactly that barcode, throws AppError
// "Barcode {code} is already used by {name}." with nothing changed. Then the stock is recomputed
// from the batches; a new product that tracks stock and holds some (negative included) gets an
// "Opening stock" move. Memory changes first (the move and the catalogue entry together), then
// the notification, then the writes: the month's moves document (when a move was made) and the
// products document. The future finishes when both are on the disk and holds the first failure.
// Since the product is in the catalogue once memory has changed, saving it again after a failed
// write records no second opening move.
QFuture<void> saveProduct(AppState& state, Product product);

// Hides the stored product (active false) when it was sold, otherwise removes it from the
// catalogue; then notifies and writes the products document. No stock move is made.
QFuture<void> deleteOrHideProduct(AppState& state, const Product& product);

}  // namespace calvera
