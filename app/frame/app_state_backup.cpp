/*
 * Exports and restores the backup of the data folder, either directly on the calling thread or on
 * a worker thread. A worker uses only the store and result holders shared with its finished
 * handler; that handler runs on the AppState's thread, settles the promise and, for a restore,
 * hands the new data to applyRestore. backupWorker_ admits one worker at a time, and a start made
 * meanwhile gets an already finished future holding an AppError. A restore also brackets its work
 * with the store's beginRestore and endRestore.
 */
#include "frame/app_state.h"

#include "frame/catalogue_index.h"
#include "frame/translations.h"

#include <QPromise>
#include <QThread>
#include <QUtf8StringView>

#include <exception>
#include <memory>
#include <stdexcept>

namespace calvera {

struct AppState::RestoreResult {
    AppData data;
    std::unique_ptr<CatalogueIndex> index;  // prepared for the restored catalogue, or none
    QString aside;
};

std::string AppState::exportBackup() { return store_->exportBackup(clock_()); }

QFuture<AppState::ExportedBackup> AppState::startExport() {
    auto promise = std::make_shared<QPromise<ExportedBackup>>();
    QFuture<ExportedBackup> future = promise->future();
    promise->start();
    if (backupWorker_) {
        promise->setException(std::make_exception_ptr(AppError(QString::fromUtf8(kRestoreRunning))));
        promise->finish();
        return future;
    }
    // Both lambdas share these holders. The worker writes them before its thread finishes and the
    // handler reads them afterwards, so they need no lock.
    auto text = std::make_shared<ExportedBackup>();
    auto error = std::make_shared<std::exception_ptr>();
    JsonStore* store = store_.get();
    const LocalTime now = clock_();
    QThread* worker = QThread::create([store, now, text, error] {
        try {
            text->text = store->exportBackup(now, &text->leftOut);
        } catch (...) {
            *error = std::current_exception();
        }
    });
    connect(worker, &QThread::finished, this, [this, worker, text, error, promise] {
        // Cleared before the promise finishes, so code that reacts to the future can already start
        // another export or restore.
        if (backupWorker_ == worker) backupWorker_ = nullptr;
        worker->deleteLater();
        if (*error) promise->setException(*error);
        else promise->addResult(std::move(*text));
        promise->finish();
    });
    backupWorker_ = worker;
    worker->start();
    return future;
}

// The common end of both restores, on this object's thread. Notifying comes last, so listeners
// find the new data, an empty cart, the chosen language and no load error together. Without a
// prepared index the present one stays and follows the new catalogue by itself.
void AppState::applyRestore(RestoreResult result) {
    data_ = std::move(result.data);  // operations_ works on data_ in place
    if (result.index) productIndex_ = std::move(result.index);
    resetCart();
    damaged_ = store_->damagedAtLoad();
    QString code = data_.settings.language;
    if (code.isEmpty()) code = deviceLanguage();
    setLanguage(code);
    loadError_.reset();
    notify();
}

QString AppState::reloadAfterRestore(std::string_view text) {
    RestoreResult result;
    // A failure leaves everything in memory as it was; the store keeps its savers refused when
    // documents were replaced.
    JsonStore::RestoredShop restored = store_->restoreAndLoad(text, clock_());
    result.aside = restored.aside;
    result.data = std::move(restored.data);
    // Copied before the result is moved into applyRestore.
    QString aside = result.aside;
    applyRestore(std::move(result));
    return aside;
}

QFuture<QString> AppState::startRestore(QByteArray bytes) {
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    if (backupWorker_ || restoring_) {
        promise->setException(std::make_exception_ptr(AppError(QString::fromUtf8(kRestoreRunning))));
        promise->finish();
        return future;
    }
    // From here every saver refuses until the restore has ended.
    restoring_ = true;
    // Comes after the refusal above, so a refused call never changes the state of a restore
    // already running.
    store_->beginRestore();
    auto result = std::make_shared<RestoreResult>();
    auto error = std::make_shared<std::exception_ptr>();
    JsonStore* store = store_.get();
    const Clock clock = clock_;
    QThread* worker = QThread::create([store, clock, bytes = std::move(bytes), result, error] {
        try {
            // Checked before the store is called, so bytes that fail leave the folder untouched.
            if (!QUtf8StringView(bytes).isValidUtf8()) throw std::runtime_error("the backup file is not valid UTF-8");
            JsonStore::RestoredShop restored =
                store->restoreAndLoad(std::string_view(bytes.constData(), size_t(bytes.size())), clock());
            result->aside = restored.aside;
            result->data = std::move(restored.data);
            result->index = makeCatalogueIndex();
            // Prepared on the worker, so the first lookup after the restore does not do this work
            // on the AppState's thread.
            result->index->prepare(result->data.products);
        } catch (...) {
            *error = std::current_exception();
        }
    });
    connect(worker, &QThread::finished, this, [this, worker, result, error, promise] {
        if (backupWorker_ == worker) backupWorker_ = nullptr;
        worker->deleteLater();
        // Ended on success and failure alike, and before applyRestore notifies, so listeners
        // already see restoring() as false.
        restoring_ = false;
        store_->endRestore();
        if (*error) {
            promise->setException(*error);
        } else {
            const QString aside = result->aside;
            applyRestore(std::move(*result));
            promise->addResult(aside);
        }
        promise->finish();
    });
    backupWorker_ = worker;
    worker->start();
    return future;
}

}  // namespace calvera
