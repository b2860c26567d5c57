// The Back up and Restore actions driven through the real home shell and its pages: a restore
// after a failed start-up load removes the banner and shows the restored products at once, the
// language follows the restored settings, the cart is emptied; refusals show at the foot of the
// window and change nothing; a backup is saved under the day's name.

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/app_root.h"
#include "frame/screens/backup_flows.h"
#include "frame/screens/entry.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/home_shell.h"
#include "frame/screens/load_error_banner.h"
#include "frame/screens/loading_screen.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "selling/screens/product_grid.h"
#include "support/state_fixture.h"

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace calvera {

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

class BackupFlowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempState> shop;
    std::unique_ptr<AppRoot> root;
    QTemporaryDir files;
    QString picked;     // what the open dialog gives, "" for a cancel
    QString savedName;  // the name the save dialog was offered
    QString savePath;   // where it saves, "" for a cancel

    // The home shell the root shows at present (a new one after a change of language).
    HomeShell* shell() const { return root ? root->findChild<HomeShell*>() : nullptr; }
    Panel* panel() { return Panel::topmost(root.get()); }
    MessageHost* host() { return MessageHost::find(root.get()); }
    // The root over the state, as the program shows it, sized and shown.
    void showRoot() {
        root = std::make_unique<AppRoot>(state(), [pages = sectionPages()](AppState& s, QWidget* parent) {
            return new HomeShell(s, pages, parent);
        });
        root->resize(1100, 700);
        root->show();
        QApplication::processEvents();
    }
    AppState& state() { return *shop->state; }

    // Answers the next confirmation with accept (or cancels it), after checking its texts.
    void whenConfirmOpen(bool accept, const QString& name) {
        auto* timer = new QTimer(this);
        timer->setInterval(5);
        connect(timer, &QTimer::timeout, this, [this, timer, accept, name] {
            if (!panel()) return;
            timer->stop();
            timer->deleteLater();
            QCOMPARE(panel()->title(), QStringLiteral("Restore this backup?"));
            QCOMPARE(panel()->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                     QStringLiteral("Everything on this device will be replaced by the backup \"%1\".").arg(name));
            auto* button = panel()->findChild<QPushButton*>(accept ? QStringLiteral("confirmAccept")
                                                                  : QStringLiteral("confirmCancel"));
            if (button) QTest::mouseClick(button, Qt::LeftButton);
            else dismissPanel(panel());
        });
        timer->start();
    }

    // A shell over a shop whose start-up load failed (a damaged held-sales document), with a
    // product in the cart, showing the Sell section.
    void openBrokenShop() {
        root.reset();
        shop = std::make_unique<test::TempState>(LocalTime::fromParts(2025, 3, 7, 10));
        QVERIFY(shop->put(q("held.json"), "[{\"id\":5,\"lines\":[]}]"));
        shop->open();
        QVERIFY(state().loadError());
        setLanguage(q("en"));
        applyUiLanguage(q("en"));
        auto p = std::make_shared<Product>(q("Zinnol 50 mg"), q("box"), 800);
        p->trackStock = false;
        state().data().products.insertOrAssign(p->id, p);
        state().addToCart(p);
        showRoot();
        QVERIFY(shell()->banner());
    }

    ProductGrid* grid() { return shell() ? shell()->findChild<ProductGrid*>() : nullptr; }

private Q_SLOTS:
    void initTestCase() {
        loadFonts();
        applyTheme(*qApp, lightTheme());
        setFileDialogHooks({[this](QWidget*, const QString& name) -> std::optional<QString> {
                                savedName = name;
                                if (savePath.isEmpty()) return std::nullopt;
                                return savePath;
                            },
                            [this](QWidget*, const QStringList& extensions) -> std::optional<QString> {
                                if (extensions != QStringList{QStringLiteral("json")}) return std::nullopt;
                                if (picked.isEmpty()) return std::nullopt;
                                return picked;
                            }});
    }
    void cleanupTestCase() { setFileDialogHooks({}); }
    void cleanup() {
        root.reset();
        shop.reset();
        setLanguage(q("en"));
        applyUiLanguage(q("en"));
        applyTheme(*qApp, lightTheme());
    }

    void restoreAfterAFailedLoad_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("dark");
        QTest::newRow("de") << q("de") << q("de") << false;
        QTest::newRow("device") << QString() << deviceLanguage() << true;
        QTest::newRow("ar") << q("ar") << q("ar") << false;
    }
    void restoreAfterAFailedLoad() {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QFETCH(bool, dark);
        applyTheme(*qApp, dark ? darkTheme() : lightTheme());
        const std::string backup = test::smallShopBackup(language);
        picked = files.filePath(q("calvera-backup-2025-03-01.json"));
        QVERIFY(writeFile(picked, QByteArray::fromStdString(backup)));
        openBrokenShop();
        QCOMPARE(state().cart().lines.size(), size_t(1));

        int rebuilt = 0;
        whenConfirmOpen(true, q("calvera-backup-2025-03-01.json"));
        restoreFromFile(shell()->page(), state(), [&] { ++rebuilt; });
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();

        // The page the action started from stays only when the language stayed English.
        QCOMPARE(rebuilt, expected == q("en") ? 1 : 0);
        QVERIFY(!state().loadError());
        QVERIFY(shell());
        QVERIFY(!shell()->banner());
        QVERIFY(!root->findChild<LoadErrorBanner*>());
        QCOMPARE(QGuiApplication::layoutDirection(), languageByCode(expected).rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(currentLanguageCode(), expected);
        QVERIFY(state().cart().lines.empty());
        QCOMPARE(state().data().held.size(), size_t(1));
        QVERIFY(grid());
        QCOMPARE(grid()->gridModel()->rowCount(), 1);
        QCOMPARE(grid()->gridModel()->product(0)->name, q("Lumidrop 10 ml"));
        QVERIFY(host());
        // The damaged documents that the restore replaced are kept, and the message says where.
        const QString aside = shop->dir() + q("/_replaced-2025-03-07-100000");
        QVERIFY(QFile::exists(aside + q("/held.json.json")));
        QCOMPARE(host()->message(), translate(q("Backup restored. The documents it replaced are kept in {folder}."),
                                              {{q("folder"), QDir::toNativeSeparators(aside)}}));
        QVERIFY(!host()->isError());
        // The savers write again: the restored data is what the next start reads.
        QVERIFY(!state().store().savesBlocked());
        QCOMPARE(shop->reread().settings.storeName, q("Restored Pharmacy"));
        QVERIFY(shots::save(*root, QStringLiteral("backup-restored-%1-%2.png")
                                        .arg(language.isEmpty() ? q("device") : language,
                                             dark ? q("dark") : q("light"))));
    }

    // While a backup is made or restored the window shows a progress panel that only the end of
    // the work closes; the window stays responsive (its events run) and the savers refuse.
    void progressWhileWorking_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en light") << q("en") << false;
        QTest::newRow("en dark") << q("en") << true;
        QTest::newRow("ar light") << q("ar") << false;
    }
    void progressWhileWorking() {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        applyTheme(*qApp, dark ? darkTheme() : lightTheme());
        shop = std::make_unique<test::TempState>(LocalTime::fromParts(2025, 3, 7, 10));
        shop->open();
        state().data().settings.setupDone = true;
        state().commitSettings().waitForFinished();
        setLanguage(language);
        applyUiLanguage(language);
        showRoot();
        QVERIFY(shell() && shell()->page());

        QPromise<void> work;
        work.start();
        bool seen = false;
        QTimer::singleShot(0, root.get(), [&] {
            Panel* shown = panel();
            QVERIFY(shown);
            QVERIFY(shown->findChild<QWidget*>(q("backupProgress")));
            QCOMPARE(shown->findChild<QLabel*>(q("backupProgressText"))->text(), translate(q("Restoring the backup…")));
            QVERIFY(shown->findChild<CircularProgress*>()->isAnimating());
            // Escape does not close it.
            QTest::keyClick(shown, Qt::Key_Escape);
            QApplication::processEvents();
            QCOMPARE(panel(), shown);
            QVERIFY(shots::save(*root, QStringLiteral("backup-progress-%1-%2.png").arg(language, dark ? q("dark") : q("light"))));
            seen = true;
            work.finish();
        });
        waitShowingProgress(shell()->page(), translate(q("Restore")), translate(q("Restoring the backup…")), work.future());
        QVERIFY(seen);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QVERIFY(!panel() || !panel()->isOpen());
    }

    // Refusals: each shows its message in the error colour and changes nothing.
    void refusalsChangeNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a backup") << QByteArray("[1,2]") << true << q("This file is not a Calvera backup.");
        QTest::newRow("newer version")
            << QByteArray("{\"format\":\"norvale-calvera-backup\",\"version\":2,\"docs\":{}}") << true
            << q("This backup was made by a newer version. Update the app first.");
        QTest::newRow("unexpected file")
            << QByteArray("{\"format\":\"norvale-calvera-backup\",\"docs\":{\"products.json\":[],\"notes.json\":{}}}")
            << true << q("The backup contains an unexpected file (notes.json).");
        QTest::newRow("not UTF-8") << QByteArray("{\"format\":\"norvale-calvera-backup\",\"docs\":{\"x\xff\":1}}")
                                   << true << q("Something went wrong: the backup file is not valid UTF-8");
        QTest::newRow("confirmation cancelled") << QByteArray::fromStdString(test::smallShopBackup(q("de"))) << false << QString();
    }
    void refusalsChangeNothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, confirmed);
        QFETCH(QString, message);
        picked = files.filePath(q("refused.json"));
        QVERIFY(writeFile(picked, bytes));
        openBrokenShop();
        const QByteArray products = shop->raw(q("products.json"));
        const QByteArray held = shop->raw(q("held.json"));

        whenConfirmOpen(confirmed, q("refused.json"));
        restoreFromFile(shell()->page(), state());
        QApplication::processEvents();

        QVERIFY(state().loadError());
        QVERIFY(shell()->banner());
        QCOMPARE(state().cart().lines.size(), size_t(1));
        QCOMPARE(shop->raw(q("products.json")), products);
        QCOMPARE(shop->raw(q("held.json")), held);
        if (message.isEmpty()) {
            QVERIFY(!host() || host()->message().isEmpty());
        } else {
            QVERIFY(host());
            QVERIFY(host()->message().startsWith(message));
            QVERIFY(host()->isError());
        }
    }

    // A file larger than the largest backup is refused before it is read; a cancelled pick does
    // nothing.
    void pickRefusesATooLargeFileAndACancel() {
        openBrokenShop();
        picked = files.filePath(q("huge.json"));
        {
            QFile f(picked);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(f.resize(kBackupCap + 1));
        }
        restoreFromFile(shell()->page(), state());
        QVERIFY(!panel());
        QCOMPARE(host()->message(), q("The backup is larger than 128 MB, too large to restore."));
        QVERIFY(host()->isError());
        QVERIFY(state().loadError());

        picked.clear();
        showSnack(shell()->page(), QString());
        QVERIFY(!pickBackupFile(shell()->page()));
        restoreFromFile(shell()->page(), state());
        QVERIFY(!panel());
        QVERIFY(state().loadError());
    }

    // Back up: the day's name, the whole backup text in the chosen file, "Backup saved."; a cancel
    // shows nothing; a damaged document is left out with a word, never stopping the backup.
    void backUp() {
        shop = std::make_unique<test::TempState>(LocalTime::fromParts(2025, 3, 7, 10));
        shop->open();
        setLanguage(q("en"));
        state().data().settings.storeName = q("Larkspur Pharmacy");
        state().data().settings.setupDone = true;
        state().commitSettings().waitForFinished();
        showRoot();

        savePath.clear();
        saveBackupFile(shell()->page(), state());
        QCOMPARE(savedName, q("calvera-backup-2025-03-07.json"));
        QVERIFY(!host() || host()->message().isEmpty());

        savePath = files.filePath(q("saved.json"));
        saveBackupFile(shell()->page(), state());
        QCOMPARE(host()->message(), q("Backup saved."));
        QVERIFY(!host()->isError());
        QFile saved(savePath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY(text.startsWith("{\"format\":\"norvale-calvera-backup\",\"version\":1,\"exportedAt\":\"2025-03-07T10:00:00"));
        QVERIFY(text.contains("Larkspur Pharmacy"));

        QVERIFY(shop->put(q("customers.json"), "[{"));
        saveBackupFile(shell()->page(), state());
        QCOMPARE(host()->message(), q("Backup saved. Left out, as damaged: customers.json"));
        QFile again(savePath);
        QVERIFY(again.open(QIODevice::ReadOnly));
        const QByteArray withoutCustomers = again.readAll();
        QVERIFY(withoutCustomers.contains("Larkspur Pharmacy"));
        QVERIFY(!withoutCustomers.contains("customers.json"));
        savePath.clear();
    }
};

}  // namespace calvera

QTEST_MAIN(calvera::BackupFlowsTest)
#include "backup_flows_test.moc"
