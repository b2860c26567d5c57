// The cart's dialogs driven offscreen over a real data folder: the prescription and discount
// dialogs, the More menu, the customer picker and the held sales with their document on disk.
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "selling/held_sales.h"
#include "selling/screens/cart_menu.h"
#include "selling/screens/customer_picker.h"
#include "selling/screens/discount_dialog.h"
#include "selling/screens/held_sales_panel.h"
#include "selling/screens/prescription_dialog.h"
#include "screen_shots.h"
#include "selling/screens/cart_stand_in.h"
#include "support/look.h"
#include "support/message_shown.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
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

// Runs fn once the event loop has started waiting (for dialogs that wait for an answer).
void whenWaiting(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

// A time on one fixed day. makeState() uses 09:00 of it as the clock, which is where "3 Jun 2025,
// 09:00" in the held sales comes from.
LocalTime at(int hour, int minute = 0) { return LocalTime::fromParts(2025, 6, 3, hour, minute, 0); }

// Puts the product straight into the loaded data without a write to disk. Prices are in minor
// units, so 1000 is 10.00. The returned pointer is the stored record itself, which cart lines then
// share.
std::shared_ptr<const Product> addProduct(AppState& state, const char* name, Money price, bool rxOnly = false) {
    auto p = std::make_shared<Product>(QString::fromUtf8(name), QStringLiteral("box"), price);
    p->rxOnly = rxOnly;
    state.data().products.insertOrAssign(p->id, p);
    return p;
}

// Stores the customer and returns the same pointer, so tests can compare the cart's customer by
// identity and not just by name. A balance above zero is money owed: 1250 shows as "owes $12.50",
// while zero and negative balances show nothing.
std::shared_ptr<const Customer> addCustomer(AppState& state, const QString& name, const QString& phone = {},
                                            Money balance = 0) {
    auto c = std::make_shared<Customer>(name);
    c->phone = phone;
    c->balance = balance;
    state.data().customers.insertOrAssign(c->id, c);
    return c;
}

// Searches the whole widget tree below the given widget, hidden children included. A null result
// is meaningful to callers: it is how a test sees that a button was not built at all.
QPushButton* button(QWidget* in, const char* name) {
    return in ? in->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}
QLineEdit* edit(QWidget* in, const char* name) {
    return in ? in->findChild<QLineEdit*>(QString::fromLatin1(name)) : nullptr;
}
// Also finds labels that are hidden, so callers that care about what is on screen check visibility
// themselves.
QLabel* label(QWidget* in, const char* name) {
    return in ? in->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
}

// One setting for the pictures: theme, language and window width. The name becomes both the test
// row's name and part of the picture's file name.
struct Look {
    const char* name;
    bool dark;
    const char* language;
    int width;
};
// screenshots() receives an index into this array. The 420 width is the one that turns dialogs
// into pages, and Arabic gives the right-to-left layout.
const Look kLooks[] = {{"light", false, "en", 1000}, {"dark", true, "en", 1000},
                       {"narrow", false, "en", 420},  {"rtl", false, "ar", 1000}};

}  // namespace

// The window, the place the dialogs open over and makeWindow() come from CartStandIn. Showing a
// dialog blocks until it is answered, so each test schedules the answering lambda with
// whenWaiting() first and makes the blocking call after it. The lambda has to close what was
// opened, or that call does not return.
class CartDialogsTest : public QObject, public test::CartStandIn {
    Q_OBJECT

private:
    // The data folder has to outlive the state that stores into it. It is declared first, so it is
    // also destroyed last.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppState> state;

    // Opens a state on the current folder. It can be called again within a test, and then reads
    // whatever the folder holds.
    void makeState() {
        // The old state must be gone before a new one opens the same folder; assigning alone would
        // build the new one while the old still lived.
        state.reset();
        state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir->path())), [] { return at(9); });
        state->load();
        // The tests compare English texts; those that need another language switch after this
        // point.
        setLanguage(QStringLiteral("en"));
    }

    // Null when no panel is open, which is how the tests see that a dialog has closed.
    Panel* top() const { return Panel::topmost(window.get()); }
    QString snack() const { return test::messageShown(window.get()); }
    // Clears the message left by an earlier step, so that a message seen later must be a new one.
    void hideSnack() {
        if (MessageHost* host = MessageHost::find(window.get())) host->hideMessage();
    }

    // The held-sales document as stored, "" when there is none.
    std::string heldOnDisk() {
        // Writes are queued, so the queue has to run empty before the file is read. A separate
        // store then reads the folder, so the result comes from disk and not from anything the
        // running state remembers.
        state->store().drain();
        JsonStore reader(DataFolder(QStringLiteral("calvera"), dir->path()));
        const auto doc = reader.readJson(QStringLiteral("held.json"));
        return doc ? doc->root().toJson() : std::string();
    }
    // Joins the parked carts in the same form as the stored document, so the two strings can be
    // compared directly. The text starts as "[" with size 1, so the comma is left out only before
    // the first cart.
    std::string heldInMemory() const {
        std::string s = "[";
        for (const Cart& c : state->data().held) s += (s.size() > 1 ? "," : "") + c.toJson();
        return s + "]";
    }

    // Holds three carts of one line each; their ids in the held order.
    std::vector<QString> holdThreeSales() {
        auto gauze = addProduct(*state, "Gauze", 250);
        std::vector<QString> ids;
        // Different quantities tell the three carts apart.
        for (double qty : {1.0, 2.0, 3.0}) {
            state->cart().lines.emplace_back(gauze, qty, false);
            // The id is read before holding, because holding swaps in a new empty cart with an id
            // of its own.
            ids.push_back(state->cart().id);
            // Waits for the write, so the next sale is held only after this one is stored.
            state->holdSale().waitForFinished();
        }
        return ids;
    }

    void shot(const QString& name) {
        QTest::qWait(60);  // let the panel settle (styling, then its size)
        // A failed check here leaves only this helper: the test is marked as failed, but the
        // caller goes on to its next step.
        if (window) QVERIFY(shots::save(*window, QStringLiteral("cart-dialogs-%1.png").arg(name)));
    }

    void applyLook(const Look& look) {
        test::applyLook(look.dark, QString::fromLatin1(look.language));
    }

