// The report export driven offscreen over a real data folder: the "Export" panel, the file names of
// the period, the CSV written through the save dialog (replaced by a hook), a period whose documents
// were not in memory, cancelling, a failed start-up load and a failed write; pictures of the panel.
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/guarded.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "reports/screens/report_export.h"
#include "screen_shots.h"
#include "support/error_log.h"
#include "support/look.h"
#include "support/panel_wait.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace calvera;

namespace {

// Each test exports from a fresh temporary data folder with the clock held at this moment. init()
// builds the state, a window with an empty page and a hook that stands in for the save dialog. A
// test first arranges what happens in the panel, then calls exportReport(), and then looks at
// three results: the names offered, the message over the window and the file on disk. Since the
// moment is fixed, the last 7 days always run from 4 to 10 March 2025.
const LocalTime kNow = LocalTime::fromParts(2025, 3, 10, 16, 0);

// With one line of quantity 1 and no discount, unit price, gross and total are the same amount,
// and one cash payment covers it. Amounts are in hundredths: 1234 is written to the file as 12.34.
Sale saleOf(const LocalTime& time, const QString& number, Money total) {
    Sale s;
    s.number = number;
    s.time = time;
    SaleLine l;
    l.productId = QStringLiteral("p");
    l.name = QStringLiteral("Gauze");
    l.qty = 1;
    l.unitPrice = total;
    l.total = total;
    l.gross = total;
    s.lines = {l};
    s.payments = {{PayMethod::cash, total}};
    return s;
}

}  // namespace

class ReportExportTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    // Owned by the window, so valid only from init() to cleanup().
    QWidget* page = nullptr;
    QStringList suggested;           // the names the save dialog was offered
    // The hook reads this when a file is asked for, so a test may change it after init().
    std::optional<QString> answer;  // where the dialog saves, or nothing for Cancel
    QTimer watchdog;

    Panel* panel() { return Panel::topmost(window.get()); }
    // Looked up afresh at each call and null while the window has no host, hence the checks before
    // its message is read.
    MessageHost* host() { return MessageHost::find(window.get()); }
    DataFolder folder() const { return DataFolder(QStringLiteral("calvera"), dir->path()); }
    QString outPath() const { return dir->path() + QStringLiteral("/out.csv"); }
    // The file's text after its byte-order mark (checked here).
    QString written() {
        QFile f(outPath());
        // A missing file gives empty text and a missing mark gives a text of its own, so either
        // one fails the caller's comparison.
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = f.readAll();
        if (!bytes.startsWith("\xEF\xBB\xBF")) return QStringLiteral("(no byte-order mark)");
        return QString::fromUtf8(bytes.mid(3));
    }

    // Runs fn once a panel is open over the window.
    void whenPanelOpen(std::function<void()> fn) { test::whenPanelOpen(this, window, std::move(fn)); }
    // Runs the export with the row of that object name chosen in the panel.
    void exportWith(const char* row, ReportRange range = ReportRange::week) {
        // Arranged before the export starts, because the panel exists only once exportReport() has
        // been called. A failed check in here leaves this function, not the test that called it.
        whenPanelOpen([this, row] {
            QCOMPARE(panel()->title(), QStringLiteral("Export"));
            auto* choice = panel()->findChild<QWidget*>(QString::fromLatin1(row));
            QVERIFY(choice);
            QTest::mouseClick(choice, Qt::LeftButton);
        });
        exportReport(page, *state, range);
    }
    // A test that has changed the folder's files calls this again to load them. The page is a
    // plain widget and exportReport() is given the state at each call, so the state can be
    // replaced under an open window.
    void makeState() {
        state = std::make_unique<AppState>(std::make_unique<JsonStore>(folder()), [] { return kNow; });
        state->load();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(loadFonts());
        test::watchPanels(watchdog, window);
    }

    void init() {
        test::applyLook(false, QStringLiteral("en"));
        dir = std::make_unique<QTemporaryDir>();
        suggested.clear();
        answer = outPath();
        // The name is noted before the answer is given, so a cancelled dialog counts in suggested
        // too.
        setFileDialogHooks({[this](QWidget*, const QString& name) {
                                suggested << name;
                                return answer;
                            },
                            {}});
        makeState();
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        auto* layout = new QVBoxLayout(window.get());
        page = new QWidget(window.get());
        layout->addWidget(page);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        watchdog.start();
    }

    // The hook goes first, as it refers to this object. The folder goes last, after the state
    // whose store works in it.
    void cleanup() {
        setFileDialogHooks({});
        setErrorLogSink({});
        watchdog.stop();
        window.reset();
        state.reset();
        dir.reset();
    }

    void theSummaryIsNamedAfterThePeriodsFirstDay() {
        state->data().sales.push_back(saleOf(LocalTime::fromParts(2025, 3, 9, 11, 0), QStringLiteral("S-000001"), 1234));
        exportWith("exportSummary");
        QTRY_COMPARE(suggested, QStringList{QStringLiteral("report-2025-03-04.csv")});
        // The message is awaited before the file is read, since it tells that the write has ended.
        QTRY_COMPARE(host() ? host()->message() : QString(), QStringLiteral("Exported."));
        QVERIFY(!host()->isError());
        const QString text = written();
        QVERIFY(text.startsWith(QStringLiteral("Item,Value\nFrom,2025-03-04\nTo,2025-03-10\nSales,1\n")));
        QVERIFY(text.contains(QStringLiteral("\nTotal collected,12.34\n")));
        QVERIFY(text.contains(QStringLiteral("\nGauze,1,12.34,12.34\n")));
    }

    // A period whose sales documents are not in memory: they are read before the file is
    // written, so the file holds every sale of the period.
    void everySaleLoadsThePeriodFirst() {
        {
            JsonStore store(folder());
            AppData data = store.loadAll(kNow);
            data.sales = {saleOf(LocalTime::fromParts(2024, 11, 20, 9, 30), QStringLiteral("S-000001"), 500)};
            // Waiting puts the document on disk before the state below loads the same folder.
            store.saveSalesDay(data, data.sales[0].time).waitForFinished();
        }
        LocalTime now = LocalTime::fromParts(2025, 3, 1, 9, 0);  // 20 November is older than 92 days
        // The clock reads the local variable by reference, so assigning to it later moves the time
        // under a loaded state.
        state = std::make_unique<AppState>(std::make_unique<JsonStore>(folder()), [&now] { return now; });
        state->load();
        QVERIFY(state->data().sales.empty());
        // Thirty days ending on 10 December begin on 11 November, so the sale of 20 November now
        // falls within the period though it is not in memory.
        now = LocalTime::fromParts(2024, 12, 10, 9, 0);
        exportWith("exportSales", ReportRange::month);
        QTRY_COMPARE(suggested, QStringList{QStringLiteral("sales-2024-11-11.csv")});
        QTRY_COMPARE(host() ? host()->message() : QString(), QStringLiteral("Exported."));
        const QStringList rows = written().split(u'\n');
        // The heading, the sale's single line and the empty text after the last line break.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1], QStringLiteral("S-000001,Sale,2024-11-20,09:30,,Gauze,,1,5.00,0.00,0.00,5.00,Cash 5.00,"));
        state.reset();  // before the clock it holds goes
    }

    void cancellingEndsSilently() {
        answer.reset();
        exportWith("exportSales");
        QTRY_COMPARE(suggested.size(), 1);
        QCOMPARE(suggested[0], QStringLiteral("sales-2025-03-04.csv"));
        // Nothing is expected to appear, so there is no condition to wait for; a short fixed time
        // passes before the checks.
        QTest::qWait(20);
        QVERIFY(!host() || !host()->isShowing());
        QVERIFY(!QFile::exists(outPath()));

        // Closing the panel without a choice asks for no file at all.
        whenPanelOpen([this] { panel()->dismiss(); });
        exportReport(page, *state, ReportRange::today);
        QTest::qWait(20);
        QCOMPARE(suggested.size(), 1);
    }

    void aFailedStartUpLoadWritesNothing() {
        QFile days(folder().fileOf(QStringLiteral("days.json")));
        QVERIFY(days.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A lone number is valid JSON, yet the load must end in an error.
        days.write("7");
        days.close();
        makeState();
        QVERIFY(state->loadError());
        exportWith("exportSummary");
        QTRY_VERIFY(host() && host()->isShowing());
        QCOMPARE(host()->message(), AppState::kLoadErrorText);
        QVERIFY(host()->isError());
        // The refusal comes before the save dialog, although a row was chosen in the panel.
        QVERIFY(suggested.isEmpty());
    }

    void aFailedWriteIsShown() {
        const test::ErrorLogCapture log;
        // The parent folder does not exist, so the file cannot be created.
        answer = dir->path() + QStringLiteral("/no such folder/out.csv");
        exportWith("exportSummary");
        QTRY_VERIFY(host() && host()->isShowing());
        QVERIFY(host()->isError());
        // The wording of the error is left open; it just must not report success.
        QVERIFY(host()->message() != QStringLiteral("Exported."));
    }

    void pictures() {
        answer.reset();
        for (const test::Look& look : test::kLooks) {
            test::applyLook(look);
            const QString name = QString::fromLatin1(look.name);
            whenPanelOpen([this, name] {
                // Lets the panel finish its layout before the window is grabbed.
                QCoreApplication::processEvents();
                QVERIFY(shots::save(window->grab().toImage(), QStringLiteral("report-export-%1.png").arg(name)));
                panel()->dismiss();
            });
            exportReport(page, *state, ReportRange::today);
        }
        // The looks may leave another language set, so English is put back.
        setLanguage(QStringLiteral("en"));
        applyUiLanguage(QStringLiteral("en"));
    }
};

QTEST_MAIN(ReportExportTest)
#include "report_export_test.moc"
