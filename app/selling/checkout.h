#pragma once
// The payment dialog's logic: the quick cash amounts and the state of the payments being
// collected (what is due, the change, the amount field's text, the chosen method), kept apart from
// the widgets so every rule can be tested without them.

#include "records/record_io.h"
#include "records/sale_records.h"
#include "records/values.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace calvera {

// The cash amounts offered for an amount due, at most 4, in this order: the amount due itself,
// then the amount due rounded up to a whole multiple of 5, 10, 20 and 50, 100 major units, each
// value once. Nothing when nothing is due.
std::vector<Money> quickCashAmounts(Money due, const Currency& currency);

// The payments of one checkout while its dialog is open. The total is fixed when it is made; the
// dialog starts with no payments, the method cash and the whole total in the amount field.
//
// The form checks (addPayment, paymentsToComplete) throw AppError with the form's own message and
// change nothing; hasCustomer tells whether the current cart has a customer (needed for a payment
// on the customer's account).
class PaymentDraft {
public:
    PaymentDraft(Money total, const Currency& currency);

    Money total() const { return total_; }
    const Currency& currency() const { return currency_; }
    const std::vector<Payment>& payments() const { return payments_; }

    PayMethod method() const { return method_; }
    // Chooses the method; the amount text stays as it is.
    void setMethod(PayMethod method) { method_ = method; }

    const QString& amountText() const { return amountText_; }
    void setAmountText(const QString& text) { amountText_ = text; }
    // Puts amount into the amount field (a quick cash chip); adds no payment.
    void chooseAmount(Money amount);

    // The sum of the payments' amounts.
    Money paid() const;
    // total - paid; negative when the payments exceed the total.
    Money due() const;
    // At least one minor unit is due.
    bool somethingDue() const { return due() >= 1; }
    // What the header shows when nothing is due: the excess of the payments, else 0.
    Money change() const;
    // The amount text read in the currency; 0 when it does not read as an amount.
    Money typedAmount() const;
    // The quick cash amounts for what is due, offered only while cash is chosen and something is due.
    std::vector<Money> quickAmounts() const;
    // The change the typed cash amount leaves ("Change to give: {n}"): only while cash is chosen,
    // something is due and the typed amount is greater than what is due.
    std::optional<Money> changeToGive() const;

    // What submitting the amount field does: complete the sale when the typed amount covers what is
    // due, else add it as a payment.
    bool submitCompletes() const { return typedAmount() >= due(); }

    // Appends a payment of the chosen method with the whole typed amount (not capped at what is
    // due); the amount text becomes empty when nothing is due any more, else what is still due.
    // Refuses "Enter an amount." (no amount, or below one minor unit) and "Add a customer to the
    // sale first." (customer account without a customer).
    void addPayment(bool hasCustomer);
    // Removes the payment at index (nothing when there is none); the amount text becomes the new
    // amount due.
    void removePayment(size_t index);

    // The payments to complete the sale with: a copy of the list, and while something is due also
    // a payment of the chosen method with the whole typed amount. The list itself is not changed.
    // Refuses "Payment is short by {amount}." when the typed amount does not cover what is due
    // (amount: what is missing, by formatMoney) and "Add a customer to the sale first.".
    std::vector<Payment> paymentsToComplete(bool hasCustomer) const;
    // True when paymentsToComplete would give payments (the form would let Complete sale run).
    bool canComplete(bool hasCustomer) const;

private:
    Money total_;
    Currency currency_;
    std::vector<Payment> payments_;
    PayMethod method_ = PayMethod::cash;
    QString amountText_;
};

}  // namespace calvera
