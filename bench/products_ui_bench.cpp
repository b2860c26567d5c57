// The Products section over catalogues of 20,000 and 100,000 products (2,000 with
// CALVERA_BENCH_SMOKE=1), in a 1280 x 800 window offscreen:
//   keystroke   one key typed into (or erased from) the search field, until the list shows the new
//               rows: the key event, the search over the catalogue, the filter, the model's new
//               rows, the list's layout and the painting of its visible rows. Typing and erasing
//               queries of one to six letters.
// Targets: keystroke median at most 30 ms with 20,000 products, at most 60 ms with 100,000.
// Prints the medians and 95th percentiles at the end.

#include "catalogue/screens/product_list.h"
#include "catalogue/screens/products_screen.h"

#include "bench_catalogue.h"
#include "ui_bench.h"

#include <QLineEdit>

#include <map>
#include <memory>
#include <vector>

using namespace calvera;
using namespace calvera::bench;

namespace {

struct Screen : BenchWindow {
    ProductsScreen* page = nullptr;
    QLineEdit* search = nullptr;

    explicit Screen(size_t products) : BenchWindow(LocalTime::fromParts(2025, 6, 3, 10, 0)) {
        fillCatalogue(state->data(), products, now);
        page = showPage<ProductsScreen>();
        search = page->findChild<QLineEdit*>(QStringLiteral("productsSearch"));
        search->setFocus();
        QApplication::processEvents();
    }

    // The work of the next frame, without the platform's flush of the window: the list's layout
    // and the painting of its visible rows.
    void showList() {
        QCoreApplication::sendPostedEvents();
        ProductListView* list = page->listView();
        list->doItemsLayout();
        list->viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    }
};

std::map<size_t, std::unique_ptr<Screen>>& screens() {
    static std::map<size_t, std::unique_ptr<Screen>> s;
    return s;
}
Screen& screen(size_t products) {
    std::unique_ptr<Screen>& s = screens()[products];
    if (!s) s = std::make_unique<Screen>(products);
    return *s;
}

std::map<size_t, std::vector<double>>& samples() {
    static std::map<size_t, std::vector<double>> s;
    return s;
}

void BM_Keystroke(benchmark::State& state) {
    const size_t products = smoke() ? 2000 : size_t(state.range(0));
    Screen& s = screen(products);
    TypingScript script{"amox", "para 5", "ibu", "c", "vitamin", "zyrt"};
    auto& out = samples()[products];
    for (auto _ : state) {
        const ScriptKey key = script.next();
        timeIteration(state, out, [&] {
            key.sendTo(s.search);
            s.showList();
        });
    }
    while (!s.search->text().isEmpty()) ScriptKey::erasing().sendTo(s.search);
    state.counters["products"] = double(s.state->data().products.size());
    state.counters["rows"] = double(s.page->listModel()->rowCount());
}
BENCHMARK(BM_Keystroke)
    ->Arg(20'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(smoke() ? 10 : 200);

}  // namespace

int main(int argc, char** argv) {
    return runScreenBenchmarks(argc, argv, [] {
        screens().clear();
        std::printf("\nProducts section keystroke (targets: median <= 30 ms at 20,000 products, <= 60 ms at 100,000)\n");
        for (const auto& [n, v] : samples()) printTimings(QString::asprintf("%6zu products  ", n).toStdString(), v);
    });
}
