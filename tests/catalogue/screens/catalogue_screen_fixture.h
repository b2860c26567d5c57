#pragma once
// The set-up the catalogue's screen tests share: an AppState over a temporary data folder with a
// fixed clock, a shown window to open panels over, and helpers to reach the panel on top, answer
// a question that waits in its own loop, and save pictures in the light, dark and Arabic looks.

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/guarded.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "support/look.h"
#include "support/message_shown.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace calvera::catalogue_screens {

inline const LocalTime kNow = LocalTime::fromParts(2025, 6, 1, 10, 0);

inline LocalTime daysFromNow(int days) { return LocalTime::fromParts(2025, 6, 1).addDays(days); }

class ScreenFixture {
public:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    QStringList log;

    void setUp(QSize size = {1000, 820}) {
        applyTheme(*qApp, lightTheme());
        dir = std::make_unique<QTemporaryDir>();
        state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir->path())), [] { return kNow; });
        state->load();
        useLanguage("en");
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        log.clear();
        setErrorLogSink([this](const QString& entry) { log << entry; });
    }
    void tearDown() {
        setErrorLogSink({});
        if (window)
            for (Panel* p : window->findChildren<Panel*>()) p->dismiss();
        window.reset();
        state.reset();
        dir.reset();
        test::applyLook(false, QStringLiteral("en"));
    }

    static void useLanguage(const char* code) { test::applyLanguage(QString::fromLatin1(code)); }

    Panel* panel() const { return Panel::topmost(window.get()); }
    template <class W>
    W* inPanel(const char* name) const {
        return panel() ? panel()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    MessageHost* host() const { return MessageHost::find(window.get()); }
    QString shownMessage() const { return test::messageShown(window.get()); }
    QString docPath(const QString& doc) const { return dir->path() + QStringLiteral("/calvera/") + doc + QStringLiteral(".json"); }
    // The records of a stored list document as the next start reads them (none when it is
    // missing), once every write has ended.
    template <class T>
    std::vector<T> onDisk(const QString& doc) {
        state->store().drain();
        std::vector<T> out;
        QFile f(docPath(doc));
        if (!f.open(QIODevice::ReadOnly)) return out;
        auto parsed = JsonDocument::parse(f.readAll());
        for (const JsonObject& o : JsonStore::asMapList(parsed->root())) out.push_back(T::fromJson(o));
        return out;
    }

    // Runs fn once a panel other than below is on top (a question or picker that waits in its
    // own event loop).
    void whenPanelAbove(Panel* below, std::function<void()> fn) {
        auto* timer = new QTimer(window.get());
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, window.get(), [this, timer, below, fn] {
            Panel* top = panel();
            if (!top || top == below) return;
            timer->stop();
            timer->deleteLater();
            fn();
        });
        timer->start();
    }
    // Presses the button of the question that opens next over the panel on top now.
    void answerNextQuestion(bool yes) {
        whenPanelAbove(panel(), [this, yes] {
            QTest::mouseClick(inPanel<QPushButton>(yes ? "confirmAccept" : "confirmCancel"), Qt::LeftButton);
        });
    }

    void shoot(QWidget& what, const QString& name) {
        QCoreApplication::processEvents();
        QVERIFY(shots::save(what, QStringLiteral("catalogue-") + name + QStringLiteral(".png")));
    }
};

using test::applyLook;
using test::kLooks;
using test::Look;

}  // namespace calvera::catalogue_screens
