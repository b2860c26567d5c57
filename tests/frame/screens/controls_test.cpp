// Shared controls: messages, the guarded runner, panels, confirm, tiles, the money field and the
// file functions, driven offscreen.
#include "frame/screens/controls.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/guarded.h"
#include "frame/screens/language_picker.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/stat_tiles.h"
#include "frame/translations.h"
#include "records/values.h"
#include "support/error_log.h"

#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace calvera;

namespace {

// Runs fn once the event loop has started waiting (for dialogs that wait for an answer).
void whenWaiting(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

// A card 440 wide in a 900-wide window starts at 230, so the point is at x = 115, half way between
// the window's edge and the card. It needs a panel in dialog mode, with room beside its card.
QPoint outsideOf(const Panel* panel) {
    // A point of the scrim left of the dialog's card.
    return {panel->box()->geometry().left() / 2, panel->height() / 2};
}

}  // namespace

// Each test builds its own window through makeWindow and reads messages back through host(). Calls
// that wait for an answer are driven by a function queued with whenWaiting beforehand, which runs
// inside their waiting loop.
class ControlsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    // Optional so that init can start a fresh capture for each test or data row and cleanup can
    // end it; counts of log entries therefore start at zero.
    std::optional<test::ErrorLogCapture> capture;

    QWidget* makeWindow(int width, int height = 700) {
        // The assignment destroys the window of an earlier call with all its children, so pointers
        // into that window must not be used after a second makeWindow.
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLabel(QStringLiteral("page"), window.get()));
        window->show();
        // Only a warning: a test goes on even when the platform does not report the window as
        // exposed.
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
        return window.get();
    }
    // Null while the window has no message host, which is why tests that expect no message check
    // host() before asking it.
    MessageHost* host() { return MessageHost::find(window.get()); }

