// The checkout driven offscreen over a real data folder: the payment dialog with split payments
// typed from the keyboard, the sale-complete panel with the change, the sale on disk, refused
// payments, a failed save and the prescription step.
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/guarded.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "selling/screens/checkout_flow.h"
#include "selling/screens/payment_dialog.h"
#include "screen_shots.h"
#include "selling/screens/cart_stand_in.h"
#include "support/error_log.h"
#include "support/look.h"
#include "support/message_shown.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace calvera;

namespace {

const LocalTime kNow = LocalTime::fromParts(2025, 6, 3, 9, 30, 0);

// Closes every panel of window now and for the next second, also those the checkout opens next
// (after a failed check, so that the waiting checkout returns).
void closeAll(QWidget* window, int roundsLeft = 100) {
    while (Panel* open = Panel::topmost(window)) {
        if (!open->isOpen()) break;
        open->dismiss();
    }
    if (roundsLeft > 0) {
        QTimer::singleShot(10, qApp, [guard = QPointer<QWidget>(window), roundsLeft] {
            if (guard) closeAll(guard, roundsLeft - 1);
        });
    }
}

// Runs fn once a panel titled title is on top of window (checked every 10 ms, up to 5 s).
void whenPanel(QWidget* window, const QString& title, std::function<void(Panel*)> fn, int triesLeft = 500) {
    QTimer::singleShot(10, qApp, [=] {
        Panel* panel = Panel::topmost(window);
        if (panel && panel->isOpen() && panel->title() == title) {
            fn(panel);
            // A failed check leaves fn early.
            if (QTest::currentTestFailed()) closeAll(window);
        } else if (triesLeft > 0) {
            whenPanel(window, title, fn, triesLeft - 1);
        } else {
            closeAll(window);
            QFAIL(qPrintable(QStringLiteral("no panel \"%1\"").arg(title)));
        }
    });
}

QPushButton* button(QWidget* in, const QString& name) {
    return in ? in->findChild<QPushButton*>(name) : nullptr;
}
QLabel* label(QWidget* in, const char* name) {
    return in ? in->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
}
QLineEdit* amountEdit(QWidget* in) {
    auto* field = in ? in->findChild<MoneyField*>(QStringLiteral("paymentAmount")) : nullptr;
    return field && field->isVisible() ? field->lineEdit() : nullptr;
}

// Replaces the amount field's text from the keyboard (clicking into the field first when a button
// has taken the focus).
void typeAmount(QWidget* panel, const char* text) {
    QLineEdit* edit = amountEdit(panel);
    QVERIFY(edit);
    if (!edit->hasFocus()) QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

QStringList paymentRows(QWidget* panel) {
    QStringList rows;
    for (int i = 0;; ++i) {
        QWidget* row = panel->findChild<QWidget*>(QStringLiteral("payment%1").arg(i));
        if (!row) break;
        rows << label(row, "paymentMethod")->text() + u' ' + label(row, "paymentAmount")->text();
    }
    return rows;
}

}  // namespace

class CheckoutTest : public QObject, public test::CartStandIn {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppState> state;
    int afterSales = 0;
    int refocuses = 0;

    DataFolder folder() const { return DataFolder(QStringLiteral("calvera"), dir->path()); }

    // A product in the catalogue (saved, as earlier in the day) and in the cart.
    std::shared_ptr<const Product> sell(const char* name, Money price, bool rxOnly = false) {
        auto p = std::make_shared<Product>(QString::fromUtf8(name), QStringLiteral("box"), price);
        p->rxOnly = rxOnly;
        p->stock = 10;
        state->data().products.insertOrAssign(p->id, p);
        state->store().saveProducts(state->data()).waitForFinished();
        state->addToCart(p);
        return p;
    }

    void runCheckout() {
        checkout(place, *state, [this] { ++afterSales; }, [this] { ++refocuses; });
    }

    QString snack() const { return test::messageShown(window.get()); }
    bool snackIsError() const { return test::failureShown(window.get()); }

