#pragma once
// The payment panels: a payment a customer makes on account, and a payment the shop makes to a
// supplier.

#include "records/catalogue_records.h"

#include <memory>

class QWidget;

namespace calvera {

class AppState;

// Opens "Payment from {name}" over the window of place and waits until it closes: the balance
// owed, the amount received (prefilled with the balance when it is 1 or more) and how it was paid
// (cash, card, mobile wallet or other). "Save payment" records the payment and closes the panel
// once its documents are written. True when a payment was recorded and written.
bool showCustomerPayment(QWidget* place, AppState& state, const std::shared_ptr<const Customer>& customer);

// Opens "Pay {name}" for the stored supplier with this id and waits until it closes: the amount
// paid (prefilled with what the shop owes when it is 1 or more), always in cash. True when a
// payment was recorded and written.
bool showSupplierPayment(QWidget* place, AppState& state, const QString& supplierId);

}  // namespace calvera
