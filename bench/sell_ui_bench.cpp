// The sell screen over a catalogue of 100,000 products (2,000 with CALVERA_BENCH_SMOKE=1), in a
// 1280 x 800 window offscreen, the way the counter uses it all day:
//   keystroke   one key typed into (or erased from) the search field, until the grid shows the
//               new tiles: the key event, the search, the grid's new rows, its layout and the
//               painting of the visible tiles. Typing and erasing queries of one to six letters.
//   grid paint  the visible tiles painted again without a search: the grid's own share.
//   scan        a scanner's burst: thirteen digits of a barcode and Enter, delivered together as
//               the window system hands over queued keys, until the product is in the cart, the
//               cart panel shows it and the grid is back to the whole catalogue.
// Target: keystroke median at most 30 ms. Prints the medians and 95th percentiles at the end.

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/theme.h"
#include "records/app_data.h"
#include "selling/screens/cart_panel.h"
#include "selling/screens/product_grid.h"
#include "selling/screens/sell_page.h"
#include "storage/json_store.h"

#include "bench_catalogue.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace calvera;
using calvera::bench::fillCatalogue;

namespace {

bool smoke() {
    const char* v = std::getenv("CALVERA_BENCH_SMOKE");
    return v && std::string(v) == "1";
}

size_t productCount() { return smoke() ? 2000 : 100000; }

struct Screen {
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    SellPage* page = nullptr;
    std::vector<QString> barcodes;

    Screen() {
        const LocalTime today = LocalTime::fromParts(2025, 6, 3, 10, 0);
        state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir.path())), [today] { return today; });
        state->load();
        state->data().settings.setupDone = true;
        fillCatalogue(state->data(), productCount(), today);
        const auto& products = state->data().products;
        for (size_t k = products.size() / 2; k < products.size() && barcodes.size() < 50; k += 97) {
            const Product& p = *products.at(k).second;
            if (p.active && !p.barcode.isEmpty()) barcodes.push_back(p.barcode);
        }
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new SellPage(*state, window.get());
        layout->addWidget(page);
        window->show();
        QApplication::processEvents();
        page->searchField()->setFocus();
        QApplication::processEvents();
    }

    void key(int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(page->searchField(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(page->searchField(), &release);
    }
    void type(QChar c) { key(c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c)); }
    void erase() { key(Qt::Key_Backspace, QString()); }
    // The work of the next frame, without the platform's flush of the window: the grid's
    // layout and the painting of its visible tiles.
    void showGrid() {
        QCoreApplication::sendPostedEvents();  // the grid's search, asked for by the keys
        ProductGrid* grid = page->grid();
        grid->doItemsLayout();
        grid->viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // What the event loop does with the shown window until it is idle: the posted work and due
    // timers (the grid's search and item layout, layouts, tiles shown) and the repaint of every
    // region they made dirty, by the window's own repaint manager, as on screen. A later frame (a
    // line scrolled into view) counts.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};
};

// Made on first use and destroyed before the application object.
std::unique_ptr<Screen>& screenHolder() {
    static std::unique_ptr<Screen> s;
    return s;
}
Screen& screen() {
    if (!screenHolder()) screenHolder() = std::make_unique<Screen>();
    return *screenHolder();
}

std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> s;
    return s;
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Typing and erasing the queries one key at a time, each key timed until the grid is shown.
void BM_Keystroke(benchmark::State& state) {
    Screen& s = screen();
    static const std::array<const char*, 6> queries{"amox", "para 5", "ibu", "c", "vitamin", "zyrt"};
    std::vector<std::pair<bool, QChar>> script;  // (typed, character); erased otherwise
    for (const char* q : queries) {
        const QString text = QString::fromLatin1(q);
        for (QChar c : text) script.push_back({true, c});
        for (qsizetype i = 0; i < text.size(); ++i) script.push_back({false, QChar()});
    }
    size_t step = 0;
    auto& out = samples()["keystroke"];
    for (auto _ : state) {
        const auto [typed, c] = script[step++ % script.size()];
        const auto start = std::chrono::steady_clock::now();
        if (typed) s.type(c);
        else s.erase();
        s.showGrid();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        out.push_back(ms(elapsed));
    }
    while (!s.page->searchField()->text().isEmpty()) s.erase();
    state.counters["products"] = double(s.state->data().products.size());
    state.counters["tiles"] = double(s.page->grid()->gridModel()->rowCount());
}
BENCHMARK(BM_Keystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 20 : 400);

// The grid's part of a keystroke alone: the visible tiles painted again, nothing searched.
void BM_GridPaint(benchmark::State& state) {
    Screen& s = screen();
    auto& out = samples()["grid paint"];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.page->grid()->viewport()->render(&s.frame, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        out.push_back(ms(elapsed));
    }
}
BENCHMARK(BM_GridPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 10 : 200);

// A barcode scanned into the field: its digits and Enter, until the cart and the grid show it.
void BM_Scan(benchmark::State& state) {
    Screen& s = screen();
    size_t next = 0;
    auto& out = samples()["scan"];
    for (auto _ : state) {
        const QString& code = s.barcodes[next++ % s.barcodes.size()];
        const auto start = std::chrono::steady_clock::now();
        for (QChar c : code) s.type(c);
        s.key(Qt::Key_Return, QStringLiteral("\r"));
        s.settle();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        out.push_back(ms(elapsed));
        if (!s.page->searchField()->text().isEmpty()) state.SkipWithError("the scan did not add its product");
        // A long cart is not what is measured: start a new sale now and then.
        state.PauseTiming();
        if (s.state->cart().lines.size() >= 20) s.state->clearCart();
        state.ResumeTiming();
    }
    state.counters["cart_lines"] = double(s.state->cart().lines.size());
}
BENCHMARK(BM_Scan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 10 : 100);

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadFonts();
    applyTheme(app, lightTheme());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    screenHolder().reset();
    std::printf("\nSell screen over %zu products (targets: keystroke median <= 30 ms, scan median <= 8 ms)\n", productCount());
    for (const auto& [name, v] : samples())
        std::printf("  %-10s median %7.2f ms   p95 %7.2f ms   (%zu samples)\n", name.c_str(), percentile(v, 0.5),
                    percentile(v, 0.95), v.size());
    return 0;
}
