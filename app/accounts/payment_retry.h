#pragma once
// The retry of a customer or supplier payment whose write failed. The payment is already in memory
// (its balance lowered, its ledger entry appended): a retry writes those documents again and never
// records the payment a second time. Defined with the account handlers (app_state_accounts.cpp).

#include <QFuture>
#include <QString>

namespace calvera {

class AppState;

// Writes the documents of the payment whose ledger entry has the id entryId again from memory,
// changing nothing: the customers or suppliers document, then the ledger document of the entry's
// year. The future finishes when both are on the disk or holds the first failure. An id that no
// loaded entry has writes nothing.
QFuture<void> writePaymentAgain(AppState& state, const QString& entryId);

}  // namespace calvera
