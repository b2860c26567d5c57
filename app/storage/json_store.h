#pragma once
// The document store: every document of the data folder by name, written from the AppData (one
// saver a document), the whole AppData built at start-up (loadAll), and the period documents of
// sales (a day each), stock moves (a month each) and ledger entries (a year each) loaded on demand,
// each at most once a run.
//
// Files: the savers in json_store.cpp, loading in json_store_load.cpp, the backup in
// json_store_backup.cpp, over their shared state (store_state.h); document names
// (document_names.h), periods (store_periods.h), encoding (store_encode.h), reading on several
// threads (store_load.h, store_tasks.h) and the documents still to write (store_due.h).
//
// Threads: the store is used from one thread at a time, the one that owns the AppData (loadAll may
// run on a background thread while nothing else uses the store). A saver encodes its documents
// while the caller waits (long lists in chunks on the application thread pool) and hands the bytes
// to the one writer thread; its future finishes when they are on the disk, or holds the failure
// (attach .then(context, ...) and .onFailed(context, ...), or waitForFinished() in tests). Savers
// never throw: a refusal, an encoding error or a document over the cap comes back as an already
// failed future with nothing queued. readJson and the loaders wait for queued writes of the
// documents they read, so they see the latest save; code that reads through folder() directly
// calls drain() first. Loading reads and decodes the documents on several threads.
//
// Encoding: the long lists (products, customers, suppliers, and the records of a month of moves or
// a year of ledger entries) are joined from the compact JSON kept with each record
// (records/kept_text.h): a save encodes only the records changed since their text was made (the
// first save of a list after a load encodes every record once: the load keeps no texts, so as not
// to slow the start), and the bytes are exactly those of a full encoding. Each document's
// output buffer comes back from the writer once written and serves the next write of its kind, so
// a save neither grows nor touches new memory for it (store_encode.h).
//
// Damaged documents: a document whose file exists but cannot be read (over the cap, not UTF-8, not
// JSON, empty, or no regular file at all: a folder, a FIFO, a link or a device, which is never
// opened to wait on) reads as nothing, and the old file is kept aside as "<file>.damaged-<time>"
// (a copy; what is no regular file is moved there instead, so that a folder in a document's place
// never stops the write): by loadAll as it ends for what it read (damagedAtLoad names them), else
// by the first write that replaces it. So does a document that is JSON of another shape than its
// readers take whole (settings.json holding a list, a record list holding a number, counters
// holding a text): it loads as far as it can, and the copy keeps what the load left out. So does a
// counter that cannot be counted on, and a sales document holding a number past twelve digits (the
// number raises no counter).
//
// Memory of a load is bounded for any document within the cap: each record's written size is
// counted as it is read, and a list whose records would be over the cap once written (the readers
// complete every missing field: "{}" as a sale) stops being read there and reads as nothing, as a
// document over the cap does (store_load.h, ListLoad); the days list holds each day once and at
// most 36,525 days (a hundred years), more being damaged. So a loaded shop can always be saved,
// and no one document takes more memory than its records written at the cap: measured, at most
// 256 MB above what the program held and 3 s for the worst document (bench/store_limits_bench).
//
// Days: the days of the load are those of days.json together with those of every sales document
// in the folder, so that no list that misses days (emptied, edited by hand) hides a sales day; the
// list is written again when that changes it.
//
// Numbers: a number once given is never given again. Counters that counters.json does not give
// whole start from the highest numbers of the sales documents, read as text where they are not
// JSON, of the counters' own text and of what is kept aside (copies of damaged documents, the
// folders of replaced documents); a restore numbers on after the replaced shop's numbers too.
//
// Period documents: a record that a sales, moves or ledger document holds although its time lies
// in another period stays with that document (its storedIn names it): the saver of that period
// writes it back there, the saver of its own period leaves it out. No record read is dropped by a
// later save, and no record moves from one document to another.
//
// Memory and disk: every saver (the named savers, saveAfterSale, saveTogether, saveDue) writes one
// group, through the one writer, all or nothing: its own documents and every document that is
// "due", each encoded from memory at that moment. A document is due from the moment memory may
// hold what its file lacks (a group holding it was encoded, or a saver that should have written it
// was refused) until a group encoded after that has written it (store_due.h). So after any group
// ends, either the folder equals memory for every document the group touched, or every document
// whose memory differs from the disk is due, and the next group of any saver writes all of them
// with its own. A failed group leaves all its documents due; one that succeeds clears them (a
// later group that succeeds clears what an earlier failed one left; an earlier one that succeeds
// late clears nothing a later one still holds). A saver refused before queueing (a value JSON
// cannot hold, a document over the cap) queues nothing and leaves its own documents due, since
// its caller has already changed memory. The retry after a failure is saveDue(): it only writes,
// so nothing is applied twice. Each due name maps back to its saver: the fixed documents by name,
// "sales-" day, "moves-" month and "entries-" year by their period, "days.json" from the days
// list (with the days of the sales documents in the group).
//
// After a failed loadAll the savers refuse with an AppError until a later loadAll succeeds, so the
// empty data that stands in for the unreadable documents never replaces them. The application
// checks the same before an action changes anything (AppState::checkCanSave). The raw writes
// (writeJson, writeDocuments), which a restore uses, are not refused and are outside the due
// documents.

