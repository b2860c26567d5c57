// The first-run set-up and the currency picker, over a real data folder.
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/app_root.h"
#include "frame/screens/controls.h"
#include "frame/screens/currency_picker.h"
#include "frame/screens/home_shell.h"
#include "frame/screens/panel.h"
#include "frame/screens/setup_screen.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "support/look.h"
#include "support/message_shown.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace calvera {

namespace {

using test::messageShown;

// The clock gives the same moment on each call, 1 June 2025 at 10:00, so nothing the tests check
// can depend on when they run.
Clock fixedClock() {
    return [] { return LocalTime::fromParts(2025, 6, 1, 10, 0, 0); };
}

// Two stores made with the same path work on the same files, which is what lets reread() look at
// the result with a second AppState.
std::unique_ptr<JsonStore> storeIn(const QString& path) {
    return std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), path));
}

// A first start: an empty data folder, loaded.
struct FirstStart {
    // The directory is declared before the state because members are destroyed in reverse order:
    // the state and its store go first, and then QTemporaryDir removes the files under them.
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    FirstStart() {
        state = std::make_unique<AppState>(storeIn(dir.path()), fixedClock());
        state->load();
        // The language belongs to the whole application, not to this object. A test that wants
        // another one has to set it after constructing its FirstStart, or this call puts English
        // back.
        test::applyLanguage(QStringLiteral("en"));
    }
    // The last part must stay the same as the folder name given to DataFolder in storeIn(), since
    // the tests use this path to look for files and to put obstacles in the way of writes.
    QString folder() const { return dir.path() + QStringLiteral("/calvera"); }
    // What a new run reads from the folder.
    AppData reread() {
        // The second AppState knows only what is on the disk, so writes still under way have to be
        // finished before it loads.
        state->store().drain();
        AppState again(storeIn(dir.path()), fixedClock());
        again.load();
        return again.data();
    }
};

// Runs fn once a panel's event loop is waiting.
void whenWaiting(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

// A failed QVERIFY returns from the function it stands in, here the helper. The test is marked as
// failed, but its caller carries on with the next line. The same holds for the checks inside the
// lambdas given to whenWaiting().
void saveShot(QWidget& w, const QString& name) { QVERIFY(shots::save(w, name + QStringLiteral(".png"))); }

// Opens the language picker from the screen's button and chooses the language of code.
void chooseLanguageOn(QWidget& root, SetupScreen* screen, const QString& code) {
    // The callback is queued before the click at the end, because that click runs the panel's
    // event loop and does not return until the panel has closed.
    whenWaiting([&root, code] {
        Panel* panel = Panel::topmost(&root);
        QVERIFY(panel);
        // Rows are matched by their value property rather than their text, so the display language
        // does not matter. The code must be one the panel offers: with no matching row nothing is
        // clicked and the panel stays open.
        for (RadioRow* row : panel->findChildren<RadioRow*>())
            if (row->property("value").toString() == code) QTest::mouseClick(row, Qt::LeftButton);
    });
    // Under an AppRoot, choosing another language replaces the home widget. After this call the
    // caller's screen pointer belongs to the old home and has to be fetched again from
    // root.home().
    screen->languageButton()->click();
}

// Opens the currency picker from the screen's button and lets pick act on the open panel.
void withCurrencyPanel(SetupScreen* screen, std::function<void(Panel*)> pick) {
    // The function is captured by value, so the queued callback holds its own copy when the event
    // loop gets to it.
    whenWaiting([screen, pick] {
        Panel* panel = Panel::topmost(screen);
        QVERIFY(panel);
        pick(panel);
        // Clicking a chip already closes the panel. One that pick left open is dismissed here, as
        // otherwise the click on the currency button would not return.
        if (panel->isOpen()) panel->dismiss();
    });
    screen->currencyButton()->click();
}

// Finds a preset by its currency code. The result is null when the code is no preset, and the
// callers use it unchecked, so they must ask for codes that have a chip.
QAbstractButton* chip(Panel* panel, const QString& code) {
    // The chips share one object name and are told apart by their code property.
    for (auto* c : panel->findChildren<QAbstractButton*>(QStringLiteral("currencyChip")))
        if (c->property("code").toString() == code) return c;
    return nullptr;
}

}  // namespace

