// The update check against a small HTTP server on the loopback interface: the badge in the title
// bar, the one request of the run, the limits on time and on the answer, and the dialog.
#include "frame/title_bar/app_header.h"
#include "frame/title_bar/core_text.h"
#include "frame/title_bar/fonts.h"
#include "frame/title_bar/update_badge.h"
#include "frame/title_bar/update_check.h"
#include "frame/title_bar/update_dialog.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "frame/update_version.h"
#include "screen_shots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace calvera;

namespace {

// The program's own version with its last number raised by one: a newer version.
QString newerVersion() {
    QStringList parts = appVersion().split(u'.');
    while (parts.size() < 3) parts << QStringLiteral("0");
    parts[2] = QString::number(parts[2].toLongLong() + 1);
    return parts.mid(0, 3).join(u'.');
}

// Answers every request with one configured reply, after a delay; with a trickle interval, the
// status line and headers go at once and the body one byte per interval.
class TestServer : public QTcpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
        int trickleMs = 0;
        bool contentLength = true;
    };

    explicit TestServer(Reply reply) : reply_(std::move(reply)) {
        if (!listen(QHostAddress::LocalHost)) qFatal("test server cannot listen");
        connect(this, &QTcpServer::newConnection, this, &TestServer::accept);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    const QList<QByteArray>& requests() const { return requests_; }

private:
    void accept() {
        while (QTcpSocket* socket = nextPendingConnection()) {
            socket->setParent(this);
            auto head = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                head->append(socket->readAll());
                if (!head->contains("\r\n\r\n") || socket->property("answered").toBool()) return;
                socket->setProperty("answered", true);
                requests_ << head->left(head->indexOf("\r\n\r\n"));
                QTimer::singleShot(reply_.delayMs, socket, [this, socket] { answer(socket); });
            });
        }
    }

    void answer(QTcpSocket* socket) {
        QByteArray headers = "HTTP/1.1 " + QByteArray::number(reply_.status) + " Status\r\n";
        if (reply_.contentLength)
            headers += "Content-Length: " + QByteArray::number(reply_.body.size()) + "\r\n";
        headers += "Content-Type: text/plain\r\nConnection: close\r\n\r\n";
        if (reply_.trickleMs <= 0) {
            socket->write(headers + reply_.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(headers);
        auto* drip = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(drip, &QTimer::timeout, socket, [this, socket, sent, drip] {
            if (*sent < reply_.body.size()) socket->write(reply_.body.mid((*sent)++, 1));
            if (*sent == reply_.body.size()) {
                drip->stop();
                socket->disconnectFromHost();
            }
        });
        drip->start(reply_.trickleMs);
    }

    Reply reply_;
    QList<QByteArray> requests_;
};

// A window with a title bar at the top, as the loading screen and the home shell have.
struct HeaderWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    AppHeader* header = nullptr;

    explicit HeaderWindow(int width = 760, int height = 420) {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header = new AppHeader(window.get());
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

    // A fresh run's check against server.
    void startRun(const TestServer& server) {
        forgetUpdateChecksForTests();
        setDownloadBaseForTests(server.base());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(loadFonts());
        setOpenExternalForTests([this](const QUrl& url) { opened << url; });
    }
    void init() { opened.clear(); }
    void cleanup() {
        forgetUpdateChecksForTests();
        setDownloadBaseForTests({});
        applyTheme(*qApp, lightTheme());
    }
    void cleanupTestCase() {
        setOpenExternalForTests({});
        setTextHook({});
        setLanguage(QStringLiteral("en"));
        applyUiLanguage(QStringLiteral("en"));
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
        startRun(server);

        HeaderWindow w;
        UpdateCheck* check = checkForUpdate();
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
        startRun(server);
        HeaderWindow w;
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
        startRun(server);
        // The loading screen's title bar and the home shell's, built while the answer is pending.
        HeaderWindow loading;
        HeaderWindow home;
        QVERIFY(!loading.badge()->isVisible() && !home.badge()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(loading.badge()->isVisible() && home.badge()->isVisible(), 5000);
        // A title bar built later shows the known result at once.
        HeaderWindow later;
        QVERIFY(later.badge()->isVisible());
        QCOMPARE(*later.badge()->version(), newerVersion());
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 1);
    }

    void requestIsLimitedToSixSecondsInAll() {
        // One server says nothing for 7 seconds; the other starts its answer at once and sends the
        // version a byte a second, so that it is never idle but needs 7 seconds in all.
        const QByteArray newer = newerVersion().toLatin1();
        TestServer silent({200, newer, 7000});
        TestServer slow({200, newer + QByteArray(7 - newer.size(), ' '), 0, 1000});
        QVERIFY(newer.size() <= 7);
        startRun(silent);
        QElapsedTimer clock;
        clock.start();
        HeaderWindow w;
        UpdateCheck* check = checkForUpdate();
        setDownloadBaseForTests(slow.base());
        UpdateCheck* trickled = fetchLatestVersion();

        QTRY_VERIFY_WITH_TIMEOUT(check->isFinished() && trickled->isFinished(), 8000);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= kUpdateRequestTimeoutMs - 100 && elapsed < 6800,
                 qPrintable(QString::number(elapsed)));
        QVERIFY(!check->version() && !trickled->version());
        QVERIFY(!w.badge()->isVisible());
        QCOMPARE(slow.requests().size(), 1);

        // The failed check is the run's result: a later title bar asks nobody.
        HeaderWindow later;
        QCOMPARE(checkForUpdate(), check);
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
        applyTheme(*qApp, dark ? darkTheme() : lightTheme());
        setTextHook(translateWith);
        setLanguage(language);
        applyUiLanguage(language);
        TestServer server({200, newerVersion().toLatin1()});
        startRun(server);

        HeaderWindow w;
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

        setTextHook({});
        setLanguage(QStringLiteral("en"));
        applyUiLanguage(QStringLiteral("en"));
    }
};

QTEST_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
