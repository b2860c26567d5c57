/*
 * Turns a request to save part of the shop into one queued group of encoded documents, and reads
 * documents back by name. The named savers only work out document names; saveGroup adds the due
 * ones, has writeOf encode each from the AppData, and hands the lot to the writer, whose future
 * the caller gets. Reading goes through State::read and State::numbersOf, which take a document
 * either from an in-memory source, when one is set, or from the folder once its queued writes are
 * done. Both halves meet in State: the loaded periods decide whether writeOf must load before it
 * encodes, and the marks for damaged files are left with the writer.
 */
#include "storage/json_store.h"

#include "storage/store_encode.h"
#include "storage/store_state.h"

#include <QDate>
#include <QFuture>

#include <exception>
#include <stdexcept>
#include <utility>

namespace calvera {

using namespace store;

// ---- state ----

std::optional<JsonDocument> JsonStore::State::read(const QString& name, Shape shape) {
    // With a source set, neither the folder nor the writer's queue is consulted for the text. An
    // absent entry and an empty one both read as nothing without a damage mark, unlike an empty
    // file below.
    if (source) {
        const auto it = source->constFind(name);
        if (it == source->cend() || it->empty()) return std::nullopt;
        std::optional<JsonDocument> doc = JsonDocument::parse(*it);
        if (!doc || !hasShape(doc->root(), shape)) writer.markDamaged(name);
        return doc;
    }
    // A write of this document may still be queued, and reading before it is done would give the
    // older contents.
    writer.waitFor(name);
    // The JSON parser refuses invalid UTF-8 itself, which marks the document damaged below.
    DocumentBytes found = folder.readBytes(name, false);
    if (found.status == ReadStatus::Missing) return std::nullopt;
    if (found.status == ReadStatus::Unreadable) {
        writer.markDamaged(name);
        return std::nullopt;
    }
    // An empty file is no document this program writes (one that a crash or a full disk cut
    // short): it is kept aside too before a write replaces it.
    if (found.bytes.isEmpty()) {
        writer.markDamaged(name);
        return std::nullopt;
    }
    std::optional<JsonDocument> doc = JsonDocument::parse(found.bytes);
    // A document of the wrong shape is marked but still returned, so the caller can use what fits.
    // Only text that does not parse comes back as nothing.
    if (!doc || !hasShape(doc->root(), shape)) writer.markDamaged(name);
    return doc;
}

// Finds the highest numbers a document mentions, even when it is too broken to parse. Parsed JSON
// is searched as a tree; anything else present, empty text included, is marked damaged and scanned
// as plain text. A missing document gives empty highs and no mark, an unreadable one empty highs
// and a mark.
store::NumberHighs JsonStore::State::numbersOf(const QString& name, bool counterKeys) {
    // Declared outside the branches because text is only a view: it must outlive the block that
    // reads the file.
    QByteArray bytes;
    std::string_view text;
    if (source) {
        const auto it = source->constFind(name);
        if (it == source->cend()) return {};
        text = *it;
    } else {
        writer.waitFor(name);
        DocumentBytes found = folder.readBytes(name, false);
        if (found.status == ReadStatus::Unreadable) writer.markDamaged(name);
        if (found.status != ReadStatus::Ok) return {};
        bytes = std::move(found.bytes);
        text = std::string_view(bytes.constData(), size_t(bytes.size()));
    }
    if (std::optional<JsonDocument> doc = text.empty() ? std::nullopt : JsonDocument::parse(text)) {
        NumberHighs highs = highestNumbers(doc->root());
        // With counterKeys the raw text is scanned as well and merged in, so the result covers
        // what either way of looking finds.
        if (counterKeys) highs.add(numbersInText(text, true));
        return highs;
    }
    writer.markDamaged(name);
    return numbersInText(text, counterKeys);
}

// Lists the days that have a sales document, from the folder or from the names in the source.
// Names for which salesDayOfFile gives no day are passed over. Day keys are written YYYY-MM-DD, so
// sorting them as text puts them in date order.
QStringList JsonStore::State::salesDocumentDays() const {
    if (!source) return salesDaysInFolder(folder);
    QStringList days;
    for (auto it = source->cbegin(); it != source->cend(); ++it) {
        const QString day = salesDayOfFile(it.key() + QStringLiteral(".json"));
        if (!day.isEmpty()) days.append(day);
    }
    days.sort();
    return days;
}

JsonStore::JsonStore(DataFolder folder) : state_(std::make_unique<State>(std::move(folder))) {}

JsonStore::~JsonStore() = default;  // the writer finishes its queue when it is destroyed

const DataFolder& JsonStore::folder() const { return state_->folder; }

std::optional<JsonDocument> JsonStore::readJson(const QString& name) { return state_->read(name); }

QFuture<void> JsonStore::writeJson(const QString& name, const JsonValue& value) {
    try {
        // Encoding happens inside the try, so a failure there reaches the caller through the
        // future, as a failure to queue does.
        return state_->writer.enqueue({document(name, value.toJson())});
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
}

QFuture<void> JsonStore::writeDocuments(std::vector<DocumentWrite> documents) {
    try {
        // Every size is checked before the group is handed over, so one document over the cap
        // keeps the whole group from being queued.
        for (const DocumentWrite& d : documents)
            if (qint64(d.bytes.size()) > kDocumentCap) throw StorageError("document too large");
        return state_->writer.enqueue(std::move(documents));
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
}

// The qualified name picks the free function; unqualified, the method would call itself.
std::vector<JsonObject> JsonStore::asMapList(const JsonValue& value) { return calvera::asMapList(value); }

QStringList JsonStore::days() const { return state_->days; }
QSet<QString> JsonStore::loadedDays() const { return state_->loadedDays; }
QSet<QString> JsonStore::loadedMonths() const { return state_->loadedMonths; }
QSet<QString> JsonStore::loadedYears() const { return state_->loadedYears; }
bool JsonStore::savesBlocked() const { return state_->savesBlocked || state_->restoring; }

// A running restore is named first: when both flags are set, the caller is told to wait rather
// than to restore a backup.
std::optional<AppError> JsonStore::State::refusal() const {
    if (restoring) return AppError(QString::fromUtf8(kRestoreRunning));
    if (savesBlocked) return AppError(QString::fromUtf8(kSavedDataUnreadable));
    return std::nullopt;
}

std::optional<AppError> JsonStore::saveRefusal() const { return state_->refusal(); }

void JsonStore::beginRestore() { state_->restoring = true; }
void JsonStore::endRestore() { state_->restoring = false; }
void JsonStore::drain() { state_->writer.drain(); }

// Forgets only which periods are loaded; the list of days stays. A later write of a forgotten day
// makes writeOf load it again before encoding.
void JsonStore::clearLoadedPeriods() {
    state_->loadedDays.clear();
    state_->loadedMonths.clear();
    state_->loadedYears.clear();
}

// ---- groups ----

namespace {

const QString kDays = QStringLiteral("days.json");

// The key of a period document's name ("sales-2025-03-05.json" with prefix "sales-" gives
// "2025-03-05"), or nothing when the name is not of that prefix.
std::optional<QString> periodKey(const QString& name, QLatin1String prefix) {
    if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".json"))) return std::nullopt;
    // The 5 is the length of ".json": for "sales-2025-03-05.json", 21 - 6 - 5 leaves 10 characters
    // from position 6. The key is not checked to be a real date, so "sales-abc.json" gives "abc".
    return name.mid(prefix.size(), name.size() - prefix.size() - 5);
}

}  // namespace