    // The sales as the next start reads them.
    std::vector<Sale> salesOnDisk() {
        state->store().drain();
        JsonStore fresh(folder());
        return fresh.loadAll(kNow).sales;
    }

    void shot(const QString& name) {
        QTest::qWait(50);  // the panel follows its content's new size through posted layout requests
        if (window) QVERIFY(shots::save(*window, QStringLiteral("checkout-%1.png").arg(name)));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(loadFonts());
        applyTheme(*qApp, lightTheme());
    }
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        state = std::make_unique<AppState>(std::make_unique<JsonStore>(folder()), [] { return kNow; });
        state->load();
        setLanguage(QStringLiteral("en"));
        afterSales = refocuses = 0;
        makeWindow(1000, 800);
    }
    void cleanup() {
        window.reset();
        if (state) state->store().drain();
        state.reset();
        dir.reset();
        test::applyLook(false, QStringLiteral("en"));
    }

    // Card 20.00 added with Enter, then cash 20.00 typed and confirmed with Enter: the sale is made
    // once, the sale-complete panel gives the change, and the sale is on disk.
    void cashAndCardCompleteAndTheChangeShows() {
        sell("Cough syrup", 3740);
        const QString payment = QStringLiteral("Payment");
        bool paid = false;
        bool changeShown = false;
        whenPanel(window.get(), payment, [&](Panel* panel) {
            QCOMPARE(panel->box()->width(), kPaymentDialogWidth);
            QCOMPARE(label(panel, "paymentTotal")->text(), QStringLiteral("$37.40"));
            QCOMPARE(label(panel, "dueCaption")->text(), QStringLiteral("Still due"));
            QCOMPARE(label(panel, "dueValue")->text(), QStringLiteral("$37.40"));
            QCOMPARE(amountEdit(panel)->text(), QStringLiteral("37.40"));
            QVERIFY(amountEdit(panel)->hasFocus());
            QVERIFY(button(panel, QStringLiteral("quickCash0"))->isVisible());
            // Card: the quick amounts go, the amount stays; 20 is short, so Enter adds it.
            QTest::mouseClick(button(panel, QStringLiteral("method_card")), Qt::LeftButton);
            QVERIFY(!panel->findChild<QWidget*>(QStringLiteral("quickCash"))->isVisible());
            QCOMPARE(panel->findChild<MoneyField*>(QStringLiteral("paymentAmount"))->label()->text(),
                     QStringLiteral("Card received"));
            typeAmount(panel, "20");
            QTest::keyClick(amountEdit(panel), Qt::Key_Return);
            QCOMPARE(paymentRows(panel), QStringList{QStringLiteral("Card $20.00")});
            QVERIFY(amountEdit(panel)->hasFocus());
            QCOMPARE(label(panel, "dueValue")->text(), QStringLiteral("$17.40"));
            QCOMPARE(amountEdit(panel)->text(), QStringLiteral("17.40"));
            // Cash 20.00: the change line shows what the cash leaves.
            QTest::mouseClick(button(panel, QStringLiteral("method_cash")), Qt::LeftButton);
            QVERIFY(button(panel, QStringLiteral("quickCash0"))->isVisible());
            typeAmount(panel, "20");
            QCOMPARE(label(panel, "changeToGive")->text(), QStringLiteral("Change to give: $2.60"));
            QVERIFY(label(panel, "changeToGive")->isVisible());
            QVERIFY(state->data().sales.empty());
            paid = true;
            QTest::keyClick(amountEdit(panel), Qt::Key_Return);
            // A second press while the first completion is awaited does nothing.
            QTest::mouseClick(button(panel, QStringLiteral("completeSale")), Qt::LeftButton);
            QCOMPARE(state->data().sales.size(), size_t(1));
            QVERIFY(!snackIsError());
            whenPanel(window.get(), QStringLiteral("Sale complete"), [&](Panel* done) {
                QCOMPARE(label(done, "giveChange")->text(), QStringLiteral("Give change: $2.60"));
                changeShown = true;
                QTest::mouseClick(button(done, QStringLiteral("done")), Qt::LeftButton);
            });
        });
        runCheckout();
        QVERIFY(paid);
        QVERIFY(changeShown);
        QCOMPARE(afterSales, 1);
        QCOMPARE(refocuses, 1);
        QVERIFY(state->cart().lines.empty());
        QVERIFY(snack().isEmpty());

        const std::vector<Sale> sales = salesOnDisk();
        QCOMPARE(sales.size(), size_t(1));
        const std::vector<Payment> stored{{PayMethod::cash, 1740}, {PayMethod::card, 2000}};
        QVERIFY(sales[0].payments == stored);
        QCOMPARE(sales[0].change, Money(260));
        QCOMPARE(sales[0].number, QStringLiteral("S-000001"));
    }

