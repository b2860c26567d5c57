#include "selling/refunds.h"

#include "frame/formatters.h"
#include "frame/operations.h"
#include "records/record_io.h"
#include "selling/sale_completion.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace calvera {

namespace {

// The refusals of a refund, in the order of the checks.
const char* const kRefundOfRefund = "A refund cannot be refunded.";
const char* const kUnknownLine = "Unknown line.";
const char* const kTooMuch = "Only {qty} of {name} can still be refunded.";
const char* const kNothingChosen = "Choose what to refund.";
const char* const kNoAccount = "This sale has no customer account to credit.";
const char* const kTooLarge = "The quantities or amounts in this sale are too large.";

[[noreturn]] void refuse(const char* message, AppError::Args args = {}) {
    throw AppError(QString::fromUtf8(message), std::move(args));
}

// Packs given back to each batch take of one sale line by earlier refunds that restocked it.
//
// A refund line keeps the takes of the sale line, not what it gave back to each; the walk is
// replayed instead. An earlier refund restocked a line when it recorded a refund move for the
// line's product under its number; that move names the batches the walk reached, so the replay
// gives only to those (a take whose batch was gone at the time got nothing).
std::vector<double> givenBackPerTake(const AppData& data, const std::vector<const Sale*>& earlier, int index,
                                     const SaleLine& line) {
    std::vector<double> given(line.batches.size(), 0.0);
    for (const Sale* refund : earlier) {
        // The refund's moves in order; each line of a tracked product recorded the next one.
        std::vector<const StockMove*> moves;
        for (const StockMove& m : data.moves)
            if (m.reason == MoveReason::refund && m.ref == refund->number) moves.push_back(&m);
        std::vector<bool> used(moves.size(), false);
        for (const SaleLine& refundLine : refund->lines) {
            const StockMove* move = nullptr;
            for (size_t k = 0; k < moves.size(); ++k) {
                if (used[k] || moves[k]->productId != refundLine.productId) continue;
                used[k] = true;
                move = moves[k];
                break;
            }
            if (!move || refundedLineIndex(refundLine) != index) continue;
            const QStringList reached = move->batch.split(QStringLiteral(", "), Qt::SkipEmptyParts);
            const QSet<QString> noted(reached.begin(), reached.end());
            double rest = roundQty(refundLine.qty * refundLine.perPack);
            for (size_t k = line.batches.size(); k-- > 0;) {
                if (rest <= kQtyTolerance) break;
                if (!noted.contains(line.batches[k].number)) continue;
                const double room = roundQty(line.batches[k].qty - given[k]);
                if (room <= kQtyTolerance) continue;
                const double v = std::min(rest, room);
                given[k] = roundQty(given[k] + v);
                rest = roundQty(rest - v);
            }
        }
    }
    return given;
}

}  // namespace

bool isRefundOf(const Sale& candidate, const Sale& sale) {
    return candidate.kind == SaleKind::refund && candidate.refundOf && *candidate.refundOf == sale.id;
}

int refundedLineIndex(const SaleLine& refundLine) {
    if (!refundLine.sku.startsWith(QLatin1Char('#'))) return -1;
    bool ok = false;
    const int index = refundLine.sku.mid(1).toInt(&ok);
    return ok && index >= 0 ? index : -1;
}

std::vector<double> refundedQuantities(const AppData& data, const Sale& sale) {
    std::vector<double> refunded(sale.lines.size(), 0.0);
    for (const Sale& s : data.sales) {
        if (!isRefundOf(s, sale)) continue;
        for (const SaleLine& line : s.lines) {
            const int index = refundedLineIndex(line);
            if (index >= 0 && size_t(index) < refunded.size()) refunded[size_t(index)] += line.qty;
        }
    }
    return refunded;
}

Money proRataRefund(Money amount, double qty, double soldQty, double left, Money earlierSum) {
    if (std::abs(qty - left) >= kQtyTolerance) return roundHalfAway(double(amount) * qty / soldQty);
    Money rest;
    if (__builtin_sub_overflow(amount, earlierSum, &rest))
        return earlierSum < 0 ? std::numeric_limits<Money>::max() : std::numeric_limits<Money>::min();
    return rest;
}