// Encodes into a buffer reused for this name: join fills it, and giveBack lets the writer return
// it afterwards. The full encoding comes as a callable, so its cost is paid only when the kept
// texts are being checked. That check has to come before the bytes are moved into the write.
template <typename Join, typename Fresh>
DocumentWrite JsonStore::State::joinedWrite(const QString& name, Join join, Fresh fresh) {
    std::string bytes = buffers.take(name);
    join(bytes);
    if (checksKeptTexts()) checkKeptText(name, bytes, fresh());
    DocumentWrite write = document(name, std::move(bytes));
    write.giveBack = buffers.giveBackFor(name);
    return write;
}

// Maps a document name to its encoder, which is how a due name finds its way back to the data it
// came from. Period documents may first load their period into data, so data can grow during the
// call.
DocumentWrite JsonStore::State::writeOf(AppData& data, const QString& name, const QStringList& dayList) {
    if (name == QLatin1String("settings.json")) return document(name, encodeSettings(data));
    if (name == QLatin1String("products.json"))
        return joinedWrite(
            name, [&](std::string& out) { encodeProducts(data, out); }, [&] { return encodeProductsFresh(data); });
    if (name == QLatin1String("customers.json"))
        return joinedWrite(
            name, [&](std::string& out) { encodeCustomers(data, out); }, [&] { return encodeCustomersFresh(data); });
    if (name == QLatin1String("suppliers.json"))
        return joinedWrite(
            name, [&](std::string& out) { encodeSuppliers(data, out); }, [&] { return encodeSuppliersFresh(data); });
    if (name == QLatin1String("counters.json")) return document(name, encodeCounters(data));
    if (name == QLatin1String("shifts.json")) return document(name, encodeShifts(data));
    if (name == QLatin1String("held.json")) return document(name, encodeHeld(data));
    // Uses the list passed in, not the member days, because saveGroup adopts a new day only after
    // the whole group is encoded.
    if (name == kDays) return document(name, encodeDays(dayList));
    if (const auto day = periodKey(name, QLatin1String("sales-"))) {
        // The document is replaced whole, so records still only on disk must be in memory first or
        // the write would drop them.
        if (!loadedDays.contains(*day)) loadSalesDays(data, {*day});
        const Period period = Period::ofDayKey(*day);
        // The pointers are collected after the load, which can add sales to the list they point
        // into.
        std::vector<const Sale*> of;
        for (const Sale& s : data.sales)
            if (writtenIn(s, period)) of.push_back(&s);
        return document(name, encodeRecords(of));
    }
    if (const auto month = periodKey(name, QLatin1String("moves-")))
        return periodWrite(data.moves, loadedMonths, Period::ofMonthKey(*month), movesName, &Period::ofMonthKey);
    if (const auto year = periodKey(name, QLatin1String("entries-")))
        return periodWrite(data.entries, loadedYears, Period::ofYearKey(*year), entriesName, &Period::ofYearKey);
    // saveGroup catches this and returns it as a failed future.
    throw std::logic_error("no saver writes " + name.toStdString());
}

