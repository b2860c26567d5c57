#pragma once
// The one owner of the running program's state: the document store, the clock, the AppData, the
// Operations, the cart being sold, whether the data has loaded and the text of a failed load.
// changed() is the notification every screen listens to; handlers change data or cart, call
// notify(), then save through store().

#include "frame/operations.h"
#include "records/app_data.h"
#include "records/local_time.h"
#include "records/sale_records.h"
#include "storage/json_store.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace calvera {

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
    // Created over the AppData held at the first call, and anew whenever the data is replaced.
    Operations& operations();
    Cart& cart() { return cart_; }
    bool loaded() const { return loaded_; }
    const std::optional<QString>& loadError() const { return loadError_; }

    // Loads the documents, chooses the language, marks the state loaded and notifies. Never
    // fails: a failed load leaves an empty AppData, sets loadError and keeps the store's savers
    // blocked so nothing overwrites the unreadable documents.
    void load();
    // The same, with the documents read on a worker thread; the result is applied on this
    // object's thread, and the future finishes after the notification.
    QFuture<void> startLoad();

    // Calls every listener.
    void notify() { Q_EMIT changed(); }

    // Notifies, then writes the settings document; a write failure is in the future.
    QFuture<void> commitSettings();

    // Stores a language choice ("" follows the device), applies it and commits the settings.
    QFuture<void> chooseLanguage(const QString& code);

    // Replaces the current cart with a new empty one (no notification).
    void resetCart();

Q_SIGNALS:
    void changed();

private:
    struct LoadResult;
    void applyLoad(LoadResult result);

    std::unique_ptr<JsonStore> store_;
    Clock clock_;
    AppData data_;
    std::unique_ptr<Operations> operations_;
    Cart cart_;
    bool loaded_ = false;
    std::optional<QString> loadError_;
};

}  // namespace calvera
