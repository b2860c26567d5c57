#include "selling/refunds.h"

#include "frame/formatters.h"
#include "frame/operations.h"
#include "records/record_io.h"
#include "selling/sale_completion.h"

#include <QStringList>
#include <QStringView>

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

// The batch numbers a refund move noted ("M-05, M-03"), read front to back in the order the refund
// reached the takes. A batch without a number is an empty entry (", M-03"), so each entry is matched
// at its position rather than split out, and a number that itself holds ", " still matches whole.
class NotedBatches {
public:
    explicit NotedBatches(QString text) : text_(std::move(text)) {}

    // True, and the entry is used up, when the next entry is number.
    bool next(const QString& number) {
        if (!more_) return false;
        // Compared by content: startsWith finds no empty number in a null text.
        const QStringView rest = QStringView(text_).mid(pos_);
        if (rest.size() < number.size() || rest.first(number.size()) != QStringView(number)) return false;
        const QStringView after = rest.mid(number.size());
        if (after.isEmpty()) {
            more_ = false;  // an empty text counts as one unnumbered entry: it may have been one
            return true;
        }
        if (!after.startsWith(u", ")) return false;
        pos_ += number.size() + 2;
        return true;
    }

private:
    QString text_;
    qsizetype pos_ = 0;
    bool more_ = true;
};

// The packs a refund line recorded as put back into each take, when the record fits the line's
// takes (one entry each, none below 0 or above the take).
bool fitsTakes(const SaleLine& refundLine, const SaleLine& line) {
    if (refundLine.restocked.size() != line.batches.size()) return false;
    for (size_t k = 0; k < line.batches.size(); ++k) {
        const double v = refundLine.restocked[k];
        if (!(v >= 0) || v > line.batches[k].qty + kQtyTolerance) return false;
    }
    return true;
}

// Packs given back to each batch take of one sale line by earlier refunds that restocked it.
//
// A refund line records what it put back into each take. A refund stored without that record is
// replayed from its stock move instead: a refund that restocked a line recorded a refund move for
// the line's product under its number, noting the batches its walk reached in order, so the
// replay gives only to those (a take whose batch was gone at the time got nothing). The replay
// sees only the moves in memory; recorded refunds do not depend on which months are loaded.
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
            const bool ours = refundedLineIndex(refundLine) == index;
            const bool recorded = ours && fitsTakes(refundLine, line);
            if (recorded)
                for (size_t k = 0; k < given.size(); ++k) given[k] = roundQty(given[k] + refundLine.restocked[k]);
            const StockMove* move = nullptr;
            for (size_t k = 0; k < moves.size(); ++k) {
                if (used[k] || moves[k]->productId != refundLine.productId) continue;
                used[k] = true;
                move = moves[k];
                break;
            }
            if (!ours || recorded || !move) continue;
            NotedBatches noted(move->batch);
            double rest = roundQty(refundLine.qty * refundLine.perPack);
            for (size_t k = line.batches.size(); k-- > 0;) {
                if (rest <= kQtyTolerance) break;
                const double room = roundQty(line.batches[k].qty - given[k]);
                if (room <= kQtyTolerance) continue;
                if (!noted.next(line.batches[k].number)) continue;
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
    const Customer* account = nullptr;
    if (method == PayMethod::credit) {
        if (sale.customerId)
            if (const std::shared_ptr<const Customer>* stored = data_.customers.find(*sale.customerId))
                account = stored->get();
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
        for (SaleLine& line : lines) {
            const std::shared_ptr<const Product>* stored = data_.products.find(line.productId);
            if (!stored || !*stored || !(*stored)->trackStock) continue;
            const Product& product = **stored;
            const double packs = roundQty(line.qty * line.perPack);
            // Packs go back to the batches they were taken from, the last taken first, each take
            // receiving no more than it gave less what earlier refunds have put back into it.
            const std::vector<double> given = givenBackPerTake(data_, earlier, refundedLineIndex(line), line);
            std::vector<double> restocked(line.batches.size(), 0.0);
            QStringList noted;
            data_.products.change(product.id, [&](Product& p) {
                double rest = packs;
                for (size_t k = line.batches.size(); k-- > 0;) {
                    if (rest <= kQtyTolerance) break;
                    const BatchTake& take = line.batches[k];
                    const double room = roundQty(take.qty - given[k]);
                    if (room <= kQtyTolerance) continue;
                    auto batch = std::find_if(p.batches.begin(), p.batches.end(),
                                              [&](const Batch& b) { return b.number == take.number; });
                    if (batch == p.batches.end()) continue;
                    const double v = std::min(rest, room);
                    batch->qty = roundQty(batch->qty + v);
                    noted.append(take.number);
                    restocked[k] = v;
                    rest = roundQty(rest - v);
                }
                if (p.batches.empty()) {
                    p.stock = roundQty(p.stock + packs);
                } else {
                    p.recomputeStock();
                    if (rest > kQtyTolerance) p.stock = roundQty(p.stock + rest);
                }
            });
            // Kept on the line, so later refunds know what went back to each take without the
            // stock moves of this refund's month.
            line.restocked = std::move(restocked);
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
    if (account) data_.customers.change(account->id, [balance](Customer& c) { c.balance = balance; });

    data_.sales.push_back(refund);
    return refund;
}

}  // namespace calvera
