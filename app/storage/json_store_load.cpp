#include "storage/json_store.h"

#include "records/cart_ids.h"

#include "storage/store_encode.h"
#include "storage/store_state.h"

#include <QDate>

#include <deque>
#include <exception>

namespace calvera {

using namespace store;

namespace {

// 92 days of 24 hours: how far back start-up loads sales.
constexpr int64_t kRecentSalesSecs = 92LL * 24 * 3600;

const QString kDaysDocument = QStringLiteral("days.json");
const QString kCountersDocument = QStringLiteral("counters.json");

}  // namespace

// ---- loading ----

void JsonStore::State::loadSalesDays(AppData& data, const QStringList& keys) {
    auto readDoc = reader(Shape::ListOfObjects);
    bool merged = false;
    loadPeriodDocuments<Sale>(loadedDays, keys, readDoc, salesName, &Period::ofDayKey,
                              [&](std::deque<ListLoad<Sale>>& loads) {
                                  mergeSales(data.sales, loads);
                                  merged = true;
                              });
    // A counter below a number now in memory would give that number again.
    if (merged && raiseCounters(data.counters, highestNumbers(data.sales))) due.markDue({kCountersDocument});
}

void JsonStore::loadSalesDay(AppData& data, const QString& day) { state_->loadSalesDays(data, {day}); }

void JsonStore::loadMoves(AppData& data, const QString& month) {
    state_->loadPeriods(data.moves, state_->loadedMonths, {month}, movesName, &Period::ofMonthKey);
}

void JsonStore::loadEntries(AppData& data, const QString& year) {
    state_->loadPeriods(data.entries, state_->loadedYears, {year}, entriesName, &Period::ofYearKey);
}

void JsonStore::loadSalesRange(AppData& data, const LocalTime& start, const LocalTime& end) {
    const QString first = start.dayKey();
    const QString last = end.dayKey();
    QStringList keys;
    for (const QString& day : state_->days)
        if (day >= first && day <= last) keys.append(day);
    state_->loadSalesDays(data, keys);
}

AppData JsonStore::loadAll(const LocalTime& now) {
    State& s = *state_;
    const QSet<QString> keptDays = s.loadedDays, keptMonths = s.loadedMonths, keptYears = s.loadedYears;
    try {
        // Every queued write done, and a group that a crash interrupted finished or discarded.
        s.writer.settle();
        // Memory is about to be what the folder holds: nothing of earlier memory is due any more.
        s.due.clear();
        AppData data = s.load(now);
        s.savesBlocked = false;
        s.keepDamagedOfLoad();
        return data;
    } catch (...) {
        // Nothing of a failed load stays in memory.
        s.loadedDays = keptDays;
        s.loadedMonths = keptMonths;
        s.loadedYears = keptYears;
        s.savesBlocked = true;
        throw;
    }
}

AppData JsonStore::State::load(const LocalTime& now) {
    State& s = *this;
    {
        // Every document is read and decoded at once, on several threads; the records are then
        // taken in the documented order, so the step that fails first is the one that raises.
        auto readDoc = s.reader(Shape::ListOfObjects);
        auto readSettings = s.reader(Shape::Object);
        auto readCounters = s.reader(Shape::ObjectOfNumbers);
        auto readDays = s.reader(Shape::ListOfTexts);
        TaskGroup group;

        // The days list comes first: it names the sales documents to read.
        const DocLoad daysDoc = store::readDoc(readDays, kDaysDocument);
        const JsonValue daysValue = daysDoc.root();
        const bool daysOk = daysValue.isNull() || daysValue.isList();
        QStringList days;
        // The sales days found by listing the folder, once it was listed.
        std::optional<QStringList> folderDays;
        bool daysRebuilt = false;
        if (daysValue.isList()) {
            for (const JsonValue& d : daysValue.list())
                if (d.isText()) days.append(d.text());
        } else if (daysOk) {
            // A damaged days list (unreadable, not JSON, empty, null), or none beside sales
            // documents, would hide those days from history for good once the next sale wrote the
            // list again: it is made again from the sales documents in the folder. The damaged
            // file is kept aside before the list replaces it (read marked it).
            folderDays = salesDaysInFolder(s.folder);
            days = *folderDays;
            daysRebuilt = !days.isEmpty() || daysDoc.doc || s.writer.isMarkedDamaged(kDaysDocument);
        }

        DocLoad settings, counters;
        ListLoad<std::shared_ptr<Product>> products;
        ListLoad<std::shared_ptr<Customer>> customers;
        ListLoad<Supplier> suppliers;
        // Records that the readers complete with defaults can take more room written than read.
        products.measure = customers.measure = suppliers.measure = true;
        ListLoad<Shift> shifts;
        ListLoad<Cart> held;

        // Recent sales: the listed days not before the day 92 days of 24 hours ago.
        const QString cutoff = now.addSecs(-kRecentSalesSecs).dayKey();
        QStringList recent;
        if (daysOk)
            for (const QString& d : days)
                if (d >= cutoff) recent.append(d);
        const QStringList saleDays = markNew(s.loadedDays, recent);
        std::deque<ListLoad<Sale>> sales(size_t(saleDays.size()));

        // Moves and entries of this month and the previous one (and of their years).
        const LocalTime prev = LocalTime::fromDate(QDate(now.year(), now.month(), 1).addMonths(-1));
        const QStringList months = daysOk ? markNew(s.loadedMonths, {now.monthKey(), prev.monthKey()}) : QStringList();
        const QStringList years = daysOk ? markNew(s.loadedYears, {yearKey(now), yearKey(prev)}) : QStringList();
        std::deque<ListLoad<StockMove>> moves(size_t(months.size()));
        std::deque<ListLoad<LedgerEntry>> entries(size_t(years.size()));

        // The large documents first, so that no thread starts one late.
        scheduleList(group, readDoc, QStringLiteral("products.json"), products,
                     [](const JsonObject& o) { return std::make_shared<Product>(Product::fromJson(o)); });
        for (qsizetype i = 0; i < months.size(); ++i)
            scheduleList(group, readDoc, movesName(months[i]), moves[size_t(i)],
                         periodRecords<StockMove>(Period::ofMonthKey(months[i])));
        scheduleList(group, readDoc, QStringLiteral("customers.json"), customers,
                     [](const JsonObject& o) { return std::make_shared<Customer>(Customer::fromJson(o)); });
        for (qsizetype i = 0; i < saleDays.size(); ++i)
            scheduleList(group, readDoc, salesName(saleDays[i]), sales[size_t(i)],
                         periodRecords<Sale>(Period::ofDayKey(saleDays[i])));
        for (qsizetype i = 0; i < years.size(); ++i)
            scheduleList(group, readDoc, entriesName(years[i]), entries[size_t(i)],
                         periodRecords<LedgerEntry>(Period::ofYearKey(years[i])));
        scheduleDoc(group, readSettings, QStringLiteral("settings.json"), settings);
        scheduleList(group, readDoc, QStringLiteral("suppliers.json"), suppliers, &Supplier::fromJson);
        scheduleDoc(group, readCounters, QStringLiteral("counters.json"), counters);
        scheduleList(group, readDoc, QStringLiteral("shifts.json"), shifts, &Shift::fromJson);
        scheduleList(group, readDoc, QStringLiteral("held.json"), held,
                     [now](const JsonObject& o) { return Cart::fromJson(o, [now] { return now; }); });

        group.run();

        // Counters that counters.json does not give whole (missing, damaged, of another shape, a
        // counter missing or not a number) start from the highest numbers of the sales documents
        // in the folder: those read above count through memory below, the others are read here
        // for their numbers alone. Counters that are whole cost nothing more.
        const JsonValue countersValue = counters.root();
        bool countersWhole = hasShape(countersValue, Shape::ObjectOfNumbers);
        for (const NumberedCounter& c : kNumberedCounters)
            if (countersWhole && !countersValue.object().get(c.key).isNumber()) countersWhole = false;
        NumberHighs highs;
        if (!countersWhole && daysOk) {
            if (!folderDays) folderDays = salesDaysInFolder(s.folder);
            const QSet<QString> readAbove(saleDays.begin(), saleDays.end());
            auto readAny = s.reader(Shape::Any);
            std::deque<NumberLoad> numbers;
            TaskGroup scan;
            for (const QString& day : *folderDays)
                if (!readAbove.contains(day)) scheduleNumbers(scan, readAny, salesName(day), numbers.emplace_back());
            scan.run();
            for (const NumberLoad& n : numbers) {
                if (n.error) std::rethrow_exception(n.error);
                highs.add(n.highs);
            }
        }

        // The period lists are merged on threads of their own while this one takes the fixed
        // documents; only the fixed documents and the days list can fail.
        AppData data;
        std::exception_ptr salesError, periodsError;
        NumberHighs salesHighs;
        TaskGroup merges;
        merges.add([&] {
            try {
                mergeSales(data.sales, sales);
                salesHighs = highestNumbers(data.sales);
            } catch (...) {
                salesError = std::current_exception();
            }
        });
        merges.add([&] {
            try {
                // The current month was named first, so the previous month's records come first.
                mergePeriods(data.moves, moves);
                mergePeriods(data.entries, entries);
            } catch (...) {
                periodsError = std::current_exception();
            }
        });
        std::exception_ptr fixedError;
        try {
            if (settings.root().isObject()) data.settings = Settings::fromJson(settings.root().object());
            const int64_t productsWritten = products.writtenSize(), customersWritten = customers.writtenSize(),
                          suppliersWritten = suppliers.writtenSize();
            std::vector<std::shared_ptr<Product>> productList = products.take();
            data.products.reserve(productList.size());
            for (auto& p : productList) {
                const QString id = p->id;
                data.products.insertOrAssign(id, std::move(p));
            }
            std::vector<std::shared_ptr<Customer>> customerList = customers.take();
            data.customers.reserve(customerList.size());
            for (auto& c : customerList) {
                const QString id = c->id;
                data.customers.insertOrAssign(id, std::move(c));
            }
            for (Supplier& sup : suppliers.take()) {
                const QString id = sup.id;
                data.suppliers.insertOrAssign(id, std::move(sup));
            }
            // A list that would be over the cap when written could never be saved again: it reads
            // as nothing, as a document over the cap does, and is kept aside before the first
            // write replaces it. The measured size is exact unless ids repeat (the map keeps one
            // of them); only when it is over is the map's document encoded to be sure.
            const auto refuseUnwritable = [&](auto& map, int64_t measured, const char* name, auto encode) {
                if (measured <= kDocumentCap || fitsWhenWritten(encode)) return;
                map.clear();
                s.writer.markDamaged(QString::fromLatin1(name));
            };
            refuseUnwritable(data.products, productsWritten, "products.json", [&] { return encodeProducts(data); });
            refuseUnwritable(data.customers, customersWritten, "customers.json", [&] { return encodeCustomers(data); });
            refuseUnwritable(data.suppliers, suppliersWritten, "suppliers.json", [&] { return encodeSuppliers(data); });
            if (countersValue.isObject())
                for (const JsonField& f : countersValue.object())
                    if (f.value.isNumber())
                        data.counters.insertOrAssign(f.keyText(), f.value.intValue());
            data.shifts = shifts.take();
            data.held = held.take();
            makeCartIdsDistinct(data.held);
            if (!daysOk) throw JsonTypeError("days.json: expected a list");
        } catch (...) {
            fixedError = std::current_exception();
        }
        merges.run();
        for (const std::exception_ptr& e : {fixedError, salesError, periodsError})
            if (e) std::rethrow_exception(e);

        // No number already given is given again: each counter is at least the highest number
        // in memory and, when counters.json was not whole, in the folder's sales documents.
        highs.add(salesHighs);
        const bool raised = raiseCounters(data.counters, highs);

        s.days = std::move(days);
        // What memory holds and the files lack goes with the next save.
        if (daysRebuilt) s.due.markDue({kDaysDocument});
        if (raised || (!countersWhole && (counters.doc || s.writer.isMarkedDamaged(kCountersDocument))))
            s.due.markDue({kCountersDocument});
        return data;
    }
}

}  // namespace calvera
