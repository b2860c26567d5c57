/*
 * Drives the settings screen through real widgets: a test builds the screen over a temporary
 * stored state, clicks a tile, works the panel that opens, then compares the tile, the settings in
 * memory and the settings read back from disk. A write is detected by deleting settings.json
 * beforehand and looking for it again once the store is drained. Text editors return from the
 * click with their panel open, so the test simply carries on. Choices and questions hold the click
 * until they are answered, so their answers are queued before it. Theme and language belong to the
 * whole application and are put back after each test.
 */
#include "settings/screens/settings_screen.h"

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/app_root.h"
#include "frame/screens/entry.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/home_shell.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/switch_button.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "settings/screens/settings_tile.h"
#include "support/settle.h"
#include "support/state_fixture.h"
#include "support/visual_text.h"
#include "support/look.h"
#include "support/message_shown.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace calvera;

// QTest stores the values of a data column by their meta type, so addColumn<SettingsRow> and
// QFETCH need the enum registered. The macro specialises a Qt template and therefore has to stay
// at global scope, outside both namespaces.
Q_DECLARE_METATYPE(calvera::SettingsRow)

namespace {

using test::messageShown;

// A loaded shop (set-up done) and its settings screen in a window.
struct Shop : test::TempState {
    // Parent of the screen and so its owner. As a member of the derived struct it is destroyed
    // before the TempState base, which means the screen goes while the state it was built on still
    // exists.
    QWidget window;
    SettingsScreen* screen = nullptr;

    // The settings document has to be in place before open() loads it. It names only setupDone, so
    // the other fields start from their defaults, which the tests rely on (expiry warning 90 days,
    // paper width 80 mm, prescriptions required).
    explicit Shop(int width = 900, int height = 1300) {
        put(QStringLiteral("settings.json"), QByteArrayLiteral("{\"setupDone\":true}"));
        open();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new SettingsScreen(*state, &window);
        layout->addWidget(screen);
        window.resize(width, height);
        window.show();
    }
    // This body runs before the window and the base are destroyed, so writes still queued finish
    // while the screen and the state are both alive.
    ~Shop() {
        if (state) state->store().drain();
    }

    QString settingsFile() const { return fileOf(QStringLiteral("settings.json")); }
    // Removes the settings document, so that only a write makes it again.
    void forgetFile() {
        // Draining comes first: a write still in the queue could otherwise make the file again
        // after its removal and be mistaken for one caused by the test.
        state->store().drain();
        QFile::remove(settingsFile());
    }
    // Drains first, so a write that is only queued counts too. The answer tells that something was
    // written since forgetFile(), not how often or with what contents; tests that care about the
    // contents compare reread() as well.
    bool written() {
        state->store().drain();
        return QFile::exists(settingsFile());
    }
    SettingsTile* tile(SettingsRow row) const { return screen->tile(row); }
    // The point is measured from the tile's top left corner; without it QTest would click the
    // centre. For a row that opens a choice or a question this call returns only after that panel
    // has closed.
    void click(SettingsRow row) const { QTest::mouseClick(tile(row), Qt::LeftButton, {}, QPoint(40, 20)); }
    // Looked up afresh on each call, so the same call gives the picker first and, once a question
    // has opened, the question.
    Panel* panel() const { return Panel::topmost(&window); }
};

// Runs fn once a waiting panel's event loop runs.
void whenWaiting(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

// One object name serves both kinds of field, and the type given to findChild tells them apart: it
// yields null when the named widget is of the other kind. The new text replaces the old one
// entirely. QFAIL marks the test as failed but returns only from this helper.
void setField(Panel* panel, const QString& text) {
    if (auto* line = panel->findChild<QLineEdit*>(QStringLiteral("settingField"))) {
        line->setText(text);
    } else if (auto* lines = panel->findChild<QPlainTextEdit*>(QStringLiteral("settingField"))) {
        lines->setPlainText(text);
    } else {
        QFAIL("no field");
    }
}

// A missing field gives a marker text instead of a QFAIL, whose bare return does not fit a
// function with a result. The caller's QCOMPARE then fails and prints the marker.
QString fieldText(Panel* panel) {
    if (auto* line = panel->findChild<QLineEdit*>(QStringLiteral("settingField"))) return line->text();
    if (auto* lines = panel->findChild<QPlainTextEdit*>(QStringLiteral("settingField"))) return lines->toPlainText();
    return QStringLiteral("(no field)");
}

// Gives null on a panel without a Save button, and the callers click the result unchecked, so use
// it only with the text editors.
QPushButton* saveButton(Panel* panel) { return panel->findChild<QPushButton*>(QStringLiteral("settingSave")); }

// Finds a choice by the number in its "value" property. The language rows hold text there, which
// toInt() would turn into 0, so the language test compares strings itself. Null means that no row
// has the value.
RadioRow* choiceRow(Panel* panel, int value) {
    for (auto* row : panel->findChildren<RadioRow*>())
        if (row->property("value").toInt() == value) return row;
    return nullptr;
}

// The extension is added here, so pass a bare name. A failed QVERIFY marks the test as failed, yet
// the calling test goes on after this helper returns.
void saveShot(QWidget& w, const QString& name) { QVERIFY(shots::save(w, name + QStringLiteral(".png"))); }

}  // namespace

// QTest runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once per row with its own fresh Shop or state.
class SettingsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before any window is made, so that every test starts with the fonts loaded and
    // the light theme in force.
    void initTestCase() {
        loadFonts();
        applyTheme(*qApp, lightTheme());
    }
    // Runs after each data row as well, also when the row failed. Without it the dark theme or the
    // Arabic language of one row would carry over into the next test, whose expected texts are
    // English.
    void cleanup() {
        test::applyLook(false, QStringLiteral("en"));
    }

