// The Customers section driven offscreen over a real data folder: adding customers and suppliers,
// taking payments, balances and badges, the search, deletion, write failures, and pictures of the
// tabs and the payment panel for a person to look at (CALVERA_SHOTS names the folder).
#include "accounts/screens/account_list.h"
#include "accounts/screens/customer_editor.h"
#include "accounts/screens/customers_page.h"
#include "accounts/screens/customers_tab.h"
#include "accounts/screens/suppliers_tab.h"
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/guarded.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "support/error_log.h"
#include "support/look.h"
#include "support/panel_wait.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace calvera;

namespace {

// The fixed time given to the state and to the second store that rereads the folder. Its year
// decides that payments go to entries-2025.json.
const LocalTime kNow = LocalTime::fromParts(2025, 6, 1, 10, 30, 0);

// Runs fn once the event loop waits for an answer (a panel, a question or a menu).
void whenWaiting(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

// Formats with the default Currency, for sums that are easier to state as a calculation than as
// text.
QString usd(Money amount) { return formatMoney(amount, Currency()); }

}  // namespace

// Drives the real page with mouse and keyboard events. Opening a panel or a menu blocks the caller
// in an event loop of its own until it closes, so each test first queues what to do inside it and
// then makes the click that opens it. After that click returns, the checks look at the widgets, at
// the state in memory and at the folder read back by a second store.
class CustomersPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt's parent relation, so it is valid from init until cleanup
    // resets the window.
    CustomersPage* page = nullptr;
    // Runs while a test runs and watches over its panels, because a panel left open would keep the
    // blocked call from returning.
    QTimer watchdog;