#include "records/app_data.h"
#include "records/json.h"
#include "records/local_time.h"
#include "records/values.h"
#include "storage/data_folder.h"
#include "storage/document_names.h"
#include "storage/document_writer.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvera {

// The message of a saver that refuses because the saved data could not be read.
inline constexpr const char* kSavedDataUnreadable =
    "Your saved data could not be read. Restore a backup in Settings.";

// The message of a saver that refuses because a backup is being restored.
inline constexpr const char* kRestoreRunning =
    "A backup is being restored. Try again when it has finished.";

// One document that a change writes, named for JsonStore::saveTogether.
struct SavedDocument {
    enum class Kind { settings, products, customers, suppliers, counters, shifts, held, moves, entries };
    Kind kind;
    LocalTime time;  // moves: a time of the month; entries: a date of the year

    static SavedDocument products() { return {Kind::products, {}}; }
    static SavedDocument customers() { return {Kind::customers, {}}; }
    static SavedDocument suppliers() { return {Kind::suppliers, {}}; }
    static SavedDocument moves(const LocalTime& time) { return {Kind::moves, time}; }
    static SavedDocument entries(const LocalTime& date) { return {Kind::entries, date}; }

    // The document's name ("moves-2025-03.json" for the moves of a time in March 2025).
    QString name() const;
};

// The largest backup text that is made or restored (the whole text, closing braces included):
// sixteen full documents; and the most documents one backup carries. A backup that would be larger
// or carry more is refused when it is made, so every backup this program writes can be restored
// by it. A restore writes at most kBackupMaxDocuments documents and moves aside at most as many
// more, which the group journal holds (kJournalMaxEntries), so a restore killed at any point is
// finished at the next start.
inline constexpr qint64 kBackupCap = 16 * kDocumentCap;
inline constexpr int kBackupMaxDocuments = 50000;

class JsonStore {
public:
    explicit JsonStore(DataFolder folder = DataFolder());
    // Waits until every queued write is on the disk.
    ~JsonStore();
    JsonStore(const JsonStore&) = delete;
    JsonStore& operator=(const JsonStore&) = delete;

    const DataFolder& folder() const;

    // ---- documents by name ----
    // The decoded document, or nothing when it is missing, empty, damaged or not JSON.
    std::optional<JsonDocument> readJson(const QString& name);
    // Writes an already decoded value (its compact JSON) under the name; never refused.
    QFuture<void> writeJson(const QString& name, const JsonValue& value);
    // Writes already encoded documents one after another; the first failure ends the group.
    // Never refused.
    QFuture<void> writeDocuments(std::vector<DocumentWrite> documents);
    static std::vector<JsonObject> asMapList(const JsonValue& value);

