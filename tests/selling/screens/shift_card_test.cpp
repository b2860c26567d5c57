// The cash-shift card driven offscreen over a real data folder: both states of the card, the open,
// pay-in/out and close panels with their checks and closing messages, a failed write and its retry,
// and pictures of the card and the panels for a person to look at (CALVERA_SHOTS names the folder).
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
#include "selling/screens/shift_card.h"
#include "support/error_log.h"
#include "support/look.h"
#include "support/panel_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace calvera;

namespace {

// Formats with a default-constructed Currency. Amounts are whole hundredths, so 35000 reads
// "$350.00", as the card's subtitle shows it.
QString usd(Money amount) { return formatMoney(amount, Currency()); }

// Builds a sale paid wholly in cash, with one line whose total equals the payment so that the two
// agree. A refund also takes a positive amount: only the kind tells it apart, and the drawer sum
// subtracts it.
Sale cashSale(const LocalTime& time, Money cash, SaleKind kind = SaleKind::sale) {
    Sale s;
    s.kind = kind;
    s.time = time;
    s.payments = {{PayMethod::cash, cash}};
    SaleLine line;
    line.total = cash;
    s.lines.push_back(line);
    return s;
}

// The amount is positive for either party; the party decides the direction. "customer" brings cash
// into the drawer and "supplier" takes it out, as the account payments row of the close panel
// shows.
LedgerEntry cashEntry(const LocalTime& time, const char* party, Money amount) {
    LedgerEntry e;
    e.party = QString::fromLatin1(party);
    e.amount = amount;
    e.time = time;
    return e;
}

}  // namespace