    // A payment added grows the dialog at its foot: the method chips stay where they were, so a
    // click aimed at "Card" lands on it.
    void methodChipsStayPutWhenAPaymentIsAdded() {
        sell("Cough syrup", 3740);
        bool checked = false;
        whenPanel(window.get(), QStringLiteral("Payment"), [&](Panel* panel) {
            QTest::qWait(20);
            QPushButton* card = button(panel, QStringLiteral("method_card"));
            const QPoint cardAt = card->mapTo(window.get(), QPoint(0, 0));
            const int height = panel->box()->height();
            typeAmount(panel, "10");
            QTest::keyClick(amountEdit(panel), Qt::Key_Return);
            QCOMPARE(paymentRows(panel), QStringList{QStringLiteral("Cash $10.00")});
            QTest::qWait(20);
            QVERIFY(panel->box()->height() > height);
            QCOMPARE(card->mapTo(window.get(), QPoint(0, 0)), cardAt);
            QCOMPARE(window->childAt(cardAt + QPoint(card->width() / 2, card->height() / 2)), card);
            checked = true;
            panel->dismiss();
        });
        runCheckout();
        QVERIFY(checked);
        QVERIFY(state->data().sales.empty());
    }

    // Cash typed with a decimal comma in euros, "5,50", is five euros fifty: the change is that of
    // 5.50 (not of 550.00) and the sale stores it so.
    void cashTypedWithADecimalComma() {
        state->data().settings.currency = Currency{QStringLiteral("EUR"), QStringLiteral("\u20AC"), 2, true};
        sell("Throat lozenges", 320);
        bool changeShown = false;
        whenPanel(window.get(), QStringLiteral("Payment"), [&](Panel* panel) {
            typeAmount(panel, "5,50");
            QCOMPARE(label(panel, "changeToGive")->text(), QStringLiteral("Change to give: 2.30 \u20AC"));
            QTest::keyClick(amountEdit(panel), Qt::Key_Return);
            whenPanel(window.get(), QStringLiteral("Sale complete"), [&](Panel* done) {
                QCOMPARE(label(done, "giveChange")->text(), QStringLiteral("Give change: 2.30 \u20AC"));
                changeShown = true;
                QTest::mouseClick(button(done, QStringLiteral("done")), Qt::LeftButton);
            });
        });
        runCheckout();
        QVERIFY(changeShown);
        const std::vector<Sale> sales = salesOnDisk();
        QCOMPARE(sales.size(), size_t(1));
        const std::vector<Payment> stored{{PayMethod::cash, 320}};
        QVERIFY(sales[0].payments == stored);
        QCOMPARE(sales[0].change, Money(230));
    }