    // ---- savers: each writes its whole document from the AppData, with every due document ----
    QFuture<void> saveSettings(AppData& data);
    QFuture<void> saveProducts(AppData& data);
    QFuture<void> saveCustomers(AppData& data);
    QFuture<void> saveSuppliers(AppData& data);
    QFuture<void> saveCounters(AppData& data);
    QFuture<void> saveShifts(AppData& data);  // the last 200 shifts
    QFuture<void> saveHeld(AppData& data);
    // The period savers load their period first when it is not yet in memory, so a save never
    // drops records stored on disk; hence the AppData is not const. Each writes the records of
    // its period and those read from its document, in list order.
    QFuture<void> saveEntries(AppData& data, const LocalTime& date);  // "entries-" year
    QFuture<void> saveMoves(AppData& data, const LocalTime& time);    // "moves-" month
    // "sales-" day, then "days.json" when the day is new.
    QFuture<void> saveSalesDay(AppData& data, const LocalTime& time);
    // One after another, each after the previous has succeeded: the sales document of the sale's
    // day (and "days.json" when the day is new), "counters.json", "products.json", the moves of
    // the sale's month, and "customers.json" when withCustomers is set.
    // The documents are written as one group (DocumentWriter::enqueue): after a crash either all
    // of them are the new ones or none is.
    QFuture<void> saveAfterSale(AppData& data, const Sale& sale, bool withCustomers);
    // Writes the named documents, in the order given, as one group, as each saver would write it:
    // for a change that spans several documents (a payment on account with its ledger, a product
    // with its opening stock move).
    QFuture<void> saveTogether(AppData& data, const std::vector<SavedDocument>& documents);
    // Writes every due document from memory as one group (the retry after a failed write); a
    // finished future when nothing is due.
    QFuture<void> saveDue(AppData& data);
    // Whether some document is due, and which (sorted by name).
    bool hasDue() const;
    QStringList dueDocuments() const;
    // Whether some due document waits for a save that no group under way will make (the last
    // group that held it failed, or it became due without one): what a retry (saveDue) is for.
    // False while every due document is on its way to the disk.
    bool dueWaiting() const;
    // Called after every change of the due documents and of the groups under way (a group
    // encoded, each write's report, a load), on the thread that made it: the writer thread for a
    // write's report. Empty: none. Whoever sets it clears it before it goes away.
    void setDueObserver(std::function<void()> observer);
    // The numbers of the sales and refunds in memory that a due sales document holds and its file
    // lacks (read from the folder now), by document name and then in list order: what would be
    // lost if memory went now. Waits for queued writes of those documents.
    QStringList salesNotOnDisk(const AppData& data);

    // ---- loading ----
    // A new AppData from the documents, with the sales of the last 92 days and the moves and
    // entries of this and the previous month. Throws JsonTypeError when "days.json" is not a list,
    // a held cart or the currency has a value of the wrong type; the store then blocks its savers.
    // Waits for every queued write first, and first finishes a group of writes that a crash
    // interrupted (or discards it when its journal is torn); a failure there (StorageError) also
    // fails the load, as does a document whose read throws (out of memory: StorageError naming
    // it), which is never taken as missing.
    // The days are the list's together with those of the sales documents in the folder (a list
    // that misses one, or is damaged, is written again). Counters that "counters.json" does not
    // give whole (missing, damaged, a counter that cannot be counted on) start from the highest
    // numbers given (see Numbers above), and every counter is raised to the highest number in
    // memory (also when a later load brings older sales). What memory then holds that the files
    // lack is written by the next save.
    AppData loadAll(const LocalTime& now);
    void loadSalesDay(AppData& data, const QString& day);     // YYYY-MM-DD
    void loadMoves(AppData& data, const QString& month);      // YYYY-MM
    void loadEntries(AppData& data, const QString& year);     // YYYY
    // Every listed day between the day keys of start and end, both included.
    void loadSalesRange(AppData& data, const LocalTime& start, const LocalTime& end);