// Each test runs on its own temporary folder, state and window, built in init() and torn down in
// cleanup(). Tests that use a panel register a callback with whenPanelOpen() first, then click the
// card's button, then wait for the panel to go before checking memory, disk and card.
class ShiftCardTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    // The clock that the state reads through a lambda. A test moves time by assigning to it, and
    // init() sets it back to 09:00.
    LocalTime now = LocalTime::fromParts(2025, 6, 2, 9, 0);
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it dangles once cleanup() has reset the window.
    ShiftCard* card = nullptr;
    // Counts runs of the callback handed to the card. The tests expect one run per completed
    // operation and none for a refused press.
    int changedRuns = 0;
    QTimer watchdog;

    Panel* panel() { return Panel::topmost(window.get()); }
    MessageHost* host() { return MessageHost::find(window.get()); }
    template <class W>
    W* inPanel(const char* name) {
        // Null when no panel is open, and also when the panel has no child of that type and name.
        return panel() ? panel()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    template <class W>
    W* onCard(const char* name) {
        return card->findChild<W*>(QString::fromLatin1(name));
    }
    DataFolder folder() const { return DataFolder(QStringLiteral("calvera"), dir->path()); }
    // Drains the store before reading, so that writes still queued reach the files. The second
    // JsonStore then loads from the folder alone, which keeps the result independent of what the
    // state holds in memory.
    AppData onDisk() {
        state->store().drain();
        JsonStore other(folder());
        return other.loadAll(now);
    }
    // A folder in the place of the shifts document makes its writes fail.
    void blockShifts(bool blocked) {
        const QString path = folder().fileOf(QStringLiteral("shifts.json"));
        if (blocked) {
            // The file has to go first, since a directory cannot be created at a path a file
            // occupies. This also discards the shifts saved so far, so a later successful write
            // has to put the whole document back.
            QFile::remove(path);
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(QDir(path).removeRecursively());
        }
    }

    // Runs fn once a panel is open over the window.
    void whenPanelOpen(std::function<void()> fn) { test::whenPanelOpen(this, window, std::move(fn)); }
    void click(const char* cardButton) {
        auto* b = onCard<QPushButton>(cardButton);
        // A hidden button counts as a failure here, so the card must already show the state that
        // offers it. QVERIFY returns from this helper only; the calling test runs on, though it is
        // marked failed.
        QVERIFY(b && b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void type(MoneyField* field, const QString& text) {
        // Selecting first makes the typed keys replace a prefilled value: "80" over "412.50" gives
        // 80. An empty text sends no keys, so it leaves the field as it was and cannot be used to
        // clear it.
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }
    void save(const QString& name) {
        // Handles pending events first, so that layout and text changes just made are in the
        // picture.
        QCoreApplication::processEvents();
        QVERIFY(shots::save(window->grab().toImage(), QStringLiteral("shift-%1.png").arg(name)));
    }

    // A busy day's shift, opened at 08:00: float 100.00, cash sales 500.00, a cash refund of 50.00,
    // a customer paying 200.00 in cash, a supplier paid 300.00, a take-out of 100.00.
    void openBusyShift() {
        const LocalTime opened = LocalTime::fromParts(2025, 6, 2, 8, 0);
        Shift shift(QStringLiteral("Ann"), opened, 10000);
        // Taking out is a negative move, so the 100.00 carried to the bank is -10000.
        shift.moves.push_back(CashMove{-10000, QStringLiteral("bank"), opened.addSecs(600)});
        state->data().shifts.push_back(shift);
        state->data().sales.push_back(cashSale(opened.addSecs(60), 30000));
        state->data().sales.push_back(cashSale(opened.addSecs(120), 20000));
        state->data().sales.push_back(cashSale(opened.addSecs(180), 5000, SaleKind::refund));
        state->data().entries.push_back(cashEntry(opened.addSecs(240), "customer", 20000));
        state->data().entries.push_back(cashEntry(opened.addSecs(300), "supplier", 30000));
        // The data was changed directly, so the card learns of it only through this call.
        state->notify();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(loadFonts());
        // The window is still null here. The smart pointer itself is passed, not a widget, because
        // init() puts a new window in it for every test.
        test::watchPanels(watchdog, window);
    }

    void init() {
        test::applyLook(false, QStringLiteral("en"));
        // Must exist before the state is made, since folder() takes its path from it.
        dir = std::make_unique<QTemporaryDir>();
        now = LocalTime::fromParts(2025, 6, 2, 9, 0);
        // The lambda reads the member on each call, so a later change of the time reaches the
        // state without rebuilding it.
        state = std::make_unique<AppState>(std::make_unique<JsonStore>(folder()), [this] { return now; });
        state->load();
        changedRuns = 0;
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(16, 16, 16, 16);
        card = new ShiftCard(*state, [this] { ++changedRuns; }, window.get());
        layout->addWidget(card);
        layout->addStretch(1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        // The tests check keyboard focus, and a widget reports focus only while its window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        watchdog.start();
    }

    void cleanup() {
        setErrorLogSink({});
        watchdog.stop();
        // The window goes before the state, because the card in it holds a reference to that
        // state. The folder goes last, so it outlives the store that writes into it.
        window.reset();
        state.reset();
        dir.reset();
    }

    void closedCardOpensAShiftWithAnEmptyFloat() {
        QCOMPARE(onCard<QLabel>("shiftTitle")->text(), QStringLiteral("Cash drawer closed"));
        QCOMPARE(onCard<QLabel>("shiftSubtitle")->text(), QStringLiteral("Open a shift to track the cash in your drawer."));
        QVERIFY(!onCard<QPushButton>("payInOut")->isVisible());
        QVERIFY(!onCard<QPushButton>("closeShift")->isVisible());

        whenPanelOpen([this] {
            QCOMPARE(panel()->title(), QStringLiteral("Open shift"));
            auto* amount = inPanel<MoneyField>("shiftFloat");
            QVERIFY(amount);
            QCOMPARE(amount->label()->text(), QStringLiteral("Cash in drawer now (float)"));
            // No earlier shift was counted, so there is nothing to prefill and the field starts
            // blank.
            QCOMPARE(amount->text(), QString());
            QTRY_VERIFY(amount->lineEdit()->hasFocus());
            // Pressed with the field untouched: a blank float is accepted as zero, unlike the
            // blank amounts in the other two panels, which are refused.
            QTest::mouseClick(inPanel<QPushButton>("openShiftAction"), Qt::LeftButton);
        });
        click("openShift");
        QTRY_VERIFY(!panel());
        QCOMPARE(changedRuns, 1);
        QCOMPARE(state->data().shifts.size(), size_t(1));
        QCOMPARE(state->data().shifts[0].openingFloat, Money(0));
        QCOMPARE(onDisk().shifts.size(), size_t(1));

        QCOMPARE(onCard<QLabel>("shiftTitle")->text(), QStringLiteral("Drawer open since 09:00"));
        QCOMPARE(onCard<QLabel>("shiftSubtitle")->text(), QStringLiteral("Expected in drawer: $0.00 · 0 sales"));
        QVERIFY(!onCard<QPushButton>("openShift")->isVisible());
        QVERIFY(onCard<QPushButton>("payInOut")->isVisible());
        QVERIFY(onCard<QPushButton>("closeShift")->isVisible());

        // A sale made while the card shows: the card follows the notification.
        state->data().sales.push_back(cashSale(now, 1234));
        state->notify();
        QCOMPARE(onCard<QLabel>("shiftSubtitle")->text(), QStringLiteral("Expected in drawer: $12.34 · 1 sales"));
    }

    void theFloatIsPrefilledFromTheLastCount() {
        Shift older(QStringLiteral("Ann"), LocalTime::fromParts(2025, 5, 30, 8, 0), 0);
        older.closedAt = LocalTime::fromParts(2025, 5, 30, 18, 0);
        older.counted = 100;
        Shift last(QStringLiteral("Ann"), LocalTime::fromParts(2025, 6, 1, 8, 0), 0);
        last.closedAt = LocalTime::fromParts(2025, 6, 1, 18, 0);
        last.counted = 41250;
        // The newer shift stands first, so taking the end of the list would prefill 1.00 instead
        // of 412.50. No notify() follows, so the panel has to read the shifts when it opens.
        state->data().shifts = {last, older};
        whenPanelOpen([this] {
            auto* amount = inPanel<MoneyField>("shiftFloat");
            QCOMPARE(amount->text(), QStringLiteral("412.50"));
            type(amount, QStringLiteral("80"));
            QTest::mouseClick(inPanel<QPushButton>("openShiftAction"), Qt::LeftButton);
        });
        click("openShift");
        QTRY_VERIFY(!panel());
        QCOMPARE(state->data().currentShift()->openingFloat, Money(8000));
    }

    // Enter in the float field, the panel's last field, opens the shift as the button does; a
    // second Enter while it is saved opens nothing more.
    void enterInTheFloatOpensTheShift() {
        whenPanelOpen([this] {
            auto* amount = inPanel<MoneyField>("shiftFloat");
            QTRY_VERIFY(amount->lineEdit()->hasFocus());
            type(amount, QStringLiteral("25"));
            // The first Enter may lead to the panel being destroyed along with its field. QPointer
            // turns null in that case, and the second key is then skipped instead of going to a
            // deleted widget.
            QPointer<QLineEdit> edit = amount->lineEdit();
            QTest::keyClick(edit, Qt::Key_Return);
            if (edit) QTest::keyClick(edit, Qt::Key_Return);
        });
        click("openShift");
        QTRY_VERIFY(!panel());
        QCOMPARE(state->data().shifts.size(), size_t(1));
        QCOMPARE(state->data().shifts[0].openingFloat, Money(2500));
        QCOMPARE(onDisk().shifts.size(), size_t(1));
    }

    void payInOutChecksTheAmountAndSigns() {
        state->data().shifts.push_back(Shift(QStringLiteral("Ann"), now, 5000));
        // The card has to show the open state before click(), which insists on a visible button.
        state->notify();
        whenPanelOpen([this] {
            QCOMPARE(panel()->title(), QStringLiteral("Pay in or out"));
            auto* takeOut = inPanel<QAbstractButton>("takeOut");
            auto* putIn = inPanel<QAbstractButton>("putIn");
            // Take out is the default, so an amount saved without touching the choice is recorded
            // as negative.
            QVERIFY(takeOut->isChecked() && !putIn->isChecked());
            auto* amount = inPanel<MoneyField>("payAmount");
            QTRY_VERIFY(amount->lineEdit()->hasFocus());
            QCOMPARE(inPanel<QLineEdit>("payReason")->placeholderText(),
                     QStringLiteral("e.g. bank deposit, change float, petty cash"));
            // Nothing, and zero, are refused before any operation runs.
            for (const QString& text : {QString(), QStringLiteral("0"), QStringLiteral("abc")}) {
                // The empty text has to come first: type() sends no keys for it, so it tests a
                // blank field only while nothing has been entered yet.
                type(amount, text);
                QTest::mouseClick(inPanel<QPushButton>("savePayInOut"), Qt::LeftButton);
                QCOMPARE(host()->message(), QStringLiteral("Enter an amount."));
                QVERIFY(host()->isError());
                QVERIFY(panel());
            }
            // Three refused presses have left no trace in the shift.
            QVERIFY(state->data().shifts[0].moves.empty());
            type(amount, QStringLiteral("25"));
            // The surrounding spaces are typed on purpose; the stored reason must be "bank
            // deposit" without them.
            QTest::keyClicks(inPanel<QLineEdit>("payReason"), QStringLiteral("  bank deposit "));
            QTest::mouseClick(inPanel<QPushButton>("savePayInOut"), Qt::LeftButton);
        });
        click("payInOut");
        QTRY_VERIFY(!panel());
        // One run for the saved move, with none added by the three refusals.
        QCOMPARE(changedRuns, 1);

        whenPanelOpen([this] {
            // The same positive entry with the other choice: 7.5 is stored as +750, where 25 above
            // became -2500.
            QTest::mouseClick(inPanel<QAbstractButton>("putIn"), Qt::LeftButton);
            type(inPanel<MoneyField>("payAmount"), QStringLiteral("7.5"));
            QTest::mouseClick(inPanel<QPushButton>("savePayInOut"), Qt::LeftButton);
        });
        click("payInOut");
        QTRY_VERIFY(!panel());

        const std::vector<CashMove>& moves = state->data().shifts[0].moves;
        QCOMPARE(moves.size(), size_t(2));
        QCOMPARE(moves[0].amount, Money(-2500));
        QCOMPARE(moves[0].reason, QStringLiteral("bank deposit"));
        QCOMPARE(moves[1].amount, Money(750));
        QCOMPARE(moves[1].reason, QString());
        QCOMPARE(onDisk().shifts[0].moves, moves);
        // 50.00 float - 25.00 taken out + 7.50 put in = 32.50. Moves change the expected cash but
        // not the number of sales.
        QCOMPARE(onCard<QLabel>("shiftSubtitle")->text(), QStringLiteral("Expected in drawer: $32.50 · 0 sales"));
    }

    // The busy shift expects 350.00. A count of 345.00 is 5.00 short and shown as an error; 355 is
    // 5.00 over and, like an exact count, shown as an ordinary message.
    void closePanelShowsTheDrawer_data() {
        QTest::addColumn<QString>("counted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("error");
        QTest::newRow("balances") << "350" << "Shift closed. The drawer balances." << false;
        QTest::newRow("short") << "345.00" << "Shift closed. $5.00 short." << true;
        QTest::newRow("over") << "355" << "Shift closed. $5.00 over." << false;
    }

    void closePanelShowsTheDrawer() {
        QFETCH(QString, counted);
        QFETCH(QString, message);
        QFETCH(bool, error);
        openBusyShift();
        QCOMPARE(onCard<QLabel>("shiftTitle")->text(), QStringLiteral("Drawer open since 08:00"));
        // 100.00 float + 500.00 sales - 50.00 refund + 200.00 from the customer - 300.00 to the
        // supplier - 100.00 taken out = 350.00. The refund lowers the cash but is not counted
        // among the 2 sales.
        QCOMPARE(onCard<QLabel>("shiftSubtitle")->text(), QStringLiteral("Expected in drawer: $350.00 · 2 sales"));
        whenPanelOpen([this, counted] {
            QCOMPARE(panel()->title(), QStringLiteral("Close shift"));
            QCOMPARE(inPanel<QLabel>("openingFloat")->text(), usd(10000));
            QCOMPARE(inPanel<QLabel>("cashSales")->text(), usd(50000));
            QCOMPARE(inPanel<QLabel>("cashRefunds")->text(), usd(-5000));
            // Customer and supplier payments share one row: 200.00 in less 300.00 out gives
            // -100.00.
            QCOMPARE(inPanel<QLabel>("accountPayments")->text(), usd(-10000));
            QCOMPARE(inPanel<QLabel>("paidInOut")->text(), usd(-10000));
            QCOMPARE(inPanel<QLabel>("expectedCash")->text(), usd(35000));
            auto* field = inPanel<MoneyField>("cashCounted");
            QTRY_VERIFY(field->lineEdit()->hasFocus());
            // Pressed with nothing entered. A blank count is refused, not read as zero, which
            // would close the shift 350.00 short.
            QTest::mouseClick(inPanel<QPushButton>("closeShiftAction"), Qt::LeftButton);
            QCOMPARE(host()->message(), QStringLiteral("Count the cash and enter the amount."));
            QVERIFY(host()->isError());
            QVERIFY(panel());
            QVERIFY(state->data().currentShift());
            type(field, counted);
            QTest::mouseClick(inPanel<QPushButton>("closeShiftAction"), Qt::LeftButton);
        });
        // Moved on before the panel opens, so that the closing time differs from the 09:00 start
        // and the check on disk proves that the clock was read at closing.
        now = LocalTime::fromParts(2025, 6, 2, 17, 0);
        click("closeShift");
        QTRY_VERIFY(!panel());
        // The notification in openBusyShift() and the refused press do not run the callback; only
        // the completed closing does.
        QCOMPARE(changedRuns, 1);
        QCOMPARE(host()->message(), message);
        QCOMPARE(host()->isError(), error);
        QVERIFY(!state->data().currentShift());
        QCOMPARE(onDisk().shifts[0].closedAt, std::optional<LocalTime>(now));
        QCOMPARE(onCard<QLabel>("shiftTitle")->text(), QStringLiteral("Cash drawer closed"));
    }

    // After a failed write the change is in memory once; the next press writes it again instead of
    // being refused ("A shift is already open.", "No shift is open.") or recording it twice.
    void aFailedWriteIsRetriedNotRepeated() {
        // Captures the error log for the whole test, in which failed writes are expected.
        const test::ErrorLogCapture log;
        blockShifts(true);
        whenPanelOpen([this] {
            type(inPanel<MoneyField>("shiftFloat"), QStringLiteral("50"));
            QTest::mouseClick(inPanel<QPushButton>("openShiftAction"), Qt::LeftButton);
            QTRY_VERIFY(host() && host()->isShowing());
            QVERIFY(host()->isError());
            QVERIFY(host()->message().startsWith(QStringLiteral("Something went wrong")));
            QVERIFY(panel());
            // The shift stays in memory although the write failed, so the retry has only the
            // writing left to do.
            QCOMPARE(state->data().shifts.size(), size_t(1));
            // The float can no longer be edited, since a new value would differ from the shift
            // already recorded.
            QVERIFY(!inPanel<MoneyField>("shiftFloat")->isEnabled());
            // Hidden so that the wait after the next press is met by a new message, not by this
            // one still showing.
            host()->hideMessage();
            // Still failing: the press writes again, and nothing is added.
            QTest::mouseClick(inPanel<QPushButton>("openShiftAction"), Qt::LeftButton);
            QTRY_VERIFY(host()->isShowing());
            QVERIFY(host()->message() != QStringLiteral("A shift is already open."));
            QCOMPARE(state->data().shifts.size(), size_t(1));
            // The third press finds the path free again, so this one succeeds and the panel
            // closes.
            blockShifts(false);
            QTest::mouseClick(inPanel<QPushButton>("openShiftAction"), Qt::LeftButton);
        });
        click("openShift");
        QTRY_VERIFY(!panel());
        QCOMPARE(state->data().shifts.size(), size_t(1));
        QCOMPARE(onDisk().shifts.size(), size_t(1));
        QCOMPARE(onDisk().shifts[0].openingFloat, Money(5000));

        // Blocking again deletes the document just saved. The retry must therefore write the open
        // shift together with its new move, not the move alone.
        blockShifts(true);
        whenPanelOpen([this] {
            // Saved as a take-out by default, which leaves 50.00 - 10.00 = 40.00 in the drawer.
            // The closing count below relies on that.
            type(inPanel<MoneyField>("payAmount"), QStringLiteral("10"));
            // A message left from the step before would satisfy the wait below too early.
            if (host()) host()->hideMessage();
            QTest::mouseClick(inPanel<QPushButton>("savePayInOut"), Qt::LeftButton);
            // The form locks once the change is in memory; the retry waits for the failed write.
            QTRY_VERIFY(host() && host()->isShowing() && host()->isError());
            QVERIFY(!inPanel<QWidget>("payInOutForm")->isEnabled());
            blockShifts(false);
            QTest::mouseClick(inPanel<QPushButton>("savePayInOut"), Qt::LeftButton);
        });
        click("payInOut");
        QTRY_VERIFY(!panel());
        // One move after two presses: the retry wrote the change again without recording it twice.
        QCOMPARE(state->data().shifts[0].moves.size(), size_t(1));
        QCOMPARE(onDisk().shifts[0].moves.size(), size_t(1));

        blockShifts(true);
        whenPanelOpen([this] {
            type(inPanel<MoneyField>("cashCounted"), QStringLiteral("40"));
            if (host()) host()->hideMessage();
            QTest::mouseClick(inPanel<QPushButton>("closeShiftAction"), Qt::LeftButton);
            // The form locks once the change is in memory; the retry waits for the failed write.
            QTRY_VERIFY(host() && host()->isShowing() && host()->isError());
            QVERIFY(!inPanel<QWidget>("closeShiftForm")->isEnabled());
            QVERIFY(host()->message() != QStringLiteral("No shift is open."));
            blockShifts(false);
            QTest::mouseClick(inPanel<QPushButton>("closeShiftAction"), Qt::LeftButton);
        });
        click("closeShift");
        QTRY_VERIFY(!panel());
        // The count of 40 matches the expected 40.00, so the message also shows that the take-out
        // was subtracted just once.
        QCOMPARE(host()->message(), QStringLiteral("Shift closed. The drawer balances."));
        QCOMPARE(onDisk().shifts[0].counted, std::optional<Money>(4000));
    }

    void pictures() {
        for (const test::Look& look : test::kLooks) {
            test::applyLook(look);
            // Every look starts from a closed card; without clearing, the busy shift of the
            // previous look would still be open and the Open button hidden.
            state->data().shifts.clear();
            state->data().sales.clear();
            state->data().entries.clear();
            state->notify();
            const QString name = QString::fromLatin1(look.name);
            save(QStringLiteral("card-closed-") + name);
            whenPanelOpen([this, name] {
                save(QStringLiteral("open-panel-") + name);
                // Dismissed without saving, so the panel adds no shift and the one from
                // openBusyShift() is the only one open.
                panel()->dismiss();
            });
            click("openShift");
            openBusyShift();
            save(QStringLiteral("card-open-") + name);
            whenPanelOpen([this, name] {
                type(inPanel<MoneyField>("payAmount"), QStringLiteral("20"));
                save(QStringLiteral("pay-panel-") + name);
                panel()->dismiss();
            });
            click("payInOut");
            whenPanelOpen([this, name] {
                // 5.00 below the expected 350.00, so the panel is pictured with a count that does
                // not balance.
                type(inPanel<MoneyField>("cashCounted"), QStringLiteral("345"));
                save(QStringLiteral("close-panel-") + name);
                panel()->dismiss();
            });
            click("closeShift");
        }
        // The layout left by the last look must be right-to-left, so this check depends on the
        // order of kLooks.
        QCOMPARE(window->layoutDirection(), Qt::RightToLeft);
        // Both the translations and the widgets' language settings are put back to English after
        // the last look.
        setLanguage(QStringLiteral("en"));
        applyUiLanguage(QStringLiteral("en"));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots as
// tests, with init() and cleanup() around each. The .moc include below is needed because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(ShiftCardTest)
#include "shift_card_test.moc"