// The shared path for moves and entries, which differ only in list, loaded set and the two
// functions for name and period. Loading comes before the indexes are collected, so records just
// read from the file are written back with the rest. The lambdas hold references to locals, which
// is sound because joinedWrite runs them before it returns.
template <typename R>
DocumentWrite JsonStore::State::periodWrite(RecordList<R>& list, QSet<QString>& loaded, const Period& period,
                                            QString (*nameOf)(const QString&), Period (*periodOf)(const QString&)) {
    loadPeriods(list, loaded, {period.key}, nameOf, periodOf);
    std::vector<size_t> of;
    for (size_t i = 0; i < list.size(); ++i)
        if (writtenIn(list[i], period)) of.push_back(i);
    return joinedWrite(
        nameOf(period.key), [&](std::string& out) { joinRecords(out, list, of); },
        [&] { return encodeRecords(list, of); });
}

// Every saver ends here. A refusal returns before the issued numbers or the due documents are
// touched. On an exception only the caller's own names are marked due, since the others were taken
// from the due list.
QFuture<void> JsonStore::State::saveGroup(AppData& data, const QStringList& own) {
    // The guard of the application (AppState::checkCanSave) refuses before anything changes; this
    // one keeps a caller that skipped it from writing over documents memory does not hold.
    if (const std::optional<AppError> refused = refusal()) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(*refused));
    // Every number memory gave stays given, whether or not this group reaches the disk.
    issued.add(countersHighs(data.counters));
    // The caller's names keep their order and come first; due names follow, each once. Own
    // "products.json" with "counters.json" and "products.json" due gives products, then counters.
    QStringList names = own;
    if (!due.empty())
        for (const QString& name : due.names())
            if (!names.contains(name)) names.append(name);
    if (names.isEmpty()) return QtFuture::makeReadyFuture();

    // A sales document of a day the list lacks brings "days.json" with the day added, right after
    // the first sales document.
    QStringList dayList = days;
    // A copy of days is worked on, so an encoding failure leaves the member as it was.
    qsizetype firstSales = -1;
    bool newDay = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto day = periodKey(names[i], QLatin1String("sales-"));
        if (!day) continue;
        if (firstSales < 0) firstSales = i;
        if (!dayList.contains(*day)) {
            dayList.append(*day);
            newDay = true;
        }
    }
    if (newDay) {
        // New days were appended at the end, so the list is put back in order. With names
        // "sales-2025-03-05.json", "counters.json" and that day new, firstSales is 0 and
        // "days.json" goes in at 1. If it is already among the names it keeps its place and is
        // still encoded from the new list.
        dayList.sort();
        if (!names.contains(kDays)) names.insert(firstSales + 1, kDays);
    }

    try {
        // Everything is encoded before anything is queued, so an encoding failure writes nothing.
        std::vector<DocumentWrite> writes;
        writes.reserve(size_t(names.size()));
        for (const QString& name : names) writes.push_back(writeOf(data, name, dayList));
        // Tracking comes before enqueue, which takes the writes away and after which the writer
        // may begin to report on them.
        due.track(writes);
        if (newDay) days = std::move(dayList);
        return writer.enqueue(std::move(writes));
    } catch (...) {
        // Memory holds the change its caller made; the next group writes it.
        due.markDue(own);
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
}