    void rowsShowTheSettings() {
        Shop shop;
        // A reference into the live settings: the assignments below change the state directly,
        // without going through an editor or a write.
        Settings& s = shop.data().settings;
        s.address = QStringLiteral("12 High Street\nFlat 3\nRiverside");
        s.lowStockDefault = 2.5;
        s.defaultTaxRate = 7.5;
        s.receiptFooter.clear();
        // Nothing has told the screen about the direct assignments yet. This announcement makes
        // the tiles take up the new values before they are compared.
        shop.state->notify();
        // Fields set above are mixed with ones left at their defaults. Empty values have their own
        // wording by row: an empty phone reads "Not set", an empty receipt message "None". The
        // sample amount shown for the currency is 123456 in the smallest unit, which in USD reads
        // $1,234.56.
        const struct {
            SettingsRow row;
            const char* title;
            const char* subtitle;
        } rows[] = {
            {SettingsRow::storeName, "Pharmacy name", "My Store"},
            {SettingsRow::address, "Address", "12 High Street, Flat 3, Riverside"},
            {SettingsRow::phone, "Phone", "Not set"},
            {SettingsRow::currency, "Currency", "USD ($1,234.56)"},
            {SettingsRow::prices, "Prices", "Tax is added at the till"},
            {SettingsRow::taxRate, "Store tax rate", "7.5%"},
            {SettingsRow::lowStock, "Low stock alert", "At 2.5 or fewer"},
            {SettingsRow::expiryWarning, "Expiry warning", "90 days before expiry"},
            {SettingsRow::paperWidth, "Paper width", "80 mm roll"},
            {SettingsRow::receiptMessage, "Message at the bottom", "None"},
        };
        for (const auto& r : rows) {
            QCOMPARE(shop.tile(r.row)->title(), QString::fromUtf8(r.title));
            QCOMPARE(shop.tile(r.row)->subtitle(), QString::fromUtf8(r.subtitle));
        }
        // The stored document names no language, so the device's one is used. Its name differs
        // between machines, hence only the ending is compared.
        QVERIFY(shop.tile(SettingsRow::language)->subtitle().endsWith(QStringLiteral(" \u00B7 same as this device")));
        QVERIFY(!shop.tile(SettingsRow::dataInfo)->hasChevron());
        QVERIFY(!shop.tile(SettingsRow::requireRx)->hasChevron());
        QVERIFY(shop.screen->rxSwitch()->isChecked());
        QCOMPARE(shop.screen->footer()->text(), QStringLiteral("Calvera by Norvale"));
    }