    // ---- backup ----
    // The backup text: the format marker, the version, the time `now` and every document of the
    // folder with a backup name (the fixed documents, then the listed sales days with their months
    // and years and the current month, then every other such document in name order). A missing
    // document is left out; so is a damaged one (not UTF-8, not JSON, over the cap, not a regular
    // file), which is kept aside (a copy, unless one of the same bytes is kept already; a file
    // that is not regular is marked damaged, set aside before its next write) and named in
    // leftOut, so that one damaged document never stops every backup.
    // Throws AppError when the backup would exceed kBackupCap or kBackupMaxDocuments, StorageError
    // when a copy cannot be kept. Waits for every queued write first.
    std::string exportBackup(const LocalTime& now, QStringList* leftOut = nullptr);
    // Replaces the whole set of documents with the backup's. Before the first write it checks the
    // text and every document in it, reading only the backup: the names (each a whole backup name,
    // none twice), the count (the counters it may add included) and the sizes, the shape of each
    // document and its counters and numbers, the whole backup loaded into a fresh AppData by the
    // start-up load's own reading (strict readers and memory bound included), and every period
    // document the start does not load read as a report would. What the start would read as
    // damaged (so load as nothing) refuses the restore, naming the document, so that what is
    // restored loads as the backup carries it. The counters written are raised above every number
    // given: by the backup's sales, by this run's memory, and by the replaced shop's counters,
    // documents and kept copies, so no number is issued twice. Then, as one journaled group (a crash leaves all of it or
    // none, DocumentWriter::enqueueReplacingAll), it writes the backup's documents and moves every
    // other backup-named document out of the folder; every document replaced or removed is kept
    // in one aside folder inside the data folder, named by the time `now`. Gives that folder's
    // path, or an empty text when nothing was replaced. Forgets the loaded periods; the savers
    // then refuse until a loadAll succeeds.
    // Throws AppError for a text that is not an acceptable backup and JsonTypeError for a version
    // that is not a number; nothing is written then and saving stays as it was. A failure while
    // writing before the group counted changes nothing and leaves saving as it was; one after it
    // counted is finished at once when the folder allows, else at the next start (the savers
    // refuse meanwhile). Savers refuse with kRestoreRunning while it runs.
    QString restoreBackup(std::string_view text, const LocalTime& now = LocalTime::now());
    // restoreBackup, then the store stands as after a successful loadAll at the time now, and the
    // AppData that loadAll would give is given, taken from the check's own load of the backup
    // (with the counters as written) instead of reading the folder again. Throws as restoreBackup.
    struct RestoredShop {
        QString aside;
        AppData data;
    };
    RestoredShop restoreAndLoad(std::string_view text, const LocalTime& now);
    // Makes the savers refuse with kRestoreRunning from beginRestore to endRestore, for a restore
    // run on another thread with the load that follows it (restoreBackup then leaves it set).
    void beginRestore();
    void endRestore();

    // ---- state ----
    QStringList days() const;
    QSet<QString> loadedDays() const;
    QSet<QString> loadedMonths() const;
    QSet<QString> loadedYears() const;
    // Forgets which periods are in memory (after a restore has written its documents).
    void clearLoadedPeriods();
    // The documents that the last successful loadAll read as damaged (see Damaged documents above),
    // sorted by name, each with the path of its copy, which the load kept aside as it ended (empty
    // when it could not: the copy is then made before the first write replaces the file). A load
    // that fails leaves the list as it was.
    std::vector<DamagedDocument> damagedAtLoad() const;
    // True after a failed loadAll or a restore, until a loadAll succeeds, and while a restore runs.
    bool savesBlocked() const;
    // The refusal every saver gives now (a restore running, or the saved data unreadable), or
    // nothing: for a check before an operation changes anything.
    std::optional<AppError> saveRefusal() const;

    // Waits until every write queued so far is done.
    void drain();

private:
    QString restore(std::string_view text, const LocalTime& now, AppData* loaded);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace calvera
