// Payments on customer and supplier accounts: checks first, then the balance and the ledger entry.
#include "frame/operations.h"

namespace calvera {

namespace {

void checkAmount(Money amount) {
    if (amount < 1) throw AppError(QStringLiteral("Enter an amount more than zero."));
}

}  // namespace

LedgerEntry Operations::receiveCustomerPayment(Customer& customer, Money amount, PayMethod method) {
    checkAmount(amount);
    if (method == PayMethod::credit) throw AppError(QStringLiteral("Choose how the customer paid."));

    customer.balance -= amount;
    LedgerEntry entry;
    entry.id = newId();
    entry.party = QStringLiteral("customer");
    entry.partyId = customer.id;
    entry.partyName = customer.name;
    entry.amount = amount;
    entry.method = method;
    entry.time = now();
    data_.entries.push_back(entry);
    return entry;
}

LedgerEntry Operations::paySupplier(Supplier& supplier, Money amount) {
    checkAmount(amount);

    supplier.balance -= amount;
    LedgerEntry entry;
    entry.id = newId();
    entry.party = QStringLiteral("supplier");
    entry.partyId = supplier.id;
    entry.partyName = supplier.name;
    entry.amount = amount;
    entry.method = PayMethod::cash;
    entry.time = now();
    data_.entries.push_back(entry);
    return entry;
}

void Operations::deleteCustomer(const std::shared_ptr<Customer>& customer) {
    if (customer->balance != 0)
        throw AppError(QStringLiteral("{name} still has a balance. Settle it first."),
                       {{QStringLiteral("name"), customer->name}});
    const std::shared_ptr<Customer> keep = customer;  // the caller's pointer may be the map's own
    data_.customers.erase(keep->id);
}

}  // namespace calvera
