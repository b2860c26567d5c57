#include "storage/json_store.h"

#include "records/cart_ids.h"

#include "storage/store_encode.h"
#include "storage/store_state.h"

#include <QDate>

#include <algorithm>

#include <deque>
#include <exception>

namespace calvera {

using namespace store;

namespace {

// 92 days of 24 hours: how far back start-up loads sales.
constexpr int64_t kRecentSalesSecs = 92LL * 24 * 3600;

const QString kDaysDocument = QStringLiteral("days.json");
// The most days a days list holds: a hundred years.
constexpr qsizetype kMaxDays = 36525;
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
                              },
                              [this](const QString& name) { writer.markDamaged(name); });
    // A counter below a number now in memory would give that number again.
    if (!merged) return;
    const NumberHighs highs = highestNumbers(data.sales);
    if (highs.uncountable) markUncountableDays(data.sales);
    if (raiseCounters(data.counters, highs)) due.markDue({kCountersDocument});
}

NumberHighs JsonStore::State::numbersGiven(const QStringList& salesDocuments) {
    std::deque<NumberLoad> numbers;
    auto numbersOf = [this](const QString& name) { return this->numbersOf(name); };
    TaskGroup scan;
    for (const QString& name : salesDocuments) scheduleNumbers(scan, numbersOf, name, numbers.emplace_back());
    scan.run();
    NumberHighs highs;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i].error) std::rethrow_exception(numbers[i].error);
        if (numbers[i].highs.uncountable) writer.markDamaged(salesDocuments.at(qsizetype(i)));
        highs.add(numbers[i].highs);
    }
    // The counters' own text counts even where a counter in it is damaged.
    highs.add(this->numbersOf(kCountersDocument, true));
    if (!source) highs.add(numbersKeptAside(folder));
    highs.uncountable = false;
    return highs;
}

