// The account handlers of the AppState: change the AppData, notify, then write the documents.
#include "frame/app_state.h"

#include "accounts/payment_retry.h"

#include <QList>

#include <algorithm>
#include <exception>

namespace calvera {

namespace {

// Finishes when every write has finished; holds the first failure in the order given. The writes
// are all queued already (the writer keeps their order), so none is lost when the program closes
// before an earlier one has completed.
QFuture<void> allWritten(QList<QFuture<void>> writes) {
    return QtFuture::whenAll(writes.begin(), writes.end()).then([](const QList<QFuture<void>>& done) {
        for (QFuture<void> write : done) write.waitForFinished();  // rethrows its failure
    });
}

}  // namespace

QFuture<void> AppState::saveCustomer(std::shared_ptr<Customer> customer) {
    const QString id = customer->id;
    data_.customers.insertOrAssign(id, std::move(customer));
    notify();
    return store_->saveCustomers(data_);
}

QFuture<void> AppState::saveSupplier(const Supplier& supplier) {
    data_.suppliers.insertOrAssign(supplier.id, supplier);
    notify();
    return store_->saveSuppliers(data_);
}

QFuture<void> AppState::recordCustomerPayment(Customer& customer, Money amount, PayMethod method) {
    LedgerEntry entry;
    try {
        entry = operations().receiveCustomerPayment(customer, amount, method);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    notify();
    QFuture<void> customers = store_->saveCustomers(data_);
    QFuture<void> entries = store_->saveEntries(data_, entry.time);
    return allWritten({customers, entries});
}

QFuture<void> AppState::recordSupplierPayment(Supplier& supplier, Money amount) {
    LedgerEntry entry;
    try {
        entry = operations().paySupplier(supplier, amount);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    notify();
    QFuture<void> suppliers = store_->saveSuppliers(data_);
    QFuture<void> entries = store_->saveEntries(data_, entry.time);
    return allWritten({suppliers, entries});
}

QFuture<void> writePaymentAgain(AppState& state, const QString& entryId) {
    AppData& data = state.data();
    // The newest entries are at the end, the payment just recorded among them.
    const auto entry = std::find_if(data.entries.rbegin(), data.entries.rend(),
                                    [&entryId](const LedgerEntry& e) { return e.id == entryId; });
    if (entry == data.entries.rend()) return QtFuture::makeReadyFuture();
    const LocalTime time = entry->time;
    QFuture<void> party = entry->party == QLatin1String("supplier") ? state.store().saveSuppliers(data)
                                                                    : state.store().saveCustomers(data);
    QFuture<void> entries = state.store().saveEntries(data, time);
    return allWritten({party, entries});
}

QFuture<void> AppState::deleteCustomer(const std::shared_ptr<Customer>& customer) {
    try {
        operations().deleteCustomer(customer);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    notify();
    return store_->saveCustomers(data_);
}

}  // namespace calvera