private Q_SLOTS:
    void init() { capture.emplace(); }
    // Runs after a failed test too. The file dialog hooks are cleared because those set in
    // saveAndReadFiles refer to that test's local variables.
    void cleanup() {
        capture.reset();
        setFileDialogHooks({});
        window.reset();
    }

    void guardedAppErrorShowsItsMessageAndLogsNothing() {
        QWidget* w = makeWindow(900);
        // A function that returns nothing gives a plain bool. One that returns a value, as below,
        // gives an optional that is empty after a failure.
        const bool ok = runGuarded(w, [] { throw AppError(QStringLiteral("A shift is already open.")); });
        QVERIFY(!ok);
        QVERIFY(host() && host()->isShowing());
        QCOMPARE(host()->message(), QStringLiteral("A shift is already open."));
        QVERIFY(host()->isError());
        QVERIFY(capture->entries.isEmpty());

        const auto value = runGuarded(w, []() -> int {
            // The names in braces are filled from the list of pairs before the message is shown,
            // so the host holds the finished sentence.
            throw AppError(QStringLiteral("Barcode {code} is already used by {name}."),
                           {{QStringLiteral("code"), QStringLiteral("123")},
                            {QStringLiteral("name"), QStringLiteral("Zinc")}});
        });
        QVERIFY(!value);
        QCOMPARE(host()->message(), QStringLiteral("Barcode 123 is already used by Zinc."));
        QVERIFY(capture->entries.isEmpty());
    }

    void guardedOtherErrorsAreLoggedOnceAndShownAsGeneral() {
        QWidget* w = makeWindow(900);
        QVERIFY(!runGuarded(w, [] { throw std::runtime_error("No space left on device"); }));
        QCOMPARE(capture->entries.size(), 1);
        // The newline after the message belongs to the check: the logged entry goes on after its
        // first line, while the shown message holds the text alone.
        QVERIFY(capture->entries[0].startsWith(QStringLiteral("Calvera error: No space left on device\n")));
        QCOMPARE(host()->message(), QStringLiteral("Something went wrong: No space left on device"));
        QVERIFY(host()->isError());

        // In the current language's form of the sentence.
        setLanguage(QStringLiteral("de"));
        runGuarded(w, [] { throw std::runtime_error("disk full"); });
        // Set back before the checks, because a failed QCOMPARE leaves the function at once and
        // the tests after it would run in German.
        setLanguage(QStringLiteral("en"));
        QCOMPARE(host()->message(), QStringLiteral("Etwas ist schiefgelaufen: disk full"));
        QCOMPARE(capture->entries.size(), 2);
        QVERIFY(capture->entries[1].startsWith(QStringLiteral("Calvera error: disk full\n")));

        // An int is no std::exception and has no text of its own, so only the fixed beginnings of
        // the log entry and the message are compared.
        QVERIFY(!runGuarded(w, [] { throw 42; }));
        QCOMPARE(capture->entries.size(), 3);
        QVERIFY(capture->entries[2].startsWith(QStringLiteral("Calvera error: ")));
        QVERIFY(host()->message().startsWith(QStringLiteral("Something went wrong: ")));
    }

    void guardedSuccessGivesTheValue() {
        QWidget* w = makeWindow(900);
        const std::optional<QString> value = runGuarded(w, [] { return QStringLiteral("done"); });
        QCOMPARE(value.value_or(QString()), QStringLiteral("done"));
        QVERIFY(runGuarded(w, [] {}));
        // A success must show nothing, whether or not the window already has a host.
        QVERIFY(!host() || !host()->isShowing());
        QVERIFY(capture->entries.isEmpty());
    }

    void guardedAsyncFailureAfterThePanelClosedReachesTheWindow() {
        QWidget* w = makeWindow(900);
        for (const bool appError : {true, false}) {
            // The capture lasts for the whole test, so the entries of the first round are dropped
            // to let the second count from zero.
            capture->entries.clear();
            // Takes the completion out of the start function, so the test decides when the work
            // ends, here after the panel has gone.
            std::optional<GuardedCompletion> pending;
            std::optional<bool> outcome;
            QPointer<QWidget> place;
            Panel* panel = openPanel(w, QStringLiteral("Open shift"), [&](QWidget* p) {
                place = p;
                return new QLabel(QStringLiteral("body"));
            });
            runGuardedAsync(
                place, [&](GuardedCompletion done) { pending = done; },
                [&](bool ok) { outcome = ok; });
            QVERIFY(!outcome);
            panel->dismiss();
            // dismiss leaves the deletion to a DeferredDelete event. Sending those events now
            // makes the QPointer null before the failure is reported, so the report cannot use the
            // place it was started from and has to reach the window.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!place);  // the panel and its place are gone

            if (appError)
                pending->fail(std::make_exception_ptr(AppError(QStringLiteral("Enter an amount."))));
            else
                pending->fail(std::make_exception_ptr(std::runtime_error("write failed")));
            pending->succeed();  // only the first report counts
            QVERIFY(!outcome);  // the end arrives through the event loop
            QTRY_COMPARE(outcome, std::optional<bool>(false));
            QVERIFY(host() && host()->isShowing());
            QCOMPARE(host()->message(), appError ? QStringLiteral("Enter an amount.")
                                                 : QStringLiteral("Something went wrong: write failed"));
            // An AppError is meant for the user and is only shown; another exception is shown and
            // logged once.
            QCOMPARE(capture->entries.size(), appError ? 0 : 1);
        }
    }

    void guardedAsyncSuccessAndThrowingStart() {
        QWidget* w = makeWindow(900);
        std::optional<bool> outcome;
        // The work reports its success while the start function is still running, the earliest
        // moment possible; the callback must wait for the event loop even so.
        runGuardedAsync(w, [](GuardedCompletion done) { done.succeed(); }, [&](bool ok) { outcome = ok; });
        QVERIFY(!outcome);  // never inside the call that started it
        QTRY_COMPARE(outcome, std::optional<bool>(true));
        outcome.reset();
        // An exception out of the start function counts as the failed end of the work. Its message
        // waits for the event loop as well, so nothing is showing right after the call.
        runGuardedAsync(w, [](GuardedCompletion) { throw std::logic_error("bad start"); },
                        [&](bool ok) { outcome = ok; });
        QVERIFY(!outcome);
        QVERIFY(!host() || !host()->isShowing());
        QTRY_COMPARE(outcome, std::optional<bool>(false));
        QCOMPARE(host()->message(), QStringLiteral("Something went wrong: bad start"));
        QCOMPARE(capture->entries.size(), 1);
    }

    void guardedWriteWaitsThenReports_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("when");  // "before" the call, "later" on the UI thread, or in a "thread"
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("logged");
        // Three moments times four ends gives twelve rows. A cancelled write reports false like a
        // failed one, but with no message and no log entry.
        for (const char* when : {"before", "later", "thread"}) {
            const QString w = QString::fromLatin1(when);
            QTest::addRow("written, %s", when) << "written" << w << true << QString() << 0;
            QTest::addRow("refused, %s", when) << "refused" << w << false << QStringLiteral("Enter an amount.") << 0;
            QTest::addRow("failed, %s", when)
                << "failed" << w << false << QStringLiteral("Something went wrong: disk full") << 1;
            QTest::addRow("cancelled, %s", when) << "cancelled" << w << false << QString() << 0;
        }
    }

    // The write's end is awaited without blocking; then learns how it ended, after the report. The
    // end never arrives inside runGuardedWrite, even from a write that had ended before it was
    // handed in: a button disabled right after the call stays disabled until the end arrives.
    void guardedWriteWaitsThenReports() {
        QFETCH(QString, end);
        QFETCH(QString, when);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(int, logged);
        QWidget* w = makeWindow(900);
        auto* button = new QPushButton(QStringLiteral("Save"), w);
        std::optional<bool> outcome;
        // Read inside the callback, which proves that the message was already showing when the
        // callback ran.
        QString shownFirst;
        // Starts as true, so the check at the end passes only if the callback ran and found the
        // button still disabled.
        bool enabledAtTheEnd = true;
        // Held by pointer so that finish can take it over, also on another thread, and destroy it
        // when it returns.
        auto promise = std::make_unique<QPromise<void>>();
        QFuture<void> write = promise->future();
        promise->start();
        // Captures only a copy of the end's name, so it shares nothing with the test while it runs
        // on the writer thread.
        const auto finish = [end](std::unique_ptr<QPromise<void>> p) {
            if (end == QStringLiteral("refused"))
                p->setException(std::make_exception_ptr(AppError(QStringLiteral("Enter an amount."))));
            else if (end == QStringLiteral("failed"))
                p->setException(std::make_exception_ptr(std::runtime_error("disk full")));
            // For "cancelled" the promise is destroyed unfinished at the end of this function.
            // That cancels and also finishes the future, so isFinished holds for all four ends in
            // the "before" case.
            if (end != QStringLiteral("cancelled")) p->finish();
            // A promise dropped unfinished cancels its future.
        };
        if (when == QStringLiteral("before")) {
            finish(std::move(promise));
            QVERIFY(write.isFinished());
        }
        button->setEnabled(false);  // as a save does while its write runs
        // The button is passed as a QPointer, which turns null if the button is deleted before the
        // write ends. The callback enables it again only after noting its state.
        runGuardedWrite(w, write, [&, button = QPointer<QPushButton>(button)](bool written) {
            outcome = written;
            shownFirst = host() && host()->isShowing() ? host()->message() : QString();
            enabledAtTheEnd = button && button->isEnabled();
            if (button) button->setEnabled(true);
        });
        // Holds for the "before" rows too: the write has ended by now, but its end may only arrive
        // through the event loop.
        QVERIFY(!outcome);
        QVERIFY(!button->isEnabled());
        QVERIFY(!host() || !host()->isShowing());
        if (when == QStringLiteral("later")) {
            // Lets the event loop run once while the write is open, to show that waiting alone
            // does not bring an end.
            QCoreApplication::processEvents();
            QVERIFY(!outcome);  // still writing
            finish(std::move(promise));
        } else if (when == QStringLiteral("thread")) {
            std::thread writer(finish, std::move(promise));
            // After the join the write has ended on the other thread, but no event has been
            // handled here yet; the wait below lets the end come through.
            writer.join();
        }
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, ok);
        QCOMPARE(shownFirst, message);
        QVERIFY(!enabledAtTheEnd);
        QVERIFY(button->isEnabled());
        QCOMPARE(capture->entries.size(), logged);
    }

    // The end of a write started in a window that has gone meanwhile is dropped: nothing is shown or
    // logged, and then, which may hold what went with the window, does not run.
    void guardedWriteEndAfterItsWindowIsGoneRunsNothing() {
        for (const bool failed : {false, true}) {
            QWidget* w = makeWindow(900);
            QPromise<void> promise;
            QFuture<void> write = promise.future();
            promise.start();
            // An exception alone does not complete the promise's work, so finish follows in both
            // rounds and the future has ended before it is handed in.
            if (failed) promise.setException(std::make_exception_ptr(std::runtime_error("disk full")));
            promise.finish();
            bool ran = false;
            runGuardedWrite(w, write, [&ran](bool) { ran = true; });
            // Destroys the window between the call and the handling of its posted end, which is
            // the moment this test is about.
            window.reset();
            QCoreApplication::processEvents();  // the end was posted when the call found it ended
            QVERIFY(!ran);
            QVERIFY(capture->entries.isEmpty());
        }
    }

    void secondMessageReplacesTheFirst() {
        QWidget* w = makeWindow(900);
        showSnack(w, QStringLiteral("First"), true);
        showSnack(w, QStringLiteral("Second"));
        QCOMPARE(host()->message(), QStringLiteral("Second"));
        QVERIFY(!host()->isError());
        // The second message reuses the host of the first instead of stacking another one on top.
        QCOMPARE(w->findChildren<MessageHost*>().size(), 1);
        auto* timer = host()->findChild<QTimer*>(QStringLiteral("messageTimer"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), MessageHost::kDurationMs);
        // At the foot of the window, above a panel opened later.
        QVERIFY(host()->geometry().bottom() > w->height() - 40);
        openPanel(w, QStringLiteral("Panel"), {});
        showSnack(w, QStringLiteral("Third"));
        // childAt gives the topmost child at the point, which may be a label inside the host, so
        // the host and its descendants both count. A panel lying above the host would be found
        // instead.
        QWidget* hit = w->childAt(host()->geometry().center());
        QVERIFY(hit == host() || host()->isAncestorOf(hit));
        showSnack(nullptr, QStringLiteral("nowhere"));  // no place: nothing happens
    }

    void panelIsAPageBelow720AndADialogFrom720() {
        // The two sides of the limit: 719 is the widest window that gets a page, 720 the narrowest
        // that gets a dialog.
        for (const int width : {719, 720}) {
            QWidget* w = makeWindow(width, 800);
            Panel* panel = openPanel(w, QStringLiteral("Edit customer"),
                                     [](QWidget*) { return new QLabel(QStringLiteral("Form")); }, {}, 440);
            QVERIFY(panel);
            if (width == 719) {
                QCOMPARE(panel->mode(), Panel::Mode::Page);
                QCOMPARE(panel->geometry(), w->rect());
            } else {
                QCOMPARE(panel->mode(), Panel::Mode::Dialog);
                const QRect box = panel->box()->geometry();
                QCOMPARE(box.width(), 440);
                // In the 720-wide window the card of 440 starts at (720 - 440) / 2 = 140.
                QCOMPARE(box.left(), (w->width() - 440) / 2);
                QVERIFY(box.height() < 300);  // only as high as it needs
            }
            QVERIFY(panel->closeButton());
            QCOMPARE(panel->closeButton()->toolTip(), QStringLiteral("Close"));
            QPointer<Panel> guard(panel);
            panel->closeButton()->click();
            QVERIFY(!panel->isOpen() || !guard);
        }
    }

    void dialogKeepsItsInsetAndScrollsTallContent() {
        QWidget* w = makeWindow(760, 600);
        Panel* panel = openPanel(w, QStringLiteral("Receive stock"), [](QWidget*) {
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            // Sixty lines are far higher than the dialog may become in a window of 600, so the
            // content has to scroll.
            for (int i = 0; i < 60; ++i) layout->addWidget(new QLabel(QStringLiteral("Line %1").arg(i)));
            return column;
        }, [](QWidget*) { return QList<QWidget*>{makeButton(ButtonVariant::Filled, QStringLiteral("Add to stock"))}; }, 900);
        const QRect box = panel->box()->geometry();
        // The wanted width of 900 does not fit, so the dialog is cut to 760 - 48 = 712, which
        // leaves 24 px on either side.
        QCOMPARE(box.width(), 760 - 48);
        QCOMPARE(box.height(), 540);  // 90 % of 600
        QVERIFY(panel->scrollArea()->verticalScrollBar()->maximum() > 0);
    }

    // Centred when it opens; then the dialog keeps its top while its content grows and shrinks,
    // so a control above the part that changed stays under the pointer. Content taller than the
    // room below scrolls; a new window size centres the dialog again.
    void dialogKeepsItsPlaceWhileItsContentChanges() {
        QWidget* w = makeWindow(900, 700);
        QPointer<QPushButton> chip;
        QPointer<QLabel> grown;
        Panel* panel = openPanel(w, QStringLiteral("Payment"), [&](QWidget*) {
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            chip = new QPushButton(QStringLiteral("Card"), column);
            layout->addWidget(chip);
            grown = new QLabel(QStringLiteral("Paid now"), column);
            grown->setMinimumHeight(120);
            // Hidden before the panel opens, so it takes no room in the height from which the
            // dialog is centred.
            grown->hide();
            layout->addWidget(grown);
            return column;
        }, [](QWidget*) { return QList<QWidget*>{makeButton(ButtonVariant::Filled, QStringLiteral("Complete sale"))}; });
        QTest::qWait(20);  // the layouts follow through posted requests
        const QRect opened = panel->box()->geometry();
        QCOMPARE(opened.top(), (700 - opened.height()) / 2);
        // Measured in window coordinates, so a move of the dialog and a scroll of its content
        // would both show up.
        const QPoint chipAt = chip->mapTo(w, QPoint(0, 0));

        grown->show();
        QTest::qWait(20);  // the layouts follow through posted requests
        // At least 120 more, not exactly: the layout may add its spacing above the label that
        // appears.
        QVERIFY(panel->box()->height() >= opened.height() + 120);
        QCOMPARE(panel->box()->geometry().top(), opened.top());
        QCOMPARE(chip->mapTo(w, QPoint(0, 0)), chipAt);

        grown->hide();
        QTest::qWait(20);  // the layouts follow through posted requests
        // The whole rectangle is compared, so the height has to come back as well as the place.
        QCOMPARE(panel->box()->geometry(), opened);
        QCOMPARE(chip->mapTo(w, QPoint(0, 0)), chipAt);

        grown->setMinimumHeight(2000);
        grown->show();
        QTest::qWait(20);  // the layouts follow through posted requests
        QCOMPARE(panel->box()->geometry().top(), opened.top());
        // QRect::bottom() is the last row inside the rectangle: with the 24 px inset in a window
        // of 700 that is 675. The dialog grows down to there from its unchanged top.
        QCOMPARE(panel->box()->geometry().bottom(), 700 - 24 - 1);
        QVERIFY(panel->scrollArea()->verticalScrollBar()->maximum() > 0);
        // The content has become scrollable but must not have scrolled, or the chip would have
        // moved.
        QCOMPARE(chip->mapTo(w, QPoint(0, 0)), chipAt);

        grown->hide();
        QTest::qWait(20);
        w->resize(900, 800);
        QTest::qWait(20);  // the layouts follow through posted requests
        const QRect resized = panel->box()->geometry();
        // The centre is worked out anew from the new height: a card 200 high would now start at
        // 300, where in the window of 700 it started at 250.
        QCOMPARE(resized.top(), (800 - resized.height()) / 2);
    }

    void panelActionsWrapAndStayAtTheEnd() {
        QWidget* w = makeWindow(800, 700);
        Panel* panel = openPanel(w, QStringLiteral("Actions"), {}, [](QWidget*) {
            QList<QWidget*> buttons;
            for (int i = 0; i < 4; ++i) {
                QPushButton* b = makeButton(ButtonVariant::Outlined, QStringLiteral("Button %1").arg(i));
                // A fixed width makes the wrapping exact. Two buttons need 150 + 8 + 150 = 308 of
                // the 352 px that the card of 400 leaves inside its insets; a third would need
                // 466.
                b->setFixedWidth(150);
                buttons << b;
            }
            return buttons;
        }, 400);
        const auto actions = panel->actions();
        QCOMPARE(actions.size(), 4);
        // 352 of room: two buttons a row, 8 apart, aligned to the end.
        QCOMPARE(actions[0]->y(), actions[1]->y());
        QVERIFY(actions[2]->y() >= actions[0]->y() + actions[0]->height() + 8);
        // One button and one gap: 150 + 8.
        QCOMPARE(actions[1]->x() - actions[0]->x(), 158);
        // The second button ends 24 px before its parent's edge, so a row with room left is pushed
        // to the end. The 1 is there because QRect::right() is the last column inside.
        QCOMPARE(actions[1]->geometry().right(), actions[1]->parentWidget()->width() - 24 - 1);
    }

    // A full-page panel keeps its actions in the title bar while they fit and wraps them below
    // one another when they do not: never narrower than the button wants, never outside.
    void pageActionsWrapInsteadOfBeingCut() {
        // Both widths are below 720 and give a page; the two buttons fit side by side only in the
        // wider one.
        for (const int width : {700, 420}) {
            QWidget* w = makeWindow(width, 700);
            Panel* panel = openPanel(w, QStringLiteral("Customer"), {}, [](QWidget*) {
                return QList<QWidget*>{makeButton(ButtonVariant::Text, QStringLiteral("Remove customer")),
                                       makeButton(ButtonVariant::Filled, QStringLiteral("New customer"))};
            });
            QCOMPARE(panel->mode(), Panel::Mode::Page);
            QCoreApplication::processEvents();
            const auto actions = panel->actions();
            for (QWidget* a : actions) {
                QVERIFY(a->width() >= a->sizeHint().width());
                // The buttons are nested inside the panel, so their places are mapped to it before
                // they are compared with its rectangle or with the title.
                const QRect inPanel(a->mapTo(panel, QPoint(0, 0)), a->size());
                QVERIFY2(panel->rect().contains(inPanel), qPrintable(QString::number(width)));
            }
            const bool oneRow = actions[0]->mapTo(panel, QPoint(0, 0)).y() == actions[1]->mapTo(panel, QPoint(0, 0)).y();
            QCOMPARE(oneRow, width == 700);
            const QRect title(panel->findChild<QLabel*>(QStringLiteral("panelTitle"))->mapTo(panel, QPoint(0, 0)),
                              panel->findChild<QLabel*>(QStringLiteral("panelTitle"))->size());
            // Wrapping must not push a button over the title either, in one row or in two.
            for (QWidget* a : actions)
                QVERIFY(!title.intersects(QRect(a->mapTo(panel, QPoint(0, 0)), a->size())));
            panel->dismiss();
        }
    }

    void showPanelGivesTheValueItWasClosedWith() {
        QWidget* w = makeWindow(900);
        // Queued before showPanel, which does not return until the panel has closed. The click has
        // to come from inside its waiting loop.
        whenWaiting([w] {
            Panel* panel = Panel::topmost(w);
            QVERIFY(panel);
            auto* choose = panel->findChild<QPushButton*>(QStringLiteral("choose"));
            QVERIFY(choose);
            choose->click();
        });
        const std::optional<QString> chosen = showPanel<QString>(w, QStringLiteral("Pick"), [](QWidget* place) {
            QPushButton* b = makeButton(ButtonVariant::Text, QStringLiteral("Take it"));
            b->setObjectName(QStringLiteral("choose"));
            // closePanel finds the panel from the place it is given. The value is a QString, the
            // type showPanel was asked for, and comes back as the optional's content.
            QObject::connect(b, &QPushButton::clicked, place, [place] { closePanel(place, QStringLiteral("de")); });
            return b;
        });
        QCOMPARE(chosen, std::optional<QString>(QStringLiteral("de")));

        // A click outside the dialog closes it with nothing; Escape too.
        whenWaiting([w] { QTest::mouseClick(Panel::topmost(w), Qt::LeftButton, {}, outsideOf(Panel::topmost(w))); });
        // Dismissing gives an empty optional, which the caller can tell apart from any chosen
        // value.
        QVERIFY(!showPanel<QString>(w, QStringLiteral("Pick"), {}));
        whenWaiting([w] { QTest::keyClick(Panel::topmost(w), Qt::Key_Escape); });
        QVERIFY(!showPanel<QString>(w, QStringLiteral("Pick"), {}));
        QVERIFY(!Panel::topmost(w));
    }

    void confirmAnswers() {
        QWidget* w = makeWindow(900);
        // Dismissed with a click outside: false.
        whenWaiting([w] {
            Panel* panel = Panel::topmost(w);
            QVERIFY(panel);
            QCOMPARE(panel->mode(), Panel::Mode::Dialog);
            QTest::mouseClick(panel, Qt::LeftButton, {}, outsideOf(panel));
        });
        QVERIFY(!confirm(w, QStringLiteral("Delete Zinc?"), QStringLiteral("Gone for good."),
                         QStringLiteral("Delete"), true));

        for (const bool accept : {true, false}) {
            whenWaiting([w, accept] {
                Panel* panel = Panel::topmost(w);
                // A confirm has no close button; the ways out tried here are its two buttons, a
                // click outside and dismiss.
                QVERIFY(!panel->closeButton());
                const char* name = accept ? "confirmAccept" : "confirmCancel";
                auto* button = panel->findChild<QPushButton*>(QString::fromLatin1(name));
                QVERIFY(button);
                if (!accept) QCOMPARE(button->text(), QStringLiteral("Cancel"));
                QTest::mouseClick(button, Qt::LeftButton);
            });
            QCOMPARE(confirm(w, QStringLiteral("Close shift?"), QStringLiteral("Count first."),
                             QStringLiteral("Close"), false),
                     accept);
        }

        // Even on a narrow window it is a dialog.
        w = makeWindow(400);
        whenWaiting([w] {
            QCOMPARE(Panel::topmost(w)->mode(), Panel::Mode::Dialog);
            Panel::topmost(w)->dismiss();
        });
        QVERIFY(!confirm(w, QStringLiteral("Sure?"), QString(), QStringLiteral("Yes")));
    }

    // The limit lies between 700 and 701: up to it there are two columns. Above it, 4 and 8 tiles
    // get four columns and 5 and 6 get three. Rows are rounded up, so 5 tiles in two columns need
    // 3.
    void statTilesColumns_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("6 at 900") << 6 << 900 << 3 << 2;
        QTest::newRow("8 at 900") << 8 << 900 << 4 << 2;
        QTest::newRow("5 at 700") << 5 << 700 << 2 << 3;
        QTest::newRow("5 at 701") << 5 << 701 << 3 << 2;
        QTest::newRow("4 at 701") << 4 << 701 << 4 << 1;
        QTest::newRow("4 at 320") << 4 << 320 << 2 << 2;
    }
    void statTilesColumns() {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QList<StatTile> list;
        for (int i = 0; i < count; ++i) {
            // Only the odd tiles have a note, so cards with and without one stand side by side in
            // a row.
            list.append({QStringLiteral("Tile %1").arg(i), QStringLiteral("%1").arg(i * 1000),
                         i % 2 ? std::optional<QString>(QStringLiteral("note")) : std::nullopt,
                         std::nullopt});
        }
        StatTiles tiles(list);
        // No layout holds the tiles, so the test gives them the height that they ask for at this
        // width.
        tiles.resize(width, tiles.heightForWidth(width));
        tiles.show();
        QCOMPARE(tiles.columns(), columns);
        const auto cards = tiles.tileWidgets();
        // Whole pixels, rounded down: 6 tiles at 900 have three columns, (900 - 16) / 3 = 294, and
        // 2 px stay unused at the end. Eight tiles have four columns, (900 - 24) / 4 = 219.
        const int tileWidth = (width - 8 * (columns - 1)) / columns;
        QSet<int> tops;
        for (int i = 0; i < cards.size(); ++i) {
            QCOMPARE(cards[i]->width(), tileWidth);  // a last row that is not full keeps the width
            QCOMPARE(cards[i]->x(), (i % columns) * (tileWidth + 8));
            tops.insert(cards[i]->y());
        }
        // Cards of one row share their top, so the number of different tops is the number of rows.
        QCOMPARE(int(tops.size()), rows);
        // Card 0 has no note and card 1 beside it has one, yet the second row is expected 8 px
        // below card 0: cards of a row are equally high.
        if (rows > 1) QCOMPARE(cards[columns]->y(), cards[0]->height() + 8);
    }

    void moneyFieldTextAndSymbol() {
        Currency dollars;  // $ before, 2 decimals
        MoneyField field(dollars, QStringLiteral("Amount"), false, QStringLiteral("Cash only"));
        field.resize(300, field.sizeHint().height());
        field.show();
        QStringList changes, submits;
        connect(&field, &MoneyField::textChanged, [&](const QString& t) { changes << t; });
        connect(&field, &MoneyField::submitted, [&](const QString& t) { submits << t; });
        QTest::keyClicks(field.lineEdit(), QStringLiteral("12.5"));
        QCOMPARE(changes.last(), QStringLiteral("12.5"));
        // One signal for each of the four typed characters, the point included.
        QCOMPARE(changes.size(), 4);
        // Money counts the smallest unit: 12.5 with two decimals is 1250.
        QCOMPARE(field.value(), std::optional<Money>(1250));
        QTest::keyClick(field.lineEdit(), Qt::Key_Return);
        QCOMPARE(submits, QStringList{QStringLiteral("12.5")});
        // The symbol in front carries a space after it; the one behind the amount, below, has
        // none.
        QCOMPARE(field.affix()->text(), QStringLiteral("$ "));
        QVERIFY(field.affix()->x() < field.lineEdit()->width() / 2);
        QCOMPARE(field.helper()->text(), QStringLiteral("Cash only"));

        // Nothing is filtered; the caller's parse refuses what is not an amount.
        field.setText(QStringLiteral("12abc"));
        QCOMPARE(field.text(), QStringLiteral("12abc"));
        // The text stays as it was set, and only value() refuses it. An empty field gives no value
        // either, not zero.
        QVERIFY(!field.value());
        field.setText(QString());
        QVERIFY(!field.value());

        Currency euros{QStringLiteral("EUR"), QStringLiteral("€"), 2, true};
        MoneyField after(euros, QStringLiteral("Amount"));
        after.resize(300, after.sizeHint().height());
        after.show();
        QCOMPARE(after.affix()->text(), QStringLiteral("€"));
        QVERIFY(after.affix()->x() > after.lineEdit()->width() / 2);
        after.setText(QStringLiteral("3"));
        // A whole number is scaled by the currency's two decimals as well: 3 becomes 300.
        QCOMPARE(after.value(), std::optional<Money>(300));
    }

    // Every labelled field stacks its label, its line and its helper text alike: the label names
    // the line for the keyboard and for assistive tools, and the helper stands below the line.
    void labelledFieldsShareOneLayout() {
        struct Case {
            const char* what;
            // A factory rather than a finished widget: the field is built in the loop below, where
            // a unique_ptr owns it.
            std::function<QWidget*()> make;
            bool helped;
        };
        // Label and helper hold markup on purpose, so a label that read them as rich text would
        // break the rule checked below.
        const QString label = QStringLiteral("<i>Amount</i>");
        const QString helper = QStringLiteral("Cash <b>only</b>");
        const Case cases[] = {
            {"labelled field", [&] { return labelledField(label, new QLineEdit); }, false},
            {"laid-out field with a helper",
             [&] {
                 auto* box = new QWidget;
                 layOutField(box, label, new QLineEdit, helper);
                 return box;
             },
             true},
            {"money field", [&] { return new MoneyField(Currency(), label); }, false},
            {"money field with a helper", [&] { return new MoneyField(Currency(), label, false, helper); }, true},
        };
        for (const Case& c : cases) {
            const std::unique_ptr<QWidget> field(c.make());
            auto* column = qobject_cast<QVBoxLayout*>(field->layout());
            QVERIFY2(column, c.what);
            // The order in the column is fixed: 0 is the label, 1 the line and 2, where there is
            // one, the helper.
            auto* caption = qobject_cast<QLabel*>(column->itemAt(0)->widget());
            auto* edit = qobject_cast<QLineEdit*>(column->itemAt(1)->widget());
            QVERIFY2(caption && edit, c.what);
            QCOMPARE(caption->objectName(), QStringLiteral("fieldLabel"));
            QCOMPARE(caption->text(), label);
            QCOMPARE(caption->textFormat(), Qt::PlainText);
            QCOMPARE(caption->buddy(), edit);
            QCOMPARE(edit->accessibleName(), label);
            // The line must be a direct child of the field, even where the caller made it without
            // a parent.
            QCOMPARE(edit->parentWidget(), field.get());
            QLabel* below = column->count() > 2 ? qobject_cast<QLabel*>(column->itemAt(2)->widget()) : nullptr;
            QCOMPARE(below != nullptr, c.helped);
            // Without a helper both sides are null, so this also shows that no helper label is
            // hidden elsewhere in the field.
            QCOMPARE(field->findChild<QLabel*>(QStringLiteral("fieldHelper")), below);
            if (below) {
                QCOMPARE(below->text(), helper);
                QCOMPARE(below->textFormat(), Qt::PlainText);
                QVERIFY(below->wordWrap());
                QCOMPARE(below->property("role").toString(), QStringLiteral("muted"));
                QCOMPARE(below->font().pixelSize(), 12);
            }
        }
    }

    void moneyFieldTakesTheFocusWhenAsked() {
        QWidget* w = makeWindow(900);
        MoneyField* field = nullptr;
        openPanel(w, QStringLiteral("Open shift"), [&](QWidget*) {
            field = new MoneyField(Currency(), QStringLiteral("Cash in drawer now (float)"), true);
            return field;
        });
        QVERIFY(field);
        // focusWidget is the window's own record of its focused child and does not need the window
        // to be active, as hasFocus would. The focus may arrive after the panel has opened, hence
        // the retry.
        QTRY_COMPARE(w->focusWidget(), field->lineEdit());
    }

    void outsideTextsShowAsTyped() {
        QWidget* w = makeWindow(900);
        // Read as rich text this would show a bold x without its tags. As plain text it appears
        // exactly as typed, which matters for names that come from users or files.
        const QString name = QStringLiteral("<b>x</b>");
        SectionTitle title(name);
        QCOMPARE(title.textFormat(), Qt::PlainText);
        TitledCard card(name, new QLabel);
        QCOMPARE(card.title()->text(), name);
        RadioRow row(name, name, false);
        for (QLabel* label : row.findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(row.title(), name);
        QCOMPARE(plainLabel(name, &row)->textFormat(), Qt::PlainText);

        showSnack(w, name);
        for (QLabel* label : host()->findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->text(), name);
        }
        Panel* panel = openPanel(w, name, {});
        const auto labels = panel->findChildren<QLabel*>();
        // Without a label the loop below would check nothing and pass.
        QVERIFY(!labels.isEmpty());
        for (QLabel* label : labels) QCOMPARE(label->textFormat(), Qt::PlainText);

        whenWaiting([w, name] {
            // The panel opened above is still there; topmost gives the confirm that lies over it.
            Panel* confirmPanel = Panel::topmost(w);
            for (QLabel* label : confirmPanel->findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);
            confirmPanel->dismiss();
        });
        confirm(w, name, name, QStringLiteral("Delete"), true);
    }

    void radioRowChoosesOnClick() {
        RadioRow row(QStringLiteral("Deutsch"), QString(), false);
        row.resize(300, 48);
        row.show();
        int chosen = 0;
        connect(&row, &RadioRow::chosen, [&] { ++chosen; });
        // The click lands far along the row of 300 px, so the whole row has to answer and not only
        // the mark at its start.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 20));
        // A click must report the choice exactly once.
        QCOMPARE(chosen, 1);
        QVERIFY(row.isChecked());
    }

    void languagePickerGivesTheChosenRow() {
        QWidget* w = makeWindow(900);
        // Looks the rows up anew at each call, because every pickLanguage opens a panel of its
        // own.
        const auto rowsOf = [w] { return Panel::topmost(w)->findChildren<RadioRow*>(); };
        // The device's row first (value ""), then the 17 languages by their own names.
        whenWaiting([&] {
            Panel* panel = Panel::topmost(w);
            QCOMPARE(panel->title(), QStringLiteral("Language"));
            QCOMPARE(panel->box()->width(), 420);
            QVERIFY(panel->actions().isEmpty());
            const auto rows = rowsOf();
            // The device's row and the 17 languages.
            QCOMPARE(rows.size(), 18);
            QCOMPARE(rows[0]->title(), QStringLiteral("Same as this device"));
            QCOMPARE(rows[0]->subtitle(), languageByCode(deviceLanguage()).nativeName);
            QCOMPARE(rows[1]->title(), QStringLiteral("English"));
            QCOMPARE(rows[2]->title(), QStringLiteral("العربية"));
            for (int i = 0; i < rows.size(); ++i) QCOMPARE(rows[i]->isChecked(), i == 4);  // Deutsch
            // Row 5 comes right after the checked row 4. Its code "es" is the answer expected
            // below, so the code belongs to the clicked row and not to the one checked before.
            QTest::mouseClick(rows[5], Qt::LeftButton);
        });
        QCOMPARE(pickLanguage(w, QStringLiteral("de")), std::optional<QString>(QStringLiteral("es")));

        whenWaiting([&] {
            QVERIFY(rowsOf()[0]->isChecked());
            QTest::mouseClick(rowsOf()[0], Qt::LeftButton);
        });
        // Choosing the device's row gives an optional that holds a value, unlike closing the
        // panel, which gives an empty one.
        QCOMPARE(pickLanguage(w, QString()), std::optional<QString>(QString()));

        whenWaiting([&] { Panel::topmost(w)->closeButton()->click(); });
        // A code that matches no language must still open the picker; closing it gives nothing.
        QVERIFY(!pickLanguage(w, QStringLiteral("xx")));
    }

    void saveAndReadFiles() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString asked;
        std::optional<QString> answer;
        // Both hooks give back answer, so the test steers the save and the open dialog by setting
        // that one variable. The first also keeps the name that was suggested.
        setFileDialogHooks({[&](QWidget*, const QString& name) {
                                asked = name;
                                return answer;
                            },
                            [&](QWidget*, const QStringList&) { return answer; }});

        // Cancelled: false, and nothing is written.
        answer = std::nullopt;
        QVERIFY(!saveTextFile(nullptr, QStringLiteral("report-2025-01-01.csv"), QStringLiteral("x")));
        QCOMPARE(asked, QStringLiteral("report-2025-01-01.csv"));
        QVERIFY(QDir(dir.path()).isEmpty());

        answer = dir.filePath(QStringLiteral("out.csv"));
        QVERIFY(saveTextFile(nullptr, QStringLiteral("../x/out.csv"), QStringLiteral("\uFEFFa,b\n")));
        // The slashes turn into dashes, so the suggested name cannot lead into another folder. The
        // file itself goes to the path the dialog gave.
        QCOMPARE(asked, QStringLiteral("..-x-out.csv"));  // a name, never a path
        QFile written(*answer);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The literal is split because a hex escape takes in all hex digits that follow: joined,
        // the a would be read as part of the last byte.
        QCOMPARE(written.readAll(), QByteArray("\xEF\xBB\xBF" "a,b\n"));

        const std::optional<PickedFile> picked = pickFileToOpen(nullptr, {QStringLiteral("csv")});
        QVERIFY(picked);
        QCOMPARE(picked->name, QStringLiteral("out.csv"));
        QCOMPARE(readPickedFileBytes(*picked, 100), QByteArray("\xEF\xBB\xBF" "a,b\n"));
        // Four of the seven bytes: the three of the byte order mark and the a. The limit cuts the
        // content and does not refuse the file.
        QCOMPARE(readPickedFileBytes(*picked, 4), QByteArray("\xEF\xBB\xBF" "a"));  // no more than asked
        // Three bytes for the mark and four for the text with its newline.
        QCOMPARE(pickedFileSize(*picked), std::optional<int64_t>(7));

        const PickedFile missing{dir.filePath(QStringLiteral("gone.csv")), QStringLiteral("gone.csv")};
        // For a file that is not there the size is an empty optional, while reading throws; a
        // caller has to be ready for both.
        QVERIFY(!pickedFileSize(missing));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, readPickedFileBytes(missing, 100));

        // A failed write reaches the caller; under the guarded runner it is shown and logged.
        QWidget* w = makeWindow(900);
        // The folders in this path do not exist and saving does not create them, so the write
        // fails after a path was chosen. That differs from a cancelled dialog, which gives false
        // without an exception.
        answer = dir.filePath(QStringLiteral("no/such/folder/out.csv"));
        QVERIFY(!runGuarded(w, [&] { saveBytesFile(w, QStringLiteral("out.csv"), "x"); }));
        QVERIFY(host()->message().startsWith(QStringLiteral("Something went wrong: ")));
        QCOMPARE(capture->entries.size(), 1);
    }
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