    CustomersTab* customers() { return page->customersTab(); }
    SuppliersTab* suppliers() { return page->suppliersTab(); }
    Panel* panel() { return Panel::topmost(window.get()); }
    MessageHost* host() { return MessageHost::find(window.get()); }
    template <class W>
    W* inPanel(const char* name) {
        // Looks the widget up by object name in the topmost panel. The result is null when no
        // panel is open or it has no such widget, which some tests use to check that a field is
        // absent.
        return panel() ? panel()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    // The file of a document is its name with .json added, inside the calvera folder. Tests also
    // put a folder at this path to make the document's writes fail.
    QString docPath(const QString& doc) const { return dir->path() + QStringLiteral("/calvera/") + doc + QStringLiteral(".json"); }

    // What the next start of the program reads from the data folder.
    AppData onDisk() {
        // Queued writes must finish first, or the reread could miss them. A separate store then
        // loads the folder, so the result can't come from what the running state holds in memory.
        state->store().drain();
        JsonStore other(DataFolder(QStringLiteral("calvera"), dir->path()));
        return other.loadAll(kNow);
    }

    // Puts a customer into memory and tells the page, but asks for no write. The customer reaches
    // the disk when a later action writes the customers document. The pointer returned shares the
    // stored record, so its balance follows payments.
    std::shared_ptr<const Customer> addStored(const QString& name, Money balance, const QString& phone = {}) {
        auto c = std::make_shared<Customer>(name, newId(), phone);
        c->balance = balance;
        state->data().customers.insertOrAssign(c->id, c);
        state->notify();
        return c;
    }

    // Searches by id because the position of a row depends on name order and on the search. Gives
    // -1 when the account is not listed.
    int rowOf(AccountListModel* model, const QString& id) {
        for (size_t i = 0; i < model->rows().size(); ++i)
            if (model->rows()[i].id == id) return int(i);
        return -1;
    }
    // An account that isn't listed gives an empty row, so a failed lookup shows up as a wrong text
    // and not as a bad index.
    AccountRow rowFor(AccountListModel* model, const QString& id) {
        const int row = rowOf(model, id);
        return row < 0 ? AccountRow() : model->rows()[size_t(row)];
    }

    // Runs fn once a panel is open over the window (a panel opens just after a menu has closed).
    void whenPanelOpen(std::function<void()> fn) { test::whenPanelOpen(this, window, std::move(fn)); }

    // Clicks a card of the list; fn then runs with its row menu open.
    void clickRow(AccountListView* list, int row, std::function<void(QMenu*)> fn) {
        // Must be queued before the click, which doesn't return until the menu has closed. The
        // timer fires inside the menu's event loop. If no menu opened, fn gets null, so callers
        // check it first.
        whenWaiting([fn] { fn(qobject_cast<QMenu*>(QApplication::activePopupWidget())); });
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // The viewport receives the click, since visualRect gives the row in the viewport's
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    static void choose(QMenu* menu, RowAction action) {
        QVERIFY(menu);
        // Finds the action by the number it carries, not by its label, so the choice doesn't
        // depend on the language.
        for (QAction* a : menu->actions()) {
            if (a->data().toInt() == int(action)) {
                menu->setActiveAction(a);
                // Return triggers the action made active just before and closes the menu, as a
                // user at the keyboard would.
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // Reached when no action matched. QFAIL returns from this helper alone; the menu then
        // stays open.
        QFAIL("no such menu action");
    }

    void save(const QString& name) {
        // Handles pending layout and paint events first, so the picture shows the window as it now
        // stands.
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(shots::save(image, QStringLiteral("accounts-%1.png").arg(name)));
    }

private Q_SLOTS:
    // Runs once, before any window exists. The watchdog is given the window member here and is
    // started for each test by init.
    void initTestCase() {
        QVERIFY(loadFonts());
        test::watchPanels(watchdog, window);
    }

    // Builds everything anew before each test. Theme and language belong to the whole application,
    // so they are set back here in case the last test changed them or stopped halfway.
    void init() {
        applyTheme(*qApp, lightTheme());
        dir = std::make_unique<QTemporaryDir>();
        state = std::make_unique<AppState>(std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir->path())),
                                           [] { return kNow; });
        // The folder is new, so this loads an empty set of data, and the page starts from its
        // empty texts.
        state->load();
        setLanguage(QStringLiteral("en"));
        applyUiLanguage(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new CustomersPage(*state, window.get());
        layout->addWidget(page);
        window->show();
        // The window must be shown and active before a test starts, because a field reports focus
        // only in an active window.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        watchdog.start();
    }

    void cleanup() {
        // A test's sink may write to a list on its own stack. A failed check returns from the test
        // early, so the sink is removed here as well, before anything else can log.
        setErrorLogSink({});
        watchdog.stop();
        // The order matters: the page holds a reference to the state, and the state's store uses
        // the folder, so each goes before the thing it depends on.
        window.reset();
        state.reset();
        dir.reset();
    }

    void opensOnTheCustomersTab() {
        QCOMPARE(page->tabBar()->count(), 2);
        QCOMPARE(page->tabBar()->tabText(0), QStringLiteral("Customers"));
        QCOMPARE(page->tabBar()->tabText(1), QStringLiteral("Suppliers"));
        QCOMPARE(page->tabBar()->currentIndex(), 0);
        QVERIFY(customers()->isVisible());
        QVERIFY(customers()->emptyText()->isVisible());
        QCOMPARE(customers()->emptyText()->text(), QStringLiteral("No customers yet. Add one, or add them while selling."));
        // With no customers nothing is owed, and the line with the total is hidden instead of
        // showing zero.
        QVERIFY(!customers()->owedLine()->isVisible());
        QTest::mouseClick(page->tabBar(), Qt::LeftButton, {}, page->tabBar()->tabRect(1).center());
        QVERIFY(suppliers()->isVisible());
        QVERIFY(!customers()->isVisible());
    }

    // On a narrow window the row menu opens under the row's menu icon, its end at the icon's end,
    // and stays inside the window, in either layout direction.
    void rowMenuStaysInsideTheWindow_data() {
        // The row names also become part of the picture names, so each must stay distinct and fit
        // for a file name.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << "en" << false;
        QTest::newRow("dark") << "en" << true;
        QTest::newRow("arabic") << "ar" << false;
    }
    void rowMenuStaysInsideTheWindow() {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        test::applyLook(dark, language);
        // Narrow enough that a menu placed without regard to the window's edges would stick out.
        window->resize(420, 560);
        addStored(QStringLiteral("Amal Haddad"), 0);
        QCoreApplication::processEvents();
        // The menu's place is copied while it is open, because the menu is gone when clickRow
        // returns and the checks below still need it.
        QRect shown;
        clickRow(customers()->listView(), 0, [&](QMenu* menu) {
            QVERIFY(menu);
            shown = menu->geometry();
            // The window with the menu where it opened, for a person to look at.
            QImage picture = window->grab().toImage();
            QPainter painter(&picture);
            // The menu is a window of its own and isn't part of the grabbed page. Its global
            // position less the global origin of the page gives the point where it belongs in the
            // picture.
            painter.drawImage(shown.topLeft() - window->mapToGlobal(QPoint(0, 0)), menu->grab().toImage());
            painter.end();
            QVERIFY(shots::save(picture, QStringLiteral("accounts-row-menu-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
            // Ends the menu's event loop without choosing anything, so that clickRow returns.
            menu->close();
        });
        // Stays empty if the callback stopped before reading the geometry, so a menu that failed
        // to open is caught here.
        QVERIFY(!shown.isEmpty());
        const QRect anchor = customers()->listView()->menuAnchor(0);
        // In global coordinates, like the geometry of the menu.
        const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
        QVERIFY2(inside.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                                        .arg(shown.width()).arg(shown.height())));
        // QRect::bottom() is the last row of pixels inside the rectangle, so the menu touches the
        // icon without overlapping it. An anchor with top 100 and height 24 has bottom 123, and
        // the menu starts at 124.
        QCOMPARE(shown.top(), anchor.bottom() + 1);
        // In a right-to-left layout the end of the icon is its left edge, so the sides to compare
        // swap.
        if (language == QLatin1String("ar"))
            QCOMPARE(shown.left(), anchor.left());
        else
            QCOMPARE(shown.right(), anchor.right());
    }

    void addCustomerTakePaymentAndSeeTheBalance() {
        // The editor: an empty name is refused, the fields are trimmed, the record is written.
        whenPanelOpen([this] {
            QCOMPARE(panel()->title(), QStringLiteral("New customer"));
            auto* name = inPanel<QLineEdit>("customerName");
            QVERIFY(name);
            QTRY_VERIFY(name->hasFocus());
            // These spaces stay in the field after the refusal, so the name typed next has blanks
            // on both sides and the trimming is checked at both ends.
            QTest::keyClicks(name, QStringLiteral("   "));
            QTest::mouseClick(inPanel<QPushButton>("saveCustomer"), Qt::LeftButton);
            QCOMPARE(host()->message(), QStringLiteral("Enter a name."));
            QVERIFY(host()->isError());
            QVERIFY(panel());
            QTest::keyClicks(name, QStringLiteral("Amal Haddad  "));
            inPanel<QLineEdit>("customerPhone")->setText(QStringLiteral(" 0711 234 567 "));
            inPanel<QLineEdit>("customerEmail")->setText(QStringLiteral("amal@example.com "));
            inPanel<QLineEdit>("customerNote")->setText(QStringLiteral("  mornings"));
            QTest::mouseClick(inPanel<QPushButton>("saveCustomer"), Qt::LeftButton);
        });
        // Returns after the panel has closed, so the steps queued above have run by the next line.
        QTest::mouseClick(customers()->addButton(), Qt::LeftButton);
        QVERIFY(!panel());
        QCOMPARE(state->data().customers.size(), size_t(1));
        // Shares the stored record, so the later steps read the new balances through this same
        // pointer.
        const std::shared_ptr<const Customer> amal = state->data().customers.at(0).second;
        QCOMPARE(amal->name, QStringLiteral("Amal Haddad"));
        QCOMPARE(amal->phone, QStringLiteral("0711 234 567"));
        QCOMPARE(amal->email, QStringLiteral("amal@example.com"));
        QCOMPARE(amal->note, QStringLiteral("mornings"));
        QCOMPARE(amal->balance, Money(0));
        QCOMPARE(onDisk().customers.value(amal->id)->name, QStringLiteral("Amal Haddad"));

        // The card: no badge at 0, the contact line, no total owed.
        QCOMPARE(customers()->model()->rowCount(), 1);
        AccountRow row = rowFor(customers()->model(), amal->id);
        // Phone and email are joined by a middle dot. The note is left out of the card.
        QCOMPARE(row.subtitle, QStringLiteral("0711 234 567 · amal@example.com"));
        QVERIFY(row.badge.isEmpty());
        QVERIFY(!customers()->emptyText()->isVisible());
        QVERIFY(!customers()->owedLine()->isVisible());

        // A sale on account (made elsewhere) raises the balance; the tab follows.
        state->data().customers.change(amal->id, [&](auto& r) { r.balance = 1234; });
        // Changing the data doesn't refresh the page by itself; the notification makes it rebuild
        // its rows and the total.
        state->notify();
        row = rowFor(customers()->model(), amal->id);
        QCOMPARE(row.badge, QStringLiteral("Owes $12.34"));
        QCOMPARE(row.tone, BadgeTone::Warn);
        QVERIFY(customers()->owedLine()->isVisible());
        QCOMPARE(customers()->owedLine()->text(), QStringLiteral("Customers owe you $12.34 in total."));

        // The payment through the row menu: prefilled amount, a method chip, more than is owed.
        clickRow(customers()->listView(), 0, [this](QMenu* menu) {
            QVERIFY(menu);
            QStringList labels;
            for (QAction* a : menu->actions()) labels << a->text();
            QCOMPARE(labels, (QStringList{QStringLiteral("Record payment"), QStringLiteral("Edit"), QStringLiteral("Delete")}));
            // Registered before the choice is made, because the panel opens only after the menu
            // has closed and choose has returned.
            whenPanelOpen([this] {
                QCOMPARE(panel()->title(), QStringLiteral("Payment from Amal Haddad"));
                QCOMPARE(inPanel<QLabel>("owesLine")->text(), QStringLiteral("Owes $12.34"));
                auto* amount = panel()->findChild<MoneyField*>();
                QVERIFY(amount);
                // The offscreen platform leaves no window active once a popup has closed.
                window->activateWindow();
                QCOMPARE(amount->text(), QStringLiteral("12.34"));
                // Focus arrives through the event loop, so the check is repeated until it does.
                QTRY_VERIFY(amount->lineEdit()->hasFocus());
                // The prefilled amount is selected: what is typed replaces it.
                QCOMPARE(amount->lineEdit()->selectedText(), QStringLiteral("12.34"));
                auto* cash = inPanel<QAbstractButton>("method_cash");
                auto* card = inPanel<QAbstractButton>("method_card");
                QVERIFY(cash->isChecked());
                // Paying an account from the account itself makes no sense, and the operation
                // refuses that method, so the panel offers no chip for it.
                QVERIFY(!inPanel<QAbstractButton>("method_credit"));
                QVERIFY(inPanel<QAbstractButton>("method_mobile") && inPanel<QAbstractButton>("method_other"));
                QTest::mouseClick(card, Qt::LeftButton);
                // The chips exclude each other: checking card unchecks cash.
                QVERIFY(card->isChecked() && !cash->isChecked());
                // Selected once more, because the click on the chip may have changed the
                // selection. Otherwise "20" could be added to "12.34" instead of replacing it.
                amount->lineEdit()->selectAll();
                QTest::keyClicks(amount->lineEdit(), QStringLiteral("20"));
                save(QStringLiteral("payment-panel"));
                QTest::mouseClick(inPanel<QPushButton>("savePayment"), Qt::LeftButton);
            });
            choose(menu, RowAction::Pay);
        });
        // Owed 1234, paid 2000, so -766 remains. The wait is needed because the panel opens after
        // the menu closes, and the payment may still be under way when clickRow returns.
        QTRY_COMPARE(amal->balance, Money(-766));
        QTRY_VERIFY(!panel());
        row = rowFor(customers()->model(), amal->id);
        QCOMPARE(row.badge, QStringLiteral("Credit $7.66"));
        QCOMPARE(row.tone, BadgeTone::Good);
        // A credit isn't set against what others owe. With this one customer below zero the total
        // is 0, and the line is hidden again.
        QVERIFY(!customers()->owedLine()->isVisible());

        const AppData disk = onDisk();
        QCOMPARE(disk.customers.value(amal->id)->balance, Money(-766));
        QCOMPARE(disk.entries.size(), size_t(1));
        // The entry holds the whole amount paid, not the 1234 that was owed.
        QCOMPARE(disk.entries[0].amount, Money(2000));
        QCOMPARE(disk.entries[0].method, PayMethod::card);
        QCOMPARE(disk.entries[0].partyName, QStringLiteral("Amal Haddad"));
        QVERIFY(QFile::exists(docPath(QStringLiteral("entries-2025.json"))));
    }

    void refusedPaymentsKeepThePanelOpen() {
        const auto zero = addStored(QStringLiteral("Boris Kell"), 0);
        struct Case {
            QString typed;
            QString message;
        };
        // Two kinds of refusal: empty text and "ten" can't be read as an amount, while "0" and
        // "-3" can but are not above zero.
        const QList<Case> cases{{QString(), QStringLiteral("Enter an amount.")},
                                {QStringLiteral("ten"), QStringLiteral("Enter an amount.")},
                                {QStringLiteral("0"), QStringLiteral("Enter an amount more than zero.")},
                                {QStringLiteral("-3"), QStringLiteral("Enter an amount more than zero.")}};
        whenPanelOpen([this, cases] {
            auto* amount = panel()->findChild<MoneyField*>();
            QCOMPARE(amount->text(), QString());  // nothing owed: nothing prefilled
            QCOMPARE(inPanel<QLabel>("owesLine")->text(), QStringLiteral("Owes $0.00"));
            for (const Case& c : cases) {
                amount->setText(c.typed);
                // A message left from the last round would satisfy the wait below at once. The
                // test on host() covers a window that has no message host yet.
                if (host()) host()->hideMessage();  // the refusal waited for is this one's
                QTest::mouseClick(inPanel<QPushButton>("savePayment"), Qt::LeftButton);
                QTRY_VERIFY(host() && host()->isShowing());
                QCOMPARE(host()->message(), c.message);
                QVERIFY(host()->isError());
                QVERIFY(panel());
                // A refusal must leave the button usable, or the user could not correct the amount
                // and try again.
                QVERIFY(inPanel<QPushButton>("savePayment")->isEnabled());
            }
            // Nothing was accepted, so the panel has to be closed by hand for the blocked call
            // below to return.
            panel()->dismiss();
        });
        // Calls the handler directly, without the row menu, and returns when the panel is
        // dismissed.
        customers()->onCustomerMenu(zero, RowAction::Pay);
        QCOMPARE(zero->balance, Money(0));
        QVERIFY(state->data().entries.empty());
        state->store().drain();
        QVERIFY(!QFile::exists(docPath(QStringLiteral("entries-2025.json"))));
    }

    void failedWriteKeepsTheEditorOpenWithTheError() {
        // Collects the error log for as long as it is in scope. log refers to its list, so it
        // shows entries added later.
        test::ErrorLogCapture capture;
        const QStringList& log = capture.entries;
        // A folder in the place of customers.json makes its writes fail.
        QVERIFY(QDir().mkpath(docPath(QStringLiteral("customers.json"))));
        whenPanelOpen([this] {
            QTest::keyClicks(inPanel<QLineEdit>("customerName"), QStringLiteral("Chen Wei"));
            QTest::mouseClick(inPanel<QPushButton>("saveCustomer"), Qt::LeftButton);
            // The write ends later through the event loop, so the button can be seen disabled
            // straight after the click.
            QVERIFY(!inPanel<QPushButton>("saveCustomer")->isEnabled());  // while the write runs
            QTRY_VERIFY(host() && host()->isShowing());
            QVERIFY(host()->isError());
            QVERIFY2(host()->message().startsWith(QStringLiteral("Something went wrong: ")), qPrintable(host()->message()));
            QVERIFY(panel());
            QCOMPARE(panel()->title(), QStringLiteral("New customer"));
            // The button comes back once the failure has been handled, which need not be at the
            // moment the message appears.
            QTRY_VERIFY(inPanel<QPushButton>("saveCustomer")->isEnabled());
            // Once the disk takes it again, saving again stores the same customer, not a second.
            QVERIFY(QDir().rmdir(docPath(QStringLiteral("customers.json"))));
            // The panel keeps the customer it made for the first attempt. A new record here would
            // leave two customers in memory, one of them from the failed save.
            QTest::mouseClick(inPanel<QPushButton>("saveCustomer"), Qt::LeftButton);
        });
        // Blocks until the panel closes, then gives the saved customer, or null when the panel was
        // dismissed without a successful save.
        const std::shared_ptr<const Customer> saved = editCustomer(customers(), *state);
        QVERIFY(saved);
        QCOMPARE(saved->name, QStringLiteral("Chen Wei"));
        QCOMPARE(state->data().customers.size(), size_t(1));
        // Compares pointers: the customer handed back is the stored record itself and not a copy.
        QCOMPARE(state->data().customers.at(0).second, saved);
        const AppData disk = onDisk();
        QCOMPARE(disk.customers.size(), size_t(1));
        QVERIFY(disk.customers.contains(saved->id));

        // Editing: a failed write leaves the panel open and gives no customer back.
        const QString file = docPath(QStringLiteral("customers.json"));
        // The document exists by now, so it is moved aside before a folder takes its place. It
        // keeps the last good contents for the check at the end.
        QVERIFY(QFile::rename(file, file + QStringLiteral(".aside")));
        QVERIFY(QDir().mkpath(file));
        whenPanelOpen([this] {
            auto* name = inPanel<QLineEdit>("customerName");
            QCOMPARE(name->text(), QStringLiteral("Chen Wei"));
            name->setText(QStringLiteral("Chen W."));
            // The host may still show the message of the earlier failure, which would end the wait
            // below too soon.
            host()->hideMessage();
            QTest::mouseClick(inPanel<QPushButton>("saveCustomer"), Qt::LeftButton);
            QTRY_VERIFY(host()->isShowing());
            QVERIFY(host()->isError());
            QVERIFY(host()->message().startsWith(QStringLiteral("Something went wrong: ")));
            QVERIFY(panel());
            save(QStringLiteral("editor-write-failed"));
            panel()->dismiss();
        });
        // The result is null although the change is in memory, because no save succeeded before
        // the panel was dismissed.
        QVERIFY(!editCustomer(customers(), *state, saved));
        QCOMPARE(saved->name, QStringLiteral("Chen W."));  // memory keeps the change
        QVERIFY(QDir().rmdir(file));
        QVERIFY(QFile::rename(file + QStringLiteral(".aside"), file));
        // The file put back is the one from before the failed write, so the disk still has the old
        // name while memory has the new one.
        QCOMPARE(onDisk().customers.value(saved->id)->name, QStringLiteral("Chen Wei"));
        // Each failure was logged once, as any failed action is.
        QCOMPARE(log.size(), 2);
        QVERIFY(log[0].startsWith(QStringLiteral("Calvera error: ")));
    }

    // A payment whose write fails is in memory; pressing "Save payment" again writes that same
    // payment (one ledger entry, the balance lowered once), and the documents on disk agree.
    void paymentRetryAfterAFailedWriteRecordsOnce_data() {
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<QString>("failing");  // the document whose write fails the first time
        // Each kind of payment writes two documents, its account list and the ledger. The rows
        // fail each of the two in turn, so the retry is tested whichever half is missing on disk.
        QTest::newRow("customer, customers.json") << false << QStringLiteral("customers.json");
        QTest::newRow("customer, ledger") << false << QStringLiteral("entries-2025.json");
        QTest::newRow("supplier, suppliers.json") << true << QStringLiteral("suppliers.json");
        QTest::newRow("supplier, ledger") << true << QStringLiteral("entries-2025.json");
    }
    void paymentRetryAfterAFailedWriteRecordsOnce() {
        QFETCH(bool, supplier);
        QFETCH(QString, failing);
        QStringList log;
        setErrorLogSink([&log](const QString& entry) { log << entry; });
        const auto customer = addStored(QStringLiteral("Amal Haddad"), 5000);
        Supplier medline(QStringLiteral("Medline Supply"));
        medline.balance = 5000;
        // The map holds a copy, so the local medline keeps its 5000 whatever happens. That is why
        // the balance is looked up by id below.
        state->data().suppliers.insertOrAssign(medline.id, medline);
        state->notify();
        const auto balance = [&]() {
            return supplier ? state->data().suppliers.find(medline.id)->balance : customer->balance;
        };
        QVERIFY(QDir().mkpath(docPath(failing)));  // a folder in the document's place
        whenPanelOpen([&] {
            auto* amount = panel()->findChild<MoneyField*>();
            amount->setText(QStringLiteral("20"));
            auto* button = inPanel<QPushButton>("savePayment");
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(!button->isEnabled());  // a second press while the write runs does nothing
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_VERIFY(host() && host()->isShowing());
            QVERIFY(host()->message().startsWith(QStringLiteral("Something went wrong: ")));
            QVERIFY(panel());
            QTRY_VERIFY(button->isEnabled());
            // Memory holds the payment once; the panel shows the balance as it now stands.
            QCOMPARE(balance(), Money(3000));
            QCOMPARE(state->data().entries.size(), size_t(1));
            if (!supplier) QCOMPARE(inPanel<QLabel>("owesLine")->text(), QStringLiteral("Owes $30.00"));
            // The payment is already recorded, so its amount can no longer be edited; otherwise
            // the panel could show a figure that differs from the ledger entry the retry writes.
            QVERIFY(amount->lineEdit()->isReadOnly());
            save(QStringLiteral("payment-write-failed"));
            // The disk takes it again: the retry writes the same payment and closes the panel.
            QVERIFY(QDir().rmdir(docPath(failing)));
            // Clears the message of the first attempt before the button is pressed again.
            host()->hideMessage();
            QTest::mouseClick(button, Qt::LeftButton);
        });
        // Either call blocks until its panel closes, so the lambda above can use the local
        // variables by reference.
        if (supplier) suppliers()->onSupplierMenu(medline.id, RowAction::Pay);
        else customers()->onCustomerMenu(customer, RowAction::Pay);
        QTRY_VERIFY(!panel());
        QCOMPARE(balance(), Money(3000));
        QCOMPARE(state->data().entries.size(), size_t(1));
        const LedgerEntry entry = state->data().entries[0];
        QCOMPARE(entry.amount, Money(2000));
        const AppData disk = onDisk();
        QCOMPARE(disk.entries.size(), size_t(1));
        // Equality of the whole entry, id and time included, shows that the retry wrote the first
        // payment and didn't make a similar one.
        QCOMPARE(disk.entries[0], entry);
        if (supplier) QCOMPARE(disk.suppliers.value(medline.id).balance, Money(3000));
        else QCOMPARE(disk.customers.value(customer->id)->balance, Money(3000));
        QCOMPARE(log.size(), 1);  // the one failed write
        // The sink refers to the local list, so it is removed before that list goes out of scope.
        setErrorLogSink({});
    }

    void searchFindsNamesAndPhones() {
        // Follows the model's signals through all the changes below and reports a breach of the
        // model rules as a test failure.
        QAbstractItemModelTester tester(customers()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        addStored(QStringLiteral("émile Roux"), 0, QStringLiteral("5550199"));
        addStored(QStringLiteral("Amal Haddad"), 1200, QStringLiteral("0711 234 567"));
        addStored(QStringLiteral("BORIS Kell"), -250);
        auto names = [this] {
            QStringList out;
            for (const AccountRow& r : customers()->model()->rows()) out << r.name;
            return out;
        };
        QCOMPARE(names(), (QStringList{QStringLiteral("Amal Haddad"), QStringLiteral("BORIS Kell"), QStringLiteral("émile Roux")}));
        // shown() has the same order as the rows, so index 1 is BORIS Kell. His balance of -250
        // reads as a credit of $2.50, without a minus sign.
        QCOMPARE(rowFor(customers()->model(), customers()->shown()[1]->id).badge, QStringLiteral("Credit $2.50"));
        QLineEdit* search = customers()->searchField();
        QCOMPARE(search->placeholderText(), QStringLiteral("Search customers"));
        QTest::keyClicks(search, QStringLiteral("BORIS"));
        QCOMPARE(names(), QStringList{QStringLiteral("BORIS Kell")});
        // The total owed ignores the search.
        QCOMPARE(customers()->owedLine()->text(), QStringLiteral("Customers owe you %1 in total.").arg(usd(1200)));
        QVERIFY(customers()->owedLine()->isVisible());
        search->setText(QStringLiteral(" 0711"));
        QCOMPARE(names(), QStringList{QStringLiteral("Amal Haddad")});
        search->setText(QStringLiteral("nobody"));
        QVERIFY(names().isEmpty());
        QVERIFY(customers()->emptyText()->isVisible());
        // When nothing matches, the empty text takes the place of the list.
        QVERIFY(!customers()->listView()->isVisible());
        // A change elsewhere rebuilds the tab and keeps the typed search.
        addStored(QStringLiteral("Nobody Special"), 0);
        QCOMPARE(search->text(), QStringLiteral("nobody"));
        // The new customer matches the search still in the field, so the list goes from no rows to
        // one without further typing.
        QCOMPARE(names(), QStringList{QStringLiteral("Nobody Special")});
    }

    void onlyASettledCustomerIsDeleted() {
        QAbstractItemModelTester tester(customers()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Even a credit of one cent blocks the deletion, since the shop would still owe that
        // customer.
        const auto credit = addStored(QStringLiteral("Amal Haddad"), -1);
        const auto settled = addStored(QStringLiteral("Boris Kell"), 0);
        // The refused customer goes first on purpose: the last check looks for the refusal after a
        // deletion that worked, which shows that success brings up no message of its own.
        for (const auto& c : {credit, settled}) {
            whenPanelOpen([this, c] {
                // The question is asked for both customers. The balance is judged after the
                // answer, not before the panel opens.
                QCOMPARE(panel()->title(), QStringLiteral("Delete %1?").arg(c->name));
                QCOMPARE(panel()->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                         QStringLiteral("Their past sales stay in your history."));
                QCOMPARE(inPanel<QPushButton>("confirmAccept")->text(), QStringLiteral("Delete"));
                QTest::mouseClick(inPanel<QPushButton>("confirmAccept"), Qt::LeftButton);
            });
            customers()->onCustomerMenu(c, RowAction::Delete);
        }
        // The removal may finish after the handler has returned, so it is waited for. The refused
        // customer can be checked at once afterwards.
        QTRY_VERIFY(!state->data().customers.contains(settled->id));
        QVERIFY(state->data().customers.contains(credit->id));
        QCOMPARE(customers()->model()->rowCount(), 1);
        const AppData disk = onDisk();
        QVERIFY(!disk.customers.contains(settled->id));
        QVERIFY(disk.customers.contains(credit->id));
        // The refusal of the first one was shown; the second deletion showed nothing after it.
        QVERIFY(host());
        QCOMPARE(host()->message(), QStringLiteral("Amal Haddad still has a balance. Settle it first."));
    }

    void suppliersListOwedAmountsAndPayments() {
        QAbstractItemModelTester tester(suppliers()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page->showTab(CustomersPage::Suppliers);
        QCOMPARE(suppliers()->heading()->text(), QStringLiteral("Suppliers you buy stock from."));
        QVERIFY(suppliers()->emptyText()->isVisible());
        QCOMPARE(suppliers()->emptyText()->text(), QStringLiteral("No suppliers yet. Add one when you receive stock."));

        whenPanelOpen([this] {
            QCOMPARE(panel()->title(), QStringLiteral("New supplier"));
            // The supplier's editor has no note field, unlike the customer's.
            QVERIFY(!inPanel<QLineEdit>("supplierNote"));
            QTest::keyClicks(inPanel<QLineEdit>("supplierName"), QStringLiteral(" Medline Supply "));
            inPanel<QLineEdit>("supplierEmail")->setText(QStringLiteral("orders@medline.test"));
            QTest::mouseClick(inPanel<QPushButton>("saveSupplier"), Qt::LeftButton);
        });
        QTest::mouseClick(suppliers()->addButton(), Qt::LeftButton);
        QCOMPARE(state->data().suppliers.size(), size_t(1));
        // A copy, used for lookups after the map has changed. The record itself is fetched anew
        // each time.
        const QString id = state->data().suppliers.at(0).first;
        QCOMPARE(state->data().suppliers.at(0).second.name, QStringLiteral("Medline Supply"));
        QCOMPARE(onDisk().suppliers.value(id).email, QStringLiteral("orders@medline.test"));
        QCOMPARE(suppliers()->heading()->text(), QStringLiteral("Suppliers you buy stock from."));
        QVERIFY(!suppliers()->emptyText()->isVisible());
        QVERIFY(rowFor(suppliers()->model(), id).badge.isEmpty());

        // A delivery not paid in full (made elsewhere); then a payment through the row menu.
        state->data().suppliers.change(id, [](Supplier& r) { r.balance = 5000; });
        state->notify();
        // The heading doubles as the total: it names the sum while something is owed and otherwise
        // falls back to the plain sentence.
        QCOMPARE(suppliers()->heading()->text(), QStringLiteral("You owe suppliers $50.00."));
        QCOMPARE(rowFor(suppliers()->model(), id).badge, QStringLiteral("You owe $50.00"));
        clickRow(suppliers()->listView(), 0, [this](QMenu* menu) {
            QVERIFY(menu);
            QCOMPARE(menu->actions().size(), 2);  // no Delete for suppliers
            whenPanelOpen([this] {
                QCOMPARE(panel()->title(), QStringLiteral("Pay Medline Supply"));
                auto* amount = panel()->findChild<MoneyField*>();
                QCOMPARE(amount->label()->text(), QStringLiteral("Amount paid"));
                QCOMPARE(amount->text(), QStringLiteral("50.00"));
                // A refused amount first and an accepted one next, in the same panel, shows that a
                // refusal doesn't end the payment.
                amount->setText(QStringLiteral("0"));
                if (host()) host()->hideMessage();
                QTest::mouseClick(inPanel<QPushButton>("savePayment"), Qt::LeftButton);
                QTRY_VERIFY(host() && host()->isShowing());
                QCOMPARE(host()->message(), QStringLiteral("Enter an amount more than zero."));
                amount->setText(QStringLiteral("70"));
                QTest::mouseClick(inPanel<QPushButton>("savePayment"), Qt::LeftButton);
            });
            choose(menu, RowAction::Pay);
        });
        // Owed 5000, paid 7000, so the balance ends at -2000.
        QTRY_COMPARE(state->data().suppliers.find(id)->balance, Money(-2000));
        QTRY_VERIFY(!panel());
        // Paid more than owed: below zero, no badge, nothing in the heading.
        QCOMPARE(state->data().suppliers.find(id)->balance, Money(-2000));
        // Customers below zero get a credit badge, but suppliers get none.
        QVERIFY(rowFor(suppliers()->model(), id).badge.isEmpty());
        QCOMPARE(suppliers()->heading()->text(), QStringLiteral("Suppliers you buy stock from."));
        const AppData disk = onDisk();
        QCOMPARE(disk.suppliers.value(id).balance, Money(-2000));
        QCOMPARE(disk.entries.size(), size_t(1));
        QCOMPARE(disk.entries[0].party, QStringLiteral("supplier"));
        // The panel was given no method for this payment, and the entry records cash.
        QCOMPARE(disk.entries[0].method, PayMethod::cash);
        QCOMPARE(disk.entries[0].amount, Money(7000));
    }

    void editingASupplierKeepsItsBalance() {
        Supplier s(QStringLiteral("Acme Drugs"));
        // The balance when the editor opens. It is 1500 by the time of the save, so writing back
        // the supplier as first read would lose the 600 in between.
        s.balance = 900;
        state->data().suppliers.insertOrAssign(s.id, s);
        state->notify();
        whenPanelOpen([this, id = s.id] {
            QCOMPARE(panel()->title(), QStringLiteral("Edit supplier"));
            // The balance changes while the editor is open (a delivery); the save keeps it.
            state->data().suppliers.change(id, [](Supplier& r) { r.balance = 1500; });
            // Only the phone is touched here, so the saved record must combine the edited field
            // with the balance now in memory.
            inPanel<QLineEdit>("supplierPhone")->setText(QStringLiteral(" 555 0100 "));
            QTest::mouseClick(inPanel<QPushButton>("saveSupplier"), Qt::LeftButton);
        });
        suppliers()->onSupplierMenu(s.id, RowAction::Edit);
        // Fetched again from the map, because the local s is a copy that still has no phone and a
        // balance of 900.
        const Supplier* stored = state->data().suppliers.find(s.id);
        QCOMPARE(stored->phone, QStringLiteral("555 0100"));
        QCOMPARE(stored->balance, Money(1500));
        QCOMPARE(onDisk().suppliers.value(s.id).balance, Money(1500));
    }

    // The customer's stored record takes the edit in place: a cart that holds it sees the new name,
    // and a balance changed while the editor is open (a sale on account) is kept.
    void editingACustomerKeepsItsBalanceAndItsRecord() {
        const auto amal = addStored(QStringLiteral("Amal Haddad"), 900);
        // Puts the customer on the cart, which gives the test a second holder of the record to
        // look at after the edit.
        state->setCustomer(amal);
        whenPanelOpen([this, id = amal->id] {
            QCOMPARE(panel()->title(), QStringLiteral("Edit customer"));
            // Happens after the editor has read the customer, as a sale at another till would, and
            // must survive the save.
            state->data().customers.change(id, [](Customer& r) { r.balance = 1500; });
            inPanel<QLineEdit>("customerName")->setText(QStringLiteral("Amal H. Haddad"));
            QTest::mouseClick(inPanel<QPushButton>("saveCustomer"), Qt::LeftButton);
        });
        customers()->onCustomerMenu(amal, RowAction::Edit);
        const std::shared_ptr<const Customer> stored = state->data().customers.value(amal->id);
        // Compares pointers. If the save stored a new object, the cart would keep the old one and
        // show the old name.
        QCOMPARE(stored, amal);
        QCOMPARE(stored->name, QStringLiteral("Amal H. Haddad"));
        QCOMPARE(stored->balance, Money(1500));
        QCOMPARE(state->cart().customer->name, QStringLiteral("Amal H. Haddad"));
        QCOMPARE(onDisk().customers.value(amal->id)->balance, Money(1500));
    }

    // Mostly output for a person: balances of each sign, a long address and a long name show how
    // cards handle colours and overflow. The checks after the loop cover the Arabic texts.
    void pictures() {
        addStored(QStringLiteral("Amal Haddad"), 125050, QStringLiteral("0711 234 567"));
        addStored(QStringLiteral("Boris Kell"), -250, QStringLiteral("+44 20 7946 0000"));
        auto c = addStored(QStringLiteral("Chen Wei"), 0);
        state->data().customers.change(c->id, [](Customer& r) {
            r.email = QStringLiteral("chen.wei.with.a.rather.long.address@pharmacy-customers.example.com");
        });
        addStored(QStringLiteral("Dana Pike-Ellsworth, a customer with a very long name indeed"), 990000);
        Supplier medline(QStringLiteral("Medline Supply"), newId(), QStringLiteral("555 0100"), QStringLiteral("orders@medline.test"), 480000);
        Supplier acme(QStringLiteral("Acme Drugs"));
        state->data().suppliers.insertOrAssign(medline.id, medline);
        state->data().suppliers.insertOrAssign(acme.id, acme);
        for (const test::Look& look : test::kLooks) {
            test::applyLook(look);
            // The page rebuilds its texts and rows on a notification, so each look needs one
            // before its pictures are taken.
            state->notify();
            const QString name = QString::fromLatin1(look.name);
            page->showTab(CustomersPage::Customers);
            save(QStringLiteral("customers-") + name);
            page->showTab(CustomersPage::Suppliers);
            save(QStringLiteral("suppliers-") + name);
            page->showTab(CustomersPage::Customers);
            // Queued before the handler is called, which then blocks until the dismiss. Nothing is
            // paid, so each look starts from the same balances.
            whenPanelOpen([this, name] {
                save(QStringLiteral("payment-") + name);
                panel()->dismiss();
            });
            customers()->onCustomerMenu(customers()->shown()[0], RowAction::Pay);
        }
        // These checks rely on the loop ending with the Arabic look, whose language and direction
        // are still in force here.
        QCOMPARE(window->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(page->tabBar()->tabText(0), QStringLiteral("العملاء"));
        // The amount stands in the Arabic sentence as one left-to-right piece.
        QCOMPARE(customers()->owedLine()->text(), QStringLiteral("يدين لك العملاء بمبلغ \u2066%1\u2069 إجمالاً.")
                                                      .arg(usd(125050 + 990000)));
        setLanguage(QStringLiteral("en"));
        applyUiLanguage(QStringLiteral("en"));
    }
};

// Supplies a main that creates the QApplication and runs the slots. The include after it brings in
// the generated meta-object code, which a Q_OBJECT class declared in a .cpp file needs in that
// same file.
QTEST_MAIN(CustomersPageTest)
#include "customers_page_test.moc"
