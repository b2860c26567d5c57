#pragma once
// Counting stock and writing off expired batches as the user runs them: each record* action runs
// its operation (Operations::countStock, countBatches, writeOffExpired) on the AppState's stored
// product, notifies, then queues the products document and the moves document of the current
// month, in that order. None throws: the operation's refusal (AppError, nothing changed) is in the
// future, which otherwise finishes when both documents are on the disk or holds the first write
// failure (the change then stays in memory and goes with the next save of those documents).

#include "records/catalogue_records.h"

#include <QFuture>
#include <QString>

#include <map>
#include <optional>

namespace calvera {

class AppState;

// The largest count, either way, that a count may set a product or batch to (packs).
inline constexpr double kMaxCountedQty = 1'000'000;

// The move note of a write-off and of a count, before translation.
inline constexpr const char* kExpiredNote = "Expired";
inline constexpr const char* kStockCountNote = "Stock count";

// A count field's number. The trimmed text reads as digits with an optional sign, point and
// exponent (no comma, no thousands separator); anything else gives nothing. A field still holding
// prefilled, the text it was opened with for the quantity held, counts as held exactly: the text
// shows at most three decimals (8.833333 packs show as "8.833"), and saving a count left alone
// must change nothing.
std::optional<double> readCountedQty(const QString& text, const QString& prefilled, double held);

// product names the stored product by its id; a product that is no longer stored is refused
// ("This product is no longer in the catalogue.").
QFuture<void> recordStockCount(AppState& state, const Product& product, const QString& reason, double counted);
// counts are by batch number, so that they reach the batches they were typed for whatever has
// become of the list since (a batch sold out, another received).
QFuture<void> recordBatchCount(AppState& state, const Product& product, const std::map<QString, double>& counts,
                               const QString& reason);
// The future gives the packs written off.
QFuture<double> recordWriteOff(AppState& state, const Product& product, const QString& note);

}  // namespace calvera
