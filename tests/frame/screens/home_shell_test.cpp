// The home shell: navigation by window width, pages built afresh, the load-error banner, the
// set-up first, and the rail's side in right-to-left languages.
#include "frame/app_state.h"
#include "frame/title_bar/app_header.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/home_shell.h"
#include "frame/screens/load_error_banner.h"
#include "frame/screens/panel.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "support/look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace calvera {

namespace {

Clock fixedClock() {
    return [] { return LocalTime::fromParts(2025, 6, 1, 10, 0, 0); };
}

// A loaded AppState over a data folder of its own.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;

    // damaged: a held-sales document that the strict reader refuses, so the load fails.
    explicit Fixture(bool setupDone, bool damaged = false) {
        if (damaged) {
            const QString folder = dir.path() + QStringLiteral("/calvera");
            QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/held.json.json"));
            f.open(QIODevice::WriteOnly);
            f.write(R"([{"id":5,"lines":[]}])");
        }
        state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir.path())), fixedClock());
        state->load();
        state->data().settings.setupDone = setupDone;
    }
};

void saveShot(QWidget& w, const QString& name) { QVERIFY(shots::save(w, name + QStringLiteral(".png"))); }

QAbstractButton* navItem(HomeShell& shell, ShellSection section) {
    for (auto* item : shell.navigation()->findChildren<QAbstractButton*>())
        if (item->property("section").toInt() == int(section)) return item;
    return nullptr;
}

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The products section shows a page with screen state of its own: a search field.
SectionPages testPages() {
    SectionPages pages;
    pages.set(ShellSection::products, [](AppState&, QWidget* parent) {
        auto* search = new QLineEdit(parent);
        search->setObjectName(QStringLiteral("productSearch"));
        return search;
    });
    return pages;
}

}  // namespace

class HomeShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        loadFonts();
        test::applyLook(false, QStringLiteral("en"));
    }

    // The look and the language are the process's: each test leaves them as it found them, even
    // when it fails half-way, so that one failure does not spread to the tests after it.
    void cleanup() {
        test::applyLook(false, QStringLiteral("en"));
    }

    void navigationFollowsTheWidthAndKeepsTheSection() {
        Fixture f(true);
        HomeShell shell(*f.state, testPages());
        QVERIFY(!shell.showsSetup());
        QVERIFY(shell.header());
        for (const int width : {719, 720, 719}) {
            shell.resize(width, 600);
            shell.show();
            QCOMPARE(shell.isWide(), width >= 720);
            QCOMPARE(shell.navigation()->objectName(),
                     width >= 720 ? QStringLiteral("navigationRail") : QStringLiteral("navigationBar"));
        }
        QCOMPARE(shell.selectedIndex(), 0);

        // Products: the search typed there is kept across notifications...
        navItem(shell, ShellSection::products)->click();
        QCOMPARE(shell.selectedIndex(), 2);
        auto* search = qobject_cast<QLineEdit*>(shell.page());
        QVERIFY(search);
        search->setText(QStringLiteral("para"));
        f.state->notify();
        navItem(shell, ShellSection::products)->click();
        QCOMPARE(shell.page(), search);

        // ... but choosing another section and then Products again starts it afresh.
        navItem(shell, ShellSection::sales)->click();
        QCOMPARE(shell.page()->objectName(), QStringLiteral("placeholderPage"));
        navItem(shell, ShellSection::products)->click();
        search = qobject_cast<QLineEdit*>(shell.page());
        QVERIFY(search && search->text().isEmpty());

        // A resize across 720 keeps the section and builds its page afresh.
        search->setText(QStringLiteral("para"));
        QPointer<QWidget> before = shell.page();
        shell.resize(900, 600);
        flushDeletes();
        QVERIFY(shell.isWide());
        QCOMPARE(shell.selectedIndex(), 2);
        QVERIFY(!before);
        search = qobject_cast<QLineEdit*>(shell.page());
        QVERIFY(search && search->text().isEmpty());
        QVERIFY(navItem(shell, ShellSection::products)->isVisible());

        // A resize that stays wide keeps the page.
        before = shell.page();
        shell.resize(1200, 700);
        flushDeletes();
        QCOMPARE(shell.page(), before.data());

        // The section survives a rebuild of the whole shell; any index past the list is Settings.
        HomeShell again(*f.state);
        QCOMPARE(again.selectedIndex(), 2);
        again.selectSection(9);
        QCOMPARE(shellSectionAt(again.selectedIndex()), ShellSection::settings);
        QCOMPARE(again.page()->findChild<QLabel*>()->text(), QStringLiteral("Settings"));
    }

    // A rail item reached with Tab shows a ring; once another section is chosen with the mouse,
    // the ring is gone from it, and the clicked item shows none.
    void railFocusRingOnlyWhereTheKeyboardFocusIs() {
        Fixture f(true);
        HomeShell shell(*f.state);
        shell.resize(1000, 600);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        shell.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        QAbstractButton* sell = navItem(shell, ShellSection::sell);
        QAbstractButton* products = navItem(shell, ShellSection::products);
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();  // whatever took it on activation
        QCoreApplication::processEvents();
        const QImage productsPlain = products->grab().toImage();
        const QImage sellPlain = sell->grab().toImage();
        sell->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(sell->hasFocus());
        QVERIFY(sell->grab().toImage() != sellPlain);  // the ring
        QTest::mouseClick(products, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(shell.selectedIndex(), 2);
        // Neither item looks any different once the focus is taken from it: no ring is left.
        const QImage sellAfter = sell->grab().toImage();
        const QImage productsAfter = products->grab().toImage();
        QVERIFY(productsAfter != productsPlain);  // selected now
        sell->clearFocus();
        products->clearFocus();
        QCoreApplication::processEvents();
        QCOMPARE(sell->grab().toImage(), sellAfter);
        QCOMPARE(products->grab().toImage(), productsAfter);
    }

    // A panel that closes gives the focus back to the control that had it, or to the window when
    // that control is gone: never to the next item of the tab chain (the rail's first item, which
    // would show its ring while another section is chosen).
    void closedPanelGivesTheFocusBack() {
        Fixture f(true);
        HomeShell shell(*f.state, testPages());
        shell.resize(1000, 600);
        shell.show();
        shell.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        navItem(shell, ShellSection::products)->click();
        auto* search = qobject_cast<QLineEdit*>(shell.page());
        QVERIFY(search);
        for (const bool gone : {false, true}) {
            search->setFocus(Qt::MouseFocusReason);
            QVERIFY(search->hasFocus());
            Panel* panel = openPanel(search, QStringLiteral("Receive stock"), [](QWidget*) { return new QLineEdit; });
            panel->content()->setFocus(Qt::TabFocusReason);
            QVERIFY(panel->content()->hasFocus());
            if (gone) search->hide();
            panel->dismiss();
            QCoreApplication::processEvents();
            for (auto* item : shell.navigation()->findChildren<QAbstractButton*>())
                QVERIFY2(!item->hasFocus(), qPrintable(item->text()));
            if (!gone) QVERIFY(search->hasFocus());
            saveShot(shell, gone ? QStringLiteral("shell-focus-after-panel-gone") : QStringLiteral("shell-focus-after-panel"));
            search->show();
        }
    }

    void setupComesFirstUntilDone() {
        Fixture f(false);
        HomeShell shell(*f.state, testPages());
        shell.resize(1000, 700);
        QVERIFY(shell.showsSetup());
        QVERIFY(shell.setupScreen());
        QVERIFY(!shell.header() && !shell.navigation());

        f.state->data().settings.setupDone = true;
        f.state->notify();
        QVERIFY(!shell.showsSetup());
        QVERIFY(shell.header() && shell.navigation() && shell.page());
        QCOMPARE(shell.selectedIndex(), 0);
    }

    void bannerAboveEveryPageInEnglishAfterAFailedLoad() {
        Fixture f(false, true);
        QCOMPARE(f.state->loadError().value_or(QString()), AppState::kLoadErrorText);
        QVERIFY(!f.state->data().settings.setupDone);
        setLanguage(QStringLiteral("de"));
        // The set-up is not offered over data that could not be read.
        HomeShell shell(*f.state, testPages());
        shell.resize(1000, 700);
        shell.show();
        QVERIFY(!shell.showsSetup());
        for (const int width : {1000, 600}) {
            shell.resize(width, 700);
            for (int i = 0; i < kShellSectionCount; ++i) {
                shell.selectSection(i);
                QApplication::processEvents();
                LoadErrorBanner* banner = shell.banner();
                QVERIFY(banner && banner->isVisible());
                QCOMPARE(banner->text(), QStringLiteral(
                    "Your saved data could not be read. Restore a backup in Settings."));
                const QPoint bannerBottom = banner->mapTo(&shell, QPoint(0, banner->height()));
                const QPoint pageTop = shell.page()->mapTo(&shell, QPoint(0, 0));
                QVERIFY(bannerBottom.y() <= pageTop.y());
                QVERIFY(banner->mapTo(&shell, QPoint(0, 0)).y() >= shell.header()->height());
            }
        }
        // The section labels themselves are translated.
        QCOMPARE(navItem(shell, ShellSection::sell)->text(), QStringLiteral("Verkauf"));
        setLanguage(QStringLiteral("en"));
    }

    void railStandsOnTheRightInArabic() {
        for (const QString& code : {QStringLiteral("ar"), QStringLiteral("en")}) {
            Fixture f(true);  // loading chooses the device's language, so switch after it
            setLanguage(code);
            applyUiLanguage(code);
            HomeShell shell(*f.state, testPages());
            shell.resize(1000, 600);
            shell.show();
            QApplication::processEvents();
            const int railX = shell.navigation()->mapTo(&shell, QPoint(0, 0)).x();
            const int pageX = shell.page()->mapTo(&shell, QPoint(0, 0)).x();
            if (code == QStringLiteral("ar")) {
                QCOMPARE(navItem(shell, ShellSection::sell)->text(), QStringLiteral("البيع"));
                QVERIFY(railX > pageX);
                QCOMPARE(railX + shell.navigation()->width(), shell.width());
            } else {
                QCOMPARE(railX, 0);
                QVERIFY(railX < pageX);
            }
            if (code == QStringLiteral("ar")) saveShot(shell, QStringLiteral("home-shell-ar"));
        }
    }

    void screenshots() {
        for (const bool dark : {false, true}) {
            applyTheme(*qApp, dark ? darkTheme() : lightTheme());
            for (const bool damaged : {false, true}) {
                Fixture f(true, damaged);
                HomeShell shell(*f.state, testPages());
                for (const int width : {1100, 420}) {
                    shell.resize(width, width > 720 ? 640 : 760);
                    shell.show();
                    QApplication::processEvents();
                    saveShot(shell, QStringLiteral("home-shell-%1-%2%3")
                                        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                             width > 720 ? QStringLiteral("wide") : QStringLiteral("narrow"),
                                             damaged ? QStringLiteral("-banner") : QString()));
                }
            }
        }
        applyTheme(*qApp, lightTheme());
    }
};

}  // namespace calvera

QTEST_MAIN(calvera::HomeShellTest)
#include "home_shell_test.moc"