// Each test builds its own FirstStart where it needs stored data, so no files or settings pass
// from one test to the next. What they do share is the application's language and theme, which
// cleanup() resets.
class SetupScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        loadFonts();
        applyTheme(*qApp, lightTheme());
    }
    // Qt Test calls this after each test function and after each data row, also when a check
    // failed and the function returned early, so a German or dark run does not colour the next
    // one.
    void cleanup() { test::applyLook(false, QStringLiteral("en")); }

    void firstStartShowsTheSetupAndStartSellingStoresIt() {
        FirstStart f;
        HomeShell shell(*f.state);
        shell.resize(900, 800);
        shell.show();
        QVERIFY(shell.showsSetup());
        auto* screen = qobject_cast<SetupScreen*>(shell.setupScreen());
        QVERIFY(screen);
        QVERIFY(screen->nameField()->text().isEmpty());  // not "My Store"
        QCOMPARE(screen->rateField()->text(), QStringLiteral("0"));
        QVERIFY(screen->exclusiveSegment()->isChecked());
        QVERIFY(screen->examplesBox()->isChecked());
        QCOMPARE(screen->currencyButton()->text(), QStringLiteral("Currency: USD  ($1,234.50)"));
        // Keyboard focus arrives through window events after show(), so it is waited for. The
        // typing that follows is sent to the name field directly.
        QTRY_VERIFY(screen->nameField()->hasFocus());

        // The spaces at both ends are part of the test: the stored name below is expected without
        // them.
        QTest::keyClicks(screen->nameField(), QStringLiteral("  Riverside Chemist "));
        withCurrencyPanel(screen, [](Panel* panel) {
            QVERIFY(chip(panel, QStringLiteral("USD"))->property("selected").toBool());
            chip(panel, QStringLiteral("JPY"))->click();
        });
        QCOMPARE(screen->currency().code, QStringLiteral("JPY"));
        // The sample amount follows the currency's decimals. The same digits, 123450, read as
        // 1,234.50 with the two decimals of USD and as 123,450 with none for JPY.
        QCOMPARE(screen->currencyButton()->text(), QStringLiteral("Currency: JPY  (\u00A5123,450)"));
        QTest::mouseClick(screen->inclusiveSegment(), Qt::LeftButton);
        QCOMPARE(screen->taxMode(), TaxMode::inclusive);
        QVERIFY(!screen->exclusiveSegment()->isChecked());
        // The percent sign is typed on purpose: the rate is read as the number 7.5, which the
        // stored settings must show further down.
        screen->rateField()->setText(QStringLiteral("7.5%"));
        // Filling in the form writes nothing; the settings file appears only after the start
        // button. The file name has to match the one the store uses, because a wrong name would
        // also not exist and the check would pass without testing anything.
        QVERIFY(!QFile::exists(f.folder() + QStringLiteral("/settings.json.json")));

        QTest::mouseClick(screen->startButton(), Qt::LeftButton);
        // The sections show at once; the examples follow once the settings are written.
        QVERIFY(!shell.showsSetup());
        QVERIFY(shell.navigation());
        // The examples are added after the settings write has finished, which happens through the
        // event loop, so their number is waited for rather than compared at once.
        QTRY_COMPARE(f.state->data().products.size(), size_t(12));

        const AppData stored = f.reread();
        const Settings& s = stored.settings;
        QCOMPARE(s.storeName, QStringLiteral("Riverside Chemist"));
        QCOMPARE(s.currency.code, QStringLiteral("JPY"));
        // The symbol and the decimals are checked beside the code because the whole currency is
        // stored, not just the code to look it up by.
        QCOMPARE(s.currency.symbol, QStringLiteral("\u00A5"));
        QCOMPARE(s.currency.decimals, 0);
        QCOMPARE(s.taxMode, TaxMode::inclusive);
        QCOMPARE(s.defaultTaxRate, 7.5);
        QVERIFY(s.setupDone);
        QCOMPARE(stored.products.size(), size_t(12));
        QVERIFY(messageShown(&shell).isEmpty());
    }

    // Each text gets a fresh folder and shell. A refused rate must leave memory, disk and form as
    // they were; an accepted one must reach both memory and disk.
    void rateIsANumberFrom0To100() {
        struct Case {
            const char* text;
            bool accepted;
            double rate;
        };
        // Both ends of the range are allowed: 0 and 100 pass, -1 and 100.5 do not. An empty field
        // is refused rather than read as 0. NaN has its own row because it is neither below 0 nor
        // above 100, so a plain range comparison would let it through.
        const Case cases[] = {
            {"101", false, 0}, {"-1", false, 0}, {"abc", false, 0}, {"", false, 0}, {"NaN", false, 0},
            {"100.5", false, 0}, {"7.5", true, 7.5}, {" 7.5 % ", true, 7.5}, {"100", true, 100},
            {"0", true, 0},
        };
        for (const Case& c : cases) {
            FirstStart f;
            // No row uses 3. When "0" is accepted, the stored 0 therefore comes from the field and
            // not from a value that was there already.
            f.state->data().settings.defaultTaxRate = 3;
            HomeShell shell(*f.state);
            shell.resize(900, 800);
            shell.show();
            auto* screen = qobject_cast<SetupScreen*>(shell.setupScreen());
            screen->nameField()->setText(QStringLiteral("Corner"));
            // Without the examples, the accepted rows can check that the catalogue stays empty
            // when the box is cleared.
            screen->examplesBox()->setChecked(false);
            screen->rateField()->setText(QString::fromUtf8(c.text));
            // The copy is taken after the form is filled and before finish(), so comparing with it
            // shows that a refused rate keeps the typed name out of the settings too.
            const Settings before = f.state->data().settings;
            screen->finish();
            if (!c.accepted) {
                QCOMPARE(messageShown(&shell), QStringLiteral("Tax rate must be 0 to 100."));
                QVERIFY(MessageHost::find(&shell)->isError());
                QVERIFY(f.state->data().settings == before);
                QVERIFY(shell.showsSetup());
                QVERIFY(screen->startButton()->isEnabled());
                QCOMPARE(screen->nameField()->text(), QStringLiteral("Corner"));
                // A write that had been started by mistake would still be on its way, so it is
                // given time to land before the folder is checked. A folder that was not created
                // and one that is empty both count as nothing written.
                f.state->store().drain();
                QVERIFY(!QDir(f.folder()).exists() || QDir(f.folder()).isEmpty());
            } else {
                QVERIFY2(messageShown(&shell).isEmpty(), c.text);
                QVERIFY(f.state->data().settings.setupDone);
                QCOMPARE(f.state->data().settings.defaultTaxRate, c.rate);
                QCOMPARE(f.reread().settings.defaultTaxRate, c.rate);
                QVERIFY(f.state->data().products.empty());  // the box was cleared
            }
        }
    }

    void emptyNameStoresTheTranslatedDefaultAndExamplesOnlyIntoAnEmptyCatalogue() {
        FirstStart f;
        // This follows the FirstStart, whose constructor sets English. The default name is
        // expected in the language in force when the set-up finishes.
        setLanguage(QStringLiteral("de"));
        // A product already there: no examples are added.
        auto product = std::make_shared<Product>();
        product->name = QStringLiteral("Zinc");
        f.state->data().products.insertOrAssign(product->id, product);
        HomeShell shell(*f.state);
        shell.resize(900, 800);
        shell.show();
        auto* screen = qobject_cast<SetupScreen*>(shell.setupScreen());
        // A name of spaces alone counts as empty, so the default takes its place.
        screen->nameField()->setText(QStringLiteral("   "));
        screen->finish();
        QCOMPARE(f.state->data().settings.storeName, QStringLiteral("Meine Apotheke"));
        f.state->store().drain();
        // That something does not happen cannot be waited for. After the writes are done, these 50
        // ms give the step that would add examples a chance to run. The examples box was left
        // ticked, so the product already present is the reason the count stays at 1.
        QTest::qWait(50);
        QCOMPARE(f.state->data().products.size(), size_t(1));
        QCOMPARE(f.reread().settings.storeName, QStringLiteral("Meine Apotheke"));
    }

    void failedWritesAreShownAndTheSettingsStayInMemory() {
        // The first pass makes the settings write fail, the second lets it succeed and makes the
        // products write after it fail. The two differ in which document the message names and in
        // what can be read back.
        for (const bool settingsFail : {true, false}) {
            FirstStart f;
            HomeShell shell(*f.state);
            shell.resize(900, 800);
            shell.show();
            if (settingsFail) {
                // A file where the data folder should be: every write fails.
                QVERIFY(QDir(f.folder()).removeRecursively());
                // Opening the file for writing creates it at the folder's own path. It stays there
                // after the QFile is closed at the end of this block, so it is still in the way
                // when finish() writes.
                QFile blocker(f.folder());
                QVERIFY(blocker.open(QIODevice::WriteOnly));
            } else {
                // A folder where the products document should be: the settings are written, the
                // first example is not.
                QVERIFY(QDir().mkpath(f.folder() + QStringLiteral("/products.json.json")));
            }

            auto* screen = qobject_cast<SetupScreen*>(shell.setupScreen());
            screen->nameField()->setText(QStringLiteral("Corner"));
            screen->finish();
            // The set-up gives way to the sections before the outcome of the write is known, so a
            // failure is shown over the sections and does not bring the form back.
            QVERIFY(!shell.showsSetup());
            QTRY_VERIFY(!messageShown(&shell).isEmpty());
            // The write that failed is named.
            QVERIFY(messageShown(&shell).contains(settingsFail ? QStringLiteral("settings") : QStringLiteral("products")));
            QVERIFY(MessageHost::find(&shell)->isError());
            QVERIFY(f.state->data().settings.setupDone);
            QCOMPARE(f.state->data().settings.storeName, QStringLiteral("Corner"));
            if (settingsFail) {
                // Nothing is added after the settings could not be written.
                QVERIFY(f.state->data().products.empty());
            } else {
                // Only this pass can be read back from the disk; in the other one no data folder
                // exists to hold the settings.
                QCOMPARE(f.reread().settings.storeName, QStringLiteral("Corner"));
            }
        }
    }

    void switchingTheLanguageKeepsWhatWasTyped() {
        FirstStart f;
        // AppRoot makes its home through this function, and makes another one when the language
        // changes. The typed values therefore have to be carried from the old set-up screen to the
        // new one, which is what the checks after the switch are about.
        AppRoot root(*f.state, [](AppState& s, QWidget* parent) { return new HomeShell(s, {}, parent); });
        root.resize(900, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto* shell = qobject_cast<HomeShell*>(root.home());
        QVERIFY(shell);
        auto* screen = qobject_cast<SetupScreen*>(shell->setupScreen());
        QCOMPARE(screen->languageButton()->text(), QStringLiteral("English"));
        screen->nameField()->setText(QStringLiteral("Corner Chemist"));
        // Every value entered here differs from what a new form shows (an empty name, 0, tax
        // exclusive, examples ticked), so a form that was merely rebuilt could not pass.
        screen->rateField()->setText(QStringLiteral("16"));
        QTest::mouseClick(screen->inclusiveSegment(), Qt::LeftButton);
        QCOMPARE(screen->taxMode(), TaxMode::inclusive);
        screen->examplesBox()->setChecked(false);

        chooseLanguageOn(root, screen, QStringLiteral("de"));

        QCOMPARE(currentLanguageCode(), QStringLiteral("de"));
        QCOMPARE(f.state->data().settings.language, QStringLiteral("de"));
        // The old pointer is only compared, not followed. The shell and the screen are then both
        // fetched again from the root before they are used.
        QVERIFY(root.home() != shell);
        shell = qobject_cast<HomeShell*>(root.home());
        QVERIFY(shell && shell->showsSetup());
        screen = qobject_cast<SetupScreen*>(shell->setupScreen());
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Corner Chemist"));
        QCOMPARE(screen->rateField()->text(), QStringLiteral("16"));
        QCOMPARE(screen->taxMode(), TaxMode::inclusive);
        QVERIFY(!screen->examplesBox()->isChecked());
        QCOMPARE(screen->startButton()->text(), QStringLiteral("Mit dem Verkauf beginnen"));
        QCOMPARE(screen->languageButton()->text(), QStringLiteral("Deutsch"));
        // Only the language has been stored.
        const AppData stored = f.reread();
        QCOMPARE(stored.settings.language, QStringLiteral("de"));
        QVERIFY(!stored.settings.setupDone);
    }

    // The language is stored as soon as it is chosen: a failed write of it is shown at the foot of
    // the window rebuilt in that language, with the choice kept in memory.
    void aFailedLanguageWriteIsShown() {
        FirstStart f;
        // The obstacle is made after FirstStart has loaded, so loading does not meet it and the
        // first thing to run into it is the write of the chosen language.
        QVERIFY(QDir().mkpath(f.folder() + QStringLiteral("/settings.json.json")));  // settings cannot be written
        AppRoot root(*f.state, [](AppState& s, QWidget* parent) { return new HomeShell(s, {}, parent); });
        root.resize(900, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto* screen = qobject_cast<SetupScreen*>(qobject_cast<HomeShell*>(root.home())->setupScreen());
        chooseLanguageOn(root, screen, QStringLiteral("de"));
        QCOMPARE(f.state->data().settings.language, QStringLiteral("de"));
        // The message is looked for under the root, which outlives the change of language, and not
        // under the home that the change replaced.
        QTRY_VERIFY(!messageShown(&root).isEmpty());
        QVERIFY(messageShown(&root).contains(QStringLiteral("settings")));
        QVERIFY(MessageHost::find(&root)->isError());
    }

    // Runs the picker on a bare window without a store. pickCurrency() returns when its panel
    // closes, with the chosen currency or with nothing when the panel was dismissed.
    void currencyPicker() {
        QWidget window;
        window.resize(900, 700);
        window.show();
        // A current currency that matches no preset and puts its symbol after the amount. The kwd
        // expected from it leaves symbolAfter at the default, so a typed currency is not expected
        // to take the position over from the current one.
        Currency typedEarlier;
        typedEarlier.code = QStringLiteral("XYZ");
        typedEarlier.symbol = QStringLiteral("x");
        typedEarlier.symbolAfter = true;

        struct Case {
            Currency current;
            std::function<void(Panel*)> act;
            std::optional<Currency> expected;
        };
        Currency jpy;
        jpy.code = QStringLiteral("JPY");
        jpy.symbol = QStringLiteral("\u00A5");
        jpy.decimals = 0;
        // Expected when " chf " is typed and the symbol is left empty: the code is trimmed and put
        // in capitals, and it serves as the symbol as well.
        Currency chf;
        chf.code = chf.symbol = QStringLiteral("CHF");
        Currency kwd;
        kwd.code = QStringLiteral("KWD");
        kwd.symbol = QStringLiteral("KD");
        kwd.decimals = 3;
        // The keys are added to what a field already holds, so this relies on both fields starting
        // empty. dpIndex is a position in the list, not a number of decimals: index 2 gives the 3
        // decimals of kwd, and -1 leaves the list at its starting choice.
        auto type = [](Panel* panel, const QString& code, const QString& symbol, int dpIndex) {
            QTest::keyClicks(panel->findChild<QLineEdit*>(QStringLiteral("currencyCode")), code);
            QTest::keyClicks(panel->findChild<QLineEdit*>(QStringLiteral("currencySymbol")), symbol);
            if (dpIndex >= 0) panel->findChild<QComboBox*>(QStringLiteral("currencyDecimals"))->setCurrentIndex(dpIndex);
            panel->findChild<QPushButton*>(QStringLiteral("useCurrency"))->click();
        };
        const Case cases[] = {
            {Currency(), [](Panel* p) { chip(p, QStringLiteral("JPY"))->click(); }, jpy},
            {Currency(), [&](Panel* p) { type(p, QStringLiteral(" chf "), QString(), -1); }, chf},
            {typedEarlier, [&](Panel* p) { type(p, QStringLiteral("kwd"), QStringLiteral(" KD "), 2); }, kwd},
            {Currency(), [](Panel* p) { p->dismiss(); }, std::nullopt},
        };
        for (const Case& c : cases) {
            // Capturing by reference is sound here because pickCurrency() below stays in its event
            // loop until this callback has closed the panel, so c and window are still alive when
            // it runs.
            whenWaiting([&] {
                Panel* panel = Panel::topmost(&window);
                QVERIFY(panel);
                c.act(panel);
            });
            QCOMPARE(pickCurrency(&window, c.current), c.expected);
        }

        // A single letter is refused and the panel stays open; the chip of the current code is
        // selected, no chip when the code is no preset, and the typed fields start empty.
        for (const Currency& current : {Currency(), typedEarlier}) {
            whenWaiting([&] {
                Panel* panel = Panel::topmost(&window);
                QCOMPARE(panel->findChildren<QAbstractButton*>(QStringLiteral("currencyChip")).size(), 20);
                QCOMPARE(chip(panel, QStringLiteral("USD"))->text(), QStringLiteral("USD $"));
                // Each selected chip adds 1 to the sum. The default currency, USD, must give
                // exactly 1, and XYZ must give 0.
                int selected = 0;
                for (auto* c : panel->findChildren<QAbstractButton*>(QStringLiteral("currencyChip")))
                    selected += c->property("selected").toBool();
                QCOMPARE(selected, current.code == QStringLiteral("USD") ? 1 : 0);
                QVERIFY(panel->findChild<QLineEdit*>(QStringLiteral("currencyCode"))->text().isEmpty());
                // The list starts at two decimals whatever the current currency is, which is also
                // what the CHF case above gets by leaving it alone.
                QCOMPARE(panel->findChild<QComboBox*>(QStringLiteral("currencyDecimals"))->currentText(),
                         QStringLiteral("2 dp"));
                QTest::keyClicks(panel->findChild<QLineEdit*>(QStringLiteral("currencyCode")), QStringLiteral("c"));
                // The field turns letters into capitals while they are typed, not just when the
                // currency is used.
                QCOMPARE(panel->findChild<QLineEdit*>(QStringLiteral("currencyCode"))->text(), QStringLiteral("C"));
                panel->findChild<QPushButton*>(QStringLiteral("useCurrency"))->click();
                QVERIFY(panel->isOpen());
                QCOMPARE(messageShown(&window), QStringLiteral("Enter a currency code."));
                // The message and the layout need a pass of the event loop before the scroll bar's
                // state means anything. The whole panel has to fit the 900 by 700 window without
                // scrolling.
                QApplication::processEvents();
                QVERIFY(!panel->scrollArea()->verticalScrollBar()->isVisible());
                saveShot(window, QStringLiteral("currency-picker-") + current.code.toLower());
                panel->dismiss();
            });
            QVERIFY(!pickCurrency(&window, current));
        }
    }

    // The currency button's icon and text stand at the start of the line: the left in English,
    // the right in Arabic and Urdu (also after switching the language on the screen).
    void currencyButtonStandsAtTheStart_data() {
        // A value such as "ar>en" means that the screen is built in the first language and then
        // switched to the second while it is shown.
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("ur") << QStringLiteral("ur");
        QTest::newRow("ar, then en") << QStringLiteral("ar>en");
        QTest::newRow("en, then ar") << QStringLiteral("en>ar");
    }
    void currencyButtonStandsAtTheStart() {
        QFETCH(QString, language);
        // A row with one language gives a list of one, so its first and last steps are the same
        // and the switch below is skipped.
        const QStringList steps = language.split(u'>');
        FirstStart f;
        test::applyLanguage(steps.first());
        HomeShell shell(*f.state);
        shell.resize(900, 860);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        if (steps.size() > 1) {
            test::applyLanguage(steps.last());
        }
        QApplication::processEvents();
        auto* screen = qobject_cast<SetupScreen*>(shell.setupScreen());
        QAbstractButton* button = screen->currencyButton();
        const bool rtl = button->layoutDirection() == Qt::RightToLeft;
        QCOMPARE(rtl, steps.last() != QLatin1String("en"));
        // Where the ink of the icon and the text lies, inside the button's border.
        const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The sample is taken halfway across, 8 pixels from the top, and has to fall on bare
        // background, since all other pixels are judged against it.
        const QRgb background = image.pixel(image.width() / 2, 8);
        // A pixel counts as ink when its grey value differs from the background by more than 40
        // either way, so dark text on light and light text on dark both work and faint edges are
        // left out. The 8 pixels skipped on each side keep the border out of the sum.
        qint64 sum = 0, count = 0;
        for (int y = 8; y < image.height() - 8; ++y)
            for (int x = 8; x < image.width() - 8; ++x)
                if (qGray(image.pixel(x, y)) + 40 < qGray(background) || qGray(image.pixel(x, y)) > qGray(background) + 40) {
                    sum += x;
                    ++count;
                }
        QVERIFY(count > 0);
        // The average position of the ink as a share of the width. In an image 400 pixels wide, an
        // average x of 100 gives 0.25 and passes for left to right, while 300 gives 0.75 and
        // passes for right to left. Centred content, near 0.5, fails in both directions.
        const double middle = double(sum) / double(count) / image.width();
        QVERIFY2(rtl ? middle > 0.6 : middle < 0.4, qPrintable(QString::number(middle)));
        saveShot(shell, QStringLiteral("setup-currency-") + steps.last());
    }

    void screenshots() {
        struct Shot {
            const char* name;
            bool dark;
            QSize size;
            const char* language;
        };
        const Shot shots[] = {
            {"setup-light", false, {1000, 860}, "en"},
            {"setup-dark", true, {1000, 860}, "en"},
            {"setup-narrow", false, {380, 700}, "en"},
            {"setup-ur", false, {900, 860}, "ur"},
            {"setup-ar", false, {900, 860}, "ar"},
            {"setup-ar-dark", true, {900, 860}, "ar"},
        };
        for (const Shot& s : shots) {
            FirstStart f;
            // The look is set after FirstStart, which would put English back, and before the shell
            // is built, so the screen is created in the look that the picture shows.
            test::applyLook(s.dark, QString::fromLatin1(s.language));
            HomeShell shell(*f.state);
            shell.resize(s.size);
            shell.show();
            auto* screen = qobject_cast<SetupScreen*>(shell.setupScreen());
            screen->nameField()->setText(QStringLiteral("Riverside Chemist"));
            QApplication::processEvents();
            saveShot(shell, QString::fromLatin1(s.name));
        }
        // The last picture is a dark one, so the light theme is put back here; the language is
        // left to cleanup().
        applyTheme(*qApp, lightTheme());
    }
};

}  // namespace calvera

// QTEST_MAIN creates the application object and runs the private slots as tests. The class is
// declared in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(calvera::SetupScreenTest)
#include "setup_screen_test.moc"
