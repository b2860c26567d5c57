// Payments on customer and supplier accounts: checks first, then the balance and the ledger entry.
#include "frame/operations.h"

namespace calvera {

namespace {

void checkAmount(Money amount) {
    if (amount < 1) throw AppError(QStringLiteral("Enter an amount more than zero."));
}

// A payment on the account of party (a customer or a supplier, named by kind, in accounts): the
// balance of its stored record goes down by amount (a party no longer stored has no balance to
// change) and a ledger entry under the party's present name is appended. Gives a copy of it.
template <class Party, class Accounts>
LedgerEntry bookPayment(AppData& data, Accounts& accounts, const Party& party, const QString& kind, Money amount,
                        PayMethod method, const LocalTime& time) {
    const QString id = party.id;
    accounts.change(id, [amount](Party& stored) { stored.balance -= amount; });
    LedgerEntry entry;
    entry.id = newId();
    entry.party = kind;
    entry.partyId = party.id;
    entry.partyName = party.name;
    entry.amount = amount;
    entry.method = method;
    entry.time = time;
    data.entries.push_back(entry);
    return entry;
}

}  // namespace

LedgerEntry Operations::receiveCustomerPayment(const Customer& customer, Money amount, PayMethod method) {
    checkAmount(amount);
    if (method == PayMethod::credit) throw AppError(QStringLiteral("Choose how the customer paid."));

    return bookPayment(data_, data_.customers, customer, QStringLiteral("customer"), amount, method, now());
}

LedgerEntry Operations::paySupplier(const Supplier& supplier, Money amount) {
    checkAmount(amount);

    return bookPayment(data_, data_.suppliers, supplier, QStringLiteral("supplier"), amount, PayMethod::cash, now());
}

void Operations::deleteCustomer(const std::shared_ptr<const Customer>& customer) {
    if (customer->balance != 0)
        throw AppError(QStringLiteral("{name} still has a balance. Settle it first."),
                       {{QStringLiteral("name"), customer->name}});
    const std::shared_ptr<const Customer> keep = customer;  // the caller's pointer may be the map's own
    data_.customers.erase(keep->id);
}

}  // namespace calvera
