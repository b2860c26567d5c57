// The sell screen driven offscreen over a real data folder: from a first start to a paid sale on
// disk, the search field's submit, the layouts by width, the category chips, the cart panel, the
// line editor, the empty state and the focus that a scanner relies on.
#include "catalogue/stock_rules.h"
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/formatters.h"
#include "frame/screens/entry.h"
#include "frame/screens/home_shell.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/setup_screen.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "selling/cart_pricing.h"
#include "selling/screens/cart_panel.h"
#include "selling/screens/line_editor.h"
#include "selling/screens/product_grid.h"
#include "selling/screens/product_tile.h"
#include "selling/screens/sell_empty_state.h"
#include "selling/screens/sell_page.h"
#include "screen_shots.h"
#include "support/settle.h"
#include "support/look.h"
#include "support/message_shown.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace calvera;
using calvera::test::settle;  // the grid follows once the queued events have been handled

namespace {

// The fixed time that the state's clock gives. The end-to-end test also finds the day's sales file
// by it.
LocalTime now() { return LocalTime::fromParts(2025, 6, 3, 10, 30, 0); }

// Puts a product with 20 in stock and no batches straight into the data, without a notification. A
// page built afterwards finds it; a page already open follows only after state.notify().
std::shared_ptr<const Product> addProduct(AppState& state, const QString& name, Money price, const QString& barcode = {},
                                          const QString& category = {}) {
    auto p = std::make_shared<Product>(name, QStringLiteral("box"), price);
    p->barcode = barcode;
    p->category = category;
    p->stock = 20;
    state.data().products.insertOrAssign(p->id, p);
    return p;
}

// As findChild, with a plain literal for the name and null passed through.
template <class T>
T* child(QWidget* in, const char* name) {
    return in ? in->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Presses the panel's action of that object name.
void pressAction(Panel* panel, QLatin1String name) {
    // Looks through the panel's own actions and not through its other children. If none has the
    // name nothing is pressed, and the caller's later checks have to show it.
    for (QWidget* a : panel->actions())
        if (a->objectName() == name) QTest::mouseClick(a, Qt::LeftButton);
}

// Types qty and price into the open line editor, saves, and leaves the panel closed.
void saveLineWith(Panel* panel, const QString& qty, const QString& price) {
    // The texts are set at once and not typed; what matters to the callers is what saving does
    // with them.
    child<QLineEdit>(panel, "lineQty")->setText(qty);
    panel->findChild<MoneyField*>(QStringLiteral("linePrice"))->setText(price);
    pressAction(panel, QLatin1String("saveLine"));
    // A refused save leaves the panel open. It is dismissed here because the action that opened it
    // waits until it is closed.
    if (panel->isOpen()) panel->dismiss();
}

// Answers the panels that open while an action waits in its own event loop: each handler runs once,
// for the first panel on top whose title it names.
class PanelDriver : public QObject {
public:
    // Make the driver before the click that opens the panel: that click does not return until the
    // panel is closed, so nothing after it could answer. The timer keeps firing inside the waiting
    // event loop and looks for the panel on top.
    PanelDriver(QWidget* window, std::map<QString, std::function<void(Panel*)>> handlers)
        : window_(window), handlers_(std::move(handlers)) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            Panel* panel = Panel::topmost(window_);
            // A panel that stays on top is seen again at each tick; this keeps its handler from
            // running a second time.
            if (!panel || panel == last_) return;
            const auto it = handlers_.find(panel->title());
            // A panel with a title not named here is left alone, so two drivers can be alive
            // together as long as their titles differ.
            if (it == handlers_.end()) return;
            // Noted before the handler is called, because the handler may run events of its own,
            // and a tick among them would find the same panel on top.
            last_ = panel;
            seen_ << panel->title();
            it->second(panel);
        });
        timer_.start();
    }
    // The titles in the order in which their handlers ran. Tests compare them to prove that a
    // panel did open, since checks inside a handler that never ran could not fail.
    QStringList seen() const { return seen_; }

private:
    // Not owned. The driver is a local of the test and ends with it, before cleanup() destroys the
    // window.
    QWidget* window_;
    // The handlers often capture locals of the test by reference, so the driver must be declared
    // after those locals.
    std::map<QString, std::function<void(Panel*)>> handlers_;
    QTimer timer_;
    // Turns null when the panel is deleted, so a later panel that happens to get the same address
    // is not taken for one already answered.
    QPointer<Panel> last_;
    QStringList seen_;
};

}  // namespace

// init() gives each test an empty folder and a loaded state; the test adds its products and then
// calls makePage(), or builds a HomeShell itself. Most checks are about how the page follows the
// state, so the state is often changed behind the page's back and the widgets are read afterwards.
class SellPageTest : public QObject {
    Q_OBJECT

private:
    // The folder, the state and the window are declared in the order in which they depend on one
    // another, so they would be destroyed the other way round.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    // Owned by the window; it is set by makePage(), or taken from the shell in the end-to-end
    // test.
    SellPage* page = nullptr;
    // How often the state has signalled a change. The tests use the difference over one step,
    // since the set-up of a test adds to it as well.
    int notifications = 0;

