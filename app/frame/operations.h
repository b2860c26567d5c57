#pragma once
// The business operations over the AppData: each checks everything first and raises AppError
// before it changes anything, then changes the records in memory. Operations never write files;
// the caller notifies and saves. Each subsystem implements its own operations in its own folder.

#include "records/app_data.h"
#include "records/local_time.h"
#include "records/values.h"

#include <QString>

#include <vector>

namespace calvera {

class Operations {
public:
    Operations(AppData& data, Clock clock);

    AppData& data() { return data_; }
    const AppData& data() const { return data_; }
    LocalTime now() const { return clock_(); }

    // ---- selling ----

    // ---- accounts ----
    // A payment the customer makes on account: refuses an amount below 1 ("Enter an amount more
    // than zero.") and the method credit ("Choose how the customer paid."), then lowers the
    // balance by amount (paying more than is owed leaves a credit) and appends a ledger entry
    // (party "customer", the customer's name at this moment, the current time, an empty note).
    // Gives a copy of the appended entry.
    LedgerEntry receiveCustomerPayment(Customer& customer, Money amount, PayMethod method);
    // A payment the shop makes to a supplier, in cash: refuses an amount below 1, then lowers the
    // balance by amount and appends a ledger entry (party "supplier", method cash). Gives a copy of
    // the appended entry.
    LedgerEntry paySupplier(Supplier& supplier, Money amount);

    // ---- catalogue ----

private:
    AppData& data_;
    Clock clock_;
};

}  // namespace calvera