    // Short payments and a customer account without a customer are refused with their messages;
    // nothing is sold, and closing the dialog ends the checkout with the refocus only.
    void aShortPaymentCannotComplete() {
        sell("Cough syrup", 3740);
        bool checked = false;
        whenPanel(window.get(), QStringLiteral("Payment"), [&](Panel* panel) {
            QPushButton* complete = button(panel, QStringLiteral("completeSale"));
            typeAmount(panel, "30");
            QTest::mouseClick(complete, Qt::LeftButton);
            QCOMPARE(snack(), QStringLiteral("Payment is short by $7.40."));
            QVERIFY(snackIsError());
            typeAmount(panel, "");
            QTest::mouseClick(complete, Qt::LeftButton);
            QCOMPARE(snack(), QStringLiteral("Payment is short by $37.40."));
            // Enter with nothing typed tries to add it: no amount.
            QTest::keyClick(amountEdit(panel), Qt::Key_Return);
            QCOMPARE(snack(), QStringLiteral("Enter an amount."));
            QTest::mouseClick(button(panel, QStringLiteral("method_credit")), Qt::LeftButton);
            typeAmount(panel, "37.40");
            QTest::mouseClick(complete, Qt::LeftButton);
            QCOMPARE(snack(), QStringLiteral("Add a customer to the sale first."));
            QVERIFY(paymentRows(panel).isEmpty());
            QCOMPARE(Panel::topmost(window.get()), panel);
            // A card payment beyond the total passes the dialog; the sale's own check refuses it
            // and the dialog stays open with its payments.
            QTest::mouseClick(button(panel, QStringLiteral("method_card")), Qt::LeftButton);
            typeAmount(panel, "50");
            QTest::mouseClick(button(panel, QStringLiteral("addPayment")), Qt::LeftButton);
            QCOMPARE(label(panel, "dueCaption")->text(), QStringLiteral("Change"));
            QCOMPARE(label(panel, "dueValue")->text(), QStringLiteral("$12.60"));
            QVERIFY(!amountEdit(panel));
            QTest::mouseClick(complete, Qt::LeftButton);
            QTRY_COMPARE(snack(), QStringLiteral("Only cash can be more than the total (to give change)."));
            QCOMPARE(paymentRows(panel), QStringList{QStringLiteral("Card $50.00")});
            // Removing it puts the amount due back in the field.
            QTest::mouseClick(button(panel, QStringLiteral("removePayment")), Qt::LeftButton);
            QCOMPARE(amountEdit(panel)->text(), QStringLiteral("37.40"));
            checked = true;
            panel->dismiss();
        });
        runCheckout();
        QVERIFY(checked);
        QVERIFY(state->data().sales.empty());
        QCOMPARE(state->cart().lines.size(), size_t(1));
        QCOMPARE(afterSales, 0);
        QCOMPARE(refocuses, 1);
        QVERIFY(salesOnDisk().empty());
    }

