// The texts the store keeps with the records (records/kept_text.h): every change, in place or
// whole, moves the record's change mark, and a document joined from the kept texts is byte for
// byte the fresh encoding of every record, for every document kind, after any series of changes
// (a sale's in-place stock and batch changes, a refund, a receipt, counts, a write-off, edits,
// deletes, an import put back, an older month loaded in front of the moves).

#include "catalogue/import_file.h"
#include "catalogue/product_import.h"
#include "catalogue/product_store.h"
#include "catalogue/stock_count.h"
#include "catalogue/stock_receipt.h"
#include "selling/cart_pricing.h"
#include "storage/store_encode.h"
#include "storage/store_periods.h"

#include "support/state_test.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace calvera {
namespace {

using namespace test;

// ---- the marks ----

TEST(KeptText, CopiesStartWithoutTextAndMovesKeepIt) {
    // (keptText takes records reached as const only, as the containers give them.)
    Product p(QStringLiteral("Feverfen"), QStringLiteral("box"), 500);
    const std::string text = keptText(std::as_const(p));
    EXPECT_EQ(text, p.toJson());
    EXPECT_TRUE(p.kept.kept());

    const Product copy = p;
    EXPECT_FALSE(copy.kept.kept());
    EXPECT_EQ(keptText(copy), text);

    Product moved = std::move(p);
    EXPECT_TRUE(moved.kept.kept());
    EXPECT_EQ(keptText(std::as_const(moved)), text);

    // An assignment is a change of the record assigned to.
    Product other(QStringLiteral("Zinnol"), QStringLiteral("box"), 700);
    keptText(std::as_const(other));
    const uint32_t before = other.kept.mark();
    other = copy;
    EXPECT_NE(other.kept.mark(), before);
    EXPECT_FALSE(other.kept.kept());
    EXPECT_EQ(keptText(std::as_const(other)), copy.toJson());
    Product third(QStringLiteral("Cortavex"), QStringLiteral("box"), 900);
    keptText(std::as_const(third));
    const uint32_t third0 = third.kept.mark();
    third = std::move(moved);
    EXPECT_GT(third.kept.mark(), third0);
    EXPECT_TRUE(third.kept.kept());
    EXPECT_EQ(keptText(std::as_const(third)), text);

    // Not part of the value.
    EXPECT_EQ(copy, third);
}

TEST(KeptText, EveryChangeThroughAContainerMovesTheMark) {
    AppData d;
    auto p = std::make_shared<Product>(QStringLiteral("Feverfen"), QStringLiteral("box"), 500);
    const QString id = p->id;
    d.products.insertOrAssign(id, std::move(p));
    const Product& stored = **d.products.find(id);
    keptText(stored);
    const uint32_t mark = stored.kept.mark();
    const uint64_t stamp = d.products.stamp();

    // Stock and prices: the mark moves, the catalogue's stamp stays.
    EXPECT_TRUE(d.products.change(id, [](Product& q) { q.stock = 4; }));
    EXPECT_NE(stored.kept.mark(), mark);
    EXPECT_FALSE(stored.kept.kept());
    EXPECT_EQ(d.products.stamp(), stamp);
    EXPECT_EQ(keptText(stored), stored.toJson());
    // A searched field: the stamp moves too.
    EXPECT_TRUE(d.products.change(id, [](Product& q) { q.barcode = QStringLiteral("590"); }));
    EXPECT_NE(d.products.stamp(), stamp);
    EXPECT_FALSE(stored.kept.kept());
    // A change that throws halfway still moves the mark.
    keptText(stored);
    EXPECT_THROW(d.products.change(id,
                                   [](Product& q) {
                                       q.price = 1;
                                       throw std::runtime_error("halfway");
                                   }),
                 std::runtime_error);
    EXPECT_FALSE(stored.kept.kept());
    EXPECT_FALSE(d.products.change(QStringLiteral("none"), [](Product&) { ADD_FAILURE(); }));

    auto c = std::make_shared<Customer>(QStringLiteral("Ilse"));
    const QString cid = c->id;
    d.customers.insertOrAssign(cid, std::move(c));
    keptText(**d.customers.find(cid));
    EXPECT_TRUE(d.customers.change(cid, [](Customer& x) { x.balance = 5; }));
    EXPECT_FALSE((*d.customers.find(cid))->kept.kept());

    Supplier s(QStringLiteral("Norvale"));
    d.suppliers.insertOrAssign(s.id, s);
    keptText(*d.suppliers.find(s.id));
    EXPECT_TRUE(d.suppliers.change(s.id, [](Supplier& x) { x.balance = 5; }));
    EXPECT_FALSE(d.suppliers.find(s.id)->kept.kept());

    // The period lists keep their texts beside the records: nothing until one is asked for, then
    // moved with the records, dropped with them, and left behind by a change.
    StockMove first, second, third;
    first.note = QStringLiteral("first");
    second.note = QStringLiteral("second");
    third.note = QStringLiteral("third");
    d.moves.push_back(first);
    d.moves.push_back(second);
    EXPECT_FALSE(d.moves.kept(0));
    EXPECT_EQ(d.moves.keptText(0), first.toJson());
    EXPECT_EQ(d.moves.keptText(1), second.toJson());
    d.moves.push_back(third);
    EXPECT_FALSE(d.moves.kept(2));
    d.moves.reorder({2, 0, 1});
    EXPECT_FALSE(d.moves.kept(0));
    EXPECT_TRUE(d.moves.kept(1) && d.moves.kept(2));
    EXPECT_EQ(d.moves.keptText(1), first.toJson());
    EXPECT_EQ(d.moves.keptText(2), second.toJson());
    d.moves.prepend({StockMove{}});
    EXPECT_FALSE(d.moves.kept(0));
    EXPECT_EQ(d.moves.keptText(3), second.toJson());
    const uint32_t moveMark = d.moves.mark(3);
    d.moves.change(3, [](StockMove& m) { m.delta = 2; });
    EXPECT_NE(d.moves.mark(3), moveMark);
    EXPECT_FALSE(d.moves.kept(3));
    EXPECT_EQ(d.moves.keptText(3), d.moves[3].toJson());
    d.moves.truncate(2);
    d.moves.push_back(third);
    EXPECT_FALSE(d.moves.kept(2));
    EXPECT_EQ(d.moves.keptText(2), third.toJson());
}

// ---- the documents ----

// Every record of the document as written: its fresh encoding, from memory.
std::string freshOf(const AppData& d, JsonStore& store, const QString& name) {
    using namespace store;
    if (name == u"settings.json") return encodeSettings(d);
    if (name == u"products.json") return encodeProductsFresh(d);
    if (name == u"customers.json") return encodeCustomersFresh(d);
    if (name == u"suppliers.json") return encodeSuppliersFresh(d);
    if (name == u"counters.json") return encodeCounters(d);
    if (name == u"shifts.json") return encodeShifts(d);
    if (name == u"held.json") return encodeHeld(d);
    if (name == u"days.json") return encodeDays(store.days());
    const QString key = name.section(QLatin1Char('-'), 1).chopped(5);
    if (name.startsWith(u"sales-")) {
        std::vector<const Sale*> of;
        for (const Sale& s : d.sales)
            if (writtenIn(s, Period::ofDayKey(key))) of.push_back(&s);
        return encodeRecords(of);
    }
    if (name.startsWith(u"moves-")) {
        std::vector<const StockMove*> of;
        for (const StockMove& m : d.moves)
            if (writtenIn(m, Period::ofMonthKey(key))) of.push_back(&m);
        return encodeRecords(of);
    }
    if (name.startsWith(u"entries-")) {
        std::vector<const LedgerEntry*> of;
        for (const LedgerEntry& e : d.entries)
            if (writtenIn(e, Period::ofYearKey(key))) of.push_back(&e);
        return encodeRecords(of);
    }
    ADD_FAILURE() << "no document " << name.toStdString();
    return {};
}

// The positions of the records of list written into the period's document.
template <typename R>
std::vector<size_t> positionsIn(const RecordList<R>& list, const store::Period& period) {
    std::vector<size_t> of;
    for (size_t i = 0; i < list.size(); ++i)
        if (store::writtenIn(list[i], period)) of.push_back(i);
    return of;
}

// The joined period document: the kept texts of its records.
template <typename R>
std::string joinedPeriod(const RecordList<R>& list, const store::Period& period) {
    std::string out;
    store::joinRecords(out, list, positionsIn(list, period));
    return out;
}

template <typename R>
std::string freshPeriod(const RecordList<R>& list, const store::Period& period) {
    return store::encodeRecords(list, positionsIn(list, period));
}

class KeptDocuments : public StateTest {
protected:
    KeptDocuments() : StateTest(LocalTime::fromParts(2025, 6, 20, 10, 0)) {}

