#include "catalogue/stock_receipt.h"

#include "catalogue/product_store.h"

#include "frame/app_state.h"
#include "frame/operations.h"
#include "records/record_io.h"


#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace calvera {

namespace {

constexpr double kQtyTolerance = 1e-9;
// Doubles at or beyond this do not fit in int64.
constexpr double kMoneyLimit = 9.2e18;

Batch& batchTakingUnnamed(Product& p) {
    for (Batch& b : p.batches)
        if (b.number.isEmpty()) return b;
    p.batches.push_back(Batch{QString(), std::nullopt, 0});
    return p.batches.back();
}

void putIntoStock(Product& p, const ReceiveLine& line, const QString& number) {
    if (!number.isEmpty()) {
        // The stock held so far becomes an unnamed batch, so the batches still add up to it.
        if (p.batches.empty() && std::fabs(p.stock) > kQtyTolerance) p.batches.push_back(Batch{QString(), std::nullopt, p.stock});
        Batch* found = nullptr;
        for (Batch& b : p.batches)
            if (b.number == number) {
                found = &b;
                break;
            }
        if (!found) {
            p.batches.push_back(Batch{number, line.expiry, line.qty});
        } else {
            found->qty = roundQty(found->qty + line.qty);
            if (line.expiry) found->expiry = line.expiry;
        }
    } else if (p.batches.empty()) {
        p.stock = roundQty(p.stock + line.qty);
        return;
    } else {
        Batch& unnamed = batchTakingUnnamed(p);
        unnamed.qty = roundQty(unnamed.qty + line.qty);
    }
    p.recomputeStock();
}

}  // namespace

std::optional<Money> receiveLineAmount(double qty, Money cost) {
    const double amount = double(cost) * qty;
    if (!std::isfinite(amount) || std::fabs(amount) >= kMoneyLimit) return std::nullopt;
    return roundHalfAway(amount);
}

std::optional<Money> receiveTotal(const std::vector<ReceiveLine>& lines) {
    Money total = 0;
    for (const ReceiveLine& line : lines) {
        const std::optional<Money> amount = receiveLineAmount(line.qty, line.cost);
        if (!amount) return std::nullopt;
        total = recordio::saturatingAdd(total, *amount);
        if (std::fabs(double(total)) >= kMoneyLimit) return std::nullopt;
    }
    return total;
}

