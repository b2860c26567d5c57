#include "frame/app_state.h"

#include "frame/catalogue_index.h"
#include "frame/translations.h"

#include <QDebug>
#include <QDir>
#include <QPromise>
#include <QThread>

namespace calvera {

const QString AppState::kLoadErrorText = QString::fromLatin1(kSavedDataUnreadable);

struct AppState::LoadResult {
    std::optional<AppData> data;
    // Prepared by the loader for the loaded catalogue, or none.
    std::unique_ptr<CatalogueIndex> index;
    // The data folder, when the load failed because it cannot be made or written.
    std::optional<QString> unusableFolder;
};

namespace {
// Whether every notification checks the product index: always under the sanitizers, otherwise when
// the environment asks for it (the test programs do).
bool indexChecksWanted() {
#ifdef CALVERA_SANITIZE
    return true;
#else
    return qEnvironmentVariableIntValue("CALVERA_CHECK_INDEX") != 0;
#endif
}
}  // namespace

AppState::AppState(std::unique_ptr<JsonStore> store, Clock clock, QObject* parent)
    : QObject(parent),
      store_(store ? std::move(store) : std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera")))),
      clock_(clock ? std::move(clock) : Clock([] { return LocalTime::now(); })),
      cart_(clock_()),
      productIndex_(makeCatalogueIndex()),
      checksIndex_(indexChecksWanted()) {
    // The store tells of its due documents on the thread that changed them (the writer's for a
    // write's result); one notification on this thread stands for all that come before it runs.
    store_->setDueObserver([this, posted = duePosted_] {
        if (posted->exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this, posted] {
                posted->store(false);
                Q_EMIT dueChanged();
            },
            Qt::QueuedConnection);
    });
}

AppState::~AppState() {
    // A start-up load still running reads through the store: it finishes first (its result is
    // dropped). Then no accepted change is lost on a normal exit: wait for the queued writes.
    if (loader_) {
        loader_->wait();
        delete loader_;
    }
    if (backupWorker_) {
        backupWorker_->wait();
        delete backupWorker_;
    }
    store_->drain();
    // No write is under way any more: nothing reports to this object after this.
    store_->setDueObserver({});
}

Operations& AppState::operations() { return operations_; }

void AppState::notify() {
    if (checksIndex_) checkProductIndex();
    Q_EMIT changed();
}

void AppState::resetCart() { cart_ = Cart(clock_()); }

void AppState::applyLoad(LoadResult result) {
    damaged_ = result.data ? store_->damagedAtLoad() : std::vector<DamagedDocument>{};
    if (result.data) {
        data_ = std::move(*result.data);
        // The prepared entries are the loaded records': the first search only checks them.
        if (result.index) productIndex_ = std::move(result.index);
    } else {
        loadError_ = kLoadErrorText;
        data_ = AppData();
    }
    QString code = data_.settings.language;
    if (code.isEmpty()) code = deviceLanguage();
    setLanguage(code);
    if (result.unusableFolder)
        loadError_ = translate(QStringLiteral("The data folder {folder} cannot be written, so nothing can be saved. "
                                              "Make it writable, then start Calvera again."),
                               {{QStringLiteral("folder"), QDir::toNativeSeparators(*result.unusableFolder)}});
    loaded_ = true;
    notify();
}

namespace {
std::optional<AppData> loadDocuments(JsonStore& store, const LocalTime& now, std::optional<QString>& unusableFolder) {
    try {
        return store.loadAll(now);
    } catch (const FolderUnusableError& e) {
        qWarning().noquote() << "Calvera error:" << e.what();
        unusableFolder = e.folder().isEmpty() ? QString::fromUtf8(e.what()) : e.folder();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Calvera error: the saved data could not be read:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Calvera error: the saved data could not be read";
    }
    return std::nullopt;
}
}  // namespace

void AppState::load() {
    LoadResult result;
    result.data = loadDocuments(*store_, clock_(), result.unusableFolder);
    applyLoad(std::move(result));
}

QFuture<void> AppState::startLoad() {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    auto result = std::make_shared<LoadResult>();
    LocalTime now = clock_();
    JsonStore* store = store_.get();
    QThread* worker = QThread::create([store, now, result] {
        result->data = loadDocuments(*store, now, result->unusableFolder);
        // The first search on the till then finds its fields made (the products move over with
        // the data).
        if (result->data) {
            result->index = makeCatalogueIndex();
            result->index->prepare(result->data->products);
        }
    });
    connect(worker, &QThread::finished, this, [this, worker, result, promise] {
        if (loader_ == worker) loader_ = nullptr;
        worker->deleteLater();
        applyLoad(std::move(*result));
        promise->finish();
    });
    loader_ = worker;
    worker->start();
    return future;
}

void AppState::dismissDamagedDocuments() {
    if (damaged_.empty()) return;
    damaged_.clear();
    notify();
}

void AppState::checkCanSave() const {
    // The load's own message when it has one (a folder that cannot be written names the folder).
    if (store_->savesBlocked()) throw AppError(loadError_.value_or(kLoadErrorText));
}

QFuture<void> AppState::saveDue() {
    try {
        checkCanSave();
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return store_->saveDue(data_);
}

QFuture<void> AppState::commitSettings() {
    notify();
    return store_->saveSettings(data_);
}

QFuture<void> AppState::completeSetup(const SetupChoices& choices) {
    try {
        checkCanSave();
        operations().completeSetup(choices);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return commitSettings();
}

QFuture<void> AppState::chooseLanguage(const QString& code) {
    try {
        checkCanSave();
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    data_.settings.language = code;
    setLanguage(code.isEmpty() ? deviceLanguage() : code);
    return commitSettings();
}

}  // namespace calvera