    // After a change: every joined list equals its fresh encoding in memory; then every document
    // is written through the savers and each file equals the fresh encoding of memory.
    void expectEveryDocumentFresh(const char* step) {
        SCOPED_TRACE(step);
        AppData& d = data();
        EXPECT_EQ(store::encodeProducts(d), store::encodeProductsFresh(d));
        EXPECT_EQ(store::encodeCustomers(d), store::encodeCustomersFresh(d));
        EXPECT_EQ(store::encodeSuppliers(d), store::encodeSuppliersFresh(d));
        for (const QString& month : state->store().loadedMonths())
            EXPECT_EQ(joinedPeriod(d.moves, store::Period::ofMonthKey(month)),
                      freshPeriod(d.moves, store::Period::ofMonthKey(month)))
                << month.toStdString();
        for (const QString& year : state->store().loadedYears())
            EXPECT_EQ(joinedPeriod(d.entries, store::Period::ofYearKey(year)),
                      freshPeriod(d.entries, store::Period::ofYearKey(year)))
                << year.toStdString();

        JsonStore& store = state->store();
        std::vector<QFuture<void>> saves{store.saveSettings(d), store.saveProducts(d), store.saveCustomers(d),
                                         store.saveSuppliers(d), store.saveCounters(d), store.saveShifts(d),
                                         store.saveHeld(d)};
        for (const QString& day : store.loadedDays()) saves.push_back(store.saveSalesDay(d, dayTime(day)));
        for (const QString& month : store.loadedMonths()) saves.push_back(store.saveMoves(d, dayTime(month + QStringLiteral("-01"))));
        for (const QString& year : store.loadedYears()) saves.push_back(store.saveEntries(d, dayTime(year + QStringLiteral("-01-01"))));
        for (QFuture<void>& f : saves) ASSERT_NO_THROW(f.waitForFinished());
        store.drain();

        int documents = 0;
        for (const QString& file : QDir(dir()).entryList({QStringLiteral("*.json")}, QDir::Files)) {
            const QString name = file.chopped(5);  // the document's name ("products.json")
            QFile f(fileOf(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(f.readAll().toStdString(), freshOf(d, store, name)) << name.toStdString();
            ++documents;
        }
        EXPECT_GE(documents, 10);
    }

    static LocalTime dayTime(const QString& day) { return LocalTime::fromDate(QDate::fromString(day, Qt::ISODate)); }

    std::shared_ptr<const Product> stored(const QString& id) { return data().products.value(id); }

    Sale sell(const std::vector<std::pair<QString, double>>& lines, const std::shared_ptr<const Customer>& customer,
              PayMethod method) {
        state->clearCart();
        for (const auto& [id, qty] : lines) {
            state->addToCart(stored(id));
            state->setLineQty(state->cart().lines.back().id, qty);
        }
        if (customer) state->setCustomer(customer);
        const Money total = state->cartTotals().total;
        AppState::CompletedSale done = state->completeSaleNow({{method, total}});
        EXPECT_TRUE(done.sale);
        EXPECT_NO_THROW(done.saved.waitForFinished());
        return *done.sale;
    }
};

TEST_F(KeptDocuments, JoinedDocumentsEqualFreshOnesAfterEveryChange) {
    AppData& d = data();
    const LocalTime expired = LocalTime::fromParts(2025, 1, 31);
    const LocalTime later = LocalTime::fromParts(2027, 3, 1);
    auto a = storeProduct("Feverfen 200 mg", 0, 300, {batch("A-OLD", 5, expired), batch("A1", 20, later)});
    auto b = storeProduct("Zinnol syrup", 10, 250);
    auto c = storeProduct("Cortavex cream", 0, 400, {batch("C1", 8, later), batch("C2", 6, later)});
    auto e = storeProduct("Lumidrop", 0, 100, {}, false);
    std::vector<QString> filler;
    for (int i = 0; i < 3000; ++i) filler.push_back(storeProduct(qPrintable(QStringLiteral("Filler %1").arg(i)), 3, 10)->id);
    auto ilse = std::make_shared<Customer>(QStringLiteral("Ilse Marrow"));
    auto omar = std::make_shared<Customer>(QStringLiteral("Omar Velde"));
    d.customers.insertOrAssign(ilse->id, ilse);
    d.customers.insertOrAssign(omar->id, omar);
    Supplier norvale(QStringLiteral("Norvale Wholesale"));
    d.suppliers.insertOrAssign(norvale.id, norvale);
    // Moves of the month, enough for the chunked encoding.
    for (int i = 0; i < 5000; ++i) {
        StockMove m;
        m.productId = filler[size_t(i) % filler.size()];
        m.productName = QStringLiteral("Filler");
        m.delta = 1;
        m.reason = MoveReason::receive;
        m.time = LocalTime::fromParts(2025, 6, 1 + i % 19, 9);
        d.moves.push_back(m);
    }
    expectEveryDocumentFresh("the first writes");
    expectEveryDocumentFresh("nothing changed");

    // A sale on account takes from the batches and the stock in place.
    const Sale sale = sell({{a->id, 3}, {b->id, 2}, {c->id, 10}}, ilse, PayMethod::credit);
    EXPECT_DOUBLE_EQ(stored(a->id)->stock, 22);
    EXPECT_DOUBLE_EQ(stored(c->id)->stock, 4);
    EXPECT_NE(d.customers.value(ilse->id)->balance, 0);
    expectEveryDocumentFresh("a sale on account");

    // A refund that puts the packs back into their batches.
    AppState::CompletedSale refund = state->refundNow(sale, {{0, 1.0}, {2, 4.0}}, PayMethod::credit, true);
    ASSERT_TRUE(refund.sale);
    EXPECT_NO_THROW(refund.saved.waitForFinished());
    expectEveryDocumentFresh("a refund");

    // A receipt with a supplier, part paid.
    std::vector<ReceiveLine> lines{{stored(a->id), 12, 310, QStringLiteral("A2"), later},
                                   {stored(b->id), 5, 260, QString(), std::nullopt}};
    StockReceipt receipt = receiveStockNow(*state, lines, 1000, QStringLiteral("Delivery 7"), d.suppliers.find(norvale.id));
    ASSERT_TRUE(receipt.total);
    EXPECT_NO_THROW(receipt.saved.waitForFinished());
    expectEveryDocumentFresh("a receipt");

    // Counts and a write-off.
    EXPECT_NO_THROW(recordStockCount(*state, *stored(b->id), QStringLiteral("Shelf"), 7).waitForFinished());
    EXPECT_NO_THROW(recordBatchCount(*state, *stored(c->id), {{QStringLiteral("C1"), 3}}, QStringLiteral("Shelf"))
                        .waitForFinished());
    QFuture<double> written = recordWriteOff(*state, *stored(a->id), QStringLiteral("Expired"));
    EXPECT_NO_THROW(written.waitForFinished());
    EXPECT_DOUBLE_EQ(written.result(), 5);
    expectEveryDocumentFresh("counts and a write-off");

    // Edits, a hidden and a removed product, accounts.
    Product renamed = *stored(b->id);
    renamed.name = QStringLiteral("Zinnol syrup 100 ml");
    renamed.price = 275;
    EXPECT_NO_THROW(saveProduct(*state, renamed).waitForFinished());
    EXPECT_NO_THROW(deleteOrHideProduct(*state, *stored(a->id)).waitForFinished());
    EXPECT_FALSE(stored(a->id)->active);
    EXPECT_NO_THROW(deleteOrHideProduct(*state, *stored(e->id)).waitForFinished());
    EXPECT_FALSE(d.products.contains(e->id));
    auto edited = std::make_shared<Customer>(*d.customers.value(omar->id));
    edited->phone = QStringLiteral("+1 555 0100");
    EXPECT_NO_THROW(state->saveCustomer(edited).waitForFinished());
    EXPECT_NO_THROW(state->recordCustomerPayment(*d.customers.value(ilse->id), 300, PayMethod::cash).waitForFinished());
    EXPECT_NO_THROW(state->deleteCustomer(d.customers.value(omar->id)).waitForFinished());
    Supplier supplier = *d.suppliers.find(norvale.id);
    supplier.phone = QStringLiteral("+1 555 0199");
    EXPECT_NO_THROW(state->saveSupplier(supplier).waitForFinished());
    EXPECT_NO_THROW(state->recordSupplierPayment(*d.suppliers.find(norvale.id), 200).waitForFinished());
    expectEveryDocumentFresh("edits, deletes and payments");

    // An import whose write fails is put back: the records it replaced return whole.
    ASSERT_TRUE(QFile::remove(fileOf(QStringLiteral("products.json"))));
    block(QStringLiteral("products.json"));
    const QByteArray csv = "Name,Price,SKU\nCortavex cream,4.50,\nNew one,1.25,N1\n";
    const AppliedImport applied = applyImport(*state, parseImportFile(csv, QStringLiteral("list.csv")));
    EXPECT_ANY_THROW(QFuture<void>(applied.written).waitForFinished());
    EXPECT_EQ(store::encodeProducts(d), store::encodeProductsFresh(d));
    EXPECT_TRUE(putBackImport(*state, applied.undo));
    EXPECT_EQ(store::encodeProducts(d), store::encodeProductsFresh(d));
    unblock(QStringLiteral("products.json"));
    EXPECT_NO_THROW(state->saveDue().waitForFinished());
    expectEveryDocumentFresh("an import put back");

    // An older month loaded puts its moves in front and sorts the list: the records move.
    StockMove old;
    old.productId = c->id;
    old.productName = QStringLiteral("Cortavex cream");
    old.delta = 4;
    old.time = LocalTime::fromParts(2025, 3, 9, 12);
    old.reason = MoveReason::adjust;
    put(QStringLiteral("moves-2025-03.json"), QByteArray::fromStdString("[" + old.toJson() + "]"));
    state->store().loadMoves(d, QStringLiteral("2025-03"));
    EXPECT_EQ(d.moves.front().time, old.time);
    expectEveryDocumentFresh("an older month in front");

    // Shifts and held sales.
    EXPECT_NO_THROW(state->openShift(5000).waitForFinished());
    EXPECT_NO_THROW(state->payInOut(-700, QStringLiteral("Float")).waitForFinished());
    state->addToCart(stored(c->id));
    EXPECT_NO_THROW(state->holdSale().waitForFinished());
    sell({{filler[7], 2}}, nullptr, PayMethod::cash);
    expectEveryDocumentFresh("shifts, a held sale and a sale of a filler");
}

// After a load, the first joined documents are those of the records as read: with the fields a
// document left out filled in, and the later of two with one id.
TEST_F(KeptDocuments, TheFirstSaveAfterALoadWritesTheRecordsAsRead) {
    put(QStringLiteral("products.json"),
        R"([{"id":"p1","name":"Feverfen"},{"id":"p2","name":"Zinnol","price":250},{"id":"p1","name":"Feverfen 2"}])");
    put(QStringLiteral("customers.json"), R"([{"id":"c1","name":"Ilse Marrow"}])");
    put(QStringLiteral("suppliers.json"), R"([{"id":"s1","name":"Norvale"}])");
    start();
    const AppData& d = data();
    ASSERT_EQ(d.products.size(), 2u);
    EXPECT_EQ(d.products.value(QStringLiteral("p1"))->name, QStringLiteral("Feverfen 2"));
    ASSERT_EQ(d.customers.size(), 1u);
    ASSERT_EQ(d.suppliers.size(), 1u);
    expectEveryDocumentFresh("after a load");
}

// A products list over the cap is refused as before: the kept texts change no size.
TEST_F(KeptDocuments, AListOverTheCapIsRefusedAsBefore) {
    auto p = storeProduct("Feverfen", 1, 10);
    ASSERT_NO_THROW(state->store().saveProducts(data()).waitForFinished());
    const std::string before = raw(QStringLiteral("products.json")).toStdString();
    data().products.change(p->id, [](Product& q) { q.name = QString(kDocumentCap, QLatin1Char('x')); });
    EXPECT_ANY_THROW(state->store().saveProducts(data()).waitForFinished());
    state->store().drain();
    EXPECT_EQ(raw(QStringLiteral("products.json")).toStdString(), before);
    EXPECT_TRUE(state->store().dueDocuments().contains(QStringLiteral("products.json")));
    EXPECT_EQ(int64_t(store::encodeProducts(data()).size()), int64_t(store::encodeProductsFresh(data()).size()));
}

}  // namespace
}  // namespace calvera
