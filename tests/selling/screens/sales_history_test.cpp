// The Sales section: the history list, the sale detail and the refund dialog, driven offscreen
// over a real data folder.

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/guarded.h"
#include "frame/screens/entry.h"
#include "frame/screens/home_shell.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "frame/screens/form_controls.h"
#include "selling/cart_pricing.h"
#include "selling/refunds.h"
#include "selling/screens/sale_detail.h"
#include "selling/screens/sales_history_page.h"
#include "storage/json_store.h"
#include "frame/screens/controls.h"
#include "screen_shots.h"
#include "support/error_log.h"
#include "support/look.h"
#include "support/state_fixture.h"
#include "support/message_shown.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace calvera;

namespace {

// The fixed start of the test clock. The batches used here expire in 2026, so none of them has
// expired at this time.
LocalTime now() { return LocalTime::fromParts(2025, 4, 10, 14, 30); }

// Finds a descendant by type and object name. A null root gives null, as does a name that belongs
// to a widget of another type, so a result can be tested once at the end of a lookup.
template <class T>
T* named(QWidget* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so a test
// starts with its own data folder and no window. A test builds its window itself, after it has put
// in the data it needs.
class SalesHistoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempState> temp;
    // Points into temp, which owns it; it is valid until temp is reset.
    AppState* state = nullptr;
    // Declared after temp, so that it would also be destroyed before it: the page inside holds a
    // reference to the state.
    std::unique_ptr<QWidget> window;
    // Owned by the window through its Qt parent, so it dangles once the window is reset or
    // replaced.
    SalesHistoryPage* page = nullptr;

    DataFolder folder() const { return temp->folder(); }
    // Jumps to a given time, while moveClock() goes on from the present one. Both change the clock
    // in temp that sales are made by.
    void setClock(const LocalTime& t) { temp->now = t; }
    void moveClock(int secs) { temp->now = temp->now.addSecs(secs); }

    // Waits for the settings to be written, so that a test starts with no write of its own set-up
    // under way. setupDone has to be true, or HomeShell would show the set-up screen in place of
    // the Sales section.
    void makeState() {
        temp = std::make_unique<test::TempState>(now());
        state = &temp->open();
        state->data().settings.setupDone = true;
        state->data().settings.cashierName = QStringLiteral("Noor");
        state->commitSettings().waitForFinished();
    }

    // The stock is recomputed from the batches before the product goes into the data. With no
    // batches there is nothing to add up, so such tests set the stock afterwards through
    // products.change().
    std::shared_ptr<const Product> addProduct(const QString& name, Money price, std::vector<Batch> batches) {
        auto p = std::make_shared<Product>(name, QStringLiteral("box"), price);
        p->batches = std::move(batches);
        p->recomputeStock();
        state->data().products.insertOrAssign(p->id, p);
        return p;
    }

    // Sells qty of each product, on the clock's time, and moves the clock on.
    Sale sell(const std::vector<std::pair<std::shared_ptr<const Product>, double>>& lines,
              std::shared_ptr<const Customer> customer = {}, PayMethod method = PayMethod::cash) {
        // The quantity is set on the last line of the cart, which is the one just added. Give a
        // product once per call: adding one that is already in the cart raises its existing line,
        // and back() could then be another product's line.
        for (const auto& [p, qty] : lines) {
            state->addToCart(p);
            state->setLineQty(state->cart().lines.back().id, qty);
        }
        if (customer) state->setCustomer(customer);
        // Read after the quantities and the customer are set. The payment is exactly this total,
        // so there is no change to give.
        const Money total = state->cartTotals().total;
        QFuture<Sale> done = state->completeSale({{method, total}});
        done.waitForFinished();
        // Ten minutes on, so that the next sale gets a later time and the order of the history is
        // settled.
        moveClock(600);
        return done.result();
    }

    // Shows the page alone, without HomeShell around it. It may be called again within a test: the
    // assignment destroys the former window with its page and panels, so pointers to those must
    // not be used afterwards. A failing QVERIFY returns from this helper, not from the test that
    // called it.
    void makePage(int width = 1100, int height = 800) {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new SalesHistoryPage(*state, window.get());
        layout->addWidget(page);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }

    // Null when no panel is open, which the callers check for.
    Panel* top() const { return Panel::topmost(window.get()); }
    QString snack() const { return test::messageShown(window.get()); }
    // The row in the model, day headings counted, or -1. A refund is listed under its own id, so
    // the id of the sale it belongs to finds the sale's row.
    int rowOf(const QString& saleId) const {
        const auto& rows = page->model()->rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].saleId == saleId) return int(i);
        return -1;
    }
    void clickRow(int row) {
        const QModelIndex index = page->model()->index(row);
        // The row is brought into view first, because a click at a place outside the viewport
        // would not reach it. visualRect() is in the viewport's coordinates, hence the viewport as
        // the target.
        page->list()->scrollTo(index);
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->list()->visualRect(index).center());
    }
    // Opens the detail of the sale from the list and gives its panel.
    Panel* openDetail(const Sale& sale) {
        const int row = rowOf(sale.id);
        if (row < 0) return nullptr;
        clickRow(row);
        Panel* panel = top();
        // The title is compared with the sale's number so that some other panel on top is not
        // taken for the detail.
        return panel && panel->title() == sale.number ? panel : nullptr;
    }
    // Goes the way a cashier does, from the list through the detail to its refund button. Gives
    // null when the detail does not open or has no such button; otherwise it gives whatever panel
    // is on top after the press, so tests that depend on it check the title or the fields.
    Panel* openRefund(const Sale& sale) {
        Panel* detail = openDetail(sale);
        if (!detail) return nullptr;
        auto* start = named<QPushButton>(detail, QStringLiteral("startRefund"));
        if (!start) return nullptr;
        QTest::mouseClick(start, Qt::LeftButton);
        QCoreApplication::processEvents();
        return top();
    }
    void shot(const QString& name) {
        // Lets pending layout and paint events run first, so that the picture shows the settled
        // window. The name "light-history" is saved as sales-light-history.png.
        QCoreApplication::processEvents();
        QVERIFY(shots::save(*window, QStringLiteral("sales-%1.png").arg(name)));
    }

