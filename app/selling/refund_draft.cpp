/*
 * Holds the choices of a refund in progress and checks the cashier's input against what is left of
 * each sale line. The remaining quantities are worked out once, when the draft is made, and
 * ticking and typing are both limited by them. Lines are named by their index in the sale.
 */
#include "selling/refund_draft.h"

#include "catalogue/stock_rules.h"

namespace calvera {

namespace {

// Differences of doubles can leave a tiny residue on a fully refunded line, so they are compared
// with kLeftTolerance and not with zero.
std::vector<double> leftOf(const AppData& data, const Sale& sale) {
    const std::vector<double> refunded = refundedQuantities(data, sale);
    std::vector<double> left(sale.lines.size(), 0.0);
    for (size_t i = 0; i < left.size(); ++i) left[i] = sale.lines[i].qty - refunded[i];
    return left;
}

}  // namespace

RefundDraft::RefundDraft(const AppData& data, const Sale& sale) : sale_(sale), left_(leftOf(data, sale)) {
    for (size_t i = 0; i < left_.size(); ++i)
        if (left_[i] > kLeftTolerance) chosen_.insertOrAssign(int(i), left_[i]);
    if (!sale_.payments.empty()) method_ = sale_.payments.front().method;
    if (method_ == PayMethod::credit && !sale_.customerId) method_ = PayMethod::cash;
}

bool RefundDraft::hasLeft(int index) const {
    return index >= 0 && size_t(index) < left_.size() && left_[size_t(index)] > kLeftTolerance;
}

bool RefundDraft::anyLeft() const {
    for (size_t i = 0; i < left_.size(); ++i)
        if (hasLeft(int(i))) return true;
    return false;
}

void RefundDraft::setTicked(int index, bool ticked) {
    if (!hasLeft(index)) return;
    // Erased first because assigning to an existing key would keep its old place.
    chosen_.erase(index);
    if (ticked) chosen_.insertOrAssign(index, left_[size_t(index)]);
}

bool RefundDraft::typeQty(int index, const QString& text) {
    if (!hasLeft(index)) return false;
    const std::optional<double> qty = parseQuantity(text);
    // Written as !(x > 0) so that NaN is refused too.
    if (!qty || !(*qty > 0) || *qty > left_[size_t(index)] + kLeftTolerance) return false;
    chosen_.insertOrAssign(index, *qty);
    return true;
}

std::vector<PayMethod> RefundDraft::offeredMethods() const {
    std::vector<PayMethod> methods{PayMethod::cash, PayMethod::card, PayMethod::mobile};
    if (sale_.customerId) methods.push_back(PayMethod::credit);
    methods.push_back(PayMethod::other);
    return methods;
}

}  // namespace calvera
