// The panels that apply a change once, through a write that fails: the first press applies the
// change and its write fails at the data folder's failure seam; a second press while that write
// runs does nothing; the change is in memory once and the input it was made from is locked; the
// press after the failure writes what is due and closes the panel. The change is then in memory
// once, and a fresh load of the folder holds what memory holds. Also the gate under them: one save
// at a time.
#include "accounts/screens/account_payments.h"
#include "catalogue/screens/catalogue_screen_fixture.h"
#include "catalogue/screens/product_editor.h"
#include "catalogue/screens/receive_stock_panel.h"
#include "catalogue/screens/stock_count_panel.h"
#include "frame/screens/money_field.h"
#include "frame/screens/run_save.h"
#include "selling/screens/shift_panels.h"

#include <QLineEdit>
#include <QPromise>

using namespace calvera;
using namespace calvera::catalogue_screens;

namespace {

class PanelSaveTest;

// One panel: how it opens (and waits until it has closed), how its form is filled, the button that
// saves, the input that a recorded change locks, and how many times the change is in memory.
struct PanelRow {
    const char* name;
    bool shiftOpen;  // the shop has a shift open when the panel opens
    void (*show)(PanelSaveTest&);
    void (*fill)(PanelSaveTest&);
    const char* button;
    QLineEdit* (*input)(PanelSaveTest&);
    size_t (*applied)(const AppData&);
};

size_t movesMade(const AppData& d) { return d.moves.size(); }
size_t entriesMade(const AppData& d) { return d.entries.size(); }

// The records of what a fresh load reads and what memory holds are the same.
void expectSameRecords(const AppData& fresh, const AppData& memory) {
    QCOMPARE(fresh.products.size(), memory.products.size());
    for (const auto& [id, p] : memory.products) {
        const std::shared_ptr<const Product>* read = fresh.products.find(id);
        QVERIFY2(read, qPrintable(id));
        QCOMPARE(**read, *p);
    }
    QCOMPARE(fresh.customers.size(), memory.customers.size());
    for (const auto& [id, c] : memory.customers) {
        const std::shared_ptr<const Customer>* read = fresh.customers.find(id);
        QVERIFY2(read, qPrintable(id));
        QCOMPARE(**read, *c);
    }
    QVERIFY(fresh.suppliers == memory.suppliers);
    QVERIFY(fresh.moves == memory.moves);
    QVERIFY(fresh.entries == memory.entries);
    QVERIFY(fresh.shifts == memory.shifts);
}

class PanelSaveTest : public QObject, public ScreenFixture {
    Q_OBJECT

public:
    std::shared_ptr<const Product> product;
    std::shared_ptr<const Customer> customer;
    QString supplierId;

    QLineEdit* line(const char* name) { return inPanel<QLineEdit>(name); }
    MoneyField* money() { return panel() ? panel()->findChild<MoneyField*>() : nullptr; }

private:
    QTimer watchdog;

    // A product in stock, a customer and a supplier who are owed money, and a shift when asked;
    // all on the disk.
    void makeShop(bool shiftOpen) {
        auto p = std::make_shared<Product>(QStringLiteral("Feverfen 200 mg"), QStringLiteral("box"), 450);
        p->cost = 100;
        p->barcode = QStringLiteral("111");
        p->stock = 10;
        product = p;
        state->data().products.insertOrAssign(product->id, product);
        auto c = std::make_shared<Customer>(QStringLiteral("Ilse Marrow"));
        c->balance = 1000;
        customer = c;
        state->data().customers.insertOrAssign(customer->id, customer);
        Supplier supplier(QStringLiteral("Medline"));
        supplier.balance = 2000;
        supplierId = supplier.id;
        state->data().suppliers.insertOrAssign(supplier.id, supplier);
        std::vector<SavedDocument> documents{SavedDocument::products(), SavedDocument::customers(),
                                             SavedDocument::suppliers()};
        if (shiftOpen) {
            state->data().shifts.push_back(Shift(QStringLiteral("Ann"), kNow.addSecs(-3600), 10000));
            documents.push_back(SavedDocument{SavedDocument::Kind::shifts, {}});
        }
        QFuture<void> saved = state->store().saveTogether(state->data(), documents);
        saved.waitForFinished();
        state->notify();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(loadFonts());
        // A check that fails inside an open panel leaves it open: close it, so the test ends.
        watchdog.setInterval(15000);
        connect(&watchdog, &QTimer::timeout, this, [this] {
            if (window)
                for (Panel* p : window->findChildren<Panel*>()) p->dismiss();
        });
    }
    void init() {
        setUp();
        watchdog.start();
    }
    void cleanup() {
        watchdog.stop();
        if (state) state->store().folder().setFaultsForTests({});
        tearDown();
    }