    // Opens a state over whatever the folder holds. A second call within a test therefore acts as
    // a restart of the program over the same data.
    void makeState() {
        state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir->path())), [] { return now(); });
        state->load();
        state->data().settings.setupDone = true;
        // Switched off for the tests. The prescription banner in the cart must appear all the
        // same, which cartLinesStepperAndTotals() checks.
        state->data().settings.requireRx = false;
        state->commitSettings().waitForFinished();
        // Connected after the settings are committed, so that the commit is not counted. The
        // connection ends with the state, and a state made anew gets its own.
        connect(state.get(), &AppState::changed, this, [this] { ++notifications; });
    }

    // Destroys the former window, if there is one, and shows a new page that fills the window
    // exactly, since the margins are 0; the width given is thus the width the layout goes by.
    void makePage(int width, int height = 760) {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new SellPage(*state, window.get());
        layout->addWidget(page);
        window->show();
        // hasFocus() is true only in the active window, and many tests check the focus, so the
        // window is activated and waited for.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCoreApplication::processEvents();
    }

    QLineEdit* field() const { return page->searchField(); }
    ProductGridModel* grid() const { return page->grid()->gridModel(); }
    // The names in the order of the grid. The grid shows no more than SellPage::kGridLimit
    // products, so this need not be the whole catalogue.
    QStringList gridNames() const {
        QStringList names;
        for (const auto& p : grid()->products()) names << p->name;
        return names;
    }
    QString snack() const { return test::messageShown(window.get()); }
    void hideSnack() {
        if (MessageHost* host = MessageHost::find(window.get())) host->hideMessage();
    }
    void clickTile(int row) {
        // Tiles are drawn on the viewport and are not widgets, so a tap is a click at the middle
        // of the tile's rectangle, which must first be scrolled into view.
        page->grid()->scrollTo(grid()->index(row));
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, page->grid()->tileRect(row).center());
    }
    // A scanner: the code's characters and Enter as one quick burst into the focused widget.
    void scan(const QString& code) {
        // Types into whichever widget has the focus, not into the search field by name, so a
        // screen that has lost the focus fails the test as it would fail a real scanner. The
        // target is taken once, so that Enter goes where the characters went.
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClicks(target, code);
        QTest::keyClick(target, Qt::Key_Return);
    }
    void shot(const QString& name) {
        // Without a window there is nothing to save.
        if (!window) return;
        QCoreApplication::processEvents();
        QVERIFY(shots::save(*window, QStringLiteral("sell-%1.png").arg(name)));
    }
    void addExamples() {
        // Counted first, so that the wait is for 12 more products than there were.
        const int before = int(state->data().products.size());
        QPushButton* examples = page->emptyState()->examplesButton();
        QVERIFY(examples->isVisible());
        QTest::mouseClick(examples, Qt::LeftButton);
        // The products are added asynchronously. Once they are there the store is drained, so that
        // no write is left running, and the events are handled for the page to show them.
        QTRY_VERIFY(int(state->data().products.size()) >= before + 12);
        state->store().drain();
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // The English texts are compared throughout, so the language is fixed before the first test.
    void initTestCase() {
        QVERIFY(loadFonts());
        applyTheme(*qApp, lightTheme());
        setLanguage(QStringLiteral("en"));
    }
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        // Reset before makeState() connects the counter to the new state.
        notifications = 0;
        makeState();
    }
    void cleanup() {
        // The page refers to the state, and the state writes into the folder, so they go in this
        // order. The look and language are global and are put back for the next test.
        window.reset();
        state.reset();
        dir.reset();
        test::applyLook(false, QStringLiteral("en"));
    }

    // ---- end to end ----

    void sellsFromFirstStartToTheSaleOnDisk() {
        state->data().settings.setupDone = false;  // a first start
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The whole shell is used here, since the set-up screen and the change to the Sell section
        // belong to it.
        auto* shell = new HomeShell(*state, sectionPages(), window.get());
        layout->addWidget(shell);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The set-up first; the example products are left for the Sell section to offer.
        QVERIFY(shell->showsSetup());
        auto* setup = qobject_cast<SetupScreen*>(shell->setupScreen());
        QVERIFY(setup);
        setup->nameField()->setText(QStringLiteral("Harbour Pharmacy"));
        // Unticked, so that the catalogue stays empty and the sell screen has its own offer of
        // examples to show.
        setup->examplesBox()->setChecked(false);
        QTest::mouseClick(setup->startButton(), Qt::LeftButton);
        QTRY_VERIFY(!shell->showsSetup());
        QVERIFY(state->data().settings.setupDone);
        state->store().drain();
        // The section's page appears once the set-up has closed, so both the wait and the cast are
        // repeated until it is a SellPage.
        QTRY_VERIFY(qobject_cast<SellPage*>(shell->page()));
        page = qobject_cast<SellPage*>(shell->page());
        QVERIFY(page->isWide());
        // Nothing has been clicked on the page: the field must take the focus by itself for a scan
        // to work at once.
        QTRY_VERIFY(field()->hasFocus());

        // A first start: no product at all.
        QCOMPARE(page->emptyState()->title()->text(), QStringLiteral("No products yet"));
        // There are no categories yet, so the chip row stays away.
        QVERIFY(!page->chipRow()->isVisible());
        shot(QStringLiteral("empty-first-start"));
        addExamples();
        QVERIFY(page->grid()->isVisible());
        QVERIFY(page->chipRow()->isVisible());
        QCOMPARE(grid()->rowCount(), 12);

        // Type a search; the grid follows each keystroke, then a tap adds the product.
        QTest::keyClicks(field(), QStringLiteral("para"));
        // The grid is searched after the queued events, not within the key press, so it must
        // settle before it is read.
        settle();
        QCOMPARE(gridNames(), QStringList{QStringLiteral("Paracetamol 500 mg")});
        clickTile(0);
        QCOMPARE(state->cart().lines.size(), size_t(1));
        QVERIFY(field()->hasFocus());
        QCOMPARE(field()->text(), QStringLiteral("para"));  // a tap keeps the search
        // The next step scans into the field, and "para" in front of the code would spoil it.
        // Settling here keeps the search for the cleared text out of the count below.
        field()->clear();
        settle();

        // A scanned barcode adds its product and empties the field, ready for the next scan. The
        // burst is searched once, after its last key.
        int searches = 0;
        connect(grid(), &QAbstractItemModel::modelReset, this, [&searches] { ++searches; });
        connect(grid(), &QAbstractItemModel::dataChanged, this, [&searches] { ++searches; });
        scan(QStringLiteral("0000000000123"));
        // Right after the burst no search has run yet: the keystrokes only queue one. Searching at
        // each of the 13 digits would slow down a scan.
        QCOMPARE(searches, 0);
        settle();
        QCOMPARE(searches, 1);
        // The lambdas hold a reference to the local counter while their receiver, the test object,
        // lives on, so they are disconnected before the counter goes out of scope.
        disconnect(grid(), nullptr, this, nullptr);
        QCOMPARE(state->cart().lines.size(), size_t(2));
        QCOMPARE(state->cart().lines[1].product->name, QStringLiteral("Ibuprofen 400 mg"));
        QVERIFY(field()->text().isEmpty());
        QVERIFY(field()->hasFocus());
        scan(QStringLiteral("0000000000123"));
        // The same code again raises the quantity of its line and makes no third line.
        QCOMPARE(state->cart().lines[1].qty, 2.0);

        // Seven packs through the line editor: more than the earliest batch holds.
        CartPanel* cart = page->cartPanel();
        QCOMPARE(int(cart->lineTiles().size()), 2);
        // In place before the click on the line's name, because that click returns only when the
        // editor has closed.
        PanelDriver editor(window.get(), {{QStringLiteral("Ibuprofen 400 mg"), [](Panel* panel) {
                                               auto* qty = child<QLineEdit>(panel, "lineQty");
                                               QVERIFY(qty);
                                               QCOMPARE(qty->text(), QStringLiteral("2"));
                                               qty->setText(QStringLiteral("7"));
                                               pressAction(panel, QLatin1String("saveLine"));
                                           }}});
        QTest::mouseClick(cart->lineTiles()[1]->nameLabel(), Qt::LeftButton);
        QCOMPARE(editor.seen(), QStringList{QStringLiteral("Ibuprofen 400 mg")});
        QCOMPARE(state->cart().lines[1].qty, 7.0);
        QCOMPARE(cart->lineTiles()[1]->stepper()->qtyLabel()->text(), QStringLiteral("7"));
        // Closing the editor gives the focus back to the search field.
        QVERIFY(field()->hasFocus());
        shot(QStringLiteral("wide-cart"));

        // Pay cash with change.
        const Money total = state->cartTotals().total;
        QCOMPARE(cart->totalAmount()->text(), formatMoney(total, state->data().settings.currency));
        // The next multiple of 10000 above the total: a total of 4350 gives 10000, and one of
        // exactly 10000 gives 20000. So there is change to give whatever the examples cost.
        const Money given = (total / 10000 + 1) * 10000;
        Money change = -1;
        // The earlier driver is still running, but it answers only to the product's name and
        // leaves these two panels to this one.
        PanelDriver payment(window.get(),
                            {{QStringLiteral("Payment"),
                              [&](Panel* panel) {
                                  auto* amount = panel->findChild<MoneyField*>(QStringLiteral("paymentAmount"));
                                  QVERIFY(amount);
                                  amount->setText(formatMoneyPlain(given, state->data().settings.currency));
                                  // Enter in the amount field completes the payment, without a
                                  // press on a button.
                                  QTest::keyClick(amount->lineEdit(), Qt::Key_Return);
                              }},
                             {QStringLiteral("Sale complete"), [&](Panel* panel) {
                                  if (auto* give = child<QLabel>(panel, "giveChange")) change = give->text().size();
                                  pressAction(panel, QLatin1String("done"));
                              }}});
        QTest::mouseClick(cart->payButton(), Qt::LeftButton);
        // Payment comes first and the closing panel after it, and no other panel was answered.
        QCOMPARE(payment.seen(), (QStringList{QStringLiteral("Payment"), QStringLiteral("Sale complete")}));
        QVERIFY2(change > 0, "the change to give is shown");
        QVERIFY(state->cart().lines.empty());
        // The cart panel has followed the emptied cart, and with nothing to pay its button is
        // disabled.
        QVERIFY(cart->lineTiles().empty());
        QVERIFY(!cart->payButton()->isEnabled());
        QTRY_VERIFY(field()->hasFocus());

        // The sale on disk, its batches taken by earliest expiry.
        state->store().drain();
        QFile file(dir->path() + QStringLiteral("/calvera/sales-") + now().dayKey() + QStringLiteral(".json.json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QJsonArray sales = QJsonDocument::fromJson(file.readAll()).array();
        QCOMPARE(sales.size(), 1);
        const QJsonObject sale = sales[0].toObject();
        // Amounts are stored as whole minor units, so they can be compared exactly.
        QCOMPARE(sale[QStringLiteral("change")].toInteger(), given - total);
        const QJsonArray lines = sale[QStringLiteral("lines")].toArray();
        QCOMPARE(lines.size(), 2);
        // There is no discount on the cart here, so the totals of the two lines add up to the
        // amount paid.
        QCOMPARE(lines[0].toObject()[QStringLiteral("total")].toInteger() +
                     lines[1].toObject()[QStringLiteral("total")].toInteger(),
                 total);
        // Of the 7 packs the batch that expires first gives its 6 and the next one the remaining
        // 1. The line keeps both parts.
        const QJsonArray batches = lines[1].toObject()[QStringLiteral("batches")].toArray();
        QCOMPARE(batches.size(), 2);
        QCOMPARE(batches[0].toObject()[QStringLiteral("number")].toString(), QStringLiteral("IB7731"));
        QCOMPARE(batches[0].toObject()[QStringLiteral("qty")].toDouble(), 6.0);
        QCOMPARE(batches[1].toObject()[QStringLiteral("number")].toString(), QStringLiteral("IB8102"));
        QCOMPARE(batches[1].toObject()[QStringLiteral("qty")].toDouble(), 1.0);
    }

    // ---- the search field's submit ----

    void submitSearch_data() {
        // A row gives the text submitted and what must come of it: the product added, the message
        // shown and what stays in the field. A field that has done its work is emptied; one that
        // has not keeps its text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("added");    // the product added, "" for none
        QTest::addColumn<QString>("message");  // the error shown, "" for none
        QTest::addColumn<QString>("left");     // the field's text afterwards
        QTest::newRow("spaces") << "   " << "" << "" << "   ";
        // The spaces around the code are dropped. The digits also occur in the names of two other
        // products, so a search by name alone would find several; the exact barcode decides.
        QTest::newRow("barcode beats the names") << " 4006381333931 " << "Zinc tablets" << "" << "";
        QTest::newRow("code in other case") << "zn-10" << "Zinc tablets" << "" << "";
        QTest::newRow("one product by name") << "cough" << "Cough drops" << "" << "";
        // Two names match, so none is chosen: no product is added and no message shown, and the
        // text stays as the filter of the grid.
        QTest::newRow("two products by name") << "vita" << "" << "" << "vita";
        QTest::newRow("nothing") << "xyzzy" << "" << "No product matches \"xyzzy\"." << "xyzzy";
        // The test looks for the word "category" in the row's name and then chooses Vitamins
        // first. Cough drops are in Cold, so they are found only if submitting looks beyond the
        // chosen category. Renaming the row would take this case away.
        QTest::newRow("submit ignores the chosen category") << "cough" << "Cough drops" << "" << "";
    }
    void submitSearch() {
        QFETCH(QString, text);
        QFETCH(QString, added);
        QFETCH(QString, message);
        QFETCH(QString, left);
        // addProduct() gives a pointer to const, so the product is copied to set its SKU. The copy
        // has the same id and takes the place of the first one.
        auto zinc = std::make_shared<Product>(
            *addProduct(*state, QStringLiteral("Zinc tablets"), 300, QStringLiteral("4006381333931"),
                        QStringLiteral("Vitamins")));
        zinc->sku = QStringLiteral("ZN-10");
        state->data().products.insertOrAssign(zinc->id, zinc);
        // Names that the barcode's digits occur in.
        addProduct(*state, QStringLiteral("Vitamin D 4006381333931"), 500, {}, QStringLiteral("Vitamins"));
        addProduct(*state, QStringLiteral("Vitamin B 4006381333931"), 500, {}, QStringLiteral("Vitamins"));
        addProduct(*state, QStringLiteral("Cough drops"), 150, {}, QStringLiteral("Cold"));
        makePage(1100);
        if (QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("category")))
            page->chooseCategory(QStringLiteral("Vitamins"));
        field()->setText(text);
        // The focus is taken away so that the check at the end sees whether submitting brings it
        // back.
        field()->clearFocus();
        page->submitSearch(field()->text());
        if (added.isEmpty()) {
            QVERIFY(state->cart().lines.empty());
        } else {
            QCOMPARE(state->cart().lines.size(), size_t(1));
            QCOMPARE(state->cart().lines[0].product->name, added);
        }
        QCOMPARE(snack(), message);
        // Checked together with the cart: a text that stays after a product was added would run
        // into the next scan.
        QCOMPARE(field()->text(), left);
        // Every submit but the blank one leaves the field ready for the next scan.
        QCOMPARE(field()->hasFocus(), !text.trimmed().isEmpty());
    }

    // ---- layout by width ----

    void layoutFollowsTheWindowWidth() {
        auto p = addProduct(*state, QStringLiteral("Saline spray"), 450);
        // 900 is the narrowest wide window; 899 below is the widest narrow one. The two sizes hold
        // the limit to the exact pixel.
        makePage(900);
        QVERIFY(page->isWide());
        QVERIFY(page->cartPanel()->isVisible());
        QCOMPARE(page->cartPanel()->width(), SellPage::kCartWidth);
        QVERIFY(!page->cartBar()->isVisible());
        QCOMPARE(page->grid()->tileSize().height(), ProductTile::kWideHeight);
        QVERIFY(page->grid()->tileSize().width() <= ProductTile::kMaxWidth);

        window->resize(899, 760);
        QCoreApplication::processEvents();
        QVERIFY(!page->isWide());
        QVERIFY(!page->cartPanel()->isVisible());
        QCOMPARE(page->grid()->tileSize().height(), ProductTile::kNarrowHeight);
        QVERIFY(!page->cartBar()->isVisible());  // an empty cart shows no bar and keeps no room
        // The height with an empty cart, kept to measure how much room the bar takes and whether
        // it gives it back.
        const int fullHeight = page->grid()->height();

        // Two taps on one product make one line of 2, so the bar says "2 items" and 2 x 450 = 900.
        clickTile(0);
        clickTile(0);
        QCoreApplication::processEvents();
        QVERIFY(page->cartBar()->isVisible());
        QCOMPARE(child<QLabel>(page->cartBar(), "cartBarCount")->text(), QStringLiteral("2 items"));
        QCOMPARE(child<QLabel>(page->cartBar(), "cartBarTotal")->text(),
                 formatMoney(900, state->data().settings.currency));
        // The grid gives up 76 pixels while the bar is shown.
        QCOMPARE(page->grid()->height(), fullHeight - 76);
        // The bar ends 12 pixels above the bottom of its parent. QRect::bottom() is the last row
        // inside the rectangle, hence the further 1: in a parent 760 high the value is 747.
        QCOMPARE(page->cartBar()->geometry().bottom(), page->cartBar()->parentWidget()->height() - 12 - 1);
        QVERIFY(!field()->hasFocus());  // the narrow layout leaves the focus alone
        // The count is the sum of the quantities and not the number of lines, so half a box reads
        // "0.5 items".
        state->setLineQty(state->cart().lines[0].id, 0.5);
        QCOMPARE(child<QLabel>(page->cartBar(), "cartBarCount")->text(), QStringLiteral("0.5 items"));
        shot(QStringLiteral("narrow-cart-bar"));

        // The Cart page shows the same cart; a completed sale closes it.
        QTest::mouseClick(page->cartBar(), Qt::LeftButton);
        // In a narrow window the cart opens as a panel in page mode, with a CartPanel of its own
        // inside.
        QTRY_VERIFY(page->cartPage());
        QCOMPARE(page->cartPage()->title(), QStringLiteral("Cart"));
        QCOMPARE(page->cartPage()->mode(), Panel::Mode::Page);
        auto* inner = page->cartPage()->findChild<CartPanel*>();
        QVERIFY(inner);
        QCOMPARE(int(inner->lineTiles().size()), 1);
        shot(QStringLiteral("narrow-cart-page"));
        // Less on a quantity of 0.5 takes the line out. The cart is empty then, and the bar
        // beneath the open Cart page goes and returns its room to the grid.
        QTest::mouseClick(inner->lineTiles()[0]->stepper()->lessButton(), Qt::LeftButton);
        QVERIFY(state->cart().lines.empty());
        QVERIFY(!page->cartBar()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(page->grid()->height(), fullHeight);
        page->cartPage()->dismiss();
        // cartPage() becomes null once the page has closed, which takes a few events.
        QTRY_VERIFY(!page->cartPage());
    }

    // ---- category chips ----

    void categoryChipsFilterTheGrid() {
        // The page is built over an empty catalogue, so both the chip row and the products have to
        // appear in a page that is already open.
        makePage(1100);
        QAbstractItemModelTester tester(grid(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!page->chipRow()->isVisible());  // no categories, no chip row
        addProduct(*state, QStringLiteral("Aloe gel"), 300, {}, QStringLiteral("Skin"));
        addProduct(*state, QStringLiteral("Zinc cream"), 300, {}, QStringLiteral("Skin"));
        addProduct(*state, QStringLiteral("Barley water"), 300, {}, QStringLiteral("Drinks"));
        addProduct(*state, QStringLiteral("Cotton"), 100);
        // The products went straight into the data, which tells nobody; this lets the page know.
        state->notify();
        settle();
        QVERIFY(page->chipRow()->isVisible());
        QStringList labels;
        for (QPushButton* chip : page->chipButtons()) labels << chip->text();
        // "All" comes first, then the categories by name. Skin has two products but one chip, and
        // Cotton, which has no category, adds none.
        QCOMPARE(labels, (QStringList{QStringLiteral("All"), QStringLiteral("Drinks"), QStringLiteral("Skin")}));
        QVERIFY(page->chipButtons()[0]->isChecked());
        QCOMPARE(grid()->rowCount(), 4);

        // Index 2 is Skin. The grid follows a chip at once, while after typing it must settle
        // first.
        QTest::mouseClick(page->chipButtons()[2], Qt::LeftButton);
        QCOMPARE(page->category(), std::optional<QString>(QStringLiteral("Skin")));
        QCOMPARE(gridNames(), (QStringList{QStringLiteral("Aloe gel"), QStringLiteral("Zinc cream")}));
        QVERIFY(page->chipButtons()[2]->isChecked());
        QVERIFY(!page->chipButtons()[0]->isChecked());
        // The search works within the chosen category: both Skin products are left in the running
        // and "zinc" picks one of them.
        QTest::keyClicks(field(), QStringLiteral("zinc"));
        settle();
        QCOMPARE(gridNames(), QStringList{QStringLiteral("Zinc cream")});
        field()->clear();
        settle();
        // The chosen chip chosen again goes back to all categories.
        QTest::mouseClick(page->chipButtons()[2], Qt::LeftButton);
        // No category at all is how "All" is represented.
        QCOMPARE(page->category(), std::nullopt);
        QCOMPARE(grid()->rowCount(), 4);
        QVERIFY(page->chipButtons()[0]->isChecked());
        // The field keeps the focus after a chip is clicked, so a scan can follow.
        QVERIFY(field()->hasFocus());
    }

    // A chosen category whose chip goes (its products hidden, or gone as after a restore) is
    // dropped: the grid shows all categories again and "All" is chosen.
    void goneCategoryIsDropped_data() {
        QTest::addColumn<bool>("hide");
        QTest::newRow("its products hidden") << true;
        QTest::newRow("its products gone") << false;
    }
    void goneCategoryIsDropped() {
        QFETCH(bool, hide);
        // The one product in Skin: when it goes, its chip has nothing left to stand for.
        auto aloe = addProduct(*state, QStringLiteral("Aloe gel"), 300, {}, QStringLiteral("Skin"));
        addProduct(*state, QStringLiteral("Barley water"), 300, {}, QStringLiteral("Drinks"));
        addProduct(*state, QStringLiteral("Cotton"), 100);
        makePage(1100);
        page->chooseCategory(QStringLiteral("Skin"));
        settle();
        QCOMPARE(gridNames(), QStringList{QStringLiteral("Aloe gel")});
        // A hidden product stays in the data but is not offered; an erased one is gone. The page
        // must treat the two alike.
        if (hide) state->data().products.setActive(aloe->id, false);
        else state->data().products.erase(aloe->id);
        state->notify();
        settle();
        // Had the choice been kept, the grid would be filtered by a category that no chip shows,
        // and would look empty for no visible reason.
        QCOMPARE(page->category(), std::nullopt);
        QStringList labels;
        for (QPushButton* chip : page->chipButtons()) labels << chip->text();
        QCOMPARE(labels, (QStringList{QStringLiteral("All"), QStringLiteral("Drinks")}));
        QVERIFY(page->chipButtons()[0]->isChecked());
        QCOMPARE(gridNames(), (QStringList{QStringLiteral("Barley water"), QStringLiteral("Cotton")}));
    }

    // An ordinary mouse wheel turned down scrolls the chip row sideways to the chips beyond its
    // edge, in both directions of the layout; the row never moves up or down.
    void chipRowScrollsSidewaysWithTheWheel_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("left to right") << QStringLiteral("en");
        QTest::newRow("right to left") << QStringLiteral("ar");
    }
    void chipRowScrollsSidewaysWithTheWheel() {
        QFETCH(QString, language);
        // Applied before the page is built, so that the page is laid out in the direction of the
        // language.
        test::applyLanguage(language);
        // Each product has a category of its own, which makes 24 chips. The numbers have two
        // digits, so that their order as text is also their order as numbers.
        for (int i = 0; i < 24; ++i)
            addProduct(*state, QStringLiteral("Product %1").arg(i), 100, {}, QStringLiteral("Category number %1").arg(i, 2, 10, QLatin1Char('0')));
        makePage(1000);
        auto* row = qobject_cast<QScrollArea*>(page->chipRow());
        QVERIFY(row);
        QScrollBar* sideways = row->horizontalScrollBar();
        QVERIFY(sideways->maximum() > 0);  // more chips than room
        // The starting value is read and not taken to be 0, because the test runs in both
        // directions of the layout.
        const int start = sideways->value();
        const QPoint at = row->viewport()->rect().center();
        // Far more turns than the row needs, so it arrives at its end; the turns after that must
        // leave it there.
        for (int turn = 0; turn < 200; ++turn) {
            // One notch of a plain wheel turned down: -120 on the vertical axis and no pixel
            // delta. Turning that into a sideways move is the chip row's own doing.
            QWheelEvent wheel(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(row->viewport(), &wheel);
        }
        settle();
        QVERIFY(sideways->value() != start);
        // The last chip is in view.
        QPushButton* last = page->chipButtons().last();
        // The chip's rectangle in the viewport's coordinates. It must lie wholly inside, so a chip
        // cut off at the edge fails.
        const QRect shown(last->mapTo(row->viewport(), QPoint(0, 0)), last->size());
        shot(QStringLiteral("chips-scrolled-") + language);
        QVERIFY2(row->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(shown.x()).arg(shown.y()).arg(shown.width())
                                .arg(shown.height()).arg(row->viewport()->width()).arg(row->viewport()->height())));
        // Checked on the scroll bar and on the content's position, so that neither can have moved
        // up or down.
        QCOMPARE(row->verticalScrollBar()->value(), row->verticalScrollBar()->minimum());
        QCOMPARE(row->widget()->y(), 0);
        // The focus moving along the chips never shifts the row up.
        last->setFocus(Qt::TabFocusReason);
        settle();
        QCOMPARE(row->widget()->y(), 0);
    }

    // After a code that matches nothing the text stays, selected: the next scan replaces it and
    // adds its product.
    void scanAfterAnUnknownCode() {
        addProduct(*state, QStringLiteral("Zinc tablets"), 300, QStringLiteral("4006381333931"));
        makePage(1100);
        // scan() types into the widget with the focus, so the field must have it first.
        QTRY_VERIFY(field()->hasFocus());
        scan(QStringLiteral("123456"));
        QCOMPARE(snack(), QStringLiteral("No product matches \"123456\"."));
        QCOMPARE(field()->text(), QStringLiteral("123456"));
        // The first key of the next scan replaces selected text. If it were not selected, the
        // field would come to hold "1234564006381333931", which matches no product.
        QCOMPARE(field()->selectedText(), QStringLiteral("123456"));
        QVERIFY(field()->hasFocus());
        scan(QStringLiteral("4006381333931"));
        QCOMPARE(state->cart().lines.size(), size_t(1));
        QCOMPARE(state->cart().lines[0].product->name, QStringLiteral("Zinc tablets"));
        QCOMPARE(field()->text(), QString());
    }

    // Held sales read from disk at start show their count on the cart panel's held-sales button,
    // beside the sell screen and on the narrow Cart page.
    void heldBadgeAfterAReloadFromDisk() {
        auto p = addProduct(*state, QStringLiteral("Saline spray"), 450);
        // Each holdSale() takes the cart away as one held sale, so the product is added again for
        // the second.
        state->addToCart(p);
        state->holdSale().waitForFinished();
        state->addToCart(p);
        state->holdSale().waitForFinished();
        // The writes must be finished before the state goes, since the next one knows only what is
        // on disk.
        state->store().drain();
        state.reset();
        makeState();  // a new start over the same data folder
        QCOMPARE(state->data().held.size(), size_t(2));
        // Used for both cart panels. A failing check returns from this lambda, not from the test.
        const auto badgeShows = [](CartPanel* cart) {
            QWidget* badge = cart->heldBadge();
            QVERIFY(badge->isVisible());
            QCOMPARE(cart->heldBadge()->text(), QStringLiteral("2"));
            QVERIFY(cart->heldButton()->isEnabled());
            // Inside its button, in the top corner at the end of the line.
            const QRect button = cart->heldButton()->rect();
            // The badge's geometry is relative to the button it lies on, so it is compared with
            // the button's own rectangle, which starts at 0,0.
            QVERIFY2(button.contains(badge->geometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(badge->x()).arg(badge->y()).arg(badge->width())
                                    .arg(badge->height()).arg(button.width()).arg(button.height())));
            QVERIFY(badge->y() < button.height() / 2);
            // The end of the line is the right half in a left-to-right layout and the left half in
            // a right-to-left one.
            const bool atEnd = cart->isRightToLeft() ? badge->x() < button.width() / 2
                                                     : badge->x() > button.width() / 2;
            QVERIFY(atEnd);
        };
        makePage(1100);
        badgeShows(page->cartPanel());
        shot(QStringLiteral("held-badge-wide"));

        // The wide window goes first. A line is then added because the narrow layout shows the bar
        // that opens the Cart page only when the cart holds something.
        window.reset();
        state->addToCart(p);
        makePage(600);
        QTest::mouseClick(page->cartBar(), Qt::LeftButton);
        QTRY_VERIFY(page->cartPage());
        auto* inner = page->cartPage()->findChild<CartPanel*>();
        QVERIFY(inner);
        QTRY_VERIFY(inner->isVisible());
        // The badge is placed during layout, so its position is read after the queued events.
        settle();
        badgeShows(inner);
        shot(QStringLiteral("held-badge-cart-page"));
        page->cartPage()->dismiss();
        QTRY_VERIFY(!page->cartPage());
    }

    // Every Tab stop of the sell screen shows where the focus is: the widget looks different while
    // it has the focus than once the focus has moved on.
    void everyTabStopShowsTheFocus() {
        // Two categories, a held sale and a line in the cart: with them the chips are shown and
        // the held-sales and pay buttons are enabled. Disabled or hidden widgets are no Tab stops
        // and would go untested.
        auto spray = addProduct(*state, QStringLiteral("Saline spray"), 450, {}, QStringLiteral("Nose"));
        addProduct(*state, QStringLiteral("Aloe gel"), 300, {}, QStringLiteral("Skin"));
        state->addToCart(spray);
        state->holdSale().waitForFinished();
        state->addToCart(spray);
        makePage(1100);
        QTRY_VERIFY(field()->hasFocus());
        QList<QWidget*> stops;
        QStringList unseen;
        // The bound keeps the loop from running on if the focus does not come round again.
        for (int i = 0; i < 30; ++i) {
            QWidget* w = QApplication::focusWidget();
            QVERIFY(w);
            // Back at a widget already seen: the round is complete.
            if (stops.contains(w)) break;
            stops << w;
            settle();
            // The same widget is pictured with the focus and again after Tab has moved it on.
            // Equal pictures mean that the focus could not be seen there; the name is collected,
            // so that one run reports every such stop.
            const QImage focused = w->grab().toImage();
            const QString name = QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
            shot(QStringLiteral("tab-%1").arg(i, 2, 10, QLatin1Char('0')));
            QTest::keyClick(w, Qt::Key_Tab);
            settle();
            if (QApplication::focusWidget() == w) break;  // the last stop keeps it
            if (w->grab().toImage() == focused) unseen << name;
        }
        // Guards against a round that ended early and would pass with hardly anything compared.
        QVERIFY(stops.size() >= 6);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral(", "))));
    }

    // ---- the grid ----

    void gridFollowsKeystrokesWithoutNewWidgets() {
        // 150 products and the two bandages are more than the grid's limit, so the limit is what
        // the first row count meets.
        for (int i = 0; i < 150; ++i)
            addProduct(*state, QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')), 100 + i);
        auto loose = addProduct(*state, QStringLiteral("Bandage roll"), 1200);
        state->data().products.change(loose->id, [&](auto& r) { r.packSize = 10; });
        state->data().products.change(loose->id, [&](auto& r) { r.loosePrice = 130; });
        auto single = addProduct(*state, QStringLiteral("Bandage clip"), 200);
        // A loose price with the pack size left as it was, so there is no smaller unit to sell.
        state->data().products.change(single->id, [&](auto& r) { r.loosePrice = 50; });  // pack of one: no loose button
        makePage(1100);
        QAbstractItemModelTester tester(grid(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(grid()->rowCount(), SellPage::kGridLimit);
        // Counted to show that a search builds no widgets: the tiles are painted, which keeps
        // typing quick however many products there are.
        const QList<QWidget*> before = page->findChildren<QWidget*>();
        QTest::keyClicks(field(), QStringLiteral("band"));
        settle();
        QCOMPARE(gridNames(), (QStringList{QStringLiteral("Bandage clip"), QStringLiteral("Bandage roll")}));
        QCOMPARE(page->findChildren<QWidget*>().size(), before.size());

        // Tiles stand a gap apart and are never wider than the maximum.
        const QRect a = page->grid()->tileRect(0), b = page->grid()->tileRect(1);
        // QRect::right() is the last column inside the rectangle, hence the 1: a tile over columns
        // 0 to 199 with the next one starting at 210 leaves a gap of 10.
        QCOMPARE(b.left() - a.right() - 1, ProductTile::kGap);
        QVERIFY(a.width() <= ProductTile::kMaxWidth);
        QCOMPARE(a.height(), ProductTile::kWideHeight);

        // The loose button only for packs of several units with a loose price; it adds a loose line.
        ProductTile* tiles = page->grid()->tiles();
        // The grid is in the order of names, so the clip comes before the roll.
        QCOMPARE(grid()->product(0), single);
        QCOMPARE(grid()->product(1), loose);
        // An empty rectangle means that the tile has no loose button.
        QVERIFY(tiles->looseButtonRect(a, grid()->index(0), Qt::LeftToRight).isEmpty());
        const QRect button = tiles->looseButtonRect(b, grid()->index(1), Qt::LeftToRight);
        QVERIFY(!button.isEmpty());
        QCOMPARE(ProductTile::looseLabel(*loose, state->data().settings.currency),
                 QStringLiteral("1 unit · ") + formatMoney(130, state->data().settings.currency));
        // The first click is on the loose button, the second near the tile's corner, away from the
        // button. They add two lines of one product, a loose one at 130 and a pack.
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, button.center());
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, b.topLeft() + QPoint(20, 20));
        QCOMPARE(state->cart().lines.size(), size_t(2));
        QVERIFY(state->cart().lines[0].loose);
        QCOMPARE(state->cart().lines[0].unitPrice, Money(130));
        QVERIFY(!state->cart().lines[1].loose);
        QVERIFY(field()->hasFocus());

        // A notification keeps the typed text and the grid's rows.
        field()->setFocus();
        // The cursor is put inside the word because setting the text again would move it to the
        // end: a refresh that rewrites the field would show here.
        field()->setCursorPosition(2);
        state->notify();
        settle();
        QCOMPARE(field()->text(), QStringLiteral("band"));
        QCOMPARE(field()->cursorPosition(), 2);
        QCOMPARE(grid()->rowCount(), 2);
    }

    // Two quick taps on a tile, or on its "1 unit" button, add two: every tap adds one, also the
    // one that the platform reports as the second half of a double click.
    void quickTapsEachAddOne_data() {
        QTest::addColumn<bool>("loose");
        QTest::newRow("tile") << false;
        QTest::newRow("1 unit") << true;
    }
    // A tile's description broken where its parts meet: no line starts or ends with the " · "
    // between them, at every width around the break, in English and in Arabic.
    void tileLinesDropTheSeparatorAtABreak_data() {
        // The two parts are kept apart so that the expected lines can be named exactly; the test
        // joins them with the separator itself.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("english") << QStringLiteral("Dextromethorphan 15 mg/5 ml") << QStringLiteral("Syrup");
        QTest::newRow("arabic") << QStringLiteral("\u062F\u064A\u0643\u0633\u062A\u0631\u0648 15 mg/5 ml")
                                << QStringLiteral("\u0634\u0631\u0627\u0628");
    }
    void tileLinesDropTheSeparatorAtABreak() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QString text = first + QStringLiteral(" \u00B7 ") + second;
        // The same font is used to measure and to break the text, so the widths below are exact
        // for it.
        QFont font = QApplication::font();
        font.setPixelSize(12);
        const QFontMetrics metrics(font);
        // From the width of the first part alone to just past the first part with its separator.
        // Over this range the separator itself would or would not fit on the first line, which is
        // where it could be left hanging at a break.
        const int from = metrics.horizontalAdvance(first);
        const int to = metrics.horizontalAdvance(first + QStringLiteral(" \u00B7 ")) + 4;
        for (int width = from; width <= to; ++width) {
            // Two lines are enough for the text, so allowing a third must change nothing.
            for (int maxLines : {2, 3}) {
                const QStringList lines = ProductTile::tileLines(text, font, width, maxLines);
                QVERIFY2(lines.size() == 2, qPrintable(lines.join(u'|')));
                QCOMPARE(lines.at(0), first);
                QCOMPARE(lines.at(1), second);
            }
        }
        // On one line the separator stays.
        QCOMPARE(ProductTile::tileLines(text, font, 1000, 2), QStringList{text});
    }

    void quickTapsEachAddOne() {
        QFETCH(bool, loose);
        auto roll = addProduct(*state, QStringLiteral("Bandage roll"), 1200);
        state->data().products.change(roll->id, [&](auto& r) { r.packSize = 10; });
        state->data().products.change(roll->id, [&](auto& r) { r.loosePrice = 130; });
        makePage(1100);
        const QRect tile = page->grid()->tileRect(0);
        // The tile's corner lies outside the loose button, so the two rows tap different targets
        // of one tile.
        const QPoint at = loose ? page->grid()->tiles()->looseButtonRect(tile, grid()->index(0), Qt::LeftToRight).center()
                                : tile.topLeft() + QPoint(20, 20);
        // Through the window, as the platform delivers them: press, release, press, release within
        // the double-click interval.
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, page->grid()->viewport()->mapTo(window.get(), at));
        settle();
        // Both taps land on one line with quantity 2, and that line is loose only if the button
        // was tapped.
        QCOMPARE(state->cart().lines.size(), size_t(1));
        QCOMPARE(state->cart().lines[0].loose, loose);
        QCOMPARE(state->cart().lines[0].qty, 2.0);
    }

    // ---- the empty state ----

    void emptyStateTellsNoProductsFromNoMatch() {
        auto hidden = addProduct(*state, QStringLiteral("Old syrup"), 100);
        // The catalogue is not empty, but it has nothing to show. That counts as no match, so the
        // example products are not offered.
        state->data().products.setActive(hidden->id, false);
        makePage(1100);
        QCOMPARE(page->emptyState()->title()->text(), QStringLiteral("No matching products"));
        QCOMPARE(page->emptyState()->message()->text(), QStringLiteral("Try another name, SKU or barcode."));
        QVERIFY(!page->emptyState()->examplesButton()->isVisible());
        // Searching for the hidden product by name does not bring it back either.
        QTest::keyClicks(field(), QStringLiteral("old"));
        settle();
        QVERIFY(page->emptyState()->isVisible());
        QVERIFY(field()->hasFocus());
    }

    // ---- the cart panel ----

    void emptyCartPanel() {
        // With nothing in the cart the subtotal and the total show zero, while the rows for
        // discounts and tax are hidden altogether, and neither paying nor opening held sales is
        // possible.
        makePage(1100);
        CartPanel* cart = page->cartPanel();
        QVERIFY(cart->emptyMessage()->isVisible());
        QCOMPARE(cart->emptyMessage()->text(), QStringLiteral("Scan or tap products to start a sale."));
        const QString zero = formatMoney(0, state->data().settings.currency);
        QCOMPARE(cart->subtotalAmount()->text(), zero);
        QCOMPARE(cart->totalAmount()->text(), zero);
        QVERIFY(!cart->discountsAmount()->isVisible());
        QVERIFY(!cart->taxAmount()->isVisible());
        QVERIFY(!cart->payButton()->isEnabled());
        QVERIFY(!cart->heldButton()->isEnabled());
        QVERIFY(!cart->heldBadge()->isVisible());
        QVERIFY(!cart->rxBanner()->isVisible());
        QCOMPARE(cart->customerChip()->text(), QStringLiteral("Add customer"));
    }

    void cartLinesStepperAndTotals() {
        auto gauze = addProduct(*state, QStringLiteral("Gauze"), 333);
        state->data().products.change(gauze->id, [&](auto& r) { r.unit = QStringLiteral("pc"); });
        // Three units a pack and no loose price set, so a loose unit costs a third of the pack:
        // 333 / 3 = 111.
        state->data().products.change(gauze->id, [&](auto& r) { r.packSize = 3; });
        auto rx = addProduct(*state, QStringLiteral("Amoxicillin"), 1000);
        state->data().products.change(rx->id, [&](auto& r) { r.rxOnly = true; });
        // The tax is contained in the prices, so its row is labelled as included.
        state->data().settings.taxMode = TaxMode::inclusive;
        state->data().settings.defaultTaxRate = 15;
        // The page is open before the cart is filled, so the values below also show that the panel
        // follows the state.
        makePage(1100);
        CartPanel* cart = page->cartPanel();
        state->addToCart(gauze);
        state->addToCart(gauze, true);
        state->setLineQty(state->cart().lines[0].id, 3);
        state->setLineDiscount(state->cart().lines[0].id, Discount{10, 0});
        QCOMPARE(int(cart->lineTiles().size()), 2);
        const Currency& c = state->data().settings.currency;
        // A pack of a "pc" product shows its price alone; a loose unit " / unit"; the discount in %.
        QCOMPARE(cart->lineTiles()[0]->detailLabel()->text(),
                 formatMoney(333, c) + QStringLiteral(" · Discount: 10%"));
        QCOMPARE(cart->lineTiles()[1]->detailLabel()->text(), formatMoney(111, c) + QStringLiteral(" / unit"));
        // 3 x 333 = 999; 10% of that is 99.9, rounded to 100, which leaves 899. The discounts row
        // shows the same 100.
        QCOMPARE(cart->lineTiles()[0]->amountLabel()->text(), formatMoney(899, c));
        QCOMPARE(cart->discountsAmount()->text(), QStringLiteral("-") + formatMoney(100, c));
        QVERIFY(cart->taxAmount()->isVisible());
        QCOMPARE(cart->taxLabel()->text(), QStringLiteral("Tax included"));
        QCOMPARE(cart->totalAmount()->text(), formatMoney(state->cartTotals().total, c));
        QVERIFY(cart->payButton()->isEnabled());

        // More on 0.5 gives 1.5; Less on 0.5 removes the line.
        state->setLineQty(state->cart().lines[1].id, 0.5);
        QTest::mouseClick(cart->lineTiles()[1]->stepper()->moreButton(), Qt::LeftButton);
        QCOMPARE(state->cart().lines[1].qty, 1.5);
        QVERIFY(field()->hasFocus());
        state->setLineQty(state->cart().lines[1].id, 0.5);
        QTest::mouseClick(cart->lineTiles()[1]->stepper()->lessButton(), Qt::LeftButton);
        QCOMPARE(state->cart().lines.size(), size_t(1));
        QCOMPARE(int(cart->lineTiles().size()), 1);

        // The prescription banner shows whatever the settings say; a patient of spaces is good.
        QVERIFY(!cart->rxBanner()->isVisible());
        state->addToCart(rx);
        QVERIFY(cart->rxBanner()->isVisible());
        QCOMPARE(cart->rxTitle()->text(), QStringLiteral("Prescription needed"));
        QCOMPARE(cart->rxSubtitle()->text(), QStringLiteral("This sale has prescription-only medicine."));
        QCOMPARE(cart->rxBanner()->property("good").toBool(), false);
        // The patient is two spaces and the prescriber is empty. The title shows the name as it
        // stands, which gives three spaces after the colon, and the subtitle leaves out the empty
        // part along with its separator.
        state->setPrescription(Prescription{QStringLiteral("  "), QString(), QStringLiteral("RX-7"), QString()});
        QCOMPARE(cart->rxBanner()->property("good").toBool(), true);
        QCOMPARE(cart->rxTitle()->text(), QStringLiteral("Prescription:   "));
        QCOMPARE(cart->rxSubtitle()->text(), QStringLiteral("RX-7"));
        state->setPrescription(Prescription{QStringLiteral("Mira"), QStringLiteral("Dr. Osei"), QStringLiteral("RX-7"), {}});
        QCOMPARE(cart->rxSubtitle()->text(), QStringLiteral("Dr. Osei · RX-7"));

        // Held sales: the badge counts them.
        state->holdSale().waitForFinished();
        QVERIFY(cart->heldButton()->isEnabled());
        QVERIFY(cart->heldBadge()->isVisible());
        QCOMPARE(cart->heldBadge()->text(), QStringLiteral("1"));
        QVERIFY(cart->lineTiles().empty());
    }

    // ---- the line editor ----

    void lineEditorPercentText() {
        // The editor shows a percentage with one decimal, while the cart line shows the same
        // discount as "10%".
        QCOMPARE(editorPercentText(10), QStringLiteral("10.0"));
        QCOMPARE(editorPercentText(12.5), QStringLiteral("12.5"));
        QCOMPARE(editorPercentText(0.1), QStringLiteral("0.1"));
        const Currency& c = state->data().settings.currency;
        // A discount of zero counts as none, so the button invites to add one. A percentage is
        // shown as such, an amount as money: 250 minor units.
        QCOMPARE(editorDiscountLabel(Discount{}, c), QStringLiteral("Add discount"));
        QCOMPARE(editorDiscountLabel(Discount{10, 0}, c), QStringLiteral("Discount: 10.0%"));
        QCOMPARE(editorDiscountLabel(Discount{0, 250}, c), QStringLiteral("Discount: ") + formatMoney(250, c));
    }

    void lineEditorRefusesAndSaves_data() {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("saved");
        // A quantity of 0 is refused, but a price of 0 is allowed, as a later row shows. A comma
        // serves as the decimal sign: "2,5" is 2.5.
        QTest::newRow("zero quantity") << "0" << "5" << false;
        QTest::newRow("not a number") << "two" << "5" << false;
        QTest::newRow("negative price") << "2" << "-1" << false;
        QTest::newRow("bad price") << "2" << "5x" << false;
        QTest::newRow("comma quantity and a free price") << "2,5" << "0" << true;
        QTest::newRow("valid") << "3" << "4.25" << true;
    }
    // The driver's handler acts while editLine() waits for the panel, and gathers what it sees
    // into the locals, which are compared once the panel has closed.
    void lineEditorRefusesAndSaves() {
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(bool, saved);
        auto p = addProduct(*state, QStringLiteral("Syringe"), 300);
        makePage(1100);
        state->addToCart(p);
        const Currency& c = state->data().settings.currency;
        QStringList messages;
        int notified = -1;
        PanelDriver driver(window.get(), {{QStringLiteral("Syringe"), [&](Panel* panel) {
                                               // The quantity must be ready for typing as soon as
                                               // the editor opens.
                                               QVERIFY(child<QLineEdit>(panel, "lineQty")->hasFocus());
                                               child<QLineEdit>(panel, "lineQty")->setText(qty);
                                               panel->findChild<MoneyField*>(QStringLiteral("linePrice"))->setText(price);
                                               auto* discount = child<QPushButton>(panel, "lineDiscount");
                                               QCOMPARE(discount->text(), QStringLiteral("Add discount"));
                                               // Taken right before the press and compared right
                                               // after, so that only what saving does is counted.
                                               const int before = notifications;
                                               pressAction(panel, QLatin1String("saveLine"));
                                               // Read before the panel is dismissed, while the
                                               // message belongs to this press.
                                               messages << snack();
                                               notified = notifications - before;
                                               // After a refusal the editor stays open for
                                               // correction; without this, editLine() would wait
                                               // for good.
                                               if (panel->isOpen()) panel->dismiss();
                                           }}});
        page->cartPanel()->editLine(state->cart().lines[0].id);
        QCOMPARE(driver.seen().size(), 1);
        const CartLine& line = state->cart().lines[0];
        if (saved) {
            QCOMPARE(messages, QStringList{QString()});
            QCOMPARE(notified, 3);  // quantity, price, discount: each notifies
            // The expected values come from the same parsers that the rest of the program uses for
            // typed text.
            QCOMPARE(line.qty, *parseQuantity(qty));
            QCOMPARE(line.unitPrice, *parseMoney(price, c));
        } else {
            QCOMPARE(messages, QStringList{QStringLiteral("Check the quantity and price.")});
            QCOMPARE(notified, 0);
            // The line is untouched even where just one of the two fields was bad: with "2" and
            // "5x" the good quantity is not taken over either.
            QCOMPARE(line.qty, 1.0);
            QCOMPARE(line.unitPrice, Money(300));
        }
        QVERIFY(field()->hasFocus());
    }

    // A quantity that rounds to 0 takes its line out of the cart; the price typed for it must not
    // land on the line that follows it.
    void lineEditorTinyQuantityLeavesTheNextLineAlone() {
        // 0.0004 is above zero, so the editor accepts it, but it rounds to 0 and the line is
        // removed. Bandage then stands at index 0, and a price written to the old position would
        // make it 99.
        auto a = addProduct(*state, QStringLiteral("Syringe"), 300);
        auto b = addProduct(*state, QStringLiteral("Bandage"), 500);
        makePage(1100);
        state->addToCart(a);
        state->addToCart(b);
        PanelDriver driver(window.get(), {{QStringLiteral("Syringe"), [&](Panel* panel) {
                                               saveLineWith(panel, QStringLiteral("0.0004"), QStringLiteral("99"));
                                           }}});
        // The first line, Syringe, is the one edited; the other must come out as it went in.
        page->cartPanel()->editLine(state->cart().lines[0].id);
        QCOMPARE(driver.seen().size(), 1);
        QCOMPARE(state->cart().lines.size(), size_t(1));
        QCOMPARE(state->cart().lines[0].product, b);
        QCOMPARE(state->cart().lines[0].unitPrice, Money(500));
    }

    // While the editor is open another line is removed and a third added, so that a different line
    // now stands where the edited one stood: the edit still lands on its own line.
    void lineEditorEditsItsOwnLineWhileTheCartChanges() {
        auto a = addProduct(*state, QStringLiteral("Syringe"), 300);
        auto b = addProduct(*state, QStringLiteral("Bandage"), 500);
        auto c = addProduct(*state, QStringLiteral("Gauze"), 250);
        makePage(1100);
        // Bandage is edited at index 1. When Syringe is removed it moves to index 0, and Gauze,
        // added next, takes index 1. An edit that remembered the position would change Gauze.
        state->addToCart(a);
        state->addToCart(b);
        PanelDriver driver(window.get(), {{QStringLiteral("Bandage"), [&](Panel* panel) {
                                               // Runs while the editor is open, because the handler
                                               // is called from the editor's own event loop.
                                               state->removeLine(state->cart().lines[0].id);
                                               state->addToCart(c);
                                               saveLineWith(panel, QStringLiteral("4"), QStringLiteral("7"));
                                           }}});
        page->cartPanel()->editLine(state->cart().lines[1].id);
        QCOMPARE(driver.seen().size(), 1);
        const std::vector<CartLine>& lines = state->cart().lines;
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].product, b);
        QCOMPARE(lines[0].qty, 4.0);
        QCOMPARE(lines[0].unitPrice, *parseMoney(QStringLiteral("7"), state->data().settings.currency));
        // Gauze keeps the quantity 1 and its own price of 250, so nothing typed in the editor
        // reached it.
        QCOMPARE(lines[1].product, c);
        QCOMPARE(lines[1].qty, 1.0);
        QCOMPARE(lines[1].unitPrice, Money(250));
        // The cart panel is checked as well: its tiles must have moved along with the lines.
        QCOMPARE(page->cartPanel()->lineTiles()[0]->nameLabel()->text(), QStringLiteral("Bandage"));
        QCOMPARE(page->cartPanel()->lineTiles()[0]->stepper()->qtyLabel()->text(), QStringLiteral("4"));
    }

    void lineEditorRemoves() {
        auto p = addProduct(*state, QStringLiteral("Syringe"), 300);
        makePage(1100);
        state->addToCart(p);
        PanelDriver driver(window.get(), {{QStringLiteral("Syringe"), [&](Panel* panel) {
                                               pressAction(panel, QLatin1String("removeLine"));
                                           }}});
        // A click on the name opens the editor, as a tap by the cashier does, and returns when
        // Remove has closed it.
        QTest::mouseClick(page->cartPanel()->lineTiles()[0]->nameLabel(), Qt::LeftButton);
        QCOMPARE(driver.seen().size(), 1);
        QVERIFY(state->cart().lines.empty());
        QVERIFY(page->cartPanel()->emptyMessage()->isVisible());
    }

    // ---- looks ----

    void screenshots_data() {
        // 1280 gives the wide layout with the cart at its side, 420 the narrow one. The row names
        // become part of the picture names.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("wide-light") << false << "en" << 1280;
        QTest::newRow("wide-dark") << true << "en" << 1280;
        QTest::newRow("wide-arabic") << false << "ar" << 1280;
        QTest::newRow("narrow-light") << false << "en" << 420;
        QTest::newRow("narrow-dark-arabic") << true << "ar" << 420;
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        QFETCH(int, width);
        // Applied before the page is built, for the page to be made in the right colours and
        // direction.
        test::applyLook(dark, language);
        makePage(width, 820);
        // A window cannot be smaller than its content allows. This shows that the content fits
        // into 420 pixels and that the picture has the width its name promises.
        QCOMPARE(window->width(), width);
        QVERIFY(page->emptyState()->isVisible());
        QCOMPARE(page->layoutDirection(), language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        shot(QStringLiteral("%1-empty").arg(QString::fromLatin1(QTest::currentDataTag())));
        addExamples();
        // Six different tiles, so six lines; the loose unit added below makes the seventh.
        for (int row : {0, 1, 2, 4, 5, 7}) clickTile(row);
        // The product is looked up by its SKU and not by a row number, so the order of the grid
        // does not matter. The check after the loop stops the test if it is not there.
        int row = 0;
        while (row < grid()->rowCount() && grid()->product(row)->sku != QLatin1String("IBU-400")) ++row;
        QVERIFY(row < grid()->rowCount());
        page->grid()->scrollTo(grid()->index(row));
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {},
                          page->grid()->tiles()->looseButtonRect(page->grid()->tileRect(row), grid()->index(row),
                                                                 page->layoutDirection()).center());
        // Back to the top, so that the picture does not depend on how far the clicks have scrolled
        // the grid.
        page->grid()->scrollToTop();
        // A discount on a line, one on the cart and a customer, so that the picture shows the cart
        // panel with its optional parts filled.
        state->setLineDiscount(state->cart().lines[1].id, Discount{10, 0});
        state->setCartDiscount(Discount{0, 100});
        state->setCustomer(std::make_shared<Customer>(QStringLiteral("Mira Osei")));
        QCOMPARE(state->cart().lines.size(), size_t(7));
        QVERIFY(state->cart().lines.back().loose);
        shot(QStringLiteral("%1-full-cart").arg(QString::fromLatin1(QTest::currentDataTag())));
        // The wide layout already shows the cart beside the grid; in the narrow one it has to be
        // opened for a picture of its own.
        if (!page->isWide()) {
            QTest::mouseClick(page->cartBar(), Qt::LeftButton);
            QTRY_VERIFY(page->cartPage());
            shot(QStringLiteral("%1-cart-page").arg(QString::fromLatin1(QTest::currentDataTag())));
            page->cartPage()->dismiss();
        }
    }
};

// Creates the QApplication and runs the private slots in the order in which they are declared. The
// .moc file is included below because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(SellPageTest)
#include "sell_page_test.moc"