// ---- savers ----

QFuture<void> JsonStore::saveSettings(AppData& data) { return state_->saveGroup(data, {QStringLiteral("settings.json")}); }
QFuture<void> JsonStore::saveProducts(AppData& data) { return state_->saveGroup(data, {QStringLiteral("products.json")}); }
QFuture<void> JsonStore::saveCustomers(AppData& data) { return state_->saveGroup(data, {QStringLiteral("customers.json")}); }
QFuture<void> JsonStore::saveSuppliers(AppData& data) { return state_->saveGroup(data, {QStringLiteral("suppliers.json")}); }
QFuture<void> JsonStore::saveCounters(AppData& data) { return state_->saveGroup(data, {QStringLiteral("counters.json")}); }
QFuture<void> JsonStore::saveShifts(AppData& data) { return state_->saveGroup(data, {QStringLiteral("shifts.json")}); }
QFuture<void> JsonStore::saveHeld(AppData& data) { return state_->saveGroup(data, {QStringLiteral("held.json")}); }

// The date given picks the year, not today's date: any date in 2025 rewrites the whole
// "entries-2025.json".
QFuture<void> JsonStore::saveEntries(AppData& data, const LocalTime& date) {
    return state_->saveGroup(data, {entriesName(yearKey(date))});
}

QFuture<void> JsonStore::saveMoves(AppData& data, const LocalTime& time) {
    return state_->saveGroup(data, {movesName(time.monthKey())});
}

QFuture<void> JsonStore::saveSalesDay(AppData& data, const LocalTime& time) {
    return state_->saveGroup(data, {salesName(time.dayKey())});
}