    void aFailedWriteIsRetriedByWritingWhatIsDue_data();
    // In the light, dark and right-to-left looks, pictured with the failure shown.
    void aFailedWriteIsRetriedByWritingWhatIsDue();

    // A gate runs one save at a time: a press while one runs starts nothing; the button is
    // disabled until the write ends, and the end is told once, after the report of a failure.
    void aGateRunsOneSaveAtATime() {
        QPushButton button(window.get());
        const SaveGate gate;
        QPromise<void> write;
        write.start();
        std::vector<bool> ends;
        int starts = 0;
        const auto start = [&] {
            ++starts;
            return write.future();
        };
        QVERIFY(gate.run(window.get(), &button, start, [&](bool ok) { ends.push_back(ok); }));
        QVERIFY(gate.busy());
        QVERIFY(!button.isEnabled());
        QVERIFY(!gate.run(window.get(), &button, start, [&](bool ok) { ends.push_back(ok); }));
        QCOMPARE(starts, 1);
        write.setException(std::make_exception_ptr(AppError(QStringLiteral("Enter a number."))));
        write.finish();
        QTRY_COMPARE(ends, std::vector<bool>{false});
        QCOMPARE(shownMessage(), QStringLiteral("Enter a number."));
        QVERIFY(button.isEnabled());
        QVERIFY(!gate.busy());
        // A start that throws ends at once, with the button enabled again.
        QVERIFY(gate.run(window.get(), &button, []() -> QFuture<void> { throw AppError(QStringLiteral("Enter an amount.")); },
                         [&](bool ok) { ends.push_back(ok); }));
        QCOMPARE(ends, (std::vector<bool>{false, false}));
        QVERIFY(button.isEnabled());
        QVERIFY(!gate.busy());
        QCOMPARE(shownMessage(), QStringLiteral("Enter an amount."));
    }
};

const PanelRow kRows[] = {
    {"stock count", false, [](PanelSaveTest& t) { showStockCount(t.window.get(), *t.state, *t.product); },
     [](PanelSaveTest& t) { t.line("countedQty")->setText(QStringLiteral("7")); }, "saveCount",
     [](PanelSaveTest& t) { return t.line("countedQty"); }, movesMade},
    {"receive stock", false, [](PanelSaveTest& t) { showReceiveStock(t.window.get(), *t.state); },
     [](PanelSaveTest& t) {
         t.line("receiveSearch")->setText(QStringLiteral("111"));
         QTest::keyClick(t.line("receiveSearch"), Qt::Key_Return);
     },
     "addToStock", [](PanelSaveTest& t) { return t.line("receiveSearch"); }, movesMade},
    {"new product", false, [](PanelSaveTest& t) { showProductEditor(t.window.get(), *t.state, nullptr); },
     [](PanelSaveTest& t) {
         t.line("productName")->setText(QStringLiteral("Dermil cream"));
         t.panel()->findChild<MoneyField*>(QStringLiteral("productPrice"))->setText(QStringLiteral("3"));
         t.line("productOpening")->setText(QStringLiteral("24"));
     },
     "saveProduct", [](PanelSaveTest& t) { return t.line("productOpening"); }, movesMade},
    {"customer payment", false, [](PanelSaveTest& t) { showCustomerPayment(t.window.get(), *t.state, t.customer); },
     [](PanelSaveTest& t) { t.money()->setText(QStringLiteral("4")); }, "savePayment",
     [](PanelSaveTest& t) { return t.money()->lineEdit(); }, entriesMade},
    {"supplier payment", false, [](PanelSaveTest& t) { showSupplierPayment(t.window.get(), *t.state, t.supplierId); },
     [](PanelSaveTest& t) { t.money()->setText(QStringLiteral("6")); }, "savePayment",
     [](PanelSaveTest& t) { return t.money()->lineEdit(); }, entriesMade},
    {"open shift", false, [](PanelSaveTest& t) { showOpenShift(t.window.get(), *t.state); },
     [](PanelSaveTest& t) { t.money()->setText(QStringLiteral("50")); }, "openShiftAction",
     [](PanelSaveTest& t) { return t.money()->lineEdit(); }, [](const AppData& d) { return d.shifts.size(); }},
    {"pay in or out", true, [](PanelSaveTest& t) { showPayInOut(t.window.get(), *t.state); },
     [](PanelSaveTest& t) { t.money()->setText(QStringLiteral("10")); }, "savePayInOut",
     [](PanelSaveTest& t) { return t.money()->lineEdit(); },
     [](const AppData& d) { return d.shifts.empty() ? size_t(0) : d.shifts.back().moves.size(); }},
    {"close shift", true, [](PanelSaveTest& t) { showCloseShift(t.window.get(), *t.state); },
     [](PanelSaveTest& t) { t.money()->setText(QStringLiteral("40")); }, "closeShiftAction",
     [](PanelSaveTest& t) { return t.money()->lineEdit(); },
     [](const AppData& d) { return size_t(std::count_if(d.shifts.begin(), d.shifts.end(), [](const Shift& s) { return s.counted.has_value(); })); }},
};

void PanelSaveTest::aFailedWriteIsRetriedByWritingWhatIsDue_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("look");
    for (int i = 0; i < int(std::size(kRows)); ++i)
        for (int l = 0; l < int(std::size(kLooks)); ++l)
            QTest::addRow("%s, %s", kRows[i].name, kLooks[l].name) << i << l;
}

