#include "frame/app_state.h"

#include "catalogue/product_rules.h"
#include "frame/translations.h"

#include <QDebug>
#include <QPromise>
#include <QThread>

namespace calvera {

const QString AppState::kLoadErrorText = QString::fromLatin1(kSavedDataUnreadable);

struct AppState::LoadResult {
    std::optional<AppData> data;
};

AppState::AppState(std::unique_ptr<JsonStore> store, Clock clock, QObject* parent)
    : QObject(parent),
      store_(store ? std::move(store) : std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera")))),
      clock_(clock ? std::move(clock) : Clock([] { return LocalTime::now(); })),
      cart_(clock_()) {}

AppState::~AppState() {
    // A start-up load still running reads through the store: it finishes first (its result is
    // dropped). Then no accepted change is lost on a normal exit: wait for the queued writes.
    if (loader_) {
        loader_->wait();
        delete loader_;
    }
    store_->drain();
}

Operations& AppState::operations() { return operations_; }

void AppState::resetCart() { cart_ = Cart(clock_()); }

void AppState::applyLoad(LoadResult result) {
    if (result.data) {
        data_ = std::move(*result.data);
    } else {
        loadError_ = kLoadErrorText;
        data_ = AppData();
    }
    QString code = data_.settings.language;
    if (code.isEmpty()) code = deviceLanguage();
    setLanguage(code);
    loaded_ = true;
    notify();
}

namespace {
std::optional<AppData> loadDocuments(JsonStore& store, const LocalTime& now) {
    try {
        return store.loadAll(now);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Calvera error: the saved data could not be read:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Calvera error: the saved data could not be read";
    }
    return std::nullopt;
}
}  // namespace

void AppState::load() { applyLoad(LoadResult{loadDocuments(*store_, clock_())}); }

QFuture<void> AppState::startLoad() {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    auto result = std::make_shared<LoadResult>();
    LocalTime now = clock_();
    JsonStore* store = store_.get();
    QThread* worker = QThread::create([store, now, result] {
        result->data = loadDocuments(*store, now);
        // The first search on the till then finds its fields made (the products move over with
        // the data).
        if (result->data) prepareProductSearch(*result->data);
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

QFuture<void> AppState::commitSettings() {
    notify();
    return store_->saveSettings(data_);
}

QFuture<void> AppState::chooseLanguage(const QString& code) {
    data_.settings.language = code;
    setLanguage(code.isEmpty() ? deviceLanguage() : code);
    return commitSettings();
}

}  // namespace calvera
