#include "storage/json_store.h"

#include "storage/store_encode.h"
#include "storage/store_state.h"

#include <QDate>
#include <QPromise>

#include <algorithm>
#include <exception>
#include <utility>

namespace calvera {

using namespace store;

namespace {

QFuture<void> failedFuture(std::exception_ptr e) {
    QPromise<void> p;
    p.start();
    p.setException(e);
    p.finish();
    return p.future();
}

}  // namespace

// ---- state ----

std::optional<JsonDocument> JsonStore::State::read(const QString& name, Shape shape) {
    if (source) {
        const auto it = source->constFind(name);
        if (it == source->cend() || it->empty()) return std::nullopt;
        std::optional<JsonDocument> doc = JsonDocument::parse(*it);
        if (!doc || !hasShape(doc->root(), shape)) writer.markDamaged(name);
        return doc;
    }
    writer.waitFor(name);
    // The JSON parser refuses invalid UTF-8 itself, which marks the document damaged below.
    DocumentBytes found = folder.readBytes(name, false);
    if (found.status == ReadStatus::Missing) return std::nullopt;
    if (found.status == ReadStatus::Unreadable) {
        writer.markDamaged(name);
        return std::nullopt;
    }
    if (found.bytes.isEmpty()) return std::nullopt;
    std::optional<JsonDocument> doc = JsonDocument::parse(found.bytes);
    if (!doc || !hasShape(doc->root(), shape)) writer.markDamaged(name);
    return doc;
}

template <typename Build>
QFuture<void> JsonStore::State::save(Build build) {
    if (const std::optional<AppError> refused = refusal()) return failedFuture(std::make_exception_ptr(*refused));
    try {
        return writer.enqueue(build());
    } catch (...) {
        return failedFuture(std::current_exception());
    }
}

JsonStore::JsonStore(DataFolder folder) : state_(std::make_unique<State>(std::move(folder))) {}

JsonStore::~JsonStore() = default;  // the writer finishes its queue when it is destroyed

const DataFolder& JsonStore::folder() const { return state_->folder; }

std::optional<JsonDocument> JsonStore::readJson(const QString& name) { return state_->read(name); }

QFuture<void> JsonStore::writeJson(const QString& name, const JsonValue& value) {
    try {
        return state_->writer.enqueue({document(name, value.toJson())});
    } catch (...) {
        return failedFuture(std::current_exception());
    }
}

QFuture<void> JsonStore::writeDocuments(std::vector<DocumentWrite> documents) {
    try {
        for (const DocumentWrite& d : documents)
            if (qint64(d.bytes.size()) > kDocumentCap) throw StorageError("document too large");
        return state_->writer.enqueue(std::move(documents));
    } catch (...) {
        return failedFuture(std::current_exception());
    }
}

std::vector<JsonObject> JsonStore::asMapList(const JsonValue& value) { return calvera::asMapList(value); }

QStringList JsonStore::days() const { return state_->days; }
QSet<QString> JsonStore::loadedDays() const { return state_->loadedDays; }
QSet<QString> JsonStore::loadedMonths() const { return state_->loadedMonths; }
QSet<QString> JsonStore::loadedYears() const { return state_->loadedYears; }
bool JsonStore::savesBlocked() const { return state_->savesBlocked || state_->restoring; }

std::optional<AppError> JsonStore::State::refusal() const {
    if (restoring) return AppError(QString::fromUtf8(kRestoreRunning));
    if (savesBlocked) return AppError(QString::fromUtf8(kSavedDataUnreadable));
    return std::nullopt;
}

std::optional<AppError> JsonStore::saveRefusal() const { return state_->refusal(); }

void JsonStore::beginRestore() { state_->restoring = true; }
void JsonStore::endRestore() { state_->restoring = false; }
void JsonStore::drain() { state_->writer.drain(); }

void JsonStore::clearLoadedPeriods() {
    state_->loadedDays.clear();
    state_->loadedMonths.clear();
    state_->loadedYears.clear();
}

// ---- savers ----

QFuture<void> JsonStore::saveSettings(const AppData& data) {
    return state_->save([&] {
        return std::vector{document(QStringLiteral("settings.json"), encodeSettings(data))};
    });
}

QFuture<void> JsonStore::saveProducts(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("products.json"), encodeProducts(data))}; });
}

QFuture<void> JsonStore::saveCustomers(const AppData& data) {
    return state_->save([&] { return std::vector{state_->customersWrite(data)}; });
}

QFuture<void> JsonStore::saveSuppliers(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("suppliers.json"), encodeSuppliers(data))}; });
}

QFuture<void> JsonStore::saveCounters(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("counters.json"), encodeCounters(data))}; });
}

QFuture<void> JsonStore::saveShifts(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("shifts.json"), encodeShifts(data))}; });
}

QFuture<void> JsonStore::saveHeld(const AppData& data) {
    return state_->save([&] { return std::vector{document(QStringLiteral("held.json"), encodeHeld(data))}; });
}

QFuture<void> JsonStore::saveEntries(AppData& data, const LocalTime& date) {
    return state_->save([&] { return std::vector{state_->entriesWrite(data, date)}; });
}

template <typename R>
DocumentWrite JsonStore::State::periodWrite(std::vector<R>& list, QSet<QString>& loaded, const Period& period,
                                            QString (*nameOf)(const QString&), Period (*periodOf)(const QString&)) {
    loadPeriods(list, loaded, {period.key}, nameOf, periodOf);
    std::vector<const R*> of;
    for (const R& r : list)
        if (writtenIn(r, period)) of.push_back(&r);
    return document(nameOf(period.key), encodeRecords(of));
}

