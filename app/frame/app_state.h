#pragma once
// The one owner of the running program's state: the document store, the clock, the AppData with
// the product index over its catalogue, the Operations, the cart being sold, whether the data has
// loaded, the text of a failed load and the documents the load read as damaged.
// changed() is the notification every screen listens to; handlers change data or cart, call
// notify(), then save through store(). Every handler that saves first calls checkCanSave().

#include "frame/operations.h"
#include "records/app_data.h"
#include "records/local_time.h"
#include "records/sale_records.h"
#include "storage/json_store.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QThread;

namespace calvera {

struct CartTotals;
class CatalogueIndex;
struct ShiftSummary;
struct ReportSummary;

class AppState : public QObject {
    Q_OBJECT
public:
    // The text shown after a failed start-up load (never translated).
    static const QString kLoadErrorText;

    // A store over the data folder "calvera" and the system clock unless given.
    explicit AppState(std::unique_ptr<JsonStore> store = {}, Clock clock = {}, QObject* parent = nullptr);
    ~AppState() override;

    JsonStore& store() { return *store_; }
    const Clock& clock() const { return clock_; }
    LocalTime now() const { return clock_(); }
    AppData& data() { return data_; }
    const AppData& data() const { return data_; }
    // The operations over data(), one for the AppState's life (a load assigns the data in place).
    Operations& operations();
    Cart& cart() { return cart_; }
    bool loaded() const { return loaded_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    // The documents the start-up load (or the load after a restore) read as damaged, with where
    // their copies are kept (JsonStore::damagedAtLoad), until the shop has read the notice of them.
    const std::vector<DamagedDocument>& damagedDocuments() const { return damaged_; }
    // The shop has read the notice of the damaged documents: the list is emptied and the
    // listeners are notified.
    void dismissDamagedDocuments();

    // Loads the documents, chooses the language, marks the state loaded and notifies. Never
    // fails: a failed load leaves an empty AppData, sets loadError and keeps the store's savers
    // blocked so nothing overwrites the unreadable documents. When the data folder cannot be made
    // or written, loadError is a message in the chosen language naming the folder instead.
    void load();
    // The same, with the documents read on a worker thread; the result is applied on this
    // object's thread, and the future finishes after the notification.
    QFuture<void> startLoad();

    // Calls every listener. In the test and sanitizer builds (or with CALVERA_CHECK_INDEX=1 in the
    // environment when the AppState is made) it first checks the product index against the
    // catalogue and stops the program on a difference: a product changed in place against the
    // rule of ProductCatalogue.
    void notify();

    // The guard of every action that saves, called before its first change: throws AppError with
    // loadError (kLoadErrorText when there is none) while the store refuses to save (after a
    // failed load, a data folder that cannot be written, or a restore that left memory behind the
    // disk), so nothing changes in memory that could never be written.
    void checkCanSave() const;

    // Writes every document whose memory the disk lacks (JsonStore::saveDue): the retry after a
    // failed write, which changes nothing and so never applies a change twice. A refusal of
    // checkCanSave is in the future, already finished; with nothing due the future is finished.
    QFuture<void> saveDue();
    // Whether some change in memory is not on the disk and no write under way holds it (its
    // write failed, or the load made it due): what saveDue would write. dueChanged() tells when it
    // may have changed.
    bool hasUnsavedChanges() const { return store_->dueWaiting(); }

    // Notifies, then writes the settings document; a write failure is in the future.
    QFuture<void> commitSettings();

    // Operations::completeSetup, then commitSettings. A refusal (nothing changed, nothing
    // notified or written) is in the future, already finished.
    QFuture<void> completeSetup(const SetupChoices& choices);

    // ---- settings (app/settings/app_state_settings.cpp) ----
    // Operations::changeSettings, then commitSettings. A refusal (the change's AppError: nothing
    // changed, notified or written) is in the future, already finished; so is a failed write, with
    // the settings changed in memory.
    QFuture<void> changeSettings(std::function<void(Settings&)> change);

    // Stores a language choice ("" follows the device), applies it and commits the settings.
    QFuture<void> chooseLanguage(const QString& code);

    // Replaces the current cart with a new empty one (no notification).
    void resetCart();

    // ---- selling: the current cart (each notifies, except cartTotals; none saves) ----
    // The current cart priced with the current settings.
    CartTotals cartTotals() const;
    void addToCart(std::shared_ptr<const Product> product, bool loose = false);
    // Adds one pack of the first active product whose barcode or SKU is text; false, and nothing
    // changed or notified, when there is none.
    bool addByCode(const QString& text);
    // A new empty cart.
    void clearCart();
    void setCartDiscount(const Discount& discount);
    void setCustomer(std::shared_ptr<const Customer> customer);
    // Lines by their id in the current cart; an id that no line of it has changes nothing.
    // A quantity of 0 or less removes the line.
    void setLineQty(CartLineId lineId, double qty);
    void setLinePrice(CartLineId lineId, Money price);
    void setLineDiscount(CartLineId lineId, const Discount& discount);
    void removeLine(CartLineId lineId);

    // ---- selling: completing a sale ----
    struct CompletedSale {
        std::optional<Sale> sale;  // nothing when the operation refused
        QFuture<void> saved;       // the documents on the disk; else the refusal or the write's failure
    };
    // Completes the current cart in memory, starts a new cart, notifies and hands the sale's
    // documents to the writer. Never throws: a refusal (AppError, cart and data as they were) is
    // in saved with no sale. The Sale is there even when the write fails later; the next save of
    // any action writes its documents with its own (the store's due documents).
    CompletedSale completeSaleNow(std::vector<Payment> payments);
    // The same, giving the Sale once its documents are written, or the AppError or write failure.
    QFuture<Sale> completeSale(std::vector<Payment> payments);

    // ---- selling: refunds (app/selling/app_state_refunds.cpp) ----
    // Operations::refund, notify, then the refund's documents: its sales day, the counters, the
    // products, its month's moves, and the customers when the money goes back by credit. A refusal
    // (AppError, everything as it was) is in saved with no sale, as for completeSaleNow. The
    // refund is in memory even when the write fails later.
    CompletedSale refundNow(const Sale& sale, const OrderedMap<int, double>& chosen, PayMethod method, bool restock);
    // The same, giving the refund once its documents are written, or the AppError or write failure.
    QFuture<Sale> refund(const Sale& sale, const OrderedMap<int, double>& chosen, PayMethod method, bool restock);

    // ---- catalogue: lookups through the product index (app/catalogue/app_state_catalogue.cpp) ----
    // The index follows the catalogue by itself (see ProductIndex). Each gives what the plain rules
    // give over data().products; none changes anything but what the index keeps.
    // Up to limit active products matching query (of the category when given), best first.
    std::vector<std::shared_ptr<const Product>> searchProducts(const QString& query, int limit,
                                                               const std::optional<QString>& category = {}) const;
    // The first active product whose barcode or SKU equals the trimmed text, ignoring case.
    std::shared_ptr<const Product> findProductByCode(const QString& text) const;
    // The categories of the active products, trimmed, each once, by lower-cased text. The list is
    // kept until the catalogue changes: comparing it with an earlier copy is cheap.
    const QStringList& categoryOptions() const;

    // ---- accounts (app/accounts/app_state_accounts.cpp) ----
    // Each handler changes the AppData, notifies, then queues its writes; the future finishes when
    // they are on the disk or holds the first failure. A refusal (the Operations' AppError, before
    // anything changes) is in the future too: no handler throws.
    //
    // Puts the customer into the customers map under its id (a new id at the end of the order; the
    // stored record of a known id takes the customer's values in place, so a cart holding it sees
    // them), notifies, writes customers.json.
    QFuture<void> saveCustomer(std::shared_ptr<const Customer> customer);
    // The same for a supplier (stored by value) and suppliers.json.
    QFuture<void> saveSupplier(const Supplier& supplier);
    // Operations::receiveCustomerPayment, notify, then customers.json and the ledger document of
    // the payment's year, in that order.
    QFuture<void> recordCustomerPayment(const Customer& customer, Money amount, PayMethod method);
    // Operations::paySupplier on the live record of the suppliers map, notify, then suppliers.json
    // and the ledger document of the payment's year, in that order.
    QFuture<void> recordSupplierPayment(const Supplier& supplier, Money amount);
    // Operations::deleteCustomer (refuses a balance that is not 0), notify, then customers.json.
    QFuture<void> deleteCustomer(const std::shared_ptr<const Customer>& customer);

    // ---- selling: held sales and the prescription (app/selling/held_sales.cpp) ----
    // Each held-sales handler changes memory, notifies, then writes the held-sales document; the
    // future holds a failed write (the change stays in memory). With nothing to do (an empty
    // cart to hold, a cart that is not held) nothing changes and the future is already finished.
    // Parks the current cart at the end of the held list and starts a new empty one.
    QFuture<void> holdSale();
    // held: a cart of data().held (that object, else the first with its id). It becomes the
    // current cart; a current cart with lines is parked at the end of the list first.
    QFuture<void> resumeHeld(const Cart& held);
    QFuture<void> deleteHeld(const Cart& held);
    // Stores rx as the current cart's prescription and notifies; nothing is written.
    void setPrescription(const Prescription& rx);

    // ---- selling: cash shifts (app/selling/app_state_shifts.cpp) ----
    // Each runs its operation, notifies, then writes the shifts document. None throws: a refusal
    // (the operation's AppError, or saves blocked after a failed load) is a failed future with
    // nothing changed; a failed write is a failed future with the change kept in memory, which
    // the next save of any action, or saveDue(), writes.
    QFuture<Shift> openShift(Money openingFloat);
    QFuture<void> payInOut(Money amount, const QString& reason);
    // Gives the summary of the closed shift.
    QFuture<ShiftSummary> closeShift(Money counted);

    // ---- reports (app/reports/app_state_reports.cpp) ----
    // Loads the sales documents of the listed days from the day of start to the day of end that
    // are not in memory yet, then gives the summary of [start, end) over every sale in memory.
    // Waits for the start-up load first. After a failed start-up load it refuses with the
    // load-error text instead of summing the empty data that stands in for unreadable documents.
    QFuture<ReportSummary> loadReport(const LocalTime& start, const LocalTime& end);

    // ---- backup (app/frame/app_state_backup.cpp) ----
    // The backup text of the data folder at the current time (JsonStore::exportBackup).
    std::string exportBackup();
    // A backup built on a worker thread, with the damaged documents it left out.
    struct ExportedBackup {
        std::string text;
        QStringList leftOut;
    };
    // The future holds the backup or the failure.
    QFuture<ExportedBackup> startExport();
    // Restores the backup text into the data folder (JsonStore::restoreAndLoad: the whole set of
    // documents replaced, the replaced ones kept aside, the data taken from the check's load of the
    // backup rather than a second load of the folder) and puts it in place of
    // the data, with a new empty cart and the restored settings' language (the device's when
    // empty); the load error is cleared and the listeners are notified. Gives the folder where
    // the replaced documents are kept, or an empty text when there were none. A backup refused by
    // its checks, or a write that failed before any document was replaced, throws with nothing
    // changed and saving as it was; a failure after that throws with the data, cart and load
    // error in memory as they were and the store's savers refusing until a restore and load
    // succeed (the restored documents are not overwritten with the older data).
    QString reloadAfterRestore(std::string_view text);
    // The same on a worker thread (the bytes checked as strict UTF-8 there); the result is applied
    // on this object's thread and the future finishes after it. While it runs restoring() is true
    // and every saver refuses with kRestoreRunning.
    QFuture<QString> startRestore(QByteArray bytes);
    bool restoring() const { return restoring_; }

Q_SIGNALS:
    void changed();
    // The due documents of the store changed (a write was queued or ended, a load replaced memory):
    // hasUnsavedChanges() and JsonStore::hasDue() may give another answer. Emitted on this object's
    // thread, once for any number of changes that come together.
    void dueChanged();

private:
    // The sale once its documents are written; the refusal or the write's failure otherwise.
    static QFuture<Sale> completedOnceSaved(CompletedSale done);

    struct LoadResult;
    void applyLoad(LoadResult result);
    template <class T, class Change>
    QFuture<T> changeShifts(Change change);
    void checkProductIndex() const;

    std::unique_ptr<JsonStore> store_;
    Clock clock_;
    AppData data_;
    Operations operations_{data_, clock_};  // works on data_, which a load assigns in place
    QThread* loader_ = nullptr;  // the start-up load while it runs; it reads through store_
    QThread* backupWorker_ = nullptr;  // an export or a restore while it runs; it uses store_
    bool restoring_ = false;
    struct RestoreResult;
    void applyRestore(RestoreResult result);
    Cart cart_;
    bool loaded_ = false;
    std::optional<QString> loadError_;
    std::vector<DamagedDocument> damaged_;
    // A dueChanged() is on its way to this object's thread.
    std::shared_ptr<std::atomic<bool>> duePosted_ = std::make_shared<std::atomic<bool>>(false);
    // Search, codes and categories of data_.products; it follows the catalogue's stamp.
    std::unique_ptr<CatalogueIndex> productIndex_;
    bool checksIndex_ = false;  // check the index at every notification
};

}  // namespace calvera
