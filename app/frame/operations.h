#pragma once
// The business operations over the AppData: each checks everything first and raises AppError
// before it changes anything, then changes the records in memory. Operations never write files;
// the caller notifies and saves. Each subsystem implements its own operations in its own folder.

#include "records/app_data.h"
#include "records/local_time.h"
#include "records/ordered_map.h"
#include "records/sale_records.h"
#include "records/values.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace calvera {

struct ReceiveLine;
struct ShiftSummary;

// What the first start's set-up collects.
struct SetupChoices {
    QString storeName;  // empty (after trimming) takes the translated "My Pharmacy"
    Currency currency;
    TaxMode taxMode = TaxMode::exclusive;
    QString taxRate;  // as typed: spaces around it and a "%" sign are allowed
};

class Operations {
public:
    Operations(AppData& data, Clock clock);

    AppData& data() { return data_; }
    const AppData& data() const { return data_; }
    LocalTime now() const { return clock_(); }

    // ---- the first start (app/settings/settings_operations.cpp) ----
    // Refuses a tax rate that is not a number from 0 to 100 ("Tax rate must be 0 to 100."), then
    // stores the choices into the settings and marks the set-up done.
    void completeSetup(const SetupChoices& choices);

    // ---- settings (app/settings/settings_operations.cpp) ----
    // Runs change on a copy of the settings and stores the copy; an AppError that change throws
    // (a refused input) leaves the settings as they were.
    void changeSettings(const std::function<void(Settings&)>& change);

    // ---- selling ----
    // Turns the cart and the payments collected for it into a stored Sale: every check first (an
    // AppError, nothing changed), then the stored payments (cash first, net of the change), the
    // packs taken from the batches by earliest expiry, the stock, the number, one stock move per
    // stock-tracked line, a payment on account onto the customer's balance, and the Sale appended
    // to the sales. The current time is read once: the sale's time and the day of the expiry tests.
    Sale completeSale(const Cart& cart, const std::vector<Payment>& payments);
    // Adds 1 to the counter key (missing counts as 0) and gives prefix-NNNNNN.
    QString nextNumber(const QString& key, const QString& prefix);

    // ---- selling: refunds (app/selling/refunds.cpp) ----
    // Refunds chosen (line index to quantity, in the line's units, in its order; quantities of 0
    // or less are passed over) of sale, paid back by method. Refuses, before anything changes, a
    // refund of a refund, an unknown line, more than is left of a line, an empty choice, and
    // credit without a stored customer. Then numbers it R-NNNNNN, puts the packs back into the
    // batches they were taken from when restock is set (one stock move per tracked line), lowers
    // the customer's balance for credit, and appends the refund to the sales. Gives a copy.
    Sale refund(const Sale& sale, const OrderedMap<int, double>& chosen, PayMethod method, bool restock);

    // ---- accounts ----
    // A payment the customer makes on account: refuses an amount below 1 ("Enter an amount more
    // than zero.") and the method credit ("Choose how the customer paid."), then lowers the
    // balance by amount (paying more than is owed leaves a credit) and appends a ledger entry
    // (party "customer", the customer's name at this moment, the current time, an empty note).
    // The balance changed is the stored record's of the customer's id (none when it is no longer
    // stored). Gives a copy of the appended entry.
    LedgerEntry receiveCustomerPayment(const Customer& customer, Money amount, PayMethod method);
    // A payment the shop makes to a supplier, in cash: refuses an amount below 1, then lowers the
    // balance by amount and appends a ledger entry (party "supplier", method cash). The balance
    // changed is the stored record's, as for a customer. Gives a copy of the appended entry.
    LedgerEntry paySupplier(const Supplier& supplier, Money amount);
    // Refuses a customer whose balance is not 0 ("{name} still has a balance. Settle it first."),
    // then removes the customer from the customers map. Sales, ledger entries and held carts keep
    // the customer's id and name as written.
    void deleteCustomer(const std::shared_ptr<const Customer>& customer);

    // ---- selling: cash shifts (app/selling/cash_shifts.cpp) ----
    // The cash the shift's drawer should hold, from the sales and ledger entries in memory whose
    // time lies between the opening and the close (now while the shift is open), both included.
    ShiftSummary shiftSummary(const Shift& shift) const;
    // Refuses while a shift is open ("A shift is already open.") and a float below 0; then
    // appends a shift opened now by the settings' cashier. Gives a copy of it.
    Shift openShift(Money openingFloat);
    // Refuses without an open shift ("Open a shift first.") and an amount of 0 ("Enter an
    // amount."); then appends a cash move now (negative for cash taken out) to the open shift.
    void payInOut(Money amount, const QString& reason);
    // Refuses without an open shift ("No shift is open.") and a count below 0; then closes the
    // open shift now with the count and gives its summary.
    ShiftSummary closeShift(Money counted);

    // ---- catalogue: storing products (app/catalogue/product_store.cpp) ----
    // Stores product under its id (a new id at the end of the catalogue, a known id in its place,
    // the record replaced whole). Refuses first, with nothing changed: a trimmed barcode that
    // another product (hidden ones included) has exactly ("Barcode {code} is already used by
    // {name}."), the value bounds of checkProductValues, and a catalogue that would outgrow its
    // document. Then recomputes the stock from the batches; a new product that tracks stock and
    // holds some (negative included) gets an "Opening stock" move. Gives that move's time.
    std::optional<LocalTime> storeProduct(Product product);

    // ---- catalogue: stock counts and write-offs (app/catalogue/stock_count.cpp) ----
    // product is the stored record; every change is recorded as a stock move of the current time
    // with the product's cost. Quantities are rounded with roundQty; 1e-9 counts as nothing.
    //
    // Sets a product without batches to counted (negative accepted) with one "count" move noted
    // with reason; a count equal to the stock changes nothing. Refuses a product with batches, and
    // a count that is not finite or beyond kMaxCountedQty either way.
    void countStock(Product& product, const QString& reason, double counted);
    // Sets each counted batch (by position; positions outside the list are passed over) to its
    // count with one "count" move per changed batch, then drops the batches left at 0 and
    // recomputes the stock (0 when no batch is left). Every count is checked before anything
    // changes: below 0, not finite or above kMaxCountedQty is refused.
    void countBatches(Product& product, const std::map<int, double>& counts, const QString& reason);
    // Removes every batch expired today that holds stock, with one "expired" move each noted with
    // note; gives the packs removed.
    double writeOffExpired(Product& product, const QString& note);

    // ---- catalogue: receiving stock (app/catalogue/stock_receipt.cpp) ----
    // Receives a delivery: every check first (AppError, nothing changed), then per line the
    // product's cost moves to the weighted average, the packs go into its stock or batches, and a
    // "receive" move is recorded; with a supplier, what is not paid goes onto its balance and what
    // is paid into the ledger. Gives the delivery's total.
    Money receiveStock(const std::vector<ReceiveLine>& lines, Money paid, const QString& reference,
                       const Supplier* supplier);

private:
    AppData& data_;
    Clock clock_;
};

}  // namespace calvera
