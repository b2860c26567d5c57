#include "catalogue/stock_count.h"

#include "catalogue/product_store.h"
#include "frame/app_state.h"
#include "frame/operations.h"
#include "records/values.h"

#include <QSet>

#include <cmath>
#include <exception>
#include <utility>

namespace calvera {

namespace {

// Below this a quantity or a difference counts as nothing.
constexpr double kQtyTolerance = 1e-9;

bool countInRange(double counted) { return std::isfinite(counted) && std::fabs(counted) <= kMaxCountedQty; }

AppError countTooLarge() {
    return AppError(QStringLiteral("A count must be a number of at most {n} packs."),
                    {{QStringLiteral("n"), QStringLiteral("1,000,000")}});
}

StockMove moveOf(const Product& product, double delta, MoveReason reason, const QString& note,
                 const QString& batch, const LocalTime& time) {
    StockMove move;
    move.productId = product.id;
    move.productName = product.name;
    move.delta = delta;
    move.reason = reason;
    move.time = time;
    move.note = note;
    move.unitCost = product.cost;
    move.batch = batch;
    return move;
}

// The stored record of product (by id); refuses one that is no longer stored.
const Product& storedProduct(AppState& state, const Product& product) {
    if (const std::shared_ptr<const Product>* stored = state.data().products.find(product.id)) return **stored;
    throw AppError(QStringLiteral("This product is no longer in the catalogue."));
}

}  // namespace

std::optional<double> readCountedQty(const QString& text, const QString& prefilled, double held) {
    const QString t = trimText(text);
    if (t == trimText(prefilled) && std::isfinite(held)) return held;
    if (t.isEmpty() || t.contains(QLatin1Char(','))) return std::nullopt;
    return parseDecimal(QStringView(t));
}

void Operations::countStock(Product& product, const QString& reason, double counted) {
    if (!product.batches.empty())
        throw AppError(QStringLiteral("This medicine has batches. Count each batch instead."));
    if (!countInRange(counted)) throw countTooLarge();
    const double diff = counted - product.stock;
    if (diff == 0) return;
    product.stock = roundQty(product.stock + diff);
    data_.moves.push_back(moveOf(product, roundQty(diff), MoveReason::count, reason, {}, now()));
}

void Operations::countBatches(Product& product, const std::map<int, double>& counts, const QString& reason) {
    for (const auto& [index, qty] : counts) {
        if (qty < 0) throw AppError(QStringLiteral("Counts cannot be negative."));
        if (!countInRange(qty)) throw countTooLarge();
    }
    const LocalTime time = now();
    for (const auto& [index, qty] : counts) {
        if (index < 0 || size_t(index) >= product.batches.size()) continue;
        Batch& batch = product.batches[size_t(index)];
        const double diff = roundQty(qty - batch.qty);
        if (std::fabs(diff) < kQtyTolerance) continue;
        batch.qty = roundQty(qty);
        data_.moves.push_back(moveOf(product, diff, MoveReason::count, reason, batch.number, time));
    }
    std::erase_if(product.batches, [](const Batch& b) { return std::fabs(b.qty) < kQtyTolerance; });
    product.recomputeStock();
    if (product.batches.empty()) product.stock = 0;
}

double Operations::writeOffExpired(Product& product, const QString& note) {
    const LocalTime today = now();
    double total = 0;
    std::vector<Batch> kept;
    kept.reserve(product.batches.size());
    for (Batch& batch : product.batches) {
        if (batch.isExpiredOn(today) && batch.qty > kQtyTolerance) {
            data_.moves.push_back(moveOf(product, -batch.qty, MoveReason::expired, note, batch.number, today));
            total += batch.qty;
        } else {
            kept.push_back(std::move(batch));
        }
    }
    product.batches = std::move(kept);
    product.recomputeStock();
    if (product.batches.empty() && total > 0) product.stock = 0;
    return roundQty(total);
}

// Runs change on a copy of the stored record of product; when the products document still fits
// with the changed copy, the stored record takes it, then notifies and writes. A refusal (the
// guard, the operation's checks, a full catalogue) is the future's, with nothing changed.
template <class T, class Change>
QFuture<T> recordOnStored(AppState& state, const Product& product, Change change) {
    T result{};
    try {
        state.checkCanSave();
        const Product& stored = storedProduct(state, product);
        Product changed = stored;
        RecordList<StockMove>& moves = state.data().moves;
        const size_t movesBefore = moves.size();
        try {
            result = change(changed);
            checkCatalogueRoom(state.data(), {&changed});
        } catch (...) {
            // The operation's moves of a change that is not kept.
            moves.truncate(movesBefore);
            throw;
        }
        // Only stock, batches and the like change: in place, so the carts that hold the record
        // see them.
        const QString id = changed.id;
        state.data().products.change(id, [&](Product& p) { p = std::move(changed); });
    } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
    state.notify();
    return saveProductsAndMoves(state, state.now()).then([result] { return result; });
}

QFuture<void> recordStockCount(AppState& state, const Product& product, const QString& reason, double counted) {
    return QFuture<void>(recordOnStored<bool>(state, product, [&](Product& stored) {
        state.operations().countStock(stored, reason, counted);
        return true;
    }));
}

QFuture<void> recordBatchCount(AppState& state, const Product& product, const std::map<QString, double>& counts,
                               const QString& reason) {
    return QFuture<void>(recordOnStored<bool>(state, product, [&](Product& stored) {
        // Each count goes to the first stored batch of its number, wherever it stands now; a
        // number no longer among the batches is passed over.
        std::map<int, double> byPlace;
        QSet<QString> placed;
        for (size_t i = 0; i < stored.batches.size(); ++i) {
            const QString& number = stored.batches[i].number;
            const auto counted = counts.find(number);
            if (counted == counts.end() || placed.contains(number)) continue;
            placed.insert(number);
            byPlace.emplace(int(i), counted->second);
        }
        state.operations().countBatches(stored, byPlace, reason);
        return true;
    }));
}

QFuture<double> recordWriteOff(AppState& state, const Product& product, const QString& note) {
    return recordOnStored<double>(state, product,
                                  [&](Product& stored) { return state.operations().writeOffExpired(stored, note); });
}

}  // namespace calvera
