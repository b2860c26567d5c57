#pragma once
// The application started as the program starts it (appMain), over a data folder of its own under a
// temporary data location, in a shown window: for screen tests of what the whole window does (its
// notices, its closing). The update check asks a closed port, so it fails at once.

#include "frame/app_state.h"
#include "frame/title_bar/update_service.h"
#include "frame/screens/app_root.h"
#include "frame/screens/entry.h"
#include "frame/screens/home_shell.h"
#include "storage/data_folder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace calvera::test {

struct AppWindow {
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QWidget> window;
    AppState* state = nullptr;

    // The data folder's directory, and a document's file in it.
    QString folderPath() const { return home->path() + QStringLiteral("/Norvale/Calvera/calvera"); }
    QString fileOf(const QString& doc) const { return folderPath() + QLatin1Char('/') + doc + QStringLiteral(".json"); }
    // A store over the same folder, as the next start reads it.
    DataFolder folder() const { return DataFolder(QStringLiteral("calvera"), home->path() + QStringLiteral("/Norvale/Calvera")); }

    // A new data location; put() writes documents there before start().
    void prepare() {
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        qputenv("XDG_DATA_HOME", home->path().toLocal8Bit());
        QApplication::setOrganizationName(QStringLiteral("Norvale"));
        QApplication::setApplicationName(QStringLiteral("Calvera"));
    }
    // Writes bytes as the document's file, as if an earlier run had left them.
    void put(const QString& doc, const QByteArray& bytes) const {
        QVERIFY(QDir().mkpath(folderPath()));
        QFile f(fileOf(doc));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // Starts the application in a shown window of that size and waits for its load.
    void start(QSize size = {1000, 760}) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        state = appMain(window.get(), new UpdateService(QStringLiteral("http://127.0.0.1:9"), window.get()));
        QVERIFY(state);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(state->loaded());
    }
    HomeShell* shell() const {
        auto* root = window ? window->findChild<AppRoot*>() : nullptr;
        return root ? qobject_cast<HomeShell*>(root->home()) : nullptr;
    }
    // Ends the application (its writes waited for) and forgets the data location.
    void end() {
        if (state) state->store().folder().setFaultsForTests({});
        window.reset();
        state = nullptr;
        home.reset();
    }
};

}  // namespace calvera::test
