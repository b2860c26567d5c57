#pragma once
// Receiving a delivery: the lines of a receipt, their total, and recordStockReceipt, which runs
// Operations::receiveStock on the AppState's data, notifies and then writes what changed.

#include "records/catalogue_records.h"
#include "records/local_time.h"
#include "records/values.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace calvera {

class AppState;

// One delivered line: packs of a product at this delivery's cost per pack, with an optional
// batch number (trimmed by the caller) and expiry.
struct ReceiveLine {
    std::shared_ptr<const Product> product;  // the stored record; one no longer stored is not changed
    double qty = 0;
    Money cost = 0;
    QString batchNumber;
    std::optional<LocalTime> expiry;
};

// The most packs one line may receive.
inline constexpr double kMaxReceivedQty = 1'000'000;

// The cost of one line: qty x cost rounded half away from zero; nothing when it does not fit in
// the money range.
std::optional<Money> receiveLineAmount(double qty, Money cost);

// The sum of the lines' amounts; nothing when a line or the sum does not fit in the money range.
std::optional<Money> receiveTotal(const std::vector<ReceiveLine>& lines);

// A receipt as recordStockReceipt makes it: the total once the delivery is in memory (nothing when
// the operation refused), the time it was received at (of its moves and payment), and the future
// of its writes (or of the refusal).
struct StockReceipt {
    std::optional<Money> total;
    LocalTime at;
    QFuture<void> saved;
};

// Runs Operations::receiveStock (a refusal, with nothing changed, is in saved), notifies, then
// queues products.json, the moves of the current month and, with a supplier, suppliers.json and
// the ledger document of the current year, in that order. Never throws; the receipt stays in
// memory when a write fails, and the retry is AppState::saveDue (those documents are due).
StockReceipt receiveStockNow(AppState& state, const std::vector<ReceiveLine>& lines, Money paid,
                             const QString& reference, const Supplier* supplier);

// The same, giving the total once every document is on the disk, or the refusal or the first
// write failure.
QFuture<Money> recordStockReceipt(AppState& state, const std::vector<ReceiveLine>& lines, Money paid,
                                  const QString& reference, const Supplier* supplier);

}  // namespace calvera
