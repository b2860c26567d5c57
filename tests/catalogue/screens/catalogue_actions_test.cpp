// The catalogue-wide actions driven offscreen: the products export through the save dialog and
// the settings screen's "Add example products", with their messages and failures.
#include "catalogue/example_products.h"
#include "catalogue/products_export.h"
#include "catalogue/screens/example_products_action.h"
#include "catalogue/screens/products_export_action.h"
#include "frame/app_state.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/guarded.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "support/error_log.h"


#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <optional>

using namespace calvera;

// Each test gets its own data folder, state and window from init. Hooks stand in for the file
// dialogs, so nothing waits for a user, and results are read from the window's MessageHost, the
// files and the captured error log.
class CatalogueActionsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    std::optional<test::ErrorLogCapture> capture;

    QString dataFile(const QString& doc) const { return tmp->path() + QStringLiteral("/calvera/") + doc + ".json"; }
    MessageHost* host() { return MessageHost::find(window.get()); }
    // Empty both when the window has no message host and when its host is not showing, so callers
    // need no null check.
    QString shownMessage() { return host() && host()->isShowing() ? host()->message() : QString(); }

    void saveShot(const QString& name) {
        // A failed QVERIFY here marks the test as failed but returns only from this helper; the
        // calling test runs on.
        QVERIFY(shots::save(*window, QStringLiteral("catalogue_") + name + QStringLiteral(".png")));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function, and again for each data row.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        // The clock is fixed, so whatever takes its date from the state is the same on every run.
        state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), tmp->path())),
            [] { return LocalTime::fromParts(2025, 6, 1, 10, 0); });
        state->load();
        // The tests compare English message texts.
        setLanguage(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLabel(QStringLiteral("Products"), window.get()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Started last, so that only entries logged after the set-up are counted.
        capture.emplace();
    }
    // Runs after a failed test too. The hooks are cleared because they may hold references to
    // locals of the finished test. The window goes before the state, and the state before the
    // folder its store writes to.
    void cleanup() {
        capture.reset();
        setFileDialogHooks({});
        window.reset();
        state.reset();
        tmp.reset();
    }

    void exportSavesTheCatalogueUnderItsName() {
        const QFuture<void> added = addExampleProducts(*state);
        QTRY_VERIFY(added.isFinished());
        const QString path = tmp->filePath(QStringLiteral("chosen.csv"));
        QString suggested;
        // Takes the place of the save dialog: it receives the suggested name and returns the
        // chosen path, or nullopt for a cancelled dialog.
        setFileDialogHooks({[&](QWidget*, const QString& name) -> std::optional<QString> {
                                suggested = name;
                                return path;
                            },
                            {}});
        QVERIFY(exportProducts(window.get(), *state));
        QCOMPARE(suggested, QStringLiteral("medicines.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // A byte for byte match, so line feeds must reach the file without being turned into
        // another line end.
        QCOMPARE(bytes, catalogueCsv(state->data()).toUtf8());
        QCOMPARE(shownMessage(), QStringLiteral("Products exported."));
        QVERIFY(!host()->isError());
    }

    void cancelledExportShowsNothing() {
        setFileDialogHooks({[](QWidget*, const QString&) -> std::optional<QString> { return std::nullopt; }, {}});
        // The result is false for a cancelled export as for a failed one; only the message and the
        // log tell them apart.
        QVERIFY(!exportProducts(window.get(), *state));
        QCOMPARE(shownMessage(), QString());
    }

    // A file that cannot be written is reported, not dropped.
    void failedExportIsReported() {
        // The parent folder does not exist, so the file cannot be opened for writing.
        const QString path = tmp->filePath(QStringLiteral("missing-folder/medicines.csv"));
        setFileDialogHooks({[&](QWidget*, const QString&) -> std::optional<QString> { return path; }, {}});
        QVERIFY(!exportProducts(window.get(), *state));
        QVERIFY(shownMessage().startsWith(QStringLiteral("Something went wrong: ")));
        QVERIFY(host()->isError());
        QCOMPARE(capture->entries.size(), 1);
        saveShot(QStringLiteral("export_failed"));
    }

    void addingExamplesReportsWhenAllAreStored() {
        addExampleProductsAction(window.get(), *state);
        // The action returns before the work is done, so the message is waited for; by then all
        // twelve examples must be in the catalogue.
        QTRY_COMPARE(shownMessage(), QStringLiteral("Example products added."));
        QVERIFY(!host()->isError());
        QCOMPARE(state->data().products.size(), size_t(12));
        QVERIFY(QFile::exists(dataFile(QStringLiteral("products.json"))));
    }

    // Both rows end with one product, for different reasons. In the clash it is the one the test
    // put in, and no example joined it. After the failed write it is an example that stays in
    // memory, and no more were added.
    void addingExamplesShowsTheFailureInstead_data() {
        QTest::addColumn<bool>("clash");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        QTest::newRow("barcode clash") << true << QStringLiteral("Barcode 0000000000116 is already used by Feverfen.")
                                       << 1;
        QTest::newRow("failed write") << false << QStringLiteral("Something went wrong: ") << 1;
    }
    void addingExamplesShowsTheFailureInstead() {
        QFETCH(bool, clash);
        QFETCH(QString, message);
        QFETCH(int, stored);
        if (clash) {
            auto p = std::make_shared<Product>(QStringLiteral("Feverfen"), QStringLiteral("pc"), 100);
            // The same barcode as one of the examples, which the expected message names.
            p->barcode = QStringLiteral("0000000000116");
            state->data().products.insertOrAssign(p->id, p);
        } else {
            QVERIFY(QDir().mkpath(dataFile(QStringLiteral("products.json"))));
        }
        addExampleProductsAction(window.get(), *state);
        // Waits for whichever message comes first, so a wrong one fails the checks below instead
        // of timing out.
        QTRY_VERIFY(host() && host()->isShowing());
        // Only the start is compared, because the text after "Something went wrong: " depends on
        // the error.
        QVERIFY(shownMessage().startsWith(message));
        QVERIFY(host()->isError());
        QCOMPARE(int(state->data().products.size()), stored);
        // The success message never follows the error.
        QTest::qWait(50);
        QVERIFY(shownMessage().startsWith(message));
        if (clash) saveShot(QStringLiteral("examples_clash"));
    }
};

// Supplies a main that creates the QApplication the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CatalogueActionsTest)
#include "catalogue_actions_test.moc"