private Q_SLOTS:
    // Runs once, before the tests. The language is set because the tests compare the English texts
    // on screen.
    void initTestCase() {
        QVERIFY(loadFonts());
        applyTheme(*qApp, lightTheme());
        setLanguage(QStringLiteral("en"));
    }
    void init() {
        makeState();
    }
    // The order matters: the window goes first because its page refers to the state, then pending
    // writes finish, and only then does temp take the state and its folder away. The look and
    // language are global, so they are put back for the next test.
    void cleanup() {
        window.reset();
        if (state) state->store().drain();
        state = nullptr;
        temp.reset();
        test::applyLook(false, QStringLiteral("en"));
    }

    // Sell, open the sale from the Sales section, refund part of it with restock, see the refund
    // in the list and "Partly refunded" on the sale; the documents on disk hold it.
    void refundsPartOfASaleFromTheSalesSection() {
        // Two batches of 2, and all 4 boxes are sold, so both stand at 0 after the sale. The box
        // that comes back later then shows plainly which batch received it.
        auto zinnol = addProduct(QStringLiteral("Zinnol 500 mg"), 1250,
                                 {Batch{QStringLiteral("M-03"), LocalTime::fromParts(2026, 3, 31), 2},
                                  Batch{QStringLiteral("M-05"), LocalTime::fromParts(2026, 5, 31), 2}});
        auto cortavex = addProduct(QStringLiteral("Cortavex syrup"), 800, {});
        state->data().products.change(cortavex->id, [&](auto& r) { r.stock = 5; });
        const Sale sale = sell({{zinnol, 4}, {cortavex, 1}});

        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // HomeShell is used here in place of makePage(), so that the page is reached by choosing
        // its section; the shell makes the page and owns it.
        auto* shell = new HomeShell(*state, sectionPages(), window.get());
        layout->addWidget(shell);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        shell->selectSection(int(ShellSection::sales));
        QCoreApplication::processEvents();
        // The cast gives null if the shell shows another section's page.
        page = qobject_cast<SalesHistoryPage*>(shell->page());
        QVERIFY(page);
        // Checks the model's signals and indexes at each change from here on, and reports a breach
        // as a failure of this test. It covers the row that the refund inserts.
        QAbstractItemModelTester tester(page->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(page->model()->rowCount(), 2);  // the day's heading and the sale
        Panel* refund = openRefund(sale);
        QVERIFY(refund);
        QCOMPARE(refund->title(), QStringLiteral("Refund S-000001"));
        // Only one of the four Zinnol, and none of the syrup.
        auto* qty = named<QLineEdit>(refund, QStringLiteral("refundQty0"));
        QVERIFY(qty);
        // The field already holds the quantity left, 4, so it is selected for the typed digit to
        // replace it.
        qty->selectAll();
        QTest::keyClicks(qty, QStringLiteral("1"));
        // The rows start ticked, so this click unticks the syrup, which must also disable its
        // quantity field.
        QTest::mouseClick(named<QCheckBox>(refund, QStringLiteral("refundTick1")), Qt::LeftButton);
        QVERIFY(!named<QLineEdit>(refund, QStringLiteral("refundQty1"))->isEnabled());
        // One box at 1250 minor units: $12.50, with nothing for the unticked syrup.
        QCOMPARE(named<QLabel>(refund, QStringLiteral("refundEstimate"))->text(), QStringLiteral("Refund about $12.50"));
        QVERIFY(named<QCheckBox>(refund, QStringLiteral("refundRestock"))->isChecked());
        QTest::mouseClick(named<QPushButton>(refund, QStringLiteral("submitRefund")), Qt::LeftButton);

        // The refund completes asynchronously, so the test waits for the closing panel.
        QTRY_VERIFY(top() && top()->title() == QStringLiteral("Refund complete"));
        // A refund is itself a sale record, appended to the same list. It is copied, so that it
        // stays usable whatever happens to the list.
        const Sale made = state->data().sales.back();
        QCOMPARE(made.number, QStringLiteral("R-000001"));
        // The panel must go before the list beneath can be clicked.
        top()->dismiss();
        QCoreApplication::processEvents();

        // The refund heads the list, with its undo icon's kind and a minus before its amount.
        QCOMPARE(page->model()->rowCount(), 3);
        // Row 0 is the heading of the day that both share, row 1 the refund and row 2 the older
        // sale.
        const HistoryRow& first = page->model()->rows()[1];
        QCOMPARE(first.kind, HistoryRow::Kind::refund);
        QCOMPARE(first.saleId, made.id);
        QCOMPARE(first.amount, QStringLiteral("-$12.50"));

        Panel* detail = openDetail(sale);
        QVERIFY(detail);
        auto* badge = named<ColorBadge>(detail, QStringLiteral("partlyRefunded"));
        QVERIFY(badge);
        QCOMPARE(badge->text(), QStringLiteral("Partly refunded"));
        // Three boxes and the syrup can still be refunded, so the button stays.
        QVERIFY(named<QPushButton>(detail, QStringLiteral("startRefund")));
        detail->dismiss();
        Panel* refundDetail = openDetail(made);
        QVERIFY(refundDetail);
        QCOMPARE(named<QLabel>(refundDetail, QStringLiteral("refundFor"))->text(), QStringLiteral("Refund for S-000001"));
        // A refund's own detail offers no further refund.
        QVERIFY(!named<QPushButton>(refundDetail, QStringLiteral("startRefund")));
        refundDetail->dismiss();

        // Reads the folder anew, so the checks below are about what was written and not about the
        // state in memory.
        const AppData disk = temp->reread();
        QCOMPARE(disk.sales.size(), size_t(2));
        QCOMPARE(disk.sales[1].number, QStringLiteral("R-000001"));
        QCOMPARE(disk.sales[1].refundOf, std::optional<QString>(sale.id));
        // The unticked syrup leaves no line behind, not even one with quantity 0.
        QCOMPARE(disk.sales[1].lines.size(), size_t(1));
        QCOMPARE(disk.sales[1].lines[0].qty, 1.0);
        QCOMPARE((*disk.products.find(zinnol->id))->batches[1].qty, 1.0);  // back into May
        QCOMPARE(disk.counters.value(QStringLiteral("refund")), 1);
    }

    void emptyAndLimitedLists() {
        // The page is built before there is any data, so it has to follow the sale below by
        // itself.
        makePage();
        QVERIFY(page->emptyText()->isVisible());
        QCOMPARE(page->emptyText()->text(), QStringLiteral("No sales yet. Completed sales appear here."));
        auto p = addProduct(QStringLiteral("Zinnol"), 100, {});
        // The product has no stock; with tracking off it can be sold all the same.
        state->data().products.change(p->id, [&](auto& r) { r.trackStock = false; });
        sell({{p, 1}});
        QVERIFY(!page->emptyText()->isVisible());
        // The empty text has two uses: no sales at all, and a search that matches none of them.
        QTest::keyClicks(page->searchField(), QStringLiteral("nothing like it"));
        QVERIFY(page->emptyText()->isVisible());
        QCOMPARE(page->searchField()->placeholderText(), QStringLiteral("Receipt number, customer or product"));
    }

    // Unticking everything: "Choose at least one item.", the dialog stays; a typed quantity above
    // what is left changes nothing; a sale on account without a customer offers no store credit.
    // A sale's line of packs and its line of loose units of one product are told apart in the
    // refund dialog: each row shows its unit with the price of one, and loose units say so.
    void refundRowsShowTheUnitAndItsPrice() {
        auto p = addProduct(QStringLiteral("Zinnol 500 mg"), 1200, {});
        state->data().products.change(p->id, [&](auto& r) { r.unit = QStringLiteral("pack"); });
        state->data().products.change(p->id, [&](auto& r) { r.packSize = 10; });
        state->data().products.change(p->id, [&](auto& r) { r.loosePrice = 130; });
        state->data().products.change(p->id, [&](auto& r) { r.stock = 20; });
        state->addToCart(p);
        state->setLineQty(state->cart().lines.back().id, 2);
        // The second argument adds a loose unit. It gets a line of its own beside the packs, which
        // is why two lines are expected. sell() adds whole packs, so the sale is made by hand
        // here.
        state->addToCart(p, true);
        state->setLineQty(state->cart().lines.back().id, 4);
        QCOMPARE(state->cart().lines.size(), size_t(2));
        QFuture<Sale> done = state->completeSale({{PayMethod::cash, state->cartTotals().total}});
        done.waitForFinished();
        const Sale sale = done.result();
        makePage();
        Panel* refund = openRefund(sale);
        QVERIFY(refund);
        QCOMPARE(named<QLabel>(refund, QStringLiteral("refundPrice0"))->text(), QStringLiteral("$12.00 / pack"));
        QCOMPARE(named<QLabel>(refund, QStringLiteral("refundPrice1"))->text(), QStringLiteral("$1.30 / unit"));
        QCOMPARE(named<QLabel>(refund, QStringLiteral("refundLeft0"))->text(), QStringLiteral("/ 2"));
        QCOMPARE(named<QLabel>(refund, QStringLiteral("refundLeft1"))->text(), QStringLiteral("/ 4 units"));
        // Both rows are of one product, so their spoken names must differ as well for someone who
        // cannot see the labels.
        QVERIFY(named<QCheckBox>(refund, QStringLiteral("refundTick0"))->accessibleName() !=
                named<QCheckBox>(refund, QStringLiteral("refundTick1"))->accessibleName());
        refund->dismiss();
        QCoreApplication::processEvents();
        // The page is built anew after the look is applied. The dialog is dismissed without
        // submitting, so the same sale can be opened for refund in each round.
        for (const auto& [dark, language] : {std::pair{false, "en"}, std::pair{true, "en"}, std::pair{false, "ar"}}) {
            test::applyLook(dark, QString::fromLatin1(language));
            makePage();
            Panel* again = openRefund(sale);
            QVERIFY(again);
            shot(QStringLiteral("refund-units-%1-%2").arg(dark ? "dark" : "light", QString::fromLatin1(language)));
            again->dismiss();
            QCoreApplication::processEvents();
        }
    }

    void refundDialogRefusesWhatCannotBeRefunded() {
        auto p = addProduct(QStringLiteral("Zinnol"), 1000, {});
        state->data().products.change(p->id, [&](auto& r) { r.stock = 10; });
        // The payments are replaced in memory before the page is built, so no notification is
        // needed.
        Sale sale = sell({{p, 3}});
        // A sale paid on account whose customer id has gone.
        state->data().sales.back().payments = {{PayMethod::credit, 3000}};
        // The copy that sell() returned still holds the cash payment, so it is taken again.
        sale = state->data().sales.back();
        makePage();
        Panel* refund = openRefund(sale);
        QVERIFY(refund);
        QVERIFY(named<QWidget>(refund, QStringLiteral("refundMethod_cash")));
        QVERIFY(!named<QWidget>(refund, QStringLiteral("refundMethod_credit")));
        // With store credit left out, cash is the method chosen at the start.
        QVERIFY(named<QAbstractButton>(refund, QStringLiteral("refundMethod_cash"))->isChecked());

        auto* qty = named<QLineEdit>(refund, QStringLiteral("refundQty0"));
        auto* estimate = named<QLabel>(refund, QStringLiteral("refundEstimate"));
        QCOMPARE(estimate->text(), QStringLiteral("Refund about $30.00"));
        qty->selectAll();
        QTest::keyClicks(qty, QStringLiteral("2"));
        QCOMPARE(estimate->text(), QStringLiteral("Refund about $20.00"));
        qty->selectAll();
        QTest::keyClicks(qty, QStringLiteral("4"));  // more than is left
        // Three were sold, so 4 is not accepted and the estimate stays at the last good quantity:
        // 2 at $10.00.
        QCOMPARE(estimate->text(), QStringLiteral("Refund about $20.00"));

        QTest::mouseClick(named<QCheckBox>(refund, QStringLiteral("refundTick0")), Qt::LeftButton);
        QTest::mouseClick(named<QPushButton>(refund, QStringLiteral("submitRefund")), Qt::LeftButton);
        QCOMPARE(snack(), QStringLiteral("Choose at least one item."));
        QVERIFY(refund->isOpen());
        QCOMPARE(state->data().sales.size(), size_t(1));
    }

    // A refund whose save fails is in memory: the dialog closes with it (the failure at the foot
    // of the window, the sale-complete panel shown), and a second press refunds nothing more.
    void failedSaveClosesWithTheRefundAndNeverRefundsTwice() {
        auto p = addProduct(QStringLiteral("Zinnol"), 1000, {});
        state->data().products.change(p->id, [&](auto& r) { r.stock = 10; });
        const Sale sale = sell({{p, 3}});
        // The sale's own writes must be finished before the file is blocked, or one of them could
        // fail in place of the refund's.
        state->store().drain();
        makePage();
        Panel* refund = openRefund(sale);
        QVERIFY(refund);
        // Turns null when the dialog is deleted, which is how the test sees that it is gone. It
        // also guards the second press below: submit is a child of the dialog, so the dialog is
        // tested first.
        QPointer<Panel> dialog(refund);
        // Set up before the failure is provoked, so that the entry is caught.
        test::ErrorLogCapture log;
        // The file is removed and its name blocked, so that the refund, which takes its number
        // from the counters, cannot save them.
        QVERIFY(QFile::remove(temp->fileOf(QStringLiteral("counters.json"))));
        QVERIFY(temp->block(QStringLiteral("counters.json")));
        auto* submit = named<QPushButton>(refund, QStringLiteral("submitRefund"));
        QTest::mouseClick(submit, Qt::LeftButton);
        if (dialog && dialog->isOpen() && submit->isEnabled()) QTest::mouseClick(submit, Qt::LeftButton);
        QTRY_VERIFY(top() && top()->title() == QStringLiteral("Refund complete"));
        QVERIFY(!dialog);
        // The refund is named and said to be kept, so that it is not made again; the write's own
        // failure is logged.
        QVERIFY2(snack().startsWith(QStringLiteral("Refund R-000001 is kept, but it is not saved yet (")), qPrintable(snack()));
        QCOMPARE(log.entries.size(), 1);
        int refunds = 0;
        for (const Sale& s : state->data().sales) refunds += isRefundOf(s, sale) ? 1 : 0;
        QCOMPARE(refunds, 1);
        // The 3 sold are counted as refunded once; a second refund would make it 6 or add another
        // record.
        QCOMPARE(refundedQuantities(state->data(), sale), std::vector<double>{3});
        top()->dismiss();
        // Wholly refunded: the detail offers no Refund.
        Panel* detail = openDetail(sale);
        QVERIFY(detail);
        QVERIFY(named<ColorBadge>(detail, QStringLiteral("partlyRefunded")));
        QVERIFY(!named<QPushButton>(detail, QStringLiteral("startRefund")));
    }

    // ---- looks ----

    void screenshots_data() {
        // The row names go into the picture names through currentDataTag(), so renaming a row
        // renames its pictures.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light") << false << "en";
        QTest::newRow("dark") << true << "en";
        QTest::newRow("arabic") << false << "ar";
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        test::applyLook(dark, language);
        auto ilse = std::make_shared<Customer>(QStringLiteral("Ilse Marrow"));
        state->data().customers.insertOrAssign(ilse->id, ilse);
        auto zinnol = addProduct(QStringLiteral("Zinnol 500 mg"), 1250, {Batch{QStringLiteral("M-05"), LocalTime::fromParts(2026, 5, 31), 40}});
        auto cortavex = addProduct(QStringLiteral("Cortavex syrup 100 ml"), 800, {Batch{QStringLiteral("C-1"), LocalTime::fromParts(2026, 8, 31), 40}});
        // The first two sales fall on the day before the others, so the history shows more than
        // one day heading.
        setClock(LocalTime::fromParts(2025, 4, 9, 9, 5));
        sell({{zinnol, 2}});
        sell({{cortavex, 1}, {zinnol, 1}}, ilse, PayMethod::card);
        setClock(LocalTime::fromParts(2025, 4, 10, 10, 15));
        const Sale big = sell({{zinnol, 3}, {cortavex, 2}}, ilse, PayMethod::credit);
        // Made straight on the state, since no page exists yet, and waited for so that it is in
        // the list when the page is built.
        state->refund(big, {{0, 1}}, PayMethod::credit, true).waitForFinished();
        // refund() is called directly and so does not move the clock as sell() does: the big sale
        // is at 10:15, the refund at 10:25 and the last sale at 10:35.
        moveClock(600);
        sell({{cortavex, 1}});
        makePage(1000, 760);
        QCOMPARE(page->layoutDirection(), language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        shot(tag + QStringLiteral("-history"));
        Panel* detail = openDetail(big);
        QVERIFY(detail);
        shot(tag + QStringLiteral("-detail"));
        detail->dismiss();
        QCoreApplication::processEvents();
        // The detail was dismissed and the events handled, so openRefund() can click the list
        // again.
        Panel* refund = openRefund(big);
        QVERIFY(refund);
        shot(tag + QStringLiteral("-refund"));
        refund->dismiss();
    }
};

// Makes the main() that creates the QApplication and runs the private slots. The .moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SalesHistoryTest)
#include "sales_history_test.moc"
