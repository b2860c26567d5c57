/*
 * Works out what is paid, due and to be given back from the payment list, the chosen method and
 * the text of the amount field. Paid and due are computed afresh at each call, so no stored sum
 * can fall out of step with the list. Adding or removing a payment rewrites the text to suit the
 * new amount due, and completing works on a copy of the list.
 */
#include "selling/checkout.h"

#include "frame/formatters.h"

#include <algorithm>
#include <cmath>

namespace calvera {

namespace {

// Money values a double can stand for without leaving the int64 range.
constexpr double kMoneyLimit = 9223372036854775807.0;

const QString kEnterAmount = QStringLiteral("Enter an amount.");
const QString kCustomerFirst = QStringLiteral("Add a customer to the sale first.");

}  // namespace

std::vector<Money> quickCashAmounts(Money due, const Currency& currency) {
    std::vector<Money> amounts;
    auto insert = [&amounts](Money value) {
        if (std::find(amounts.begin(), amounts.end(), value) == amounts.end()) amounts.push_back(value);
    };
    insert(due > 0 ? due : 0);
    if (due > 0) {
        const double unit = static_cast<double>(currency.factor());
        for (const double step : {5.0, 10.0, 20.0, 50.0, 100.0}) {
            // With a factor of 100 and 1230 due, the steps give 1500, 2000, 2000, 5000 and 10000.
            // The exact amount stands first, the repeat is dropped and the cut to four leaves
            // 1230, 1500, 2000, 5000.
            const double rounded = step * unit * std::ceil(static_cast<double>(due) / (step * unit));
            // An amount due near the end of the money range has no round amount above it.
            if (rounded < kMoneyLimit) insert(static_cast<Money>(rounded));
        }
    }
    // When nothing is due the list holds just the 0 inserted above, and this empties it.
    std::erase_if(amounts, [](Money value) { return value <= 0; });
    if (amounts.size() > 4) amounts.resize(4);
    return amounts;
}

PaymentDraft::PaymentDraft(Money total, const Currency& currency)
    : total_(total), currency_(currency), amountText_(formatMoneyPlain(total, currency)) {}

void PaymentDraft::chooseAmount(Money amount) { amountText_ = formatMoneyPlain(amount, currency_); }

Money PaymentDraft::paid() const {
    Money sum = 0;
    for (const Payment& p : payments_) sum += p.amount;
    return sum;
}

Money PaymentDraft::due() const { return total_ - paid(); }

Money PaymentDraft::change() const {
    const Money d = due();
    return d < 0 ? -d : 0;
}

Money PaymentDraft::typedAmount() const { return parseMoney(amountText_, currency_).value_or(0); }

std::vector<Money> PaymentDraft::quickAmounts() const {
    if (method_ != PayMethod::cash || !somethingDue()) return {};
    return quickCashAmounts(due(), currency_);
}

std::optional<Money> PaymentDraft::changeToGive() const {
    if (method_ != PayMethod::cash || !somethingDue()) return std::nullopt;
    const Money typed = typedAmount();
    const Money d = due();
    if (typed <= d) return std::nullopt;
    return typed - d;
}

void PaymentDraft::addPayment(bool hasCustomer) {
    const std::optional<Money> amount = parseMoney(amountText_, currency_);
    // Both checks come before the push_back, so a throw leaves the list and the text as they were.
    if (!amount || *amount < 1) throw AppError(kEnterAmount);
    if (method_ == PayMethod::credit && !hasCustomer) throw AppError(kCustomerFirst);
    payments_.push_back(Payment{method_, *amount});
    // Overpaying makes due negative, which counts as nothing due: 2000 against 1230 empties the
    // field, and change then gives 770.
    amountText_ = somethingDue() ? formatMoneyPlain(due(), currency_) : QString();
}

void PaymentDraft::removePayment(size_t index) {
    if (index >= payments_.size()) return;
    payments_.erase(payments_.begin() + static_cast<std::ptrdiff_t>(index));
    amountText_ = formatMoneyPlain(due(), currency_);
}

std::vector<Payment> PaymentDraft::paymentsToComplete(bool hasCustomer) const {
    std::vector<Payment> result = payments_;
    // Once the list covers the total, the text and the method are not looked at, so leftover text
    // cannot block the sale.
    if (somethingDue()) {
        const Money d = due();
        const std::optional<Money> amount = parseMoney(amountText_, currency_);
        if (!amount || *amount < d) {
            // Text that does not read as an amount counts as 0 and the message names all that is
            // due; 500 typed against 1230 is short by 730.
            throw AppError(QStringLiteral("Payment is short by {amount}."),
                           {{QStringLiteral("amount"), moneyText(d - amount.value_or(0), currency_)}});
        }
        if (method_ == PayMethod::credit && !hasCustomer) throw AppError(kCustomerFirst);
        result.push_back(Payment{method_, *amount});
    }
    return result;
}

// Repeats the tests of paymentsToComplete without throwing. A rule changed in one must be changed
// in the other, or the form would allow a sale that is then refused.
bool PaymentDraft::canComplete(bool hasCustomer) const {
    if (!somethingDue()) return true;
    const std::optional<Money> amount = parseMoney(amountText_, currency_);
    if (!amount || *amount < due()) return false;
    return method_ != PayMethod::credit || hasCustomer;
}

}  // namespace calvera
