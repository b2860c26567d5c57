#pragma once
// The JsonStore's state, shared by the files that implement the store: the savers (json_store.cpp),
// loading (json_store_load.cpp) and the backup (json_store_backup.cpp). Not for use outside them.

#include "storage/json_store.h"
#include "storage/store_due.h"
#include "storage/store_load.h"
#include "storage/store_periods.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace calvera {

struct JsonStore::State {
    explicit State(DataFolder f) : folder(f), writer(std::move(f)) {}

    DataFolder folder;
    DocumentWriter writer;
    QStringList days;
    QSet<QString> loadedDays, loadedMonths, loadedYears;
    std::atomic<bool> savesBlocked{false};
    // A restore runs: every saver refuses (kRestoreRunning) until it ends.
    std::atomic<bool> restoring{false};
    store::DueDocuments due;
    // When set, documents are read from these encoded texts instead of the folder (a backup's
    // documents, loaded whole before any of them is written).
    const QHash<QString, std::string_view>* source = nullptr;

    // loadAll without its settling of the folder and its clean-up after a failure: the documents
    // read at the time `now`, as the start-up load reads them.
    AppData load(const LocalTime& now);
    // Why a saver refuses now, or nothing.
    std::optional<AppError> refusal() const;

    // The document, or nothing when it is missing, empty or unreadable; one that is unreadable,
    // not JSON or not of the shape is marked damaged.
    std::optional<JsonDocument> read(const QString& name, store::Shape shape = store::Shape::Any);
    auto reader(store::Shape shape) {
        return [this, shape](const QString& name) { return read(name, shape); };
    }

    // Queues the writes that build gives; a refusal or a failure of build is a failed future with
    // nothing queued.
    template <typename Build>
    QFuture<void> save(Build build);

    void loadSalesDays(AppData& data, const QStringList& keys);
    template <typename R>
    void loadPeriods(std::vector<R>& list, QSet<QString>& loaded, const QStringList& keys,
                     QString (*nameOf)(const QString&), store::Period (*periodOf)(const QString&));

    DocumentWrite customersWrite(const AppData& data);
    DocumentWrite salesWrite(AppData& data, LocalTime time);
    // The sales document of the time's day and, when the day is new, "days.json"; the days list
    // that the writes hold goes to newDays, for the caller to keep once everything is encoded.
    std::vector<DocumentWrite> salesDayWrites(AppData& data, LocalTime time,
                                              std::optional<QStringList>& newDays);
    DocumentWrite movesWrite(AppData& data, LocalTime time);
    DocumentWrite entriesWrite(AppData& data, LocalTime date);
    // The document of one month of moves or year of entries, its records loaded first.
    template <typename R>
    DocumentWrite periodWrite(std::vector<R>& list, QSet<QString>& loaded, const store::Period& period,
                              QString (*nameOf)(const QString&), store::Period (*periodOf)(const QString&));
};

template <typename R>
void JsonStore::State::loadPeriods(std::vector<R>& list, QSet<QString>& loaded, const QStringList& keys,
                                   QString (*nameOf)(const QString&), store::Period (*periodOf)(const QString&)) {
    const QStringList periods = store::markNew(loaded, keys);
    if (periods.isEmpty()) return;
    store::TaskGroup group;
    auto readDoc = reader(store::Shape::ListOfObjects);
    std::deque<store::ListLoad<R>> loads(size_t(periods.size()));
    for (qsizetype i = 0; i < periods.size(); ++i)
        store::scheduleList(group, readDoc, nameOf(periods[i]), loads[size_t(i)],
                            store::periodRecords<R>(periodOf(periods[i])));
    group.run();
    store::mergePeriods(list, loads);
}

}  // namespace calvera
