// The account handlers of the AppState: change the AppData, notify, then write the documents.
#include "frame/app_state.h"

#include <exception>

namespace calvera {

QFuture<void> AppState::saveCustomer(std::shared_ptr<const Customer> customer) {
    try {
        checkCanSave();
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const QString id = customer->id;
    // A stored record takes the values in place, so a cart that holds it sees them.
    const bool stored = data_.customers.change(id, [&](Customer& c) {
        if (&c != customer.get()) c = *customer;
    });
    if (!stored) data_.customers.insertOrAssign(id, std::move(customer));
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

QFuture<void> AppState::recordCustomerPayment(const Customer& customer, Money amount, PayMethod method) {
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

QFuture<void> AppState::recordSupplierPayment(const Supplier& supplier, Money amount) {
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

QFuture<void> AppState::deleteCustomer(const std::shared_ptr<const Customer>& customer) {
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