Sale Operations::refund(const Sale& sale, const RefundChoice& chosen, PayMethod method, bool restock) {
    // ---- checks: each refuses before anything changes ----
    if (sale.kind == SaleKind::refund) refuse(kRefundOfRefund);

    const std::vector<double> refunded = refundedQuantities(data_, sale);
    std::vector<const Sale*> earlier;
    for (const Sale& s : data_.sales)
        if (isRefundOf(s, sale)) earlier.push_back(&s);

    std::vector<SaleLine> lines;
    for (const auto& [index, qty] : chosen) {
        if (!(qty > 0)) continue;  // NaN included
        if (index < 0 || size_t(index) >= sale.lines.size()) refuse(kUnknownLine);
        const SaleLine& line = sale.lines[size_t(index)];
        const double left = roundQty(line.qty - refunded[size_t(index)]);
        if (qty > left + kQtyTolerance)
            refuse(kTooMuch, {{QStringLiteral("qty"), formatQty(left)}, {QStringLiteral("name"), line.name}});

        const QString sku = QLatin1Char('#') + QString::number(index);
        Money gross = 0, discount = 0, tax = 0, total = 0;
        for (const Sale* e : earlier)
            for (const SaleLine& l : e->lines) {
                if (l.sku != sku) continue;
                gross = recordio::saturatingAdd(gross, l.gross);
                discount = recordio::saturatingAdd(discount, l.discount);
                tax = recordio::saturatingAdd(tax, l.tax);
                total = recordio::saturatingAdd(total, l.total);
            }

        SaleLine out;
        out.productId = line.productId;
        out.name = line.name;
        out.unit = line.unit;
        out.perPack = line.perPack;
        out.unitPrice = line.unitPrice;
        out.unitCost = line.unitCost;
        out.taxRate = line.taxRate;
        out.detail = line.detail;
        out.batches = line.batches;
        out.qty = roundQty(qty);
        out.sku = sku;
        out.gross = proRataRefund(line.gross, qty, line.qty, left, gross);
        out.discount = proRataRefund(line.discount, qty, line.qty, left, discount);
        out.tax = proRataRefund(line.tax, qty, line.qty, left, tax);
        out.total = proRataRefund(line.total, qty, line.qty, left, total);
        lines.push_back(std::move(out));
    }
    if (lines.empty()) refuse(kNothingChosen);

    // Money goes onto an account only when the account is still there: a credit stored for a
    // customer who has been deleted would be held by nobody.
    Customer* account = nullptr;
    if (method == PayMethod::credit) {
        if (sale.customerId)
            if (std::shared_ptr<Customer>* stored = data_.customers.find(*sale.customerId)) account = stored->get();
        if (!account) refuse(kNoAccount);
    }

    Money total = 0;
    for (const SaleLine& line : lines)
        if (__builtin_add_overflow(total, line.total, &total)) refuse(kTooLarge);
    Money balance = 0;
    if (account && __builtin_sub_overflow(account->balance, total, &balance)) refuse(kTooLarge);
    if (data_.counters.value(QStringLiteral("refund"), 0) == std::numeric_limits<int64_t>::max()) refuse(kTooLarge);

    // ---- changes ----
    const LocalTime now = this->now();
    Sale refund;
    refund.number = nextNumber(QStringLiteral("refund"), QStringLiteral("R"));
    refund.kind = SaleKind::refund;
    refund.time = now;
    refund.payments.push_back(Payment{method, total});
    refund.change = 0;
    refund.customerId = sale.customerId;
    refund.customerName = sale.customerName;
    refund.cashier = data_.settings.cashierName;
    refund.refundOf = sale.id;
    refund.note = QStringLiteral("Refund of ") + sale.number;
    refund.taxMode = sale.taxMode;

    if (restock) {
        for (const SaleLine& line : lines) {
            const std::shared_ptr<Product>* stored = data_.products.find(line.productId);
            if (!stored || !*stored || !(*stored)->trackStock) continue;
            Product& product = **stored;
            const double packs = roundQty(line.qty * line.perPack);
            double rest = packs;
            // Packs go back to the batches they were taken from, the last taken first, each take
            // receiving no more than it gave less what earlier refunds have put back into it.
            const std::vector<double> given = givenBackPerTake(data_, earlier, refundedLineIndex(line), line);
            QStringList noted;
            for (size_t k = line.batches.size(); k-- > 0;) {
                if (rest <= kQtyTolerance) break;
                const BatchTake& take = line.batches[k];
                const double room = roundQty(take.qty - given[k]);
                if (room <= kQtyTolerance) continue;
                auto batch = std::find_if(product.batches.begin(), product.batches.end(),
                                          [&](const Batch& b) { return b.number == take.number; });
                if (batch == product.batches.end()) continue;
                const double v = std::min(rest, room);
                batch->qty = roundQty(batch->qty + v);
                noted.append(take.number);
                rest = roundQty(rest - v);
            }
            if (product.batches.empty()) {
                product.stock = roundQty(product.stock + packs);
            } else {
                product.recomputeStock();
                if (rest > kQtyTolerance) product.stock = roundQty(product.stock + rest);
            }
            StockMove move;
            move.productId = product.id;
            move.productName = product.name;
            move.delta = packs;
            move.reason = MoveReason::refund;
            move.time = now;
            move.ref = refund.number;
            move.unitCost = product.cost;
            move.batch = noted.join(QStringLiteral(", "));
            data_.moves.push_back(std::move(move));
        }
    }

    refund.lines = std::move(lines);
    if (account) account->balance = balance;

    data_.sales.push_back(refund);
    return refund;
}

}  // namespace calvera