void JsonStore::State::markUncountableDays(const std::vector<Sale>& sales) {
    for (const Sale& sale : sales) {
        NumberHighs one;
        one.add(QStringView(sale.number));
        if (one.uncountable) writer.markDamaged(salesName(sale.storedIn.isEmpty() ? sale.time.dayKey() : sale.storedIn));
    }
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
        // The sales days of the documents there are, found by listing them (not from the list).
        QStringList folderDays;
        bool daysRebuilt = false;
        if (daysOk) {
            // A day that the list misses (a damaged, missing or hand-edited list) would be hidden
            // from history for good once the next sale wrote the list again: the days are the
            // list's (each once) together with those of every sales document. The list is written
            // again when that changes it; a damaged file is kept aside before (read marked it).
            QSet<QString> seen;
            bool changed = false;
            if (daysValue.isList())
                for (const JsonValue& d : daysValue.list()) {
                    if (!d.isText()) continue;
                    const QString day = d.text();
                    if (seen.contains(day)) {
                        changed = true;
                        continue;
                    }
                    // More days than a hundred years hold is no list this program wrote: damaged.
                    if (days.size() == kMaxDays) {
                        s.writer.markDamaged(kDaysDocument);
                        days.clear();
                        seen.clear();
                        break;
                    }
                    seen.insert(day);
                    days.append(day);
                }
            folderDays = s.salesDocumentDays();
            bool added = false;
            for (const QString& d : folderDays)
                if (!seen.contains(d)) {
                    seen.insert(d);
                    days.append(d);
                    added = true;
                }
            if (added) days.sort();
            daysRebuilt = added || changed || s.writer.isMarkedDamaged(kDaysDocument) || (daysDoc.doc && !daysValue.isList());
        }

        DocLoad settings, counters;
        ListLoad<std::shared_ptr<const Product>> products;
        ListLoad<std::shared_ptr<const Customer>> customers;
        ListLoad<Supplier> suppliers;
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
        const auto markOverCap = [&s](const auto& list, const QString& name) {
            if (list.overCap()) s.writer.markDamaged(name);
        };
        for (qsizetype i = 0; i < saleDays.size(); ++i) markOverCap(sales[size_t(i)], salesName(saleDays[i]));
        for (qsizetype i = 0; i < months.size(); ++i) markOverCap(moves[size_t(i)], movesName(months[i]));
        for (qsizetype i = 0; i < years.size(); ++i) markOverCap(entries[size_t(i)], entriesName(years[i]));

        // Counters that counters.json does not give whole (missing, damaged, of another shape, a
        // counter missing or not a number) start from the highest numbers of the sales documents
        // in the folder: those read above count through memory below, the others are read here
        // for their numbers alone. Counters that are whole cost nothing more.
        // A counter that cannot be counted on (over any count a shop reaches, negative) is
        // damaged: numbering starts again from the numbers instead.
        const JsonValue countersValue = counters.root();
        bool countersWhole = hasShape(countersValue, Shape::ObjectOfNumbers);
        for (const NumberedCounter& c : kNumberedCounters) {
            if (!countersWhole) break;
            const JsonValue counter = countersValue.object().get(c.key);
            countersWhole = isCountable(counter);
            if (counter.isNumber() && !countersWhole) s.writer.markDamaged(kCountersDocument);
        }
        NumberHighs highs;
        if (!countersWhole && daysOk) {
            // Sales documents that memory does not give whole: those not read above and those
            // read as damaged, whose text still holds the numbers given. The counters' own text,
            // and what is kept aside, count as well, so that double damage restarts nothing.
            const QSet<QString> readAbove(saleDays.begin(), saleDays.end());
            QStringList unread;
            for (const QString& day : folderDays) {
                const QString name = salesName(day);
                if (!readAbove.contains(day) || s.writer.isMarkedDamaged(name)) unread.append(name);
            }
            highs = s.numbersGiven(unread);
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
            // A list that would be over the cap when written could never be saved again: it reads
            // as nothing, as a document over the cap does, and is kept aside before the first
            // write replaces it.
            markOverCap(products, QStringLiteral("products.json"));
            markOverCap(customers, QStringLiteral("customers.json"));
            markOverCap(suppliers, QStringLiteral("suppliers.json"));
            markOverCap(shifts, QStringLiteral("shifts.json"));
            markOverCap(held, QStringLiteral("held.json"));
            std::vector<std::shared_ptr<const Product>> productList = products.take();
            data.products.reserve(productList.size());
            for (auto& p : productList) {
                const QString id = p->id;
                data.products.insertOrAssign(id, std::move(p));
            }
            std::vector<std::shared_ptr<const Customer>> customerList = customers.take();
            data.customers.reserve(customerList.size());
            for (auto& c : customerList) {
                const QString id = c->id;
                data.customers.insertOrAssign(id, std::move(c));
            }
            for (Supplier& sup : suppliers.take()) {
                const QString id = sup.id;
                data.suppliers.insertOrAssign(id, std::move(sup));
            }
            if (countersValue.isObject())
                for (const JsonField& f : countersValue.object()) {
                    const QString key = f.keyText();
                    const bool numbered = std::any_of(std::begin(kNumberedCounters), std::end(kNumberedCounters),
                                                      [&](const NumberedCounter& c) { return key == QLatin1String(c.key); });
                    if (f.value.isNumber() && (!numbered || isCountable(f.value)))
                        data.counters.insertOrAssign(key, f.value.intValue());
                }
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
        // in memory and, when counters.json was not whole, in the folder's sales documents. A
        // number that cannot be counted on raises nothing; its document is named as damaged.
        highs.add(salesHighs);
        if (salesHighs.uncountable) markUncountableDays(data.sales);
        const bool raised = raiseCounters(data.counters, highs);
        s.issued.add(countersHighs(data.counters));

        s.days = std::move(days);
        // What memory holds and the files lack goes with the next save.
        if (daysRebuilt) s.due.markDue({kDaysDocument});
        if (raised || (!countersWhole && (counters.doc || s.writer.isMarkedDamaged(kCountersDocument))))
            s.due.markDue({kCountersDocument});
        return data;
    }
}

}  // namespace calvera
