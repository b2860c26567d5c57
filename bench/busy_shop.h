/*
 * Builds a shop in memory from a constant seed and writes it to a folder through the store's own
 * savers. makeShop fills products and customers first, because the sales, moves, entries and held
 * carts copy ids, names and prices from them. Sales are appended day by day in time order, and
 * writeShop relies on that order when it finds the days by comparing neighbours. Sales and shifts
 * are dated back from kNow, which is also the time writeShop loads the store at.
 */
#pragma once
// The busy shop of the store benchmarks: 20,000 products, 2,000 customers, 40 suppliers, 92 days of
// 300 sales ending at kNow, two months of stock moves, 300 ledger entries, 200 shifts and
// three held sales (about 38 MB of documents). CALVERA_BENCH_SMOKE=1 gives a tiny shop instead.

#include "records/app_data.h"
#include "storage/json_store.h"

#include "bench_run.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

namespace calvera::bench {

struct Sizes {
    // At least three products and one customer are needed: the held carts take products 0 to 2,
    // and remainders are taken by both counts.
    int products, customers, days, salesPerDay;
};

inline Sizes sizes() {
    if (smoke()) return {60, 12, 3, 5};
    return {20000, 2000, 92, 300};
}

// The current time of the shop: late on the last day of a month, so both loaded months are full.
inline const LocalTime kNow = LocalTime::fromParts(2025, 6, 30, 20, 0);

// makeShop indexes these three lists with the literal bounds 12, 6 and 8, so a list made shorter
// without changing its bound would be read past its end.
inline const char* const kWords[] = {"Feverfen", "Zinnol",  "Cortavex", "Lumidrop", "Nasaclear", "Dermilon",
                              "Gastrel",  "Vitabloom", "Somnira", "Allerqin", "Tussolin",  "Oculane"};
inline const char* const kForms[] = {"tablet", "capsule", "syrup", "cream", "drops", "sachet"};
inline const char* const kCategories[] = {"Pain relief", "Cold and flu", "Skin care", "Vitamins", "Digestive",
                                   "Eye care", "Allergy", "First aid"};

struct Shop {
    AppData data;
    // In the order the products were made, so that a sale line can pick one by a drawn index.
    std::vector<QString> productIds;
};

inline Shop makeShop(const Sizes& n) {
    std::mt19937_64 rng(42);
    // Gives 0 to bound - 1; the bound must be above 0.
    auto pick = [&](int bound) { return int(rng() % uint64_t(bound)); };
    Shop shop;
    AppData& d = shop.data;
    d.settings.storeName = QStringLiteral("Larkspur Pharmacy");
    d.settings.setupDone = true;

    d.products.reserve(size_t(n.products));
    for (int i = 0; i < n.products; ++i) {
        const QString word = QString::fromLatin1(kWords[i % 12]);
        // i = 25 gives "Zinnol 300 mg capsule". Names repeat every 60 products, the least common
        // multiple of 12, 20 and 6, so the SKU and barcode built from i are what tell them apart.
        auto p = std::make_shared<Product>(
            QStringLiteral("%1 %2 mg %3").arg(word).arg(50 * (1 + i % 20)).arg(QString::fromLatin1(kForms[i % 6])),
            QStringLiteral("box"), 200 + pick(20000));
        p->sku = QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0'));
        p->barcode = QStringLiteral("590%1").arg(qint64(1000000000) + i, 10, 10, QLatin1Char('0'));
        p->category = QString::fromLatin1(kCategories[i % 8]);
        p->cost = p->price * 6 / 10;
        if (i % 3 != 0) {  // a medicine; the others are shop goods
            p->generic = word.toLower();
            p->strength = QStringLiteral("%1 mg").arg(50 * (1 + i % 20));
        }
        p->form = QString::fromLatin1(kForms[i % 6]);
        p->packSize = 10 * (1 + i % 3);
        p->rxOnly = i % 7 == 0;
        if (i % 5 == 0) p->taxRate = 5.0;
        // The comparison adds 1 for every fourth product, which gets a second batch expiring a
        // year after the first. There is at least one batch each, which the sales need for
        // batches[0], and days stop at 28 so that they exist in every month.
        for (int b = 0; b < 1 + (i % 4 == 0); ++b)
            p->batches.push_back(Batch{QStringLiteral("B%1%2").arg(i).arg(b),
                                       LocalTime::fromParts(2026 + b, 1 + i % 12, 1 + i % 28), double(5 + pick(40))});
        p->recomputeStock();
        shop.productIds.push_back(p->id);
        // Copied out first, because p is moved from in the same call that needs the id.
        const QString id = p->id;
        d.products.insertOrAssign(id, std::move(p));
    }
    for (int i = 0; i < n.customers; ++i) {
        auto c = std::make_shared<Customer>(QStringLiteral("Customer %1 Okonkwo-Lind").arg(i));
        c->phone = QStringLiteral("+1 555 %1").arg(1000000 + i);
        c->email = QStringLiteral("customer%1@example.invalid").arg(i);
        c->balance = i % 10 == 0 ? 2500 : 0;
        const QString id = c->id;
        d.customers.insertOrAssign(id, std::move(c));
    }
    for (int i = 0; i < 40; ++i) {
        Supplier s(QStringLiteral("Supplier %1 Wholesale").arg(i));
        const QString id = s.id;
        d.suppliers.insertOrAssign(id, std::move(s));
    }

    int64_t number = 0;
    // The range includes kNow's own day: 92 days start on 31 March, 3 days on 28 June.
    const LocalTime firstDay = kNow.startOfDay().addDays(1 - n.days);
    for (int day = 0; day < n.days; ++day) {
        const LocalTime date = firstDay.addDays(day);
        // True for May and June, the two months writeShop saves moves for. Taking 1 from the month
        // works because kNow is not in January.
        const bool movesMonth = date.year() == kNow.year() && date.month() >= kNow.month() - 1;
        for (int k = 0; k < n.salesPerDay; ++k) {
            Sale s;
            s.number = QStringLiteral("S-%1").arg(++number, 6, 10, QLatin1Char('0'));
            // Spread over twelve opening hours, in order, as a till records them.
            const int minute = k * 12 * 60 / n.salesPerDay;
            // With 300 sales a day, k = 299 gives minute 717, which is 19:57, so even the last
            // day's sales come before kNow.
            s.time = LocalTime::fromParts(date.year(), date.month(), date.day(), 8 + minute / 60, minute % 60,
                                          k % 60, (k * 1013) % 1000000);
            s.cashier = QStringLiteral("Ana");
            Money total = 0;
            // One to three lines, with quantities 1, 2 and 3 in turn.
            for (int l = 0; l < 1 + k % 3; ++l) {
                const Product& p = *d.products.value(shop.productIds[size_t(pick(n.products))]);
                SaleLine line;
                line.productId = p.id;
                line.name = p.name;
                line.sku = p.sku;
                line.unit = p.unit;
                line.qty = 1 + l;
                line.unitPrice = p.price;
                line.unitCost = p.cost;
                line.gross = line.total = p.price * (1 + l);
                // The whole quantity is taken from the first batch, on the sale's record only: the
                // product is const here and keeps the stock it was built with.
                line.batches.push_back(BatchTake{p.batches[0].number, p.batches[0].expiry, line.qty});
                line.detail = p.generic + QStringLiteral(" ") + p.strength;
                total += line.total;
                if (movesMonth) {
                    StockMove m;
                    m.productId = p.id;
                    m.productName = p.name;
                    m.delta = -line.qty;
                    m.reason = MoveReason::sale;
                    m.time = s.time;
                    m.ref = s.number;
                    m.unitCost = p.cost;
                    m.batch = p.batches[0].number;
                    d.moves.push_back(m);
                }
                // Moved last, since the stock move above still reads line.qty.
                s.lines.push_back(std::move(line));
            }
            s.payments.push_back(Payment{k % 4 == 0 ? PayMethod::card : PayMethod::cash, total});
            if (k % 5 == 0) {
                const auto& c = d.customers.at(size_t(pick(n.customers))).second;
                s.customerId = c->id;
                s.customerName = c->name;
            }
            d.sales.push_back(std::move(s));
        }
    }
    // The last sale number given, 27600 at full size, so that the counter agrees with the sales.
    d.counters[QStringLiteral("sale")] = number;
    for (int i = 0; i < 300; ++i) {
        LedgerEntry e;
        e.id = newId();
        e.party = QStringLiteral("customer");
        e.partyId = d.customers.at(size_t(i % n.customers)).first;
        e.partyName = d.customers.at(size_t(i % n.customers)).second->name;
        e.amount = 1000;
        // Months run from January to June and days from 1 to 28, so each date is valid, February's
        // included.
        e.time = LocalTime::fromParts(2025, 1 + i % 6, 1 + i % 28, 12);
        d.entries.push_back(e);
    }
    for (int i = 0; i < 200; ++i) {
        // One shift a day, newest first, opened at midnight and closed at 08:00.
        Shift s(QStringLiteral("Ana"), kNow.startOfDay().addDays(-i), 10000);
        s.closedAt = s.openedAt.addSecs(8 * 3600);
        s.counted = 10000;
        d.shifts.push_back(s);
    }
    for (int i = 0; i < 3; ++i) {
        Cart c(kNow);
        c.lines.emplace_back(d.products.at(size_t(i)).second, 1, false);
        d.held.push_back(std::move(c));
    }
    return shop;
}

// Writes every document of the shop into the folder as the program would, and waits until they are
// on the disk; gives the day keys of the sales documents. Stops the program when a write fails.
inline QStringList writeShop(AppData& d, const DataFolder& folder) {
    JsonStore writer(folder);
    // The loaded data is dropped; what gets saved below is d.
    writer.loadAll(kNow);
    std::vector<QFuture<void>> saves = {writer.saveSettings(d),  writer.saveProducts(d), writer.saveCustomers(d),
                                        writer.saveSuppliers(d), writer.saveCounters(d), writer.saveShifts(d),
                                        writer.saveHeld(d)};
    QStringList dayKeys;
    std::vector<LocalTime> dayTimes;
    for (const Sale& s : d.sales)
        if (dayKeys.isEmpty() || dayKeys.back() != s.time.dayKey()) {
            dayKeys.append(s.time.dayKey());
            dayTimes.push_back(s.time);
        }
    // The saver takes a time rather than a key, hence one sale's time kept for each day.
    for (const LocalTime& t : dayTimes) saves.push_back(writer.saveSalesDay(d, t));
    saves.push_back(writer.saveMoves(d, kNow));
    // The month before kNow's; together these two calls must cover the months that movesMonth lets
    // through.
    saves.push_back(writer.saveMoves(d, LocalTime::fromParts(kNow.year(), kNow.month() - 1, 1)));
    // One call is enough, as the entries all fall in kNow's year.
    saves.push_back(writer.saveEntries(d, kNow));
    for (QFuture<void>& f : saves) {
        try {
            // A failed save shows up here, as QFuture rethrows its stored exception on waiting.
            f.waitForFinished();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot write the shop: %s\n", e.what());
            std::abort();
        }
    }
    return dayKeys;
}

}  // namespace calvera::bench