void PanelSaveTest::aFailedWriteIsRetriedByWritingWhatIsDue() {
    QFETCH(int, row);
    QFETCH(int, look);
    const PanelRow& r = kRows[row];
    applyLook(kLooks[look]);
    makeShop(r.shiftOpen);
    const size_t before = r.applied(state->data());
    const DataFolder& folder = state->store().folder();
    bool driven = false;
    whenPanelAbove(nullptr, [this, &r, &folder, before, &driven, look] {
        r.fill(*this);
        QPointer<QPushButton> button = inPanel<QPushButton>(r.button);
        QVERIFY(button);
        folder.setFaultsForTests({.failWrite = 1});
        button->click();
        button->click();  // while the first write runs
        QTRY_VERIFY(host() && host()->isShowing());
        QVERIFY(host()->isError());
        QVERIFY(panel());
        QCOMPARE(r.applied(state->data()), before + 1);
        QLineEdit* input = r.input(*this);
        QVERIFY(input);
        QVERIFY(!input->isEnabled() || input->isReadOnly());
        QTRY_VERIFY(button->isEnabled());
        QCoreApplication::processEvents();
        QVERIFY(shots::save(*window, QStringLiteral("panel-save-%1-%2.png")
                                         .arg(QString::fromLatin1(r.name).replace(u' ', u'-'),
                                              QString::fromLatin1(kLooks[look].name))));
        folder.setFaultsForTests({});
        host()->hideMessage();
        button->click();
        driven = true;
    });
    r.show(*this);
    QVERIFY(driven);
    QTRY_VERIFY(!panel());
    QCOMPARE(r.applied(state->data()), before + 1);
    state->store().drain();
    JsonStore fresh(DataFolder(QStringLiteral("calvera"), dir->path()));
    expectSameRecords(fresh.loadAll(kNow), state->data());
}

}  // namespace

QTEST_MAIN(PanelSaveTest)
#include "panel_save_test.moc"