QFuture<void> JsonStore::saveAfterSale(AppData& data, const Sale& sale, bool withCustomers) {
    // The sale's own time picks both periods. A sale on 2025-03-05 names "sales-2025-03-05.json",
    // "counters.json", "products.json" and "moves-2025-03.json"; if the day is new, saveGroup puts
    // "days.json" second.
    QStringList names = {salesName(sale.time.dayKey()), QStringLiteral("counters.json"), QStringLiteral("products.json"),
                         movesName(sale.time.monthKey())};
    if (withCustomers) names.append(QStringLiteral("customers.json"));
    return state_->saveGroup(data, names);
}

// Only moves and entries look at time; for the other kinds it has no effect on the name.
QString SavedDocument::name() const {
    switch (kind) {
    case Kind::settings: return QStringLiteral("settings.json");
    case Kind::products: return QStringLiteral("products.json");
    case Kind::customers: return QStringLiteral("customers.json");
    case Kind::suppliers: return QStringLiteral("suppliers.json");
    case Kind::counters: return QStringLiteral("counters.json");
    case Kind::shifts: return QStringLiteral("shifts.json");
    case Kind::held: return QStringLiteral("held.json");
    case Kind::moves: return movesName(time.monthKey());
    case Kind::entries: return entriesName(yearKey(time));
    }
    // Reached only by a kind outside the enumerators. writeOf has no encoder for the empty name,
    // so such a save fails.
    return {};
}

// Different entries can mean one document: moves of 3 and of 20 March 2025 both give
// "moves-2025-03.json", which is written once, at its first position.
QFuture<void> JsonStore::saveTogether(AppData& data, const std::vector<SavedDocument>& documents) {
    QStringList names;
    names.reserve(qsizetype(documents.size()));
    for (const SavedDocument& d : documents)
        if (!names.contains(d.name())) names.append(d.name());
    return state_->saveGroup(data, names);
}

// Passes no names of its own, so saveGroup writes just what is due.
QFuture<void> JsonStore::saveDue(AppData& data) { return state_->saveGroup(data, {}); }

bool JsonStore::hasDue() const { return !state_->due.empty(); }

QStringList JsonStore::dueDocuments() const { return state_->due.names(); }

bool JsonStore::dueWaiting() const { return state_->due.waiting(); }

void JsonStore::setDueObserver(std::function<void()> observer) { state_->due.setObserver(std::move(observer)); }

// Compares memory with the files by sale id but reports sale numbers. A file that is missing,
// unreadable or not JSON leaves onDisk empty, so every sale belonging to that document is
// reported.
QStringList JsonStore::salesNotOnDisk(const AppData& data) {
    QStringList numbers;
    for (const QString& name : state_->due.names()) {
        const std::optional<QString> day = periodKey(name, QLatin1String("sales-"));
        if (!day) continue;
        // The ids the file holds now; none when it is missing or cannot be read.
        state_->writer.waitFor(name);
        QSet<QString> onDisk;
        const DocumentBytes found = state_->folder.readBytes(name);
        if (found.status == ReadStatus::Ok)
            if (const std::optional<JsonDocument> doc = JsonDocument::parse(found.bytes))
                for (const JsonObject& o : calvera::asMapList(doc->root()))
                    if (const JsonValue id = o.get("id"); id.isText()) onDisk.insert(id.text());
        // Uses the same test as writeOf, so a sale is looked for in the document it would be
        // written to, even when its time lies in another period.
        const Period period = Period::ofDayKey(*day);
        for (const Sale& sale : data.sales)
            if (writtenIn(sale, period) && !onDisk.contains(sale.id)) numbers.append(sale.number);
    }
    return numbers;
}

std::vector<DamagedDocument> JsonStore::damagedAtLoad() const { return state_->damagedAtLoad; }

// Only a StorageError is absorbed here; any other exception passes on to the caller. Clearing the
// list keeps the entries of an earlier load from being taken for this one's.
void JsonStore::State::keepDamagedOfLoad() {
    try {
        damagedAtLoad = writer.keepDamagedAside();
    } catch (const StorageError&) {
        // The folder could not be settled for the copies: each is made by the write that replaces
        // its file, as before; the load stands.
        damagedAtLoad.clear();
    }
}

}  // namespace calvera
