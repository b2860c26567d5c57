// The application started as the program starts it: the window's caption once the entry point has
// filled the window, and the update check its title bars share. The data folder is a temporary one,
// and the update check asks a server of the test's own.
#include "frame/app_state.h"
#include "frame/title_bar/app_header.h"
#include "frame/title_bar/update_badge.h"
#include "frame/title_bar/update_check.h"
#include "frame/title_bar/update_service.h"
#include "frame/screens/app_root.h"
#include "frame/screens/entry.h"
#include "frame/screens/home_shell.h"
#include "frame/screens/loading_screen.h"
#include "storage/folder_lock.h"
#include "support/version_server.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace calvera {

class EntryTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dataHome;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dataHome.isValid());
        // The default data folder lies under the platform's data location, here a temporary one.
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        QApplication::setOrganizationName(QStringLiteral("Norvale"));
        QApplication::setApplicationName(QStringLiteral("Calvera"));
    }

    void captionIsTheProductName() {
        auto window = std::make_unique<QWidget>();
        // A closed port: the check fails at once.
        AppState* state = appMain(window.get(), new UpdateService(QStringLiteral("http://127.0.0.1:9"), window.get()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(state->loaded());
        QCOMPARE(window->windowTitle(), QStringLiteral("Calvera"));
        // The platform shows the title followed by the application's display name unless the
        // title already ends with it: the caption reads "Calvera" alone.
        const QString display = QGuiApplication::applicationDisplayName();
        QVERIFY2(window->windowTitle().endsWith(display), qPrintable(display));
        QCOMPARE(display, QStringLiteral("Calvera"));
        QCOMPARE(window->windowHandle()->title(), QStringLiteral("Calvera"));
        state->store().drain();
        window.reset();
    }

    void titleBarsFollowTheServiceHandedIn() {
        test::VersionServer server({200, test::newerVersion().toLatin1(), 300});
        auto window = std::make_unique<QWidget>();
        auto* updates = new UpdateService(server.base(), window.get());
        AppState* state = appMain(window.get(), updates);
        auto* root = window->findChild<AppRoot*>();
        QVERIFY(root);
        // The loading screen's title bar has started the check of the run.
        auto* loading = qobject_cast<LoadingScreen*>(root->loadingScreen());
        QVERIFY(loading);
        QVERIFY(qobject_cast<UpdateBadge*>(loading->header()->trailingWidget()));
        QTRY_COMPARE(server.requests().size(), 1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(state->loaded());
        QPointer<HomeShell> home = qobject_cast<HomeShell*>(root->home());
        QVERIFY(home);
        // Before the set-up is done the home shows only the set-up screen; afterwards its title bar.
        state->data().settings.setupDone = true;
        state->notify();
        QTRY_VERIFY(home->header());
        auto* badge = qobject_cast<UpdateBadge*>(home->header()->trailingWidget());
        QVERIFY(badge);
        QTRY_VERIFY_WITH_TIMEOUT(badge->isVisible(), 5000);
        QCOMPARE(*badge->version(), test::newerVersion());
        // Its texts go through the translations (English here) and the run asked the server once.
        QCOMPARE(badge->text(), QStringLiteral("Update"));
        QCOMPARE(updates->check()->version(), badge->version());
        QCOMPARE(server.requests().size(), 1);
        state->store().drain();
        window.reset();
    }

    // A second program on the folder leaves it to the first, and makes no window.
    void secondProgramLeavesTheFolderAlone() {
        const std::unique_ptr<FolderLock> first = FolderLock::claim(DataFolder());
        QVERIFY(first);
        auto window = std::make_unique<QWidget>();
        QCOMPARE(appMain(window.get(), new UpdateService(QStringLiteral("http://127.0.0.1:9"), window.get())), nullptr);
        QVERIFY(!window->findChild<AppRoot*>());
    }

    // A data folder that cannot be made (a file stands where it should be) can have no lock: the
    // start names it, says why, and ends, as a second program does; nothing is made.
    void unusableDataFolderIsNamedAndTheProgramEnds() {
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Norvale"))));
        QFile blocker(home.filePath(QStringLiteral("Norvale/Calvera")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QByteArray kept = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        auto window = std::make_unique<QWidget>();
        AppState* state = nullptr;
        const QString said = errorStreamOf([&] {
            state = appMain(window.get(), new UpdateService(QStringLiteral("http://127.0.0.1:9"), window.get()));
        });
        qputenv("XDG_DATA_HOME", kept);
        QCOMPARE(state, nullptr);
        QVERIFY(!window->findChild<AppRoot*>());
        const QString folder = QDir::toNativeSeparators(home.filePath(QStringLiteral("Norvale/Calvera/calvera")));
        QVERIFY2(said.contains(QStringLiteral("The data folder %1 cannot be written").arg(folder)), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("it cannot be created")), qPrintable(said));
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
    }

    // A program whose company name is missing (no version information) cannot place its data
    // folder, so it can have no lock: the folder it tried is named at start and the program ends;
    // nothing is made anywhere.
    void unplacedDataFolderIsNamedAndTheProgramEnds() {
        QTemporaryDir home;
        const QByteArray kept = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QApplication::setOrganizationName(QString());
        auto window = std::make_unique<QWidget>();
        AppState* state = nullptr;
        const QString said = errorStreamOf([&] {
            state = appMain(window.get(), new UpdateService(QStringLiteral("http://127.0.0.1:9"), window.get()));
        });
        QApplication::setOrganizationName(QStringLiteral("Norvale"));
        qputenv("XDG_DATA_HOME", kept);
        QCOMPARE(state, nullptr);
        QVERIFY(!window->findChild<AppRoot*>());
        const QString tried = QDir::toNativeSeparators(home.path() + QStringLiteral("//Calvera/calvera"));
        QVERIFY2(said.contains(tried), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("company or product name")), qPrintable(said));
        window.reset();
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

private:
    // What work writes on the error stream.
    static QString errorStreamOf(const std::function<void()>& work) {
        QTemporaryFile file;
        if (!file.open()) return QStringLiteral("(no file)");
        std::fflush(stderr);
        const int saved = ::dup(2);
        ::dup2(file.handle(), 2);
        work();
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        file.seek(0);
        return QString::fromUtf8(file.readAll());
    }
};

}  // namespace calvera

QTEST_MAIN(calvera::EntryTest)
#include "entry_test.moc"
