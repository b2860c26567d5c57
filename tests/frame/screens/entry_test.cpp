// The application started as the program starts it: the window's caption once the entry point has
// filled the window. The data folder is a temporary one, and the update check asks a closed port.
#include "frame/app_state.h"
#include "frame/title_bar/update_check.h"
#include "frame/screens/entry.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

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
        setDownloadBaseForTests(QStringLiteral("http://127.0.0.1:9"));
        QApplication::setOrganizationName(QStringLiteral("Norvale"));
        QApplication::setApplicationName(QStringLiteral("Calvera"));
    }

    void captionIsTheProductName() {
        auto window = std::make_unique<QWidget>();
        AppState* state = appMain(window.get());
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
};

}  // namespace calvera

QTEST_MAIN(calvera::EntryTest)
#include "entry_test.moc"
