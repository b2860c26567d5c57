/*
 * Runs the start-up load against temporary data folders and checks what the state and the root
 * window make of it. Each test builds an AppState over its own folder with a fixed clock, and any
 * documents must be written before the load begins. The root window starts on the loading screen
 * and moves to the home shell when the load ends. The tests for a damaged document and for an
 * unknown language need no window and call the blocking load instead.
 */
#include "frame/app_state.h"
#include "frame/screens/app_root.h"
#include "frame/screens/loading_screen.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "frame/title_bar/fonts.h"
#include "screen_shots.h"
#include "support/look.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace calvera {

namespace {

// The name given here is the subfolder that holds the documents, which is why the tests write
// theirs under "/calvera" in the temporary folder.
std::unique_ptr<JsonStore> storeIn(const QTemporaryDir& dir) {
    return std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir.path()));
}

Clock fixedClock() {
    return [] { return LocalTime::fromParts(2025, 6, 1, 10, 0, 0); };
}

// Every file of the data folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Keyed by path, so comparing two snapshots reveals added, missing and altered files, whatever
    // order the folder is listed in.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.insert(path, f.readAll());
    }
    return files;
}

// A failed QVERIFY returns only from this helper: the test is marked as failed, but its function
// carries on.
void saveShot(QWidget& w, const QString& name) { QVERIFY(shots::save(w, name + QStringLiteral(".png"))); }

}  // namespace

class AppRootTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { loadFonts(); }

    // A load chooses the process's language and a test may change its look: each test leaves both
    // as it found them, even when it fails half-way, so that one failure does not spread.
    void cleanup() {
        test::applyLook(false, QStringLiteral("en"));
    }

    void emptyFolderLoadsAndShowsHome() {
        QTemporaryDir dir;
        AppState state(storeIn(dir), fixedClock());
        AppRoot root(state);
        root.resize(1280, 720);
        QVERIFY(root.loadingScreen() != nullptr);
        QVERIFY(root.home() == nullptr);
        QSignalSpy changed(&state, &AppState::changed);
        QFuture<void> done = state.startLoad();
        // Keeps the event loop running while it waits, so that the load's result can be delivered.
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(changed.count(), 1);
        QVERIFY(state.loaded());
        QVERIFY(!state.loadError().has_value());
        // Without stored settings the device's language is used, unlike an unknown stored code,
        // which falls back to English.
        QCOMPARE(currentLanguageCode(), deviceLanguage());
        QVERIFY(root.home() != nullptr);
        // Retried, because the loading screen may outlast the arrival of the home shell by some
        // turns of the event loop.
        QTRY_VERIFY(root.loadingScreen() == nullptr);
        QVERIFY(!state.data().settings.setupDone);
        // Nothing is written during start-up.
        QVERIFY(snapshot(dir.path()).isEmpty());
    }

    void damagedHeldSalesKeepsDocumentsUntouched() {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/calvera"));
        const QString folder = dir.path() + QStringLiteral("/calvera");
        auto write = [&](const QString& file, const QByteArray& bytes) {
            QFile f(folder + QLatin1Char('/') + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // These settings are readable in themselves. That setupDone is still false after the load
        // shows that one damaged document keeps the sound ones out of memory too.
        write(QStringLiteral("settings.json.json"), R"({"storeName":"Corner","setupDone":true,"language":"de"})");
        write(QStringLiteral("held.json.json"), R"([{"id":5,"lines":[]}])");  // an id that is a number
        const auto before = snapshot(folder);

        AppState state(storeIn(dir), fixedClock());
        state.load();
        QVERIFY(state.loaded());
        QCOMPARE(state.loadError().value_or(QString()), AppState::kLoadErrorText);
        QVERIFY(state.data().products.size() == 0);
        QVERIFY(!state.data().settings.setupDone);
        // The empty data must never replace the unreadable documents.
        QFuture<void> commit = state.commitSettings();
        bool failed = false;
        try {
            // Waiting rethrows the error held in the future. The flag makes the test fail as well
            // when the commit goes through without an error.
            commit.waitForFinished();
        } catch (const AppError& e) {
            failed = e.message() == AppState::kLoadErrorText;
        }
        QVERIFY(failed);
        // Lets pending writes finish first, so that a late one would show in the comparison.
        state.store().drain();
        QCOMPARE(snapshot(folder), before);
    }

    void languageFromSettingsAndUnknownCodes() {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/calvera"));
        QFile f(dir.path() + QStringLiteral("/calvera/settings.json.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"language":"xx","setupDone":true})");
        // QFile buffers its writes, so the file must be closed before the load reads it.
        f.close();
        AppState state(storeIn(dir), fixedClock());
        state.load();
        QCOMPARE(currentLanguageCode(), QStringLiteral("en"));
        QVERIFY(state.data().settings.setupDone);
    }

    void loadingScreenShots() {
        for (bool dark : {false, true}) {
            applyTheme(*qApp, dark ? darkTheme() : lightTheme());
            QTemporaryDir dir;
            AppState state(storeIn(dir), fixedClock());
            // The load is never started here, so the root stays on its loading screen for the
            // picture.
            AppRoot root(state);
            root.resize(900, 520);
            root.show();
            saveShot(root, dark ? QStringLiteral("app-root-loading-dark") : QStringLiteral("app-root-loading-light"));
        }
    }
};

}  // namespace calvera

QTEST_MAIN(calvera::AppRootTest)
#include "app_root_test.moc"