private Q_SLOTS:
    // Runs once before all tests. The light theme set here is the starting point that cleanup()
    // restores after each test.
    void initTestCase() {
        QVERIFY(loadFonts());
        applyTheme(*qApp, lightTheme());
    }
    // Runs before every test and every data row, so no test sees the customers, products or held
    // sales of another.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        makeState();
        makeWindow(1000);
    }
    // Takes things down from the outside in: the window first, since its widgets were made with
    // the state, then the state, then the folder its store writes to. The look is reset last,
    // because some tests leave a dark theme or Arabic behind.
    void cleanup() {
        window.reset();
        state.reset();
        dir.reset();
        test::applyLook(false, QStringLiteral("en"));
    }

    // ---- the cart menu ----

    // The menu opens under its button at the end of a narrow window, its end at the button's end,
    // and stays inside the window, in either layout direction.
    void cartMenuStaysInsideTheWindow_data() {
        // Each row runs the test once, with its own init() and cleanup(). The row's name ends up
        // in the picture's file name.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << "en" << false;
        QTest::newRow("dark") << "en" << true;
        QTest::newRow("arabic") << "ar" << false;
    }
    void cartMenuStaysInsideTheWindow() {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        test::applyLook(dark, language);
        // Replaces the window from init(), after the look is applied so that the new one is built
        // with the right theme and direction. The narrow width leaves a menu little room to spill
        // over.
        makeWindow(420, 560);
        auto* row = new QHBoxLayout;
        // The stretch pushes the button to the end of the row: the right edge in English, the left
        // edge in Arabic. The menu therefore has to grow back towards the middle.
        row->addStretch(1);
        QPushButton* more = makeCartMenuButton(*state, window.get());
        row->addWidget(more);
        // Placed at the top, which leaves the height of the window below the button for the menu.
        static_cast<QVBoxLayout*>(window->layout())->insertLayout(0, row);
        // Lets the layout place the button; its position is used for the click and for the
        // comparison below.
        QCoreApplication::processEvents();
        QCOMPARE(more->isRightToLeft(), language == QLatin1String("ar"));
        // Filled while the menu is open and checked after it has closed. It stays empty if the
        // lambda stops early, which the check after the click catches.
        QRect shown;
        whenWaiting([&] {
            QMenu* menu = more->findChild<QMenu*>(QStringLiteral("cartMenu"));
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            shown = menu->geometry();
            // The window with the menu where it opened, for a person to look at.
            QImage picture = window->grab().toImage();
            // The menu is a window of its own, so grabbing the window does not include it. It is
            // painted in at its screen position minus the window's origin.
            QPainter painter(&picture);
            painter.drawImage(shown.topLeft() - window->mapToGlobal(QPoint(0, 0)), menu->grab().toImage());
            // Painting has to end before the picture is read for saving.
            painter.end();
            QVERIFY(shots::save(picture, QStringLiteral("cart-dialogs-menu-in-window-%1.png")
                                             .arg(QString::fromLatin1(QTest::currentDataTag()))));
            // Closing the menu ends its wait and lets the mouse click below return.
            menu->close();
        });
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(!shown.isEmpty());
        // Both rectangles are in screen coordinates, like the geometry of the menu, so they can be
        // compared with it directly.
        const QRect anchor(more->mapToGlobal(QPoint(0, 0)), more->size());
        const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
        QVERIFY(inside.contains(shown));
        // QRect::bottom() is the last row inside the rectangle: a button at top 10 with height 30
        // has bottom 39, and the menu must start at 40.
        QCOMPARE(shown.top(), anchor.bottom() + 1);
        // The button's end is its left edge in a right-to-left layout, so the edges to compare
        // change sides.
        if (more->isRightToLeft())
            QCOMPARE(shown.left(), anchor.left());
        else
            QCOMPARE(shown.right(), anchor.right());
    }

    // ---- prescription ----

    void prescriptionNamesEachProductOnceAndStartsFromTheCustomer() {
        auto amox = addProduct(*state, "Amoxicillin 250", 1000, true);
        auto insulin = addProduct(*state, "Insulin pen", 4000, true);
        auto gauze = addProduct(*state, "Gauze", 250);
        Cart& cart = state->cart();
        // Amoxicillin is on two lines and gauze needs no prescription, so the dialog's list must
        // drop the repeat, skip the gauze and keep the order of the cart.
        cart.lines.emplace_back(amox, 1.0, false);
        cart.lines.emplace_back(gauze, 1.0, false);
        cart.lines.emplace_back(amox, 2.0, true);
        cart.lines.emplace_back(insulin, 1.0, false);
        cart.customer = addCustomer(*state, QStringLiteral("Ana Ruiz"));

        // A failed check inside the lambda leaves only the lambda. This flag, set just before the
        // last click, shows that the checks above it were all reached.
        bool checked = false;
        whenWaiting([&] {
            Panel* panel = top();
            QVERIFY(panel);
            QCOMPARE(panel->title(), QStringLiteral("Prescription details"));
            QCOMPARE(panel->mode(), Panel::Mode::Dialog);
            QCOMPARE(panel->box()->width(), 460);
            QCOMPARE(label(panel, "rxOnlyNames")->text(), QStringLiteral("Prescription-only: Amoxicillin 250, Insulin pen"));
            QLineEdit* patient = edit(panel, "rxPatient");
            QCOMPARE(patient->text(), QStringLiteral("Ana Ruiz"));
            QVERIFY(patient->hasFocus());
            QVERIFY(edit(panel, "rxDoctor")->text().isEmpty());
            // A patient of spaces is refused and the dialog keeps its texts.
            patient->setText(QStringLiteral("   "));
            edit(panel, "rxNumber")->setText(QStringLiteral("RX-9"));
            QTest::mouseClick(button(panel, "rxSave"), Qt::LeftButton);
            QCOMPARE(snack(), QStringLiteral("Enter the patient name."));
            QVERIFY(MessageHost::find(window.get())->isError());
            // The same panel is still on top, so the refusal kept the dialog open and did not open
            // a second one.
            QCOMPARE(top(), panel);
            QCOMPARE(edit(panel, "rxNumber")->text(), QStringLiteral("RX-9"));
            // A refused save must leave the cart without a prescription; it is stored only once
            // the patient is accepted.
            QVERIFY(!state->cart().rx);
            // The spaces around these texts are trimmed on saving, while those inside, as in
            // "twice a day", stay.
            patient->setText(QStringLiteral("  Mira Osei "));
            edit(panel, "rxDoctor")->setText(QStringLiteral(" Dr. Okafor"));
            edit(panel, "rxNote")->setText(QStringLiteral("twice a day  "));
            checked = true;
            // This click closes the dialog, so nothing after it may touch the panel or its fields.
            QTest::mouseClick(button(panel, "rxSave"), Qt::LeftButton);
        });
        // Created after the cart is set up, so it counts only what the dialog causes: nothing for
        // the refused save and one signal for the accepted one.
        QSignalSpy changed(state.get(), &AppState::changed);
        const std::optional<Prescription> saved = showPrescriptionDialog(place, *state);
        QVERIFY(checked);
        const Prescription expected{QStringLiteral("Mira Osei"), QStringLiteral("Dr. Okafor"), QStringLiteral("RX-9"),
                                    QStringLiteral("twice a day")};
        QCOMPARE(saved, std::optional<Prescription>(expected));
        QCOMPARE(state->cart().rx, std::optional<Prescription>(expected));
        QCOMPARE(changed.count(), 1);
        QVERIFY(heldOnDisk().empty());  // nothing written
    }

    void prescriptionOnTheCartWinsAndClosingChangesNothing() {
        state->cart().lines.emplace_back(addProduct(*state, "Amoxicillin 250", 1000, true), 1.0, false);
        state->cart().customer = addCustomer(*state, QStringLiteral("Ana Ruiz"));
        // The stored patient is left empty on purpose: if the dialog filled gaps from the
        // customer, "Ana Ruiz" would show up in that field.
        const Prescription stored{QString(), QStringLiteral("Dr. Okafor"), QStringLiteral("RX-1"), QStringLiteral("n")};
        state->cart().rx = stored;
        whenWaiting([&] {
            Panel* panel = top();
            QVERIFY(edit(panel, "rxPatient")->text().isEmpty());  // even though a customer is set
            QCOMPARE(edit(panel, "rxDoctor")->text(), QStringLiteral("Dr. Okafor"));
            QCOMPARE(edit(panel, "rxNumber")->text(), QStringLiteral("RX-1"));
            QCOMPARE(edit(panel, "rxNote")->text(), QStringLiteral("n"));
            // An edit that is then abandoned; the checks after the dialog show that it reached
            // neither the result nor the cart.
            edit(panel, "rxPatient")->setText(QStringLiteral("Someone"));
            panel->dismiss();
        });
        QVERIFY(!showPrescriptionDialog(place, *state));
        QCOMPARE(state->cart().rx, std::optional<Prescription>(stored));
    }

    // ---- discount ----

    void discountDialogStartsFromTheDiscountInForce() {
        // The first number of a Discount is a percentage, the second an amount in minor units: 500
        // is shown as "5.00", while 10 percent is shown as a plain "10". An empty discount opens
        // in percentage mode with an empty field.
        struct Case {
            Discount discount;
            bool percentMode;
            const char* text;
        } const cases[] = {
            {Discount{10, 0}, true, "10"},
            {Discount{0, 500}, false, "5.00"},
            {Discount{}, true, ""},
        };
        for (const Case& c : cases) {
            // Capturing the loop's case by reference works because the dialog call below blocks in
            // the same turn of the loop until the lambda has run.
            whenWaiting([&] {
                Panel* panel = top();
                QCOMPARE(panel->title(), QStringLiteral("Discount on item"));
                QCOMPARE(panel->box()->width(), 380);
                QCOMPARE(button(panel, "discountPercent")->isChecked(), c.percentMode);
                QCOMPARE(button(panel, "discountAmount")->isChecked(), !c.percentMode);
                QCOMPARE(button(panel, "discountAmount")->text(), QStringLiteral("Amount ($)"));
                QCOMPARE(edit(panel, "discountText")->text(), QString::fromLatin1(c.text));
                QVERIFY(edit(panel, "discountText")->hasFocus());
                const QString fieldLabel = c.percentMode ? QStringLiteral("Discount %") : QStringLiteral("Discount amount");
                QVERIFY(label(panel, "fieldLabel")->text() == fieldLabel);
                panel->dismiss();
            });
            // Dismissing gives no value at all, which differs from a discount of zero.
            QVERIFY(!showDiscountDialog(place, Currency(), c.discount, QStringLiteral("Discount on item")));
        }
    }

    void discountDialogRefusesOutOfRangeTextsAndGivesTheChoice() {
        // The cases sit on both sides of the limits. Zero is a valid entry in either mode and
        // gives the empty discount, while an empty text is refused and not read as zero. An amount
        // of 7.25 becomes 725 minor units.
        struct Case {
            bool percentMode;  // the mode Apply is pressed in
            const char* text;
            std::optional<Discount> result;  // nothing: refused with message
            const char* message;
        } const cases[] = {
            {true, "101", std::nullopt, "Enter a percentage from 0 to 100."},
            {true, "-1", std::nullopt, "Enter a percentage from 0 to 100."},
            {true, "", std::nullopt, "Enter a percentage from 0 to 100."},
            {true, "x", std::nullopt, "Enter a percentage from 0 to 100."},
            {true, "0", Discount{}, ""},
            {true, "12.5", Discount{12.5, 0}, ""},
            {false, "-2", std::nullopt, "Enter an amount."},
            {false, "", std::nullopt, "Enter an amount."},
            {false, "0", Discount{}, ""},
            {false, "7.25", Discount{0, 725}, ""},
        };
        for (const Case& c : cases) {
            // Without this the message of the previous refused case could pass for the message of
            // this one.
            hideSnack();
            bool refused = false;
            whenWaiting([&] {
                Panel* panel = top();
                // Start in the other mode and switch: the text stays, the label follows.
                QTest::mouseClick(button(panel, c.percentMode ? "discountAmount" : "discountPercent"), Qt::LeftButton);
                edit(panel, "discountText")->setText(QString::fromLatin1(c.text));
                QTest::mouseClick(button(panel, c.percentMode ? "discountPercent" : "discountAmount"), Qt::LeftButton);
                QCOMPARE(edit(panel, "discountText")->text(), QString::fromLatin1(c.text));
                QCOMPARE(label(panel, "fieldLabel")->text(),
                         c.percentMode ? QStringLiteral("Discount %") : QStringLiteral("Discount amount"));
                QTest::mouseClick(button(panel, "discountApply"), Qt::LeftButton);
                // Apply closes the dialog when it accepts the text, so finding the same panel on
                // top means a refusal. The panel is then dismissed to let the waiting call return.
                if (top() == panel) {
                    refused = true;
                    QCOMPARE(snack(), QString::fromLatin1(c.message));
                    QCOMPARE(edit(panel, "discountText")->text(), QString::fromLatin1(c.text));
                    panel->dismiss();
                }
            });
            const std::optional<Discount> result =
                showDiscountDialog(place, Currency(), Discount{}, QStringLiteral("Discount on sale"));
            // Dismissing also gives an empty result, so the result alone could not tell a refusal
            // from a dialog that closed without a choice. Both must agree with the case.
            QCOMPARE(refused, !c.result.has_value());
            QCOMPARE(result, c.result);
        }

        // "No discount" always gives the empty discount.
        whenWaiting([&] { QTest::mouseClick(button(top(), "discountNone"), Qt::LeftButton); });
        // The result holds a value, the empty discount, although 9.00 was in force. A caller can
        // thus tell "remove the discount" from "leave it alone".
        QCOMPARE(showDiscountDialog(place, Currency(), Discount{0, 900}, QStringLiteral("Discount on sale")),
                 std::optional<Discount>(Discount{}));
    }

    // ---- the More menu ----

    void menuEntriesFollowTheCartAndClearAsksFirst() {
        // The menu is filled without being shown, so its entries can be read with no event loop
        // waiting.
        QMenu menu;
        fillCartMenu(&menu, *state);
        QStringList values, labels;
        for (QAction* action : menu.actions()) {
            // The data names the choice independently of the language, while the text is what the
            // user reads.
            values << action->data().toString();
            labels << action->text();
            QVERIFY(!action->isEnabled());  // an empty cart
        }
        QCOMPARE(values, (QStringList{QStringLiteral("discount"), QStringLiteral("hold"), QStringLiteral("clear")}));
        QCOMPARE(labels, (QStringList{QStringLiteral("Discount on sale"), QStringLiteral("Hold sale"), QStringLiteral("Clear sale")}));

        state->cart().lines.emplace_back(addProduct(*state, "Gauze", 250), 2.0, false);
        // Whether an entry is enabled is checked on a newly filled menu, because the first one was
        // filled while the cart was empty.
        QMenu filled;
        fillCartMenu(&filled, *state);
        for (QAction* action : filled.actions()) QVERIFY(action->isEnabled());

        // Clear: Cancel changes nothing, Clear starts a new empty cart.
        const QString id = state->cart().id;
        // Cancel goes first, so the line is still in the cart when the second round accepts.
        for (const bool accept : {false, true}) {
            whenWaiting([&, accept] {
                Panel* question = top();
                QCOMPARE(question->title(), QStringLiteral("Clear this sale?"));
                QVERIFY(question->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text() ==
                        QStringLiteral("All items will be removed."));
                QPushButton* choice = accept ? button(question, "confirmAccept") : button(question, "confirmCancel");
                if (accept) QCOMPARE(choice->text(), QStringLiteral("Clear"));
                QTest::mouseClick(choice, Qt::LeftButton);
            });
            onCartMenu(place, *state, CartMenuChoice::Clear);
            QCOMPARE(state->cart().lines.empty(), accept);
            // The id tells a new cart from the old one with its lines removed: accepting must give
            // a different id, cancelling the same one.
            QCOMPARE(state->cart().id == id, !accept);
        }
    }

    void menuDiscountSetsTheCartDiscount() {
        state->cart().lines.emplace_back(addProduct(*state, "Gauze", 250), 2.0, false);
        state->cart().discount = Discount{10, 0};
        whenWaiting([&] {
            Panel* panel = top();
            QCOMPARE(panel->title(), QStringLiteral("Discount on sale"));
            QCOMPARE(edit(panel, "discountText")->text(), QStringLiteral("10"));
            // Switching the mode turns 10 percent into an amount. The result has 0 for the
            // percentage and 150 for the amount, so the old percentage does not linger beside the
            // new value.
            QTest::mouseClick(button(panel, "discountAmount"), Qt::LeftButton);
            edit(panel, "discountText")->setText(QStringLiteral("1.50"));
            QTest::mouseClick(button(panel, "discountApply"), Qt::LeftButton);
        });
        onCartMenu(place, *state, CartMenuChoice::Discount);
        QCOMPARE(state->cart().discount, (Discount{0, 150}));

        // Dismissing the dialog keeps the discount; a cart panel no longer on screen opens nothing.
        whenWaiting([&] { top()->dismiss(); });
        onCartMenu(place, *state, CartMenuChoice::Discount);
        QCOMPARE(state->cart().discount, (Discount{0, 150}));
        place->hide();
        // No answer is scheduled for these two calls, because with the place hidden no dialog is
        // meant to open and wait.
        onCartMenu(place, *state, CartMenuChoice::Discount);
        onCartMenu(place, *state, CartMenuChoice::Clear);
        QVERIFY(!top());
        // The line is still there, so Clear did not go ahead without its question.
        QCOMPARE(state->cart().lines.size(), std::size_t(1));
    }

    // ---- held sales ----

    void holdStartAnotherResumeAndDelete() {
        auto amox = addProduct(*state, "Amoxicillin 250", 1000, true);
        auto gauze = addProduct(*state, "Gauze", 250);
        auto ana = addCustomer(*state, QStringLiteral("Ana Ruiz"));

        // Hold the first cart through the menu.
        Cart& cart = state->cart();
        cart.lines.emplace_back(amox, 2.0, false);
        cart.lines.emplace_back(gauze, 1.5, true);
        cart.customer = ana;
        // The prescription and the customer are set so that the comparisons after resuming cover
        // more than the lines.
        cart.rx = Prescription{QStringLiteral("Ana Ruiz"), QString(), QStringLiteral("RX-1"), QString()};
        // The text and the id are taken now, because holding puts a new cart in the place of this
        // one.
        const std::string first = cart.toJson();
        const QString firstId = cart.id;
        onCartMenu(place, *state, CartMenuChoice::Hold);
        QVERIFY(state->cart().lines.empty());
        // The menu does not wait for the write, but heldOnDisk() empties the queue before it
        // reads.
        QCOMPARE(heldOnDisk(), "[" + first + "]");

        // Holding the empty cart does nothing.
        onCartMenu(place, *state, CartMenuChoice::Hold);
        QCOMPARE(state->data().held.size(), std::size_t(1));

        // Start another and open the held sales.
        state->cart().lines.emplace_back(gauze, 3.0, false);
        // Kept for comparison: resuming the first sale must park exactly this cart.
        const std::string second = state->cart().toJson();
        whenWaiting([&] {
            Panel* panel = top();
            QCOMPARE(panel->title(), QStringLiteral("Held sales"));
            QCOMPARE(panel->box()->width(), 520);
            const auto titles = panel->findChildren<QLabel*>(QStringLiteral("heldTitle"));
            QCOMPARE(titles.size(), 1);
            // 2 packs at 10.00 and 1.5 loose units at 2.50, no tax: 23.75.
            QCOMPARE(titles[0]->text(), QStringLiteral("3.5 items · $23.75"));
            QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("heldSubtitle"))->text(),
                     QStringLiteral("3 Jun 2025, 09:00 · Ana Ruiz"));
            QCOMPARE(button(panel, "heldDelete")->toolTip(), QStringLiteral("Delete"));
            QTest::mouseClick(button(panel, "heldResume"), Qt::LeftButton);
        });
        showHeldSales(place, *state);
        QVERIFY(!top());
        // The resumed cart is back whole; the one being sold is parked in its place.
        QCOMPARE(state->cart().id, firstId);
        // The whole text is compared, so quantities, the loose flag, the customer and the
        // prescription all have to survive the round trip.
        QCOMPARE(state->cart().toJson(), first);
        QCOMPARE(state->cart().customer, ana);
        // Resuming swaps the two carts, so the count stays at one although one sale left the list.
        QCOMPARE(state->data().held.size(), std::size_t(1));
        QCOMPARE(heldOnDisk(), "[" + second + "]");

        // Delete: the row goes at once, the panel stays open and says so.
        whenWaiting([&] {
            Panel* panel = top();
            QTest::mouseClick(button(panel, "heldDelete"), Qt::LeftButton);
            QCOMPARE(top(), panel);
            // The list may be rebuilt a moment after the click, so this polls. The label is tested
            // for null first, as it need not exist before the last row goes.
            QTRY_VERIFY(label(panel, "heldEmpty") && label(panel, "heldEmpty")->isVisible());
            QCOMPARE(label(panel, "heldEmpty")->text(), QStringLiteral("No held sales."));
            // Row widgets may still be children of the panel after their sale is gone, so the
            // check asks whether they are visible and not whether they exist.
            for (QLabel* title : panel->findChildren<QLabel*>(QStringLiteral("heldTitle")))
                QVERIFY(!title->isVisibleTo(panel));
            panel->dismiss();
        });
        showHeldSales(place, *state);
        QVERIFY(state->data().held.empty());
        // Deleting the last sale leaves a document with an empty list; a document that was not
        // there would read as an empty string.
        QCOMPARE(heldOnDisk(), std::string("[]"));
        // Deleting a held sale must not disturb the cart being sold.
        QCOMPARE(state->cart().id, firstId);
    }

    void heldTotalsFollowTheCurrentSettings() {
        state->cart().lines.emplace_back(addProduct(*state, "Gauze", 1000), 1.0, false);
        // The rate applies to a product without a rate of its own. The price of 1000 plus 15
        // percent is 1150, shown as $11.50; when prices already include tax the total stays at
        // $10.00.
        state->data().settings.defaultTaxRate = 15;
        state->holdSale().waitForFinished();
        // The sale is held once, before the loop, and only the setting changes, so the two totals
        // show that the panel works out the amount each time it opens.
        for (const TaxMode mode : {TaxMode::exclusive, TaxMode::inclusive}) {
            state->data().settings.taxMode = mode;
            whenWaiting([&, mode] {
                const auto* title = top()->findChild<QLabel*>(QStringLiteral("heldTitle"));
                QCOMPARE(title->text(), mode == TaxMode::exclusive ? QStringLiteral("1 items · $11.50")
                                                                   : QStringLiteral("1 items · $10.00"));
                top()->dismiss();
            });
            showHeldSales(place, *state);
        }
    }

    // The rows are rebuilt after a Delete, so the next sale's button comes to lie under the
    // pointer: the second click of a double click must not delete that sale too.
    void aDoubleClickOnDeleteRemovesOneHeldSale() {
        const QString action = QStringLiteral("heldDelete");
        makeWindow(420);  // the panel is a page: its rows stay where they are as the list shortens
        // A slow interval keeps the two clicks within it however busy the machine is.
        struct SlowDoubleClick {
            // Member initialisers run before the constructor body, so the old interval is read
            // before it is replaced. The destructor restores it even when a failed check leaves
            // the test early.
            const int was = QApplication::doubleClickInterval();
            SlowDoubleClick() { QApplication::setDoubleClickInterval(10'000); }
            ~SlowDoubleClick() { QApplication::setDoubleClickInterval(was); }
        } slow;
        const std::vector<QString> ids = holdThreeSales();
        // Buttons of removed rows can outlive their row for a while, so only the visible ones
        // count as rows.
        auto visibleButtons = [&action](QWidget* panel) {
            QList<QPushButton*> shown;
            for (QPushButton* b : panel->findChildren<QPushButton*>(action))
                if (b->isVisibleTo(panel)) shown << b;
            return shown;
        };
        whenWaiting([&] {
            // Becomes null by itself if the panel is destroyed while the lambda is processing
            // events.
            QPointer<Panel> panel = top();
            // The clicks go to the window at a fixed point and not to a widget. Qt then finds
            // whatever lies under the pointer and pairs the clicks as it would for a real mouse.
            QWindow* handle = window->windowHandle();
            QPushButton* first = visibleButtons(panel).value(0);
            QVERIFY(first);
            // The centre of the first Delete button in window coordinates. This local name hides
            // the at() helper inside the lambda.
            const QPoint at = first->mapTo(window.get(), first->rect().center());
            QTest::mouseClick(handle, Qt::LeftButton, {}, at);
            // The list settles (the next row now lies where the first was) and the write ends,
            // within a double click's interval.
            QTRY_COMPARE(visibleButtons(panel).size(), 2);
            // The test depends on this: if the next button were not at the same point, the second
            // click would hit nothing and the test would pass without showing anything.
            QCOMPARE(visibleButtons(panel)[0]->mapTo(window.get(), visibleButtons(panel)[0]->rect().center()), at);
            // Ends the write and then lets its follow-up events run, so the second click meets a
            // settled list and is not ignored merely because a deletion is still going on.
            state->store().drain();
            QTest::qWait(20);
            QTest::mouseClick(handle, Qt::LeftButton, {}, at);
            QTest::qWait(20);
            panel->dismiss();
        });
        showHeldSales(place, *state);
        std::vector<QString> held;
        for (const Cart& c : state->data().held) held.push_back(c.id);
        // Only the first sale is gone, so the second click was received over the second sale's
        // button without deleting it.
        QCOMPARE(held, (std::vector<QString>{ids[1], ids[2]}));
        QCOMPARE(heldOnDisk(), heldInMemory());
    }

    // A press on a row some time after the last one acts on that row's sale as usual.
    void deletingTwoHeldSalesOneAfterTheOther() {
        const std::vector<QString> ids = holdThreeSales();
        whenWaiting([&] {
            Panel* panel = top();
            for (int i = 0; i < 2; ++i) {
                QPushButton* first = nullptr;
                // Polls until a Delete button is both visible and enabled, and keeps the one it
                // found. The inner lambda runs afresh on each try, so a button from an earlier
                // state of the list is not reused.
                QTRY_VERIFY((first = [&]() -> QPushButton* {
                    for (QPushButton* b : panel->findChildren<QPushButton*>(QStringLiteral("heldDelete")))
                        if (b->isVisibleTo(panel) && b->isEnabled()) return b;
                    return nullptr;
                }()));
                // Waiting past the double click interval makes the next press count as a new one,
                // so it is not ignored as in the test above.
                QTest::qWait(QApplication::doubleClickInterval() + 50);
                QTest::mouseClick(first, Qt::LeftButton);
                // Three sales are held at the start, so two must remain after the first round (i =
                // 0) and one after the second (i = 1).
                QTRY_COMPARE(state->data().held.size(), size_t(2 - i));
            }
            panel->dismiss();
        });
        showHeldSales(place, *state);
        QCOMPARE(state->data().held.size(), size_t(1));
        QCOMPARE(state->data().held[0].id, ids[2]);
        QCOMPARE(heldOnDisk(), heldInMemory());
    }

    void aFailedHeldWriteIsShownAndTheSaleStaysParked() {
        // Loading is over before the folder is put in the way, so only the writes that follow run
        // into it.
        makeState();
        // A folder where the held-sales document belongs makes every held-sales write fail.
        QVERIFY(QDir().mkpath(dir->path() + QStringLiteral("/calvera/held.json.json")));
        state->cart().lines.emplace_back(addProduct(*state, "Gauze", 250), 1.0, false);
        // Taken before holding, as the cart is replaced by an empty one.
        const std::string parked = state->cart().toJson();

        onCartMenu(place, *state, CartMenuChoice::Hold);
        // The failure comes back after the write was tried, later than the return of the menu
        // call, so the message is waited for.
        QTRY_VERIFY(!snack().isEmpty());
        QVERIFY(MessageHost::find(window.get())->isError());
        // The sale is parked in memory even though it did not reach the disk, so nothing that was
        // rung up is lost for this session.
        QCOMPARE(heldInMemory(), "[" + parked + "]");
        QVERIFY(state->cart().lines.empty());

        // Resume closes the panel at once; the failure still reaches the window.
        hideSnack();
        whenWaiting([&] { QTest::mouseClick(button(top(), "heldResume"), Qt::LeftButton); });
        showHeldSales(place, *state);
        QTRY_VERIFY(!snack().isEmpty());
        QVERIFY(MessageHost::find(window.get())->isError());
        // The sale is back in the cart despite the failed write.
        QCOMPARE(state->cart().toJson(), parked);
    }

    // ---- customer picker ----

    void pickerListsTheFirstThirtyByNameAndSearchesNameAndPhone() {
        // The numbers are padded to two digits, so sorting by name gives the same order as sorting
        // by number.
        for (int i = 0; i < 33; ++i)
            addCustomer(*state, QStringLiteral("Customer %1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("0700 %1").arg(100 + i));
        // The small "a" checks that sorting ignores case: "ana Ruiz" still comes first, ahead of
        // "Anabel Okoro", since a space sorts before a letter. The balances cover owing, being in
        // credit and zero.
        addCustomer(*state, QStringLiteral("ana Ruiz"), QStringLiteral("0711 555"), 1250);
        addCustomer(*state, QStringLiteral("Anabel Okoro"), QString(), -300);
        addCustomer(*state, QStringLiteral("Bo Lee"), QStringLiteral("0722 000"), 0);

        // Reads the rows as the user sees them: rows the search has hidden can still be children
        // of the panel and are skipped.
        auto names = [](QWidget* panel) {
            QStringList list;
            for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("pickerName")))
                if (l->isVisibleTo(panel)) list << l->text();
            return list;
        };
        whenWaiting([&] {
            Panel* panel = top();
            QCOMPARE(panel->title(), QStringLiteral("Customer"));
            QCOMPARE(panel->box()->width(), 460);
            QLineEdit* search = edit(panel, "customerSearch");
            QVERIFY(search->hasFocus());
            QCOMPARE(search->placeholderText(), QStringLiteral("Name or phone"));
            QVERIFY(!button(panel, "removeCustomer"));  // the cart has no customer
            QStringList shown = names(panel);
            // Of 36 customers 30 are shown: the three named ones first, then 27 numbered ones from
            // 00 to 26, which makes "Customer 26" the last.
            QCOMPARE(shown.size(), 30);
            QCOMPARE(shown.first(), QStringLiteral("ana Ruiz"));
            QCOMPARE(shown[1], QStringLiteral("Anabel Okoro"));
            QCOMPARE(shown[2], QStringLiteral("Bo Lee"));
            QCOMPARE(shown.last(), QStringLiteral("Customer 26"));

            // Capitals and spaces find what the trimmed small letters find.
            QTest::keyClicks(search, QStringLiteral("  ANA "));
            // Lets the list catch up with the text before its rows are read; the same step follows
            // each new search below.
            QCoreApplication::processEvents();
            QCOMPARE(names(panel), (QStringList{QStringLiteral("ana Ruiz"), QStringLiteral("Anabel Okoro")}));
            // Only a positive balance owes, shown as is.
            QStringList owes;
            for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("pickerOwes")))
                if (l->isVisibleTo(panel)) owes << l->text();
            QCOMPARE(owes, QStringList{QStringLiteral("owes $12.50")});

            // The numbered customers have phones starting with 0700, so only Bo Lee's can match.
            search->setText(QStringLiteral("0722"));
            QCoreApplication::processEvents();
            QCOMPARE(names(panel), QStringList{QStringLiteral("Bo Lee")});
            search->setText(QStringLiteral("nobody"));
            QCoreApplication::processEvents();
            QVERIFY(names(panel).isEmpty());
            QCOMPARE(label(panel, "noCustomerFound")->text(), QStringLiteral("No customer found."));

            search->setText(QStringLiteral("bo"));
            QCoreApplication::processEvents();
            // The search for "bo" leaves one visible row, so the loop ends on the right one.
            // Hidden rows from earlier searches are passed over.
            QPointer<QWidget> row;
            for (auto* w : panel->findChildren<QFrame*>(QStringLiteral("pickerRow")))
                if (w->isVisibleTo(panel)) row = w;
            QVERIFY(row);
            QTest::mouseClick(row, Qt::LeftButton);
        });
        // True means that the picker made a choice; the cart already carries it when the call
        // returns.
        QVERIFY(chooseCustomer(place, *state));
        QVERIFY(state->cart().customer);
        QCOMPARE(state->cart().customer->name, QStringLiteral("Bo Lee"));
        // The stored record itself.
        QCOMPARE(state->cart().customer, state->data().customers.value(state->cart().customer->id));
    }

    void removeCustomerClearsItAndDismissingKeepsIt() {
        auto ana = addCustomer(*state, QStringLiteral("Ana Ruiz"));
        state->cart().customer = ana;
        whenWaiting([&] { top()->dismiss(); });
        // Dismissing returns false and leaves the customer on the cart.
        QVERIFY(!chooseCustomer(place, *state));
        QCOMPARE(state->cart().customer, ana);

        whenWaiting([&] {
            QPushButton* remove = button(top(), "removeCustomer");
            QVERIFY(remove);
            QCOMPARE(remove->text(), QStringLiteral("Remove customer"));
            QTest::mouseClick(remove, Qt::LeftButton);
        });
        // Removing the customer counts as a choice too, so the result is true although the cart
        // ends up without one.
        QVERIFY(chooseCustomer(place, *state));
        QVERIFY(!state->cart().customer);
    }

    void newCustomerFromThePickerGoesOnTheCart() {
        addCustomer(*state, QStringLiteral("Ana Ruiz"));
        bool done = false;
        whenWaiting([&] {
            Panel* picker = top();
            // Closing the editor without saving leaves the picker open and unchanged.
            whenWaiting([&] {
                QCOMPARE(top()->title(), QStringLiteral("New customer"));
                top()->dismiss();
            });
            // The click does not return until the editor has closed, so the scheduled inner lambda
            // answers the editor and the lines after the click run with the picker on top again.
            QTest::mouseClick(button(picker, "newCustomer"), Qt::LeftButton);
            QCOMPARE(top(), picker);
            QCOMPARE(state->data().customers.size(), std::size_t(1));

            whenWaiting([&] {
                Panel* editor = top();
                // Makes sure that the name is typed into the editor and not into the picker
                // beneath it.
                QVERIFY(editor != picker);
                // The spaces around the name must be gone from the saved record.
                edit(editor, "customerName")->setText(QStringLiteral(" Dana Cole "));
                QTest::mouseClick(button(editor, "saveCustomer"), Qt::LeftButton);
            });
            QTest::mouseClick(button(picker, "newCustomer"), Qt::LeftButton);
            // Reached only once the editor has saved and closed; the picker is not touched again
            // from here on.
            done = true;
        });
        QVERIFY(chooseCustomer(place, *state));
        QVERIFY(done);
        // One save closes both panels: the editor, and the picker with the new customer chosen.
        QVERIFY(!top());
        QVERIFY(state->cart().customer);
        QCOMPARE(state->cart().customer->name, QStringLiteral("Dana Cole"));
        QCOMPARE(state->cart().customer, state->data().customers.value(state->cart().customer->id));
        // Ana Ruiz and Dana Cole: the editor that was dismissed added nobody.
        QCOMPARE(state->data().customers.size(), std::size_t(2));
    }

    // ---- pictures ----

    void screenshots_data() {
        QTest::addColumn<int>("look");
        // The rows carry an index and not the look itself, so the struct need not be made known to
        // Qt's meta types.
        for (int i = 0; i < int(std::size(kLooks)); ++i) QTest::newRow(kLooks[i].name) << i;
    }
    void screenshots() {
        QFETCH(int, look);
        const Look& l = kLooks[look];
        applyLook(l);
        // Built after the look is applied, so the window starts out in the theme and direction of
        // the picture.
        makeWindow(l.width);
        const QString name = QString::fromLatin1(l.name);
        auto amox = addProduct(*state, "Amoxicillin 250", 1000, true);
        auto insulin = addProduct(*state, "Insulin pen", 4000, true);
        auto ana = addCustomer(*state, QStringLiteral("Ana Ruiz"), QStringLiteral("0711 555"), 1250);
        addCustomer(*state, QStringLiteral("Bo Lee"), QStringLiteral("0722 000"));
        addCustomer(*state, QStringLiteral("Chidi Obi"), QString(), -200);
        // Two sales are parked, one with a customer and one without, so the held list shows both
        // kinds of row. The third cart stays in use, with two prescription products and a customer
        // for the dialogs to show.
        state->cart().lines.emplace_back(amox, 2.0, false);
        state->cart().lines.emplace_back(insulin, 1.0, false);
        state->cart().customer = ana;
        state->holdSale().waitForFinished();
        state->cart().lines.emplace_back(amox, 1.0, false);
        state->holdSale().waitForFinished();
        state->cart().lines.emplace_back(amox, 1.0, false);
        state->cart().lines.emplace_back(insulin, 1.0, false);
        state->cart().customer = ana;
        // Below this width a panel fills the window as a page; the first lambda checks that the
        // mode matches before the picture is taken.
        const bool narrow = l.width < kWideWindowWidth;

        whenWaiting([&] {
            QCOMPARE(top()->mode(), narrow ? Panel::Mode::Page : Panel::Mode::Dialog);
            // The message is put on the panel so that the picture shows how an error looks over
            // the dialog.
            showSnack(top(), translate(QStringLiteral("Enter the patient name.")), true);
            shot(name + QStringLiteral("-prescription"));
            top()->dismiss();
        });
        showPrescriptionDialog(place, *state);
        // Keeps the error message out of the pictures that follow.
        hideSnack();
        whenWaiting([&] {
            shot(name + QStringLiteral("-discount"));
            // The first picture shows the 12.5 percent the dialog starts with, the second the same
            // text after switching to an amount.
            QTest::mouseClick(button(top(), "discountAmount"), Qt::LeftButton);
            shot(name + QStringLiteral("-discount-amount"));
            top()->dismiss();
        });
        showDiscountDialog(place, state->data().settings.currency, Discount{12.5, 0},
                           translate(QStringLiteral("Discount on sale")));
        whenWaiting([&] {
            shot(name + QStringLiteral("-customers"));
            top()->dismiss();
        });
        showCustomerPicker(place, *state);
        whenWaiting([&] {
            shot(name + QStringLiteral("-held"));
            top()->dismiss();
        });
        showHeldSales(place, *state);
        whenWaiting([&] {
            shot(name + QStringLiteral("-clear"));
            top()->dismiss();
        });
        // The question is dismissed and not accepted, so the cart keeps its lines and the menu
        // pictured next has its entries enabled.
        onCartMenu(place, *state, CartMenuChoice::Clear);
        // The menu, opened from its button.
        QPushButton* more = makeCartMenuButton(*state, place);
        // A child added to a parent that is already visible stays hidden until it is shown, and
        // the click needs it on screen.
        more->show();
        whenWaiting([&] {
            QMenu* menu = more->findChild<QMenu*>(QStringLiteral("cartMenu"));
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            // Here the menu is saved by itself; its position in the window is covered by the cart
            // menu test.
            QVERIFY(shots::save(*menu, QStringLiteral("cart-dialogs-%1-menu.png").arg(name)));
            menu->close();
        });
        QTest::mouseClick(more, Qt::LeftButton);
    }
};

// Provides main() with a QApplication and runs the slots of the class. The class is declared in a
// source file, so the moc output has to be included below it.
QTEST_MAIN(CartDialogsTest)
#include "cart_dialogs_test.moc"
