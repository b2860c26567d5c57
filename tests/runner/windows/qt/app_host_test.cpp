// The application library loaded as the Qt engine loads it: the built library file opened by its
// path, its entry looked up by name and called with an offscreen view. The first start fills the
// view and goes on; a second program on the same data folder (this test started again) is told to
// end, with the exit code of the Linux program's second start. A close of the host's window reaches
// the application through its close entry. The data folder is a temporary one,
// placed by the same organisation and application names as the program's.
#include "app_host.h"
#include "calvera_product.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>

namespace calvera::qt_engine {

namespace {

const QString appLibrary = QStringLiteral(CALVERA_APP_LIBRARY);

void nameTheApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral(CALVERA_COMPANY_NAME));
    QCoreApplication::setApplicationName(QStringLiteral(CALVERA_PRODUCT_NAME));
}

// The first widget under `root` whose class is `className` (the test does not link the
// application library, so it knows its classes only by name).
QObject* findByClass(QObject* root, const char* className) {
    for (QObject* child : root->findChildren<QObject*>())
        if (std::strcmp(child->metaObject()->className(), className) == 0) return child;
    return nullptr;
}

// The second program: starts the application as the engine does and says what it was told.
int startAgain() {
    ensureApplication({});
    nameTheApplication();
    const std::unique_ptr<AppLibrary> app = AppLibrary::load(appLibrary);
    if (!app) return 90;
    const StartedView started = startView(app->entry(), 1280, 720, {});
    const CalveraAppStatus status = started.status;
    std::printf("%s %d %s\n", status.action == CalveraAppEnd ? "end" : "go-on", status.exitCode,
                started.view ? "view" : "no-view");
    std::fflush(stdout);
    return status.action == CalveraAppEnd ? status.exitCode : 0;
}

}  // namespace

class AppHostTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dataHome;
    std::unique_ptr<QWidget> first;

    QString folder() const {
        return dataHome.path() + QStringLiteral("/" CALVERA_COMPANY_NAME "/" CALVERA_PRODUCT_NAME "/calvera");
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dataHome.isValid());
        // The default data folder lies under the platform's data location, here a temporary one.
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        nameTheApplication();
    }

    void onlyTheExportedEntryIsFound_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("found");
        QTest::newRow("the application's entry") << appLibrary << QByteArray() << true;
        QTest::newRow("the same, by its name") << appLibrary << QByteArray(CALVERA_APP_ENTRY_NAME) << true;
        // The C++ entry behind it has no plain name a host could find.
        QTest::newRow("the C++ entry") << appLibrary << QByteArray("appMain") << false;
        QTest::newRow("a name it does not export") << appLibrary << QByteArray("calveraAppMain2") << false;
        QTest::newRow("a relative path") << QFileInfo(appLibrary).fileName() << QByteArray() << false;
        QTest::newRow("no such file") << dataHome.filePath(QStringLiteral("app.so")) << QByteArray() << false;
    }

    void onlyTheExportedEntryIsFound() {
        QFETCH(QString, path);
        QFETCH(QByteArray, entry);
        QFETCH(bool, found);
        const std::unique_ptr<AppLibrary> app = AppLibrary::load(path, entry.isNull() ? nullptr : entry.constData());
        QCOMPARE(app != nullptr, found);
        if (app) QVERIFY(app->entry());
    }

    void firstStartFillsTheView() {
        const std::unique_ptr<AppLibrary> app = AppLibrary::load(appLibrary);
        QVERIFY(app);
        bool adopted = false;
        StartedView started = startView(app->entry(), 1280, 720, [&adopted](QWidget& view) {
            // The host sees the native view before the application does.
            adopted = view.testAttribute(Qt::WA_NativeWindow) && view.layout() == nullptr;
            return true;
        });
        QCOMPARE(started.status.action, int(CalveraAppGoOn));
        QVERIFY(adopted);
        first = std::move(started.view);
        QVERIFY(first);
        // The view holds the application's root, which shows the home once the data has loaded.
        QVERIFY(first->layout());
        QVERIFY(findByClass(first.get(), "calvera::AppRoot"));
        QCOMPARE(first->windowTitle(), QStringLiteral("Calvera"));
        QVERIFY(first->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        QTRY_VERIFY_WITH_TIMEOUT(findByClass(first.get(), "calvera::HomeShell"), 15000);
        // The data folder is the one the program's names place.
        QVERIFY(QFileInfo(folder()).isDir());
    }

    void secondStartOnTheSameFolderEnds() {
        QVERIFY(first);
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No shop language is saved yet: the message is in the device's, English here.
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-again")});
        QVERIFY(second.waitForFinished(30000));
        const QString said = QString::fromUtf8(second.readAllStandardOutput()).trimmed();
        const QString why = QString::fromUtf8(second.readAllStandardError());
        QCOMPARE(said, QStringLiteral("end 1 no-view"));
        QVERIFY2(why.contains(QStringLiteral("Calvera is already running.")), qPrintable(why));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        // The first program goes on.
        QVERIFY(first->isVisible());
    }

    // The user's close of the host's window goes to the application through its close entry; with
    // nothing left to save, the application lets the window close at once.
    void closeRequestReachesTheApplication() {
        QVERIFY(first);
        const std::unique_ptr<AppLibrary> app = AppLibrary::load(appLibrary);
        QVERIFY(app);
        QVERIFY(app->close());
        QVERIFY(findByClass(first.get(), "calvera::CloseGuard"));
        int closes = 0;
        CloseRelay relay(*app, *first, [&closes] { ++closes; });
        relay.request();
        QCOMPARE(closes, 1);
        // A view the application did not start in closes at once as well.
        QWidget other;
        CloseRelay otherRelay(*app, other, [&closes] { ++closes; });
        otherRelay.request();
        QCOMPARE(closes, 2);
    }

    void cleanupTestCase() {
        // Waits for the first program's load and writes.
        first.reset();
    }
};

}  // namespace calvera::qt_engine

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--start-again") == 0) return calvera::qt_engine::startAgain();
    QApplication application(argc, argv);
    calvera::qt_engine::AppHostTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "app_host_test.moc"