Money Operations::receiveStock(const std::vector<ReceiveLine>& lines, Money paid, const QString& reference,
                               const Supplier* supplier) {
    if (lines.empty()) throw AppError(QStringLiteral("Add at least one product."));
    const LocalTime time = now();
    const QString ref = reference.isEmpty() ? QStringLiteral("Receive ") + formatIsoDate(time) : reference;
    for (const ReceiveLine& line : lines) {
        const QString name = line.product ? line.product->name : QString();
        if (!(line.qty > 0)) throw AppError(QStringLiteral("Quantities must be more than zero."));
        if (line.qty > kMaxReceivedQty)
            throw AppError(QStringLiteral("A line cannot receive more than {n} packs."),
                           {{QStringLiteral("n"), QStringLiteral("1,000,000")}});
        if (line.cost < 0) throw AppError(QStringLiteral("Cost cannot be negative."));
        if (line.expiry && trimText(line.batchNumber).isEmpty())
            throw AppError(QStringLiteral("Enter the batch number for {name}."), {{QStringLiteral("name"), name}});
        if (line.expiry && line.expiry->date() <= time.date())
            throw AppError(QStringLiteral("{name}: that batch has already expired."), {{QStringLiteral("name"), name}});
        if (!line.product) throw AppError(QStringLiteral("This product is no longer in the catalogue."));
    }
    const std::optional<Money> total = receiveTotal(lines);
    if (!total) throw AppError(QStringLiteral("The delivery's total is too large."));
    if (paid < 0 || paid > *total) throw AppError(QStringLiteral("Paid amount must be between zero and the total."));
    if (!supplier && paid != 0 && paid != *total)
        throw AppError(QStringLiteral("Choose a supplier to record an unpaid balance."));
    // The balance goes onto the stored record; one that is gone would lose it.
    const Supplier* payee = supplier ? data_.suppliers.find(supplier->id) : nullptr;
    if (supplier && !payee) throw AppError(QStringLiteral("This supplier is no longer stored."));

    // The received products are changed as copies first: the products document must still fit
    // under its cap with them before anything in memory changes.
    std::vector<std::pair<const Product*, Product>> changed;  // the record, its copy after the receipt
    std::vector<StockMove> moves;
    moves.reserve(lines.size());
    for (const ReceiveLine& line : lines) {
        const std::shared_ptr<const Product>* stored = data_.products.find(line.product->id);
        const Product* record = stored ? stored->get() : line.product.get();
        auto it = std::find_if(changed.begin(), changed.end(), [&](const auto& c) { return c.first == record; });
        if (it == changed.end()) {
            changed.emplace_back(record, *record);
            it = changed.end() - 1;
        }
        Product& p = it->second;
        const double held = p.stock > 0 ? p.stock : 0;
        if (held > 0)
            p.cost = roundHalfAway((double(p.cost) * held + double(line.cost) * line.qty) / (held + line.qty));
        else
            p.cost = line.cost;
        const QString number = trimText(line.batchNumber);
        if (p.trackStock) putIntoStock(p, line, number);
        StockMove move;
        move.productId = p.id;
        move.productName = p.name;
        move.delta = line.qty;
        move.reason = MoveReason::receive;
        move.time = time;
        move.ref = ref;
        move.note = supplier ? supplier->name : QString();
        move.unitCost = line.cost;
        move.batch = number;
        moves.push_back(std::move(move));
    }
    std::vector<const Product*> incoming;
    for (const auto& [record, copy] : changed)
        if (data_.products.find(copy.id)) incoming.push_back(&copy);
    checkCatalogueRoom(data_, incoming);

    // Stock, batches and cost change in place, so the carts that hold the records see them. A
    // product no longer stored keeps its record as it was: only its move is recorded.
    for (auto& [stored, after] : changed) {
        const Product* record = stored;
        Product& copy = after;
        const QString id = copy.id;
        data_.products.change(id, [&](Product& p) {
            if (&p == record) p = std::move(copy);
        });
    }
    for (StockMove& move : moves) data_.moves.push_back(std::move(move));
    if (payee) {
        const QString payeeId = payee->id;
        data_.suppliers.change(payeeId,
                               [&](Supplier& s) { s.balance = recordio::saturatingAdd(s.balance, *total - paid); });
        if (paid > 0) {
            LedgerEntry entry;
            entry.id = newId();
            entry.party = QStringLiteral("supplier");
            entry.partyId = payee->id;
            entry.partyName = payee->name;
            entry.amount = paid;
            entry.method = PayMethod::cash;
            entry.time = time;
            entry.note = ref;
            data_.entries.push_back(std::move(entry));
        }
    }
    return *total;
}

namespace {

// Queues the documents a receipt received at `at` changes: the moves of its month and the ledger of
// its year.
QFuture<void> saveStockReceipt(AppState& state, bool withSupplier, const LocalTime& at) {
    // The stock, its moves, the supplier's balance and the payment go in together: a crash keeps
    // all of them or none.
    std::vector<SavedDocument> documents{SavedDocument::products(), SavedDocument::moves(at)};
    if (withSupplier) {
        documents.push_back(SavedDocument::suppliers());
        documents.push_back(SavedDocument::entries(at));
    }
    return state.store().saveTogether(state.data(), documents);
}

}  // namespace

StockReceipt receiveStockNow(AppState& state, const std::vector<ReceiveLine>& lines, Money paid,
                             const QString& reference, const Supplier* supplier) {
    StockReceipt receipt;
    const size_t movesBefore = state.data().moves.size();
    receipt.at = state.now();
    try {
        state.checkCanSave();
        receipt.total = state.operations().receiveStock(lines, paid, reference, supplier);
    } catch (...) {
        receipt.saved = QtFuture::makeExceptionalFuture(std::current_exception());
        return receipt;
    }
    // The operation stamps the moves and the payment with its own reading of the clock.
    if (state.data().moves.size() > movesBefore) receipt.at = state.data().moves.back().time;
    state.notify();
    receipt.saved = saveStockReceipt(state, supplier != nullptr, receipt.at);
    return receipt;
}

QFuture<Money> recordStockReceipt(AppState& state, const std::vector<ReceiveLine>& lines, Money paid,
                                  const QString& reference, const Supplier* supplier) {
    StockReceipt receipt = receiveStockNow(state, lines, paid, reference, supplier);
    return receipt.saved.then([total = receipt.total.value_or(0)] { return total; });
}

}  // namespace calvera
