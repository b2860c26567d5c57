// Closing the window while a change is not on the disk, with the application started as the
// program starts it. A cash sale is made through the checkout while the data folder cannot be
// written (its writes fail at the folder's failure seam, as on a disk that stays full): its failure
// says that the sale is kept and written with the next save; a lasting notice says that changes are
// not saved yet. Closing the window then tries the write once more, fails, and asks: staying open
// (the default) keeps the window; once the folder can be written again, "Save now" writes the sale,
// the notice goes and the window closes without a question. When the write at closing succeeds,
// the window closes without a question, through the window and through the application's close
// entry (the Windows engine's path).
#include "frame/screens/calvera_entry.h"
#include "frame/screens/close_guard.h"
#include "frame/screens/notice_banner.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/state_notices.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "selling/screens/checkout_flow.h"
#include "selling/screens/payment_dialog.h"
#include "frame/screens/money_field.h"
#include "support/app_window.h"
#include "support/error_log.h"
#include "support/look.h"
#include "support/message_shown.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace calvera {

namespace {

// Runs fn once a panel holding a widget of that object name is on top of window.
void whenPanelWith(QWidget* window, const QString& name, std::function<void(Panel*)> fn, int triesLeft = 500) {
    QTimer::singleShot(10, qApp, [=] {
        Panel* panel = Panel::topmost(window);
        if (panel && panel->isOpen() && panel->findChild<QWidget*>(name)) {
            fn(panel);
        } else if (triesLeft > 0) {
            whenPanelWith(window, name, fn, triesLeft - 1);
        } else {
            for (Panel* open = Panel::topmost(window); open && open->isOpen(); open = Panel::topmost(window))
                open->dismiss();
            QFAIL(qPrintable(QStringLiteral("no panel with %1").arg(name)));
        }
    });
}

}  // namespace

class CloseGuardTest : public QObject, public test::AppWindow {
    Q_OBJECT

private:
    std::shared_ptr<Product> product;

    NoticeBanner* unsavedNotice() const {
        HomeShell* home = shell();
        return home && home->notices() ? home->notices()->unsavedBanner() : nullptr;
    }
    bool noticeShown() const {
        NoticeBanner* notice = unsavedNotice();
        return notice && notice->isVisible();
    }
    QString salesDocument() const { return QStringLiteral("sales-") + state->now().dayKey() + QStringLiteral(".json"); }

    // The shop set up, with a product saved; the home shell in the look.
    void openShop(const test::Look& look) {
        prepare();
        start();
        state->data().settings.setupDone = true;
        product = std::make_shared<Product>(QStringLiteral("Cough syrup"), QStringLiteral("bottle"), 3740);
        product->stock = 10;
        state->data().products.insertOrAssign(product->id, product);
        state->store().saveSettings(state->data()).waitForFinished();
        state->store().saveProducts(state->data()).waitForFinished();
        test::applyLook(look);
        state->notify();
        QTRY_VERIFY(shell() && !shell()->showsSetup());
        window->activateWindow();
    }