DocumentWrite JsonStore::State::entriesWrite(AppData& data, LocalTime date) {
    // date is a copy: the caller's time may live in a list that the load reorders.
    return periodWrite(data.entries, loadedYears, Period::yearOf(date), entriesName, &Period::ofYearKey);
}

DocumentWrite JsonStore::State::movesWrite(AppData& data, LocalTime time) {
    DocumentWrite w = periodWrite(data.moves, loadedMonths, Period::monthOf(time), movesName, &Period::ofMonthKey);
    due.track(w);
    return w;
}

DocumentWrite JsonStore::State::customersWrite(const AppData& data) {
    DocumentWrite w = document(QStringLiteral("customers.json"), encodeCustomers(data));
    due.track(w);
    return w;
}

QFuture<void> JsonStore::saveMoves(AppData& data, const LocalTime& time) {
    return state_->save([&] { return std::vector{state_->movesWrite(data, time)}; });
}

DocumentWrite JsonStore::State::salesWrite(AppData& data, LocalTime time) {
    const Period day = Period::dayOf(time);
    if (!loadedDays.contains(day.key)) loadSalesDays(data, {day.key});
    std::vector<const Sale*> of;
    for (const Sale& s : data.sales)
        if (writtenIn(s, day)) of.push_back(&s);
    DocumentWrite w = document(salesName(day.key), encodeRecords(of));
    due.track(w);
    return w;
}

std::vector<DocumentWrite> JsonStore::State::salesDayWrites(AppData& data, LocalTime time,
                                                            std::optional<QStringList>& newDays) {
    const QString day = time.dayKey();
    std::vector<DocumentWrite> writes;
    writes.push_back(salesWrite(data, time));

    const bool newDay = !days.contains(day);
    if (newDay || due.contains(QStringLiteral("days.json"))) {
        QStringList list = days;
        if (newDay) {
            list.append(day);
            list.sort();
        }
        DocumentWrite w = document(QStringLiteral("days.json"), encodeDays(list));
        due.track(w);
        writes.push_back(std::move(w));
        newDays = std::move(list);
    }
    return writes;
}

QFuture<void> JsonStore::saveSalesDay(AppData& data, const LocalTime& time) {
    return state_->save([&] {
        std::optional<QStringList> newDays;
        std::vector<DocumentWrite> writes = state_->salesDayWrites(data, time, newDays);
        if (newDays) state_->days = std::move(*newDays);
        return writes;
    });
}

QFuture<void> JsonStore::saveAfterSale(AppData& data, const Sale& sale, bool withCustomers) {
    return state_->save([&] {
        // Everything is encoded before anything is queued, so an encoding failure writes nothing.
        const LocalTime time = sale.time;  // the sale may move in the list when its day is loaded
        std::optional<QStringList> newDays;
        std::vector<DocumentWrite> sales = state_->salesDayWrites(data, time, newDays);
        DocumentWrite moves = state_->movesWrite(data, time);
        std::vector<DocumentWrite> writes = std::move(sales);
        writes.push_back(document(QStringLiteral("counters.json"), encodeCounters(data)));
        writes.push_back(document(QStringLiteral("products.json"), encodeProducts(data)));
        writes.push_back(std::move(moves));

        // What an earlier failed save left unwritten, unless this save writes it anyway.
        const QStringList left = state_->due.names();
        bool customers = withCustomers;
        for (const QString& name : left) {
            auto written = [&](const DocumentWrite& w) { return w.name == name; };
            if (std::any_of(writes.begin(), writes.end(), written)) continue;
            const QDate day = QDate::fromString(name, QStringLiteral("'sales-'yyyy-MM-dd'.json'"));
            const QDate month = QDate::fromString(name, QStringLiteral("'moves-'yyyy-MM'.json'"));
            if (day.isValid())
                writes.push_back(state_->salesWrite(data, LocalTime::fromDate(day)));
            else if (month.isValid())
                writes.push_back(state_->movesWrite(data, LocalTime::fromDate(month)));
            else if (name == QLatin1String("customers.json"))
                customers = true;
        }
        if (customers) writes.push_back(state_->customersWrite(data));
        if (newDays) state_->days = std::move(*newDays);
        return writes;
    });
}

QFuture<void> JsonStore::saveTogether(AppData& data, const std::vector<SavedDocument>& documents) {
    return state_->save([&] {
        // Everything is encoded before anything is queued, so an encoding failure writes nothing.
        std::vector<DocumentWrite> writes;
        writes.reserve(documents.size());
        for (const SavedDocument& d : documents) {
            switch (d.kind) {
            case SavedDocument::Kind::settings:
                writes.push_back(document(QStringLiteral("settings.json"), encodeSettings(data)));
                break;
            case SavedDocument::Kind::products:
                writes.push_back(document(QStringLiteral("products.json"), encodeProducts(data)));
                break;
            case SavedDocument::Kind::customers: writes.push_back(state_->customersWrite(data)); break;
            case SavedDocument::Kind::suppliers:
                writes.push_back(document(QStringLiteral("suppliers.json"), encodeSuppliers(data)));
                break;
            case SavedDocument::Kind::counters:
                writes.push_back(document(QStringLiteral("counters.json"), encodeCounters(data)));
                break;
            case SavedDocument::Kind::shifts:
                writes.push_back(document(QStringLiteral("shifts.json"), encodeShifts(data)));
                break;
            case SavedDocument::Kind::held:
                writes.push_back(document(QStringLiteral("held.json"), encodeHeld(data)));
                break;
            case SavedDocument::Kind::moves: writes.push_back(state_->movesWrite(data, d.time)); break;
            case SavedDocument::Kind::entries: writes.push_back(state_->entriesWrite(data, d.time)); break;
            }
        }
        return writes;
    });
}

}  // namespace calvera
