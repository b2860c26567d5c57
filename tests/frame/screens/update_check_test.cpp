// The update check against a small HTTP server on the loopback interface: the badge in the title
// bar, the one request of the run, the limits on time and on the answer, and the dialog.
#include "frame/title_bar/app_header.h"
#include "frame/title_bar/fonts.h"
#include "frame/title_bar/update_badge.h"
#include "frame/title_bar/update_check.h"
#include "frame/title_bar/update_dialog.h"
#include "frame/title_bar/update_service.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "frame/update_version.h"
#include "screen_shots.h"
#include "support/look.h"
#include "support/version_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace calvera;
using calvera::test::newerVersion;
using TestServer = calvera::test::VersionServer;

namespace {

// A window with a title bar at the top, as the loading screen and the home shell have.
struct HeaderWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    AppHeader* header = nullptr;

    explicit HeaderWindow(UpdateService& updates, int width = 760, int height = 420) {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header = new AppHeader(&updates, window.get());
        column->addWidget(header);
        auto* page = new QLabel(QStringLiteral("Page"), window.get());
        page->setAlignment(Qt::AlignCenter);
        column->addWidget(page, 1);
        window->resize(width, height);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
    }
    UpdateBadge* badge() const { return qobject_cast<UpdateBadge*>(header->trailingWidget()); }
    UpdateDialog* dialog() const { return window->findChild<UpdateDialog*>(); }
};

void saveShot(QWidget* w, const QString& name) { QVERIFY(shots::save(*w, name)); }

const QByteArray kVersionRequest = "GET /downloads/calvera.version HTTP/1.1";

}  // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT

private:
    QList<QUrl> opened;
    // The run of the test function; its checks and its browser end with it.
    std::unique_ptr<UpdateService> updates;

    // A fresh run's update service against server, whose browser records what it is asked to open.
    UpdateService& startRun(const TestServer& server) {
        updates = std::make_unique<UpdateService>(server.base());
        updates->setOpener([this](const QUrl& url) { opened << url; });
        return *updates;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(loadFonts()); }
    void init() { opened.clear(); }
    void cleanup() {
        updates.reset();
        test::applyLook(false, QStringLiteral("en"));
    }

    void badgeFollowsTheAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("contentLength");
        QTest::addColumn<bool>("badge");
        const QByteArray newer = newerVersion().toLatin1();
        const QByteArray padding(kMaxVersionFileBytes, ' ');
        QTest::newRow("newer") << 200 << newer << true << true;
        QTest::newRow("newer, line break") << 200 << newer + "\r\n" << true << true;
        QTest::newRow("newer, no length") << 200 << newer + "\n" << false << true;
        QTest::newRow("same") << 200 << appVersion().toLatin1() << true << false;
        QTest::newRow("same, build") << 200 << appVersion().toLatin1() + "+3" << true << false;
        QTest::newRow("newer, build") << 200 << newer + "+7" << true << true;  // e.g. 1.0.3+7
        QTest::newRow("newer, build, line break") << 200 << newer + "+7\n" << true << true;
        QTest::newRow("older") << 200 << QByteArray("0.0.1") << true << false;
        QTest::newRow("404") << 404 << newer << true << false;
        QTest::newRow("500") << 500 << newer << true << false;
        QTest::newRow("empty") << 200 << QByteArray() << true << false;
        QTest::newRow("letter v") << 200 << "v" + newer << true << false;
        // Each of these reads as newer by its leading numbers but is no plain version number.
        QTest::newRow("markup") << 200 << newer + ".<b>now</b>" << true << false;
        QTest::newRow("two lines") << 200 << QByteArray("99.0\nInstall now") << true << false;
        QTest::newRow("build, words") << 200 << newer + "+7 beta" << true << false;
        QTest::newRow("html") << 200 << QByteArray("<html><body>Not found</body></html>") << true << false;
        // Longer than a version file can be, though white space after the version.
        QTest::newRow("long, white space") << 200 << newer + padding << true << false;
        QTest::newRow("long, no length") << 200 << newer + padding << false << false;
        QTest::newRow("a megabyte") << 200 << newer + QByteArray(1 << 20, '\n') << true << false;
    }
    void badgeFollowsTheAnswer() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, contentLength);
        QFETCH(bool, badge);
        TestServer server({status, body, 0, 0, contentLength});
        UpdateService& run = startRun(server);

        HeaderWindow w(run);
        UpdateCheck* check = run.check();
        QVERIFY(check);
        QTRY_VERIFY_WITH_TIMEOUT(check->isFinished(), 5000);
        QCOMPARE(w.badge()->isVisible(), badge);
        QCOMPARE(w.badge()->version().has_value(), badge);
        if (badge) QCOMPARE(*w.badge()->version(), QString::fromLatin1(body).trimmed());
        // One plain GET of the version file, with nothing of the shop in it.
        QCOMPARE(server.requests().size(), 1);
        const QByteArray request = server.requests().constFirst();
        QVERIFY2(request.startsWith(kVersionRequest + "\r\n"), request.constData());
        QVERIFY(!request.contains("Cookie"));
        // Uncompressed, so that the limit on the body holds for the bytes that arrive.
        QVERIFY(request.contains("\r\nAccept-Encoding: identity"));
        QVERIFY(!request.contains("Content-Length"));
    }

    void badgeOpensTheDialog() {
        TestServer server({200, newerVersion().toLatin1() + "\n"});
        HeaderWindow w(startRun(server));
        UpdateBadge* badge = w.badge();
        QTRY_VERIFY_WITH_TIMEOUT(badge->isVisible(), 5000);
        QCOMPARE(badge->text(), QStringLiteral("Update"));
        QCOMPARE(badge->palette().color(QPalette::ButtonText), QColor(0xFF, 0x98, 0x00));
        QCOMPARE(badge->geometry().right(), w.header->width() - 1 - 8);

        const QString message =
            QStringLiteral("Version %1 is ready (you have %2). Download and install it over this one; "
                           "your records stay as they are.")
                .arg(newerVersion(), appVersion());

        // "Later" closes without opening anything; the badge stays.
        QTest::mouseClick(badge, Qt::LeftButton);
        QPointer<UpdateDialog> dialog = w.dialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Update available"));
        QCOMPARE(dialog->messageLabel()->text(), message);
        QCOMPARE(dialog->messageLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->laterButton()->text(), QStringLiteral("Later"));
        QCOMPARE(dialog->downloadButton()->text(), QStringLiteral("Download update"));
        QVERIFY(w.window->rect().contains(dialog->box()->geometry()));
        QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(opened.isEmpty());
        QVERIFY(badge->isVisible());

        // Escape closes it the same way.
        QTest::mouseClick(badge, Qt::LeftButton);
        dialog = w.dialog();
        QVERIFY(dialog);
        QTest::keyClick(dialog->box(), Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(opened.isEmpty());

        // "Download update" closes it and hands the installer's address to the browser.
        QTest::mouseClick(badge, Qt::LeftButton);
        dialog = w.dialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->downloadButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(opened, QList<QUrl>{QUrl(server.base() + QStringLiteral("/downloads/calvera-setup.exe"))});
        QVERIFY(badge->isVisible());
        QCOMPARE(server.requests().size(), 1);
    }

    void titleBarsShareOneRequest() {
        TestServer server({200, newerVersion().toLatin1(), 300});
        UpdateService& run = startRun(server);
        // The loading screen's title bar and the home shell's, built while the answer is pending.
        HeaderWindow loading(run);
        HeaderWindow home(run);
        QVERIFY(!loading.badge()->isVisible() && !home.badge()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(loading.badge()->isVisible() && home.badge()->isVisible(), 5000);
        // A title bar built later shows the known result at once.
        HeaderWindow later(run);
        QVERIFY(later.badge()->isVisible());
        QCOMPARE(*later.badge()->version(), newerVersion());
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 1);
    }

    void eachServiceKeepsItsOwnRun() {
        // Two windows with a service each: neither follows the other's check or shows its texts.
        TestServer newer({200, newerVersion().toLatin1()});
        TestServer same({200, appVersion().toLatin1()});
        UpdateService& first = startRun(newer);
        first.setTextFunction([](const QString& text, const TextArgs&) { return text.toUpper(); });
        UpdateService second(same.base());
        HeaderWindow a(first);
        HeaderWindow b(second);
        QVERIFY(first.check() != second.check());
        QTRY_VERIFY_WITH_TIMEOUT(first.check()->isFinished() && second.check()->isFinished(), 5000);
        QVERIFY(a.badge()->isVisible());
        QVERIFY(!b.badge()->isVisible());
        QCOMPARE(a.badge()->text(), QStringLiteral("UPDATE"));
        QCOMPARE(b.badge()->text(), QStringLiteral("Update"));
        QCOMPARE(newer.requests().size(), 1);
        QCOMPARE(same.requests().size(), 1);

        // A new run asks again, with nothing left of the one before.
        UpdateService& next = startRun(newer);
        HeaderWindow c(next);
        QTRY_VERIFY_WITH_TIMEOUT(c.badge()->isVisible(), 5000);
        QCOMPARE(c.badge()->text(), QStringLiteral("Update"));
        QCOMPARE(newer.requests().size(), 2);
    }

    void requestIsLimitedToSixSecondsInAll() {
        // One server says nothing for 7 seconds; the other starts its answer at once and sends the
        // version a byte a second, so that it is never idle but needs 7 seconds in all.
        const QByteArray newer = newerVersion().toLatin1();
        TestServer silent({200, newer, 7000});
        TestServer slow({200, newer + QByteArray(7 - newer.size(), ' '), 0, 1000});
        QVERIFY(newer.size() <= 7);
        UpdateService& run = startRun(silent);
        const UpdateService slowServer(slow.base());
        QElapsedTimer clock;
        clock.start();
        HeaderWindow w(run);
        UpdateCheck* check = run.check();
        UpdateCheck* trickled = fetchLatestVersion(slowServer.versionFileUrl(), &run);

        QTRY_VERIFY_WITH_TIMEOUT(check->isFinished() && trickled->isFinished(), 8000);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= kUpdateRequestTimeoutMs - 100 && elapsed < 6800,
                 qPrintable(QString::number(elapsed)));
        QVERIFY(!check->version() && !trickled->version());
        QVERIFY(!w.badge()->isVisible());
        QCOMPARE(slow.requests().size(), 1);

        // The failed check is the run's result: a later title bar asks nobody.
        HeaderWindow later(run);
        QCOMPARE(run.check(), check);
        QVERIFY(!later.badge()->isVisible());
        QCOMPARE(silent.requests().size(), 1);
    }

    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light") << false << QStringLiteral("en");
        QTest::newRow("dark") << true << QStringLiteral("en");
        QTest::newRow("rtl") << false << QStringLiteral("ar");
    }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        test::applyLook(dark, language);
        TestServer server({200, newerVersion().toLatin1()});
        UpdateService& run = startRun(server);
        run.setTextFunction(translateWith);

        HeaderWindow w(run);
        QTRY_VERIFY_WITH_TIMEOUT(w.badge()->isVisible(), 5000);
        QCOMPARE(w.badge()->text(), translate(QStringLiteral("Update")));
        if (language == QStringLiteral("ar")) {
            QVERIFY(w.badge()->text() != QStringLiteral("Update"));
            // The badge stands at the end of the title bar, on the left.
            QCOMPARE(w.badge()->x(), 8);
        }
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        saveShot(w.header, QStringLiteral("update-badge-%1.png").arg(name));

        QTest::mouseClick(w.badge(), Qt::LeftButton);
        QPointer<UpdateDialog> dialog = w.dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->messageLabel()->text().contains(newerVersion()));
        saveShot(w.window.get(), QStringLiteral("update-dialog-%1.png").arg(name));
        dialog->dismiss();
    }
};

QTEST_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