    // Sells the product for cash through the checkout; the payment's amount is typed and confirmed
    // from the keyboard, and the sale-complete panel is closed. Gives the message at the foot of
    // the window while the sale-complete panel was shown.
    QString sellThroughCheckout() {
        state->addToCart(product);
        QString message;
        whenPanelWith(window.get(), QStringLiteral("paymentAmount"), [&](Panel* panel) {
            QLineEdit* edit = panel->findChild<MoneyField*>(QStringLiteral("paymentAmount"))->lineEdit();
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("50"));
            QTest::keyClick(edit, Qt::Key_Return);
            whenPanelWith(window.get(), QStringLiteral("done"), [&](Panel* done) {
                message = test::failureShown(window.get()) ? test::messageShown(window.get()) : QString();
                QTest::mouseClick(done->findChild<QPushButton*>(QStringLiteral("done")), Qt::LeftButton);
            });
        });
        checkout(shell()->page(), *state);
        return message;
    }

    std::vector<Sale> salesOnDisk() {
        JsonStore fresh(folder());
        return fresh.loadAll(LocalTime::now()).sales;
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false); }
    void cleanup() {
        end();
        test::applyLook(false, QStringLiteral("en"));
    }

    void askedStaysOpenThenRetriedClosesWithoutAsking_data() {
        QTest::addColumn<int>("look");
        for (int l = 0; l < int(std::size(test::kLooks)); ++l) QTest::newRow(test::kLooks[l].name) << l;
    }

    // In the light, dark and right-to-left looks, pictured with the notice and with the question.
    void askedStaysOpenThenRetriedClosesWithoutAsking() {
        QFETCH(int, look);
        const test::Look& l = test::kLooks[look];
        openShop(l);
        test::ErrorLogCapture log;
        // A disk that stays full.
        state->store().folder().setFaultsForTests({.failWrite = 1, .andAfter = true});
        const QString failure = sellThroughCheckout();
        QCOMPARE(state->data().sales.size(), size_t(1));
        const QString number = state->data().sales[0].number;
        QCOMPARE(number, QStringLiteral("S-000001"));
        // The failure names the sale and says it is kept, in the shop's language; the write's own
        // failure goes to the log.
        QVERIFY2(failure.contains(number), qPrintable(failure));
        if (QLatin1String(l.language) == QLatin1String("en"))
            QVERIFY2(failure.startsWith(QStringLiteral("Sale S-000001 is kept, but it is not saved yet (")) &&
                         failure.endsWith(QStringLiteral("). It is written with the next save: do not ring it up again.")),
                     qPrintable(failure));
        QCOMPARE(log.entries.size(), 1);
        QVERIFY(log.entries[0].startsWith(QStringLiteral("Calvera error: ")));

        // The lasting notice stays after the message at the foot has gone.
        QTRY_VERIFY(noticeShown());
        MessageHost::find(window.get())->hideMessage();
        QTest::qWait(50);
        QVERIFY(noticeShown());
        QVERIFY(state->store().hasDue());
        QVERIFY(shots::save(*window, QStringLiteral("unsaved-notice-%1.png").arg(QLatin1String(l.name))));

        // Closing: the write is tried once more and fails; the question says what would be lost.
        CloseGuard* guard = CloseGuard::of(window.get());
        QVERIFY(guard);
        QVERIFY(!window->close());
        QVERIFY(!window->close());  // a second close while the first is decided adds nothing
        QTRY_VERIFY(guard->question());
        QCOMPARE(window->findChildren<Panel*>().size(), 1);
        Panel* question = guard->question();
        auto* message = question->findChild<QLabel*>(QStringLiteral("closeMessage"));
        QVERIFY(message);
        QVERIFY2(message->text().contains(salesDocument()), qPrintable(message->text()));
        QVERIFY2(message->text().contains(number), qPrintable(message->text()));
        QPointer<QPushButton> stay = question->findChild<QPushButton*>(QStringLiteral("closeStay"));
        QVERIFY(stay && question->findChild<QPushButton*>(QStringLiteral("closeAnyway")));
        QTRY_VERIFY(stay->hasFocus());
        QTest::qWait(50);
        QVERIFY(shots::save(*window, QStringLiteral("close-question-%1.png").arg(QLatin1String(l.name))));

        // Staying open is the default: Enter on the focused button keeps the window and the notice.
        QTest::keyClick(stay, Qt::Key_Return);
        QTRY_VERIFY(!guard->question());
        QVERIFY(!guard->deciding());
        QVERIFY(window->isVisible());
        QVERIFY(noticeShown());
        QCOMPARE(state->data().sales.size(), size_t(1));

        // The folder can be written again: "Save now" writes the sale, and the notice goes.
        state->store().folder().setFaultsForTests({});
        QPushButton* save = shell()->notices()->saveButton();
        QVERIFY(save->isVisible() && save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(!noticeShown());
        QVERIFY(!state->store().hasDue());
        QVERIFY(shell()->notices()->isHidden());

        // Nothing due: the window closes at once, without a question.
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(!Panel::topmost(window.get()));
        window.reset();
        state = nullptr;
        const std::vector<Sale> sales = salesOnDisk();
        QCOMPARE(sales.size(), size_t(1));
        QCOMPARE(sales[0].number, number);
    }

    void closingWritesWhatIsDueWhenItCan_data() {
        QTest::addColumn<bool>("throughEntry");
        QTest::newRow("the window's close") << false;
        QTest::newRow("the application's close entry") << true;
    }

    // One write fails (the folder has room again afterwards): the sale is due with the notice
    // shown, and closing writes it and closes without asking.
    void closingWritesWhatIsDueWhenItCan() {
        QFETCH(bool, throughEntry);
        openShop(test::kLooks[0]);
        test::ErrorLogCapture log;
        state->store().folder().setFaultsForTests({.failWrite = 1});
        sellThroughCheckout();
        QTRY_VERIFY(noticeShown());
        QVERIFY(state->store().hasDue());
        CloseGuard* guard = CloseGuard::of(window.get());
        bool closed = false;
        if (throughEntry) {
            calveraAppClose(window.get(), [](void* flag) { *static_cast<bool*>(flag) = true; }, &closed);
            QVERIFY(!closed);  // the write first
            QTRY_VERIFY(closed);
        } else {
            QVERIFY(!window->close());
            QTRY_VERIFY(!window->isVisible());
        }
        QVERIFY(!guard->question());
        QVERIFY(!Panel::topmost(window.get()));
        QVERIFY(!state->store().hasDue());
        window.reset();
        state = nullptr;
        const std::vector<Sale> sales = salesOnDisk();
        QCOMPARE(sales.size(), size_t(1));
        QCOMPARE(sales[0].number, QStringLiteral("S-000001"));
    }

    // With nothing due the close entry lets the window close at once, inside the call; so does it
    // for a window the application did not start in.
    void nothingDueClosesAtOnce() {
        openShop(test::kLooks[0]);
        bool closed = false;
        calveraAppClose(window.get(), [](void* flag) { *static_cast<bool*>(flag) = true; }, &closed);
        QVERIFY(closed);
        QWidget other;
        closed = false;
        calveraAppClose(&other, [](void* flag) { *static_cast<bool*>(flag) = true; }, &closed);
        QVERIFY(closed);
    }
};

}  // namespace calvera

QTEST_MAIN(calvera::CloseGuardTest)
#include "close_guard_test.moc"
