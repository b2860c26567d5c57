#pragma once
// What the benchmarks that drive a screen share: the page shown in a 1280 x 800 window offscreen
// over an AppState of a temporary data folder, keys sent to a field as a keyboard sends them,
// queries typed and erased one key at a time, the timing of one step, the printed median and 95th
// percentile, and the program's main (the application, its fonts and the light theme).

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/theme.h"
#include "records/local_time.h"
#include "storage/json_store.h"

#include "bench_run.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace calvera::bench {

// Names from a small pharmacy's shelf, for the sold lines of the screens' sales histories.
inline constexpr std::array<const char*, 16> kShelfNames{
    "Paracetamol 500 mg Tablet", "Ibuprofen 400 mg Tablet", "Amoxicillin 250 mg Capsule", "Cetirizine 10 mg Tablet",
    "Omeprazole 20 mg Capsule",  "Salbutamol Inhaler",      "Vitamin D3 1000 IU",         "Folic acid 5 mg",
    "Loratadine 10 mg",          "Diclofenac gel 50 g",     "Cough syrup 100 ml",         "Zinc tablets",
    "Metformin 500 mg",          "Amlodipine 5 mg",         "Oral rehydration salts",     "Antiseptic cream 30 g"};

// The days of those histories: a quarter, ten days in smoke mode.
inline int historyDays() { return smoke() ? 10 : 92; }

// An AppState over a temporary data folder, set up and with no data yet, whose clock reads now;
// then a page of it in a shown 1280 x 800 window, and an image to paint frames into.
struct BenchWindow {
    QTemporaryDir dir;
    LocalTime now;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};

    explicit BenchWindow(const LocalTime& start) : now(start) {
        state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir.path())), [this] { return now; });
        state->load();
        state->data().settings.setupDone = true;
    }

    // Makes the page (Page(AppState&, QWidget*)), fills the window with it, shows the window and
    // lets the event loop finish its work.
    template <class Page>
    Page* showPage() {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new Page(*state, window.get());
        layout->addWidget(page);
        window->show();
        QApplication::processEvents();
        return page;
    }
};

// A key pressed and released on target.
inline void sendKey(QWidget* target, int code, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// One key of a script: a character typed, or the last one erased.
struct ScriptKey {
    bool typed = false;
    QChar c;

    static ScriptKey typing(QChar c) { return {true, c}; }
    static ScriptKey erasing() { return {}; }

    // Sends the key to field: the digit key for a digit, A for any other character, Backspace to erase.
    void sendTo(QWidget* field) const {
        if (!typed) sendKey(field, Qt::Key_Backspace, QString());
        else sendKey(field, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
    }
};

// Each query typed one key at a time and then erased one key at a time, over and over.
class TypingScript {
public:
    explicit TypingScript(std::initializer_list<const char*> queries) {
        for (const char* q : queries) {
            const QString text = QString::fromLatin1(q);
            for (QChar c : text) keys_.push_back({true, c});
            for (qsizetype i = 0; i < text.size(); ++i) keys_.push_back({false, QChar()});
        }
    }
    ScriptKey next() { return keys_[step_++ % keys_.size()]; }

private:
    std::vector<ScriptKey> keys_;
    size_t step_ = 0;
};

// Runs step as one iteration of a manually timed benchmark: its time is the iteration's and is
// kept in milliseconds in out.
template <class Step>
void timeIteration(benchmark::State& state, std::vector<double>& out, Step&& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    out.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
}

// One line of the summary: label (padded to width), then the median and the 95th percentile of the
// timings.
inline void printTimings(const std::string& label, const std::vector<double>& ms, int width = 0) {
    std::printf("  %-*s median %7.2f ms   p95 %7.2f ms   (%zu samples)\n", width, label.c_str(), percentile(ms, 0.5),
                percentile(ms, 0.95), ms.size());
}

// The screen a benchmark program drives: made on first use, and destroyed by reset() before the
// application object.
template <class Screen>
std::unique_ptr<Screen>& screenHolder() {
    static std::unique_ptr<Screen> s;
    return s;
}
template <class Screen>
Screen& screen() {
    std::unique_ptr<Screen>& s = screenHolder<Screen>();
    if (!s) s = std::make_unique<Screen>();
    return *s;
}

// The main of a screen benchmark program: the application (offscreen unless QT_QPA_PLATFORM says
// otherwise) with the fonts and the light theme, the benchmarks the command line selects, then
// finish, which destroys the screens and prints the summary while the application still exists.
inline int runScreenBenchmarks(int argc, char** argv, const std::function<void()>& finish) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadFonts();
    applyTheme(app, lightTheme());
    if (!runBenchmarks(argc, argv)) return 1;
    finish();
    return 0;
}

}  // namespace calvera::bench
