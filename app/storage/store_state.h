#pragma once
// The JsonStore's state, shared by the files that implement the store: the savers (json_store.cpp),
// loading (json_store_load.cpp) and the backup (json_store_backup.cpp). Not for use outside them.

#include "storage/json_store.h"
#include "storage/store_due.h"
#include "storage/store_encode.h"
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
    // The output buffers of the documents between their writes.
    store::BufferShelf buffers;
    // The highest numbers this run's memory has given (its counters at each load and save): a
    // restore numbers on after them, whatever reached the disk.
    store::NumberHighs issued;
    // The documents the last successful loadAll read as damaged, with their kept copies.
    std::vector<DamagedDocument> damagedAtLoad;
    // When set, documents are read from these encoded texts instead of the folder (a backup's
    // documents, loaded whole before any of them is written).
    const QHash<QString, std::string_view>* source = nullptr;

    // loadAll without its settling of the folder and its clean-up after a failure: the documents
    // read at the time `now`, as the start-up load reads them.
    AppData load(const LocalTime& now);
    // Keeps the copies of the documents the load just read as damaged (damagedAtLoad), so that the
    // shop can be told where they are; a later write of such a document copies nothing again. A
    // copy that cannot be made is left to that write, as before. Never throws.
    void keepDamagedOfLoad();
    // Why a saver refuses now, or nothing.
    std::optional<AppError> refusal() const;

    // The document, or nothing when it is missing, empty or unreadable; one that is unreadable,
    // not JSON or not of the shape is marked damaged.
    std::optional<JsonDocument> read(const QString& name, store::Shape shape = store::Shape::Any);
    auto reader(store::Shape shape) {
        return [this, shape](const QString& name) { return read(name, shape); };
    }
    // The document numbers a document holds: from its records when it is JSON, else from its text
    // (a damaged document still shows the numbers it gave). counterKeys reads "sale": and
    // "refund": values as well. A document that is not JSON is marked damaged.
    store::NumberHighs numbersOf(const QString& name, bool counterKeys = false);
    // The day keys of the sales documents there are (in the folder, or in the source), ascending.
    QStringList salesDocumentDays() const;

    // Writes the documents named by own and every due document (store_due.h), each encoded from
    // memory now, as one group, all or nothing; "days.json" joins when a sales document of a day
    // the list lacks does. Refused while savesBlocked. A group that cannot be encoded (a value JSON
    // cannot hold, a document over the cap) queues nothing and leaves own due. Nothing to write
    // gives a finished future.
    QFuture<void> saveGroup(AppData& data, const QStringList& own);
    // One document by name as its saver writes it from memory; "days.json" holds dayList. The long
    // lists are joined from the records' kept texts into the document's shelved buffer.
    DocumentWrite writeOf(AppData& data, const QString& name, const QStringList& dayList);
    // The write of a document joined by join(out) into its shelved buffer, compared with fresh()
    // when the build checks kept texts.
    template <typename Join, typename Fresh>
    DocumentWrite joinedWrite(const QString& name, Join join, Fresh fresh);

    void loadSalesDays(AppData& data, const QStringList& keys);
    // The highest numbers given by these sales documents (read as numbersOf reads), by the
    // counters' text and, in the folder, by what is kept aside (numbersKeptAside). Marks damaged
    // a sales document holding a number that cannot be counted on. Throws when a read fails.
    store::NumberHighs numbersGiven(const QStringList& salesDocuments);
    // Marks damaged the sales documents of the sales whose numbers cannot be counted on.
    void markUncountableDays(const std::vector<Sale>& sales);
    template <typename R>
    void loadPeriods(RecordList<R>& list, QSet<QString>& loaded, const QStringList& keys,
                     QString (*nameOf)(const QString&), store::Period (*periodOf)(const QString&));

    // The document of one month of moves or year of entries, its records loaded first.
    template <typename R>
    DocumentWrite periodWrite(RecordList<R>& list, QSet<QString>& loaded, const store::Period& period,
                              QString (*nameOf)(const QString&), store::Period (*periodOf)(const QString&));
};

template <typename R>
void JsonStore::State::loadPeriods(RecordList<R>& list, QSet<QString>& loaded, const QStringList& keys,
                                   QString (*nameOf)(const QString&), store::Period (*periodOf)(const QString&)) {
    auto readDoc = reader(store::Shape::ListOfObjects);
    store::loadPeriodDocuments<R>(loaded, keys, readDoc, nameOf, periodOf,
                                  [&list](std::deque<store::ListLoad<R>>& loads) { store::mergePeriods(list, loads); },
                                  [this](const QString& name) { writer.markDamaged(name); });
}

}  // namespace calvera
