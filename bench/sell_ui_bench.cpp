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

#include "records/app_data.h"
#include "selling/screens/cart_panel.h"
#include "selling/screens/product_grid.h"
#include "selling/screens/sell_page.h"

#include "bench_catalogue.h"
#include "ui_bench.h"

#include <QLineEdit>

#include <map>
#include <string>
#include <vector>

using namespace calvera;
using namespace calvera::bench;

namespace {

size_t productCount() { return smoke() ? 2000 : 100000; }

struct Screen : BenchWindow {
    SellPage* page = nullptr;
    std::vector<QString> barcodes;

    Screen() : BenchWindow(LocalTime::fromParts(2025, 6, 3, 10, 0)) {
        fillCatalogue(state->data(), productCount(), now);
        const auto& products = state->data().products;
        for (size_t k = products.size() / 2; k < products.size() && barcodes.size() < 50; k += 97) {
            const Product& p = *products.at(k).second;
            if (p.active && !p.barcode.isEmpty()) barcodes.push_back(p.barcode);
        }
        page = showPage<SellPage>();
        page->searchField()->setFocus();
        QApplication::processEvents();
    }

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
};

std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> s;
    return s;
}

// Typing and erasing the queries one key at a time, each key timed until the grid is shown.
void BM_Keystroke(benchmark::State& state) {
    Screen& s = screen<Screen>();
    TypingScript script{"amox", "para 5", "ibu", "c", "vitamin", "zyrt"};
    auto& out = samples()["keystroke"];
    for (auto _ : state) {
        const ScriptKey key = script.next();
        timeIteration(state, out, [&] {
            key.sendTo(s.page->searchField());
            s.showGrid();
        });
    }
    while (!s.page->searchField()->text().isEmpty()) ScriptKey::erasing().sendTo(s.page->searchField());
    state.counters["products"] = double(s.state->data().products.size());
    state.counters["tiles"] = double(s.page->grid()->gridModel()->rowCount());
}
BENCHMARK(BM_Keystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 20 : 400);

// The grid's part of a keystroke alone: the visible tiles painted again, nothing searched.
void BM_GridPaint(benchmark::State& state) {
    Screen& s = screen<Screen>();
    auto& out = samples()["grid paint"];
    for (auto _ : state)
        timeIteration(state, out, [&] {
            s.page->grid()->viewport()->render(&s.frame, QPoint(), QRegion(), QWidget::DrawChildren);
        });
}
BENCHMARK(BM_GridPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 10 : 200);

// A barcode scanned into the field: its digits and Enter, until the cart and the grid show it.
void BM_Scan(benchmark::State& state) {
    Screen& s = screen<Screen>();
    size_t next = 0;
    auto& out = samples()["scan"];
    for (auto _ : state) {
        const QString& code = s.barcodes[next++ % s.barcodes.size()];
        timeIteration(state, out, [&] {
            for (QChar c : code) ScriptKey::typing(c).sendTo(s.page->searchField());
            sendKey(s.page->searchField(), Qt::Key_Return, QStringLiteral("\r"));
            s.settle();
        });
        if (!s.page->searchField()->text().isEmpty()) state.SkipWithError("the scan did not add its product");
        // A long cart is not what is measured: start a new sale now and then.
        state.PauseTiming();
        if (s.state->cart().lines.size() >= 20) s.state->clearCart();
        state.ResumeTiming();
    }
    state.counters["cart_lines"] = double(s.state->cart().lines.size());
}
BENCHMARK(BM_Scan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(smoke() ? 10 : 100);

}  // namespace

int main(int argc, char** argv) {
    return runScreenBenchmarks(argc, argv, [] {
        screenHolder<Screen>().reset();
        std::printf("\nSell screen over %zu products (targets: keystroke median <= 30 ms, scan median <= 8 ms)\n",
                    productCount());
        for (const auto& [name, v] : samples()) printTimings(name, v, 10);
    });
}
