#pragma once
// Storing and removing products outside the stock operations: saveProduct stores a new or changed
// product (barcode check, opening-stock move of a new product) and deleteOrHideProduct removes a
// product, or hides it when it stands on a loaded sale. Both change the AppState's data, notify,
// then write; neither shows anything.

#include "records/app_data.h"
#include "records/catalogue_records.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace calvera {

class AppState;

// The note of the stock move that records a new product's opening stock.
inline constexpr const char* kOpeningStockNote = "Opening stock";

// The message of a save refused because the products document would grow past its size cap.
inline constexpr const char* kCatalogueFullMessage =
    "The catalogue is full: no more products can be stored. Delete products you no longer sell first.";

// The largest number of units in one pack.
inline constexpr int kMaxPackSize = 100'000;

// The bytes the products document would take with incoming stored: each incoming product replaces
// the stored one of its id, or is added at the end when its id is new (as saveProduct and the
// import store them).
int64_t productsDocumentSizeWith(const AppData& data, const std::vector<const Product*>& incoming);

// The catalogue-full guard of every path that stores products: throws AppError
// kCatalogueFullMessage when storing incoming would make the products document larger than the
// store's document cap, so that the refusal comes before anything changes instead of as a failed
// write after memory has changed.
void checkCatalogueRoom(const AppData& data, const std::vector<const Product*>& incoming);
// Whether the products document stays within the cap with incoming stored (the import's check).
bool catalogueHasRoom(const AppData& data, const std::vector<Product>& incoming);

// The bounds of the values a stored product must keep (they break loose pricing and stock values
// otherwise): throws AppError "Units per pack must be 1 to 100,000.", "Cost cannot be negative."
// or "Loose price cannot be negative.".
void checkProductValues(const Product& product);

// Queues the products document, then the moves document of time's month; finishes when both are
// on the disk, or with the first failure.
QFuture<void> saveProductsAndMoves(AppState& state, const LocalTime& time);

// True when some loaded sale or refund has a line of this product.
bool productWasSold(const AppData& data, const Product& product);

// Operations::storeProduct (its checks first, nothing changed when one refuses), then the
// notification, then the writes: the month's moves document (when an opening move was made) and
// the products document. Never throws: a refusal or a failed write is in the future. Since the
// product is in the catalogue once memory has changed, saving it again after a failed write
// records no second opening move; the moves document that failed stays due and is written with
// the next save (or AppState::saveDue).
QFuture<void> saveProduct(AppState& state, Product product);

// Hides the stored product (active false) when it was sold, otherwise removes it from the
// catalogue; then notifies and writes the products document. No stock move is made.
QFuture<void> deleteOrHideProduct(AppState& state, const Product& product);

}  // namespace calvera
