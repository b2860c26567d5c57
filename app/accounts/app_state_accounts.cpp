// The account handlers of the AppState: change the AppData, notify, then write the documents.
#include "frame/app_state.h"

#include "accounts/payment_retry.h"

#include <algorithm>
#include <exception>

namespace calvera {

QFuture<void> AppState::saveCustomer(std::shared_ptr<Customer> customer) {
    try {
        checkCanSave();
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const QString id = customer->id;
    data_.customers.insertOrAssign(id, std::move(customer));
    notify();
    return store_->saveCustomers(data_);
}

QFuture<void> AppState::saveSupplier(const Supplier& supplier) {
    try {
        checkCanSave();
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    data_.suppliers.insertOrAssign(supplier.id, supplier);
    notify();
    return store_->saveSuppliers(data_);
}

QFuture<void> AppState::recordCustomerPayment(Customer& customer, Money amount, PayMethod method) {
    LedgerEntry entry;
    try {
        checkCanSave();
        entry = operations().receiveCustomerPayment(customer, amount, method);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    notify();
    // The balance and its ledger entry go in together: a crash keeps both or neither.
    return store_->saveTogether(data_, {SavedDocument::customers(), SavedDocument::entries(entry.time)});
}

QFuture<void> AppState::recordSupplierPayment(Supplier& supplier, Money amount) {
    LedgerEntry entry;
    try {
        checkCanSave();
        entry = operations().paySupplier(supplier, amount);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    notify();
    return store_->saveTogether(data_, {SavedDocument::suppliers(), SavedDocument::entries(entry.time)});
}

QFuture<void> writePaymentAgain(AppState& state, const QString& entryId) {
    AppData& data = state.data();
    // The newest entries are at the end, the payment just recorded among them.
    const auto entry = std::find_if(data.entries.rbegin(), data.entries.rend(),
                                    [&entryId](const LedgerEntry& e) { return e.id == entryId; });
    if (entry == data.entries.rend()) return QtFuture::makeReadyFuture();
    const LocalTime time = entry->time;
    const SavedDocument party = entry->party == QLatin1String("supplier") ? SavedDocument::suppliers()
                                                                          : SavedDocument::customers();
    return state.store().saveTogether(data, {party, SavedDocument::entries(time)});
}

QFuture<void> AppState::deleteCustomer(const std::shared_ptr<Customer>& customer) {
    try {
        checkCanSave();
        operations().deleteCustomer(customer);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    notify();
    return store_->saveCustomers(data_);
}

}  // namespace calvera