    // "title" is the panel's heading, "initial" the text in the field when the panel opens,
    // "typed" what replaces it, and "subtitle" what the tile shows after saving.
    void textEditorsStoreWhatIsTyped_data() {
        QTest::addColumn<SettingsRow>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("subtitle");
        // The spaces around the name are dropped before it is stored.
        QTest::newRow("name") << SettingsRow::storeName << "Pharmacy name" << "My Store" << "  Riverside Chemist "
                              << "Riverside Chemist";
        // Spaces alone count as no name, and the result is the fallback "My Pharmacy", not the "My
        // Store" that a new state starts with.
        QTest::newRow("empty name") << SettingsRow::storeName << "Pharmacy name" << "My Store" << "  "
                                    << "My Pharmacy";
        QTest::newRow("address") << SettingsRow::address << "Address" << "" << "12 High Street\nFlat 3\nRiverside"
                                 << "12 High Street, Flat 3, Riverside";
        QTest::newRow("phone") << SettingsRow::phone << "Phone" << "" << "555 0100" << "555 0100";
        // Saving an empty field unchanged still has to write the document, as the check for a
        // write applies to this row too.
        QTest::newRow("empty phone") << SettingsRow::phone << "Phone" << "" << "" << "Not set";
        QTest::newRow("tax id") << SettingsRow::taxId << "Tax or business number" << "" << "VAT 123" << "VAT 123";
        QTest::newRow("cashier") << SettingsRow::cashierName << "Cashier name" << "" << "Sam" << "Sam";
        // The field opens with a bare "0" because the heading carries the percent sign, but a
        // typed "15%" is accepted all the same.
        QTest::newRow("tax 15%") << SettingsRow::taxRate << "Store tax rate %" << "0" << "15%" << "15%";
        // 100 is the highest rate allowed; the table of refusals has 100.5 just above it.
        QTest::newRow("tax 100") << SettingsRow::taxRate << "Store tax rate %" << "0" << "100" << "100%";
        QTest::newRow("low stock 2.5") << SettingsRow::lowStock << "Low stock alert at" << "5" << "2.5"
                                       << "At 2.5 or fewer";
        QTest::newRow("receipt") << SettingsRow::receiptMessage << "Receipt message"
                                 << "Thank you for shopping with us!" << "Get well soon" << "Get well soon";
    }
    void textEditorsStoreWhatIsTyped() {
        QFETCH(SettingsRow, row);
        QFETCH(QString, title);
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QString, subtitle);
        Shop shop;
        shop.forgetFile();
        shop.click(row);
        Panel* panel = shop.panel();
        QVERIFY(panel);
        QCOMPARE(panel->title(), title);
        QCOMPARE(fieldText(panel), initial);
        // Focus may arrive only after further events, so this polls instead of checking once.
        QTRY_VERIFY(panel->findChild<QWidget*>(QStringLiteral("settingField"))->hasFocus());
        setField(panel, typed);
        // QPointer becomes null when the panel is destroyed, so waiting for !open covers both
        // closing and deletion, and never touches a dead panel.
        QPointer<Panel> open(panel);
        saveButton(panel)->click();
        QTRY_VERIFY(!open);
        QCOMPARE(shop.tile(row)->subtitle(), subtitle);
        QVERIFY(shop.written());
        // The whole settings are compared, not just the edited field, so a save that lost or
        // altered another field on disk would show up here.
        QCOMPARE(shop.reread().settings, shop.data().settings);
    }

    // Covers the ways a number can be refused: above the range (100.5), below it (-1), no number
    // at all (abc), not a number by value (NaN), and too large for a double (1e999).
    void refusedNumbersKeepTheEditorOpen_data() {
        QTest::addColumn<SettingsRow>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString tax = QStringLiteral("Tax rate must be 0 to 100.");
        const QString alert = QStringLiteral("Low stock alert must be 0 or more.");
        QTest::newRow("tax 100.5") << SettingsRow::taxRate << "100.5" << tax;
        QTest::newRow("tax abc") << SettingsRow::taxRate << "abc" << tax;
        QTest::newRow("tax NaN") << SettingsRow::taxRate << "NaN" << tax;
        QTest::newRow("alert -1") << SettingsRow::lowStock << "-1" << alert;
        QTest::newRow("alert 1e999") << SettingsRow::lowStock << "1e999" << alert;
    }
    void refusedNumbersKeepTheEditorOpen() {
        QFETCH(SettingsRow, row);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Shop shop;
        // This has to be a copy. A reference would follow the live settings and the later
        // comparison could not fail.
        const Settings before = shop.data().settings;
        const QString shown = shop.tile(row)->subtitle();
        shop.forgetFile();
        shop.click(row);
        Panel* panel = shop.panel();
        QVERIFY(panel);
        setField(panel, typed);
        saveButton(panel)->click();
        QTRY_COMPARE(messageShown(&shop.window), message);
        // A refusal must leave the panel open with the typed text untouched, so that the user can
        // correct it, and must change neither the settings, the tile nor the disk.
        QVERIFY(panel->isOpen());
        QCOMPARE(fieldText(panel), typed);
        QCOMPARE(shop.data().settings, before);
        QCOMPARE(shop.tile(row)->subtitle(), shown);
        QVERIFY(!shop.written());
        // A good value afterwards is stored from the same panel.
        QPointer<Panel> open(panel);
        // 12 is valid for both rows in the table: it lies within 0 to 100 for the tax rate and is
        // not below 0 for the alert.
        setField(panel, QStringLiteral("12"));
        saveButton(panel)->click();
        QTRY_VERIFY(!open);
        QVERIFY(shop.written());
    }

    void closingAnEditorSavesNothing() {
        Shop shop;
        shop.forgetFile();
        shop.click(SettingsRow::phone);
        Panel* panel = shop.panel();
        setField(panel, QStringLiteral("555"));
        panel->closeButton()->click();
        // The phone starts empty, and QString() equals any empty string, so this holds only if
        // "555" never reached the settings.
        QCOMPARE(shop.data().settings.phone, QString());
        QVERIFY(!shop.written());
    }

    void aSecondSaveWhileWritingDoesNothing() {
        Shop shop;
        shop.forgetFile();
        shop.click(SettingsRow::cashierName);
        Panel* panel = shop.panel();
        setField(panel, QStringLiteral("Sam"));
        int notified = 0;
        // Counts announced changes. If the second click below took effect as a save of its own,
        // the count would come to 2.
        connect(shop.state.get(), &AppState::changed, [&notified] { ++notified; });
        QPointer<Panel> open(panel);
        saveButton(panel)->click();
        // The first click may already have finished the save and destroyed the panel, so the
        // second is made only while the pointer is still set.
        if (open) saveButton(panel)->click();
        QTRY_VERIFY(!open);
        QCOMPARE(notified, 1);
        QCOMPARE(shop.data().settings.cashierName, QStringLiteral("Sam"));
    }

    // "current" is the value whose row must be checked when the panel opens, and "chosen" the one
    // to click. They are plain integers so that one table can hold tax modes, days and
    // millimetres.
    void choicesStoreTheChosenValue_data() {
        QTest::addColumn<SettingsRow>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("prices inclusive") << SettingsRow::prices << "Prices" << int(TaxMode::exclusive)
                                          << int(TaxMode::inclusive) << "Shelf prices include tax";
        // Takes in 90, the value already in force, so choosing the same entry again is covered
        // here as well.
        for (int days : {30, 60, 90, 120, 180})
            QTest::newRow(qPrintable(QStringLiteral("expiry %1").arg(days)))
                << SettingsRow::expiryWarning << "Expiry warning" << 90 << days
                << QStringLiteral("%1 days before expiry").arg(days);
        QTest::newRow("paper 58") << SettingsRow::paperWidth << "Paper width" << 80 << 58 << "58 mm roll";
        // The width already in force is written again all the same.
        QTest::newRow("paper 80 again") << SettingsRow::paperWidth << "Paper width" << 80 << 80 << "80 mm roll";
    }
    void choicesStoreTheChosenValue() {
        QFETCH(SettingsRow, row);
        QFETCH(QString, title);
        QFETCH(int, current);
        QFETCH(int, chosen);
        QFETCH(QString, subtitle);
        Shop shop;
        shop.forgetFile();
        // A failed QVERIFY inside the callback returns from the callback only. This flag lets the
        // test itself notice a callback that stopped early or never ran.
        bool checked = false;
        whenWaiting([&] {
            Panel* panel = shop.panel();
            QVERIFY(panel);
            QCOMPARE(panel->title(), title);
            QVERIFY(choiceRow(panel, current)->isChecked());
            // Set before the click, once the panel's title and checked row have been found right.
            checked = true;
            QTest::mouseClick(choiceRow(panel, chosen), Qt::LeftButton);
        });
        // Holds until the queued callback has picked a row. What follows therefore sees the
        // finished choice, though its write may still be on the way.
        shop.click(row);
        QVERIFY(checked);
        QTRY_VERIFY(shop.written());
        QCOMPARE(shop.tile(row)->subtitle(), subtitle);
        QCOMPARE(shop.reread().settings, shop.data().settings);
    }

    void closingAChoiceChangesNothing() {
        Shop shop;
        shop.forgetFile();
        // Queued ahead of the click, because the click does not return until this has dismissed
        // the panel.
        whenWaiting([&] { shop.panel()->dismiss(); });
        shop.click(SettingsRow::expiryWarning);
        QCOMPARE(shop.data().settings.expiryWarnDays, 90);
        QVERIFY(!shop.written());
    }

    void theSwitchWritesAtEachTurn() {
        Shop shop;
        // The switch starts on, so the first turn gives false and the second true. The file is
        // removed before each turn, which makes each of the two writes prove itself.
        for (bool expected : {false, true}) {
            shop.forgetFile();
            QTest::mouseClick(shop.screen->rxSwitch(), Qt::LeftButton);
            QCOMPARE(shop.data().settings.requireRx, expected);
            QTRY_VERIFY(shop.written());
            QCOMPARE(shop.reread().settings.requireRx, expected);
            QCOMPARE(shop.screen->rxSwitch()->isChecked(), expected);
        }
    }

    void aFailedWriteIsShownAndTheChangeStays() {
        Shop shop;
        shop.forgetFile();
        // From here until unblock() writing the settings document fails, while changes in memory
        // go through.
        QVERIFY(shop.block(QStringLiteral("settings.json")));
        QTest::mouseClick(shop.screen->rxSwitch(), Qt::LeftButton);
        QTRY_VERIFY(!messageShown(&shop.window).isEmpty());
        QVERIFY(MessageHost::find(&shop.window)->isError());
        // The change is not rolled back: the setting and the switch both stay off although nothing
        // reached the disk.
        QVERIFY(!shop.data().settings.requireRx);
        QVERIFY(!shop.screen->rxSwitch()->isChecked());

        // An editor keeps its panel open after a failed write; Save again writes once unblocked.
        shop.click(SettingsRow::phone);
        Panel* panel = shop.panel();
        setField(panel, QStringLiteral("555 0100"));
        // Clears the message left by the switch, so the next one that appears must come from the
        // failed Save.
        MessageHost::find(&shop.window)->hideMessage();
        saveButton(panel)->click();
        QTRY_VERIFY(!messageShown(&shop.window).isEmpty());
        QVERIFY(panel->isOpen());
        // The new phone is already in memory after the failed Save, so the second Save has only
        // the writing left to achieve.
        QCOMPARE(shop.data().settings.phone, QStringLiteral("555 0100"));
        QVERIFY(shop.unblock(QStringLiteral("settings.json")));
        QPointer<Panel> open(panel);
        saveButton(panel)->click();
        QTRY_VERIFY(!open);
        // The successful write carries the whole settings, so it also stores the switch's change,
        // which had failed to reach the disk earlier.
        const Settings stored = shop.reread().settings;
        QCOMPARE(stored.phone, QStringLiteral("555 0100"));
        QVERIFY(!stored.requireRx);
    }

    // The question is asked only when products exist and the number of decimals changes. USD and
    // EUR both have two, so EUR never asks; JPY has none, so it asks once there is a product.
    // "answer" matters only in rows where "asks" is true.
    void currencyChange_data() {
        QTest::addColumn<bool>("products");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("EUR, no products") << false << "EUR" << false << false << "EUR";
        QTest::newRow("EUR, products") << true << "EUR" << false << false << "EUR";
        QTest::newRow("JPY, no products") << false << "JPY" << false << false << "JPY";
        QTest::newRow("JPY, products, cancel") << true << "JPY" << true << false << "USD";
        QTest::newRow("JPY, products, change") << true << "JPY" << true << true << "JPY";
    }
    void currencyChange() {
        QFETCH(bool, products);
        QFETCH(QString, code);
        QFETCH(bool, asks);
        QFETCH(bool, answer);
        QFETCH(QString, result);
        Shop shop;
        if (products) {
            // The price counts the smallest unit, so 1250 is $12.50 under the starting currency.
            auto p = std::make_shared<Product>(QStringLiteral("Paracetamol"), QStringLiteral("pack"), 1250);
            shop.data().products.insertOrAssign(p->id, p);
        }
        shop.forgetFile();
        bool asked = false;
        // Works in two steps. The outer callback runs in the picker's loop and clicks the chip;
        // only then is the inner one queued, so it finds the question if one follows. With no
        // question it finds another panel or none, and leaves "asked" false.
        whenWaiting([&] {
            Panel* picker = shop.panel();
            QVERIFY(picker);
            for (auto* chip : picker->findChildren<QAbstractButton*>(QStringLiteral("currencyChip")))
                if (chip->property("code").toString() == code) chip->click();
            whenWaiting([&] {
                Panel* question = shop.panel();
                if (!question || question->title() != QStringLiteral("Change decimal places?")) return;
                asked = true;
                QVERIFY(question->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text().startsWith(code));
                const QString button = answer ? QStringLiteral("confirmAccept") : QStringLiteral("confirmCancel");
                question->findChild<QPushButton*>(button)->click();
            });
        });
        // Returns after the picker, and the question where there is one, have been dealt with.
        shop.click(SettingsRow::currency);
        QCoreApplication::processEvents();  // the question's callback, when none was asked
        QCOMPARE(asked, asks);
        QCOMPARE(shop.data().settings.currency.code, result);
        // USD is the result only where the question was cancelled, and then nothing may be
        // written. In the other rows a write is expected.
        QTRY_COMPARE(shop.written(), result != QStringLiteral("USD"));
        if (result == QStringLiteral("JPY"))
            QCOMPARE(shop.tile(SettingsRow::currency)->subtitle(), QStringLiteral("JPY (\u00A5123,456)"));
        // Stored amounts are left as they are.
        if (products) QCOMPARE(shop.data().products.at(0).second->price, Money(1250));
    }

    // In Arabic the currency row's subtitle reads right to left like the page: from the right the
    // code comes first, then the sample amount in mirrored brackets, the amount itself shown as it
    // is in a left-to-right language.
    void currencySubtitleInArabic_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("after");
        QTest::newRow("usd-light") << false << "USD" << "$" << false;
        QTest::newRow("usd-dark") << true << "USD" << "$" << false;
        QTest::newRow("symbol-after") << false << "SEK" << "kr" << true;
        QTest::newRow("arabic-symbol") << false << "AED" << QStringLiteral("\u062F.\u0625") << false;
    }
    void currencySubtitleInArabic() {
        QFETCH(bool, dark);
        QFETCH(QString, code);
        QFETCH(QString, symbol);
        QFETCH(bool, after);
        // Theme and language are applied before the screen is built, so its widgets are made under
        // them.
        applyTheme(*qApp, dark ? darkTheme() : lightTheme());
        applyUiLanguage(QStringLiteral("ar"));
        Shop shop(600, 700);
        setLanguage(QStringLiteral("ar"));  // loading took the device's language, as no language is stored
        // Refers to the live settings, so the fields are changed in place and notify() is needed
        // for the tile to pick them up.
        Currency& c = shop.data().settings.currency;
        c.code = code;
        c.symbol = symbol;
        c.symbolAfter = after;
        shop.state->notify();
        // Formatted with the same function as the tile, so the checks below are about where the
        // parts stand and not about how money is written.
        const QString amount = formatMoney(123456, c);
        auto* label = shop.tile(SettingsRow::currency)->findChild<QLabel*>(QStringLiteral("settingsTileSubtitle"));
        QVERIFY(label);
        QCOMPARE(label->layoutDirection(), Qt::RightToLeft);
        // A label lays its text out in the direction of the text's first strong character.
        const Qt::LayoutDirection direction = label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        // This is the order on the screen from left to right: for USD, "($1,234.56) USD". Read
        // from the right, it starts with the code.
        QCOMPARE(test::visualText(label->text(), label->font(), direction),
                 QStringLiteral("(") + test::visualText(amount, label->font(), Qt::LeftToRight) + QStringLiteral(") ") + code);
        // The stored text begins with U+200F, a right-to-left mark: the code is Latin, so without
        // the mark its letters would make the whole label run left to right. U+2066 and U+2069
        // isolate the amount, which keeps its own left-to-right order inside the line.
        QCOMPARE(shop.tile(SettingsRow::currency)->subtitle(), QChar(0x200F) + code + QStringLiteral(" (") + QChar(0x2066) +
                                                                   amount + QChar(0x2069) + QStringLiteral(")"));
        saveShot(shop.window, QStringLiteral("settings_currency_ar_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    void exampleProductsFromHere() {
        Shop shop;
        shop.click(SettingsRow::examples);
        // The products arrive after the click has returned, so both the count and the message are
        // waited for.
        QTRY_COMPARE(shop.data().products.size(), size_t(12));
        QTRY_COMPARE(messageShown(&shop.window), QStringLiteral("Example products added."));
    }

    void backUpAndRestoreFromHere() {
        Shop shop;
        shop.data().settings.phone = QStringLiteral("555 0100");
        // The phone has to be stored before the backup is made; a null result means that the
        // commit ended without an error.
        QVERIFY(test::settle(shop.state->commitSettings()) == nullptr);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("backup.json"));
        // Both hooks stand in for the file dialogs and give the same path, so the restore reads
        // the very file the backup wrote.
        setFileDialogHooks({[path](QWidget*, const QString&) -> std::optional<QString> { return path; },
                            [path](QWidget*, const QStringList&) -> std::optional<QString> { return path; }});
        // Resets the hooks on every way out, including the early return of a failed QVERIFY.
        // Otherwise later tests would still be handed this path after the temporary directory is
        // gone.
        struct Restore {
            ~Restore() { setFileDialogHooks({}); }
        } restoreHooks;
        shop.click(SettingsRow::backUp);
        QTRY_COMPARE(messageShown(&shop.window), QStringLiteral("Backup saved."));
        QVERIFY(QFile::exists(path));

        // A later change is undone by restoring the backup from the same screen.
        shop.data().settings.phone = QStringLiteral("555 0199");
        // The changed number is committed as well, so the restore has to win over what is stored
        // and not just over what is in memory.
        QVERIFY(test::settle(shop.state->commitSettings()) == nullptr);
        MessageHost::find(&shop.window)->hideMessage();
        bool asked = false;
        // The restore asks for confirmation inside the click, so the answer is queued first.
        whenWaiting([&] {
            Panel* question = shop.panel();
            QVERIFY(question);
            asked = true;
            question->findChild<QPushButton*>(QStringLiteral("confirmAccept"))->click();
        });
        shop.click(SettingsRow::restore);
        QVERIFY(asked);
        // The documents the backup replaced are kept aside, and the message says where.
        QTRY_VERIFY(messageShown(&shop.window).startsWith(
            QStringLiteral("Backup restored. The documents it replaced are kept in ")));
        QCOMPARE(shop.data().settings.phone, QStringLiteral("555 0100"));
        QCOMPARE(shop.tile(SettingsRow::phone)->subtitle(), QStringLiteral("555 0100"));
    }

    void languageChangeRebuildsTheShell() {
        test::TempState f;
        // The language is stored here, unlike in Shop, so the tile reads plain "English" without
        // the remark about the device.
        f.put(QStringLiteral("settings.json"), QByteArrayLiteral("{\"setupDone\":true,\"language\":\"en\"}"));
        f.open();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        const SectionPages pages = sectionPages();
        // AppRoot calls this function whenever it needs a home, which is how the new shell comes
        // about after the language change. The pages are captured by value, so the function does
        // not depend on this local.
        auto* root = new AppRoot(*f.state, [pages](AppState& s, QWidget* parent) { return new HomeShell(s, pages, parent); },
                                 &window);
        layout->addWidget(root);
        window.resize(1000, 900);
        window.show();
        auto* shell = qobject_cast<HomeShell*>(root->home());
        QVERIFY(shell);
        shell->selectSection(int(ShellSection::settings));
        auto* screen = shell->findChild<SettingsScreen*>();
        QVERIFY(screen);
        QCOMPARE(screen->tile(SettingsRow::language)->subtitle(), QStringLiteral("English"));

        bool picked = false;
        whenWaiting([&] {
            Panel* panel = Panel::topmost(&window);
            QVERIFY(panel);
            for (auto* row : panel->findChildren<RadioRow*>())
                if (row->property("value").toString() == QStringLiteral("ar")) {
                    picked = true;
                    QTest::mouseClick(row, Qt::LeftButton);
                }
        });
        QTest::mouseClick(screen->tile(SettingsRow::language), Qt::LeftButton, {}, QPoint(40, 20));
        QVERIFY(picked);
        QCOMPARE(currentLanguageCode(), QStringLiteral("ar"));
        QCOMPARE(f.data().settings.language, QStringLiteral("ar"));
        // The old shell is replaced, possibly a little later. From here on "shell" and "screen"
        // may point to deleted widgets: the pointer is compared but must not be followed.
        QTRY_VERIFY(root->home() != shell);
        auto* again = qobject_cast<HomeShell*>(root->home());
        QVERIFY(again);
        // The new shell has to open on the section the user was in, not on its first one.
        QCOMPARE(again->selectedIndex(), int(ShellSection::settings));
        QCOMPARE(again->layoutDirection(), Qt::RightToLeft);
        auto* arabic = again->findChild<SettingsScreen*>();
        QVERIFY(arabic);
        QCOMPARE(arabic->tile(SettingsRow::language)->title(), translate(QStringLiteral("Language")));
        // The line above would also pass if the word had no translation and came back unchanged;
        // this one rules that out.
        QVERIFY(arabic->tile(SettingsRow::language)->title() != QStringLiteral("Language"));
        QCOMPARE(arabic->tile(SettingsRow::language)->subtitle(), languageByCode(QStringLiteral("ar")).nativeName);
        f.state->store().drain();
        QCOMPARE(f.reread().settings.language, QStringLiteral("ar"));
        saveShot(window, QStringLiteral("settings_shell_arabic"));
    }

    // The row's tag becomes part of the picture names, so tags have to stay unique and fit for a
    // file name.
    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("light") << false << "en" << 900;
        QTest::newRow("dark") << true << "en" << 900;
        QTest::newRow("narrow") << false << "en" << 380;
        QTest::newRow("arabic") << false << "ar" << 900;
    }
    void pictures() {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        QFETCH(int, width);
        // Applied before Shop is built so that the widgets are made in this look; cleanup() sets
        // it back afterwards.
        test::applyLook(dark, language);
        Shop shop(width, 900);
        setLanguage(language);  // loading took the device's language, as no language is stored
        shop.data().settings.address = QStringLiteral("12 High Street\nFlat 3\nRiverside, a long way down the road past the old mill");
        shop.data().settings.phone = QStringLiteral("555 0100");
        shop.state->notify();
        // The whole list, as the scroll area holds it once the deferred layouts have run.
        QWidget* list = shop.screen->scrollArea()->widget();
        // Until the layouts have run, the list can be shorter than its contents need and the
        // picture would be cut off.
        QTRY_VERIFY(list->height() >= list->minimumSizeHint().height());
        // The list is saved as a whole, including what lies outside the visible area; the next
        // picture shows the window as a user sees it, 900 high.
        QVERIFY(shots::save(*list, QStringLiteral("settings_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
        saveShot(shop.window, QStringLiteral("settings_top_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        if (language == QStringLiteral("ar")) {
            QCOMPARE(shop.screen->layoutDirection(), Qt::RightToLeft);
            QCOMPARE(shop.tile(SettingsRow::phone)->title(), translate(QStringLiteral("Phone")));
        }
        // A text editor does not hold the click, so its picture can be taken straight away.
        shop.click(SettingsRow::address);
        QVERIFY(shop.panel());
        saveShot(shop.window, QStringLiteral("settings_editor_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        shop.panel()->dismiss();
    }
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(SettingsScreenTest)
#include "settings_screen_test.moc"