    // The sale is made but its documents cannot be written: the failure, which says the sale is
    // kept, is shown (the write's own failure logged) and the cashier still gets the sale-complete
    // panel with the change.
    void aFailedSaveStillShowsTheChange() {
        sell("Cough syrup", 3740);
        // A folder where the sales document's temporary file goes: its write fails.
        const QString blocker = folder().fileOf(QStringLiteral("sales-2025-06-03.json")) + QStringLiteral(".tmp");
        QVERIFY(QDir().mkpath(blocker));
        test::ErrorLogCapture capture;
        const QStringList& logged = capture.entries;
        bool changeShown = false;
        whenPanel(window.get(), QStringLiteral("Payment"), [&](Panel* panel) {
            typeAmount(panel, "50");
            QTest::keyClick(amountEdit(panel), Qt::Key_Return);
            whenPanel(window.get(), QStringLiteral("Sale complete"), [&](Panel* done) {
                QCOMPARE(label(done, "giveChange")->text(), QStringLiteral("Give change: $12.60"));
                QVERIFY(snackIsError());
                // The sale is named and said to be kept, so that it is not rung up again.
                QVERIFY2(snack().startsWith(QStringLiteral("Sale S-000001 is kept, but it is not saved yet (")) &&
                             snack().endsWith(QStringLiteral("It is written with the next save: do not ring it up again.")),
                         qPrintable(snack()));
                changeShown = true;
                QTest::mouseClick(button(done, QStringLiteral("done")), Qt::LeftButton);
            });
        });
        runCheckout();
        QVERIFY(changeShown);
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged[0].startsWith(QStringLiteral("Calvera error: ")));
        QCOMPARE(afterSales, 1);
        QCOMPARE(refocuses, 1);
        QVERIFY(state->cart().lines.empty());
        QCOMPARE(state->data().sales.size(), size_t(1));
        QCOMPARE(state->data().sales[0].change, Money(1260));
        QVERIFY(QDir(blocker).removeRecursively());
    }

    // With prescriptions required, a patient of only spaces opens the prescription dialog first;
    // closing it ends the checkout with no payment dialog and no refocus.
    void aRequiredPrescriptionComesFirst() {
        state->data().settings.requireRx = true;
        sell("Amoxicillin 250", 1000, true);
        state->setPrescription(Prescription{QStringLiteral("   "), QString(), QString(), QString()});
        const std::string before = state->cart().toJson();
        QStringList titles;
        whenPanel(window.get(), QStringLiteral("Prescription details"), [&](Panel* panel) {
            titles << panel->title();
            panel->dismiss();
        });
        runCheckout();
        QCOMPARE(titles, QStringList{QStringLiteral("Prescription details")});
        QCOMPARE(Panel::topmost(window.get()), nullptr);
        QCOMPARE(state->cart().toJson(), before);
        QCOMPARE(refocuses, 0);

        // Saved with a patient, the payment dialog follows.
        whenPanel(window.get(), QStringLiteral("Prescription details"), [&](Panel* panel) {
            panel->findChild<QLineEdit*>(QStringLiteral("rxPatient"))->setText(QStringLiteral("Mira Osei"));
            QTest::mouseClick(button(panel, QStringLiteral("rxSave")), Qt::LeftButton);
            whenPanel(window.get(), QStringLiteral("Payment"), [&](Panel* payment) {
                titles << payment->title();
                payment->dismiss();
            });
        });
        runCheckout();
        QCOMPARE(titles.last(), QStringLiteral("Payment"));
        QCOMPARE(refocuses, 1);
    }

    // The page that started the checkout can go while its dialog is open (rebuilt for a new window
    // width): the sale still completes, and nothing is asked of the page that went.
    void placeGoneDuringPaymentAsksNothingOfIt() {
        sell("Paracetamol 500 mg", 250);
        whenPanel(window.get(), QStringLiteral("Payment"), [&](Panel* payment) {
            delete place;
            place = nullptr;
            QTest::mouseClick(button(payment, QStringLiteral("completeSale")), Qt::LeftButton);
        });
        runCheckout();
        QCOMPARE(state->data().sales.size(), size_t(1));
        QCOMPARE(afterSales, 1);
        QCOMPARE(refocuses, 0);
    }

    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light") << false << QStringLiteral("en");
        QTest::newRow("dark") << true << QStringLiteral("en");
        QTest::newRow("rtl") << false << QStringLiteral("ar");
    }

    // The dialog with a card payment added and cash typed over what is still due.
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        test::applyLook(dark, language);
        sell("Cough syrup", 3740);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        whenPanel(window.get(), translate(QStringLiteral("Payment")), [&](Panel* panel) {
            QTest::mouseClick(button(panel, QStringLiteral("method_card")), Qt::LeftButton);
            typeAmount(panel, "20");
            QTest::mouseClick(button(panel, QStringLiteral("addPayment")), Qt::LeftButton);
            QTest::mouseClick(button(panel, QStringLiteral("method_cash")), Qt::LeftButton);
            typeAmount(panel, "20");
            QVERIFY(label(panel, "changeToGive")->isVisible());
            shot(name + QStringLiteral("-split"));
            panel->dismiss();
        });
        runCheckout();
    }
};

QTEST_MAIN(CheckoutTest)
#include "checkout_test.moc"
