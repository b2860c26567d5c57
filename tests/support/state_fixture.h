#pragma once
// An AppState over a real data folder in a temporary directory, with a clock the test sets, and
// what tests of it share: blocking a document's writes, planting a document, reading back what the
// next start of the program would load. Used by GoogleTest fixtures and screen tests alike.

#include "frame/app_state.h"
#include "records/json.h"
#include "storage/data_folder.h"
#include "storage/json_store.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace calvera::test {

class TempState {
public:
    QTemporaryDir tmp;
    LocalTime now = LocalTime::fromParts(2025, 6, 1, 10, 0);
    std::unique_ptr<AppState> state;
    int notifications = 0;  // changed() since the last open()

    TempState() = default;
    explicit TempState(LocalTime at) : now(at) {}
    TempState(const TempState&) = delete;
    TempState& operator=(const TempState&) = delete;

    // A new AppState over the folder, loaded as at the program's start (the one before is
    // dropped first, as at a restart); the clock reads now.
    AppState& open() {
        state.reset();
        state = std::make_unique<AppState>(std::make_unique<JsonStore>(folder()), [this] { return now; });
        QObject::connect(state.get(), &AppState::changed, [this] { ++notifications; });
        state->load();
        notifications = 0;
        return *state;
    }

    AppData& data() { return state->data(); }
    DataFolder folder() const { return DataFolder(QStringLiteral("calvera"), tmp.path()); }
    QString dir() const { return folder().directory(); }
    // The file of a document ("products.json", "days.json", ...).
    QString fileOf(const QString& document) const { return folder().fileOf(document); }

    // A folder where the document's file belongs makes every write of it fail.
    bool block(const QString& document) const { return QDir().mkpath(fileOf(document)); }
    bool unblock(const QString& document) const { return QDir(fileOf(document)).removeRecursively(); }

    // Writes bytes as the document's file, as if an earlier run had left them.
    bool put(const QString& document, const QByteArray& bytes) const {
        if (!QDir().mkpath(dir())) return false;
        QFile f(fileOf(document));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    // The document's file as stored, "(missing)" when there is none.
    QByteArray raw(const QString& document) const {
        QFile f(fileOf(document));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("(missing)");
    }

    // The data folder as the next start reads it, once every write has ended.
    AppData reread() {
        if (state) state->store().drain();
        JsonStore fresh(folder());
        return fresh.loadAll(now);
    }

    // The records of a stored list document, read back through their readers.
    template <typename R>
    std::vector<R> stored(const QString& document) {
        if (state) state->store().drain();
        std::vector<R> out;
        QFile f(fileOf(document));
        if (!f.open(QIODevice::ReadOnly)) return out;
        auto parsed = JsonDocument::parse(f.readAll());
        if (!parsed) return out;
        for (const JsonObject& o : JsonStore::asMapList(parsed->root())) out.push_back(R::fromJson(o));
        return out;
    }
};

// The text of a backup of a small shop: a store name, a language, one product in "Eye care" and
// one held sale.
inline std::string smallShopBackup(const QString& language) {
    TempState other;
    AppState& s = other.open();
    s.data().settings.language = language;
    s.data().settings.storeName = QStringLiteral("Restored Pharmacy");
    s.data().settings.setupDone = true;
    auto p = std::make_shared<Product>(QStringLiteral("Lumidrop 10 ml"), QStringLiteral("bottle"), 1450);
    p->category = QStringLiteral("Eye care");
    p->trackStock = false;
    s.data().products.insertOrAssign(p->id, p);
    s.commitSettings().waitForFinished();
    s.store().saveProducts(s.data()).waitForFinished();
    s.addToCart(p);
    s.holdSale().waitForFinished();
    return s.exportBackup();
}

}  // namespace calvera::test
