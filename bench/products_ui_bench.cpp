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
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/theme.h"
#include "storage/json_store.h"

#include "bench_catalogue.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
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
#include <string>
#include <vector>

using namespace calvera;

namespace {

bool smoke() {
    const char* v = std::getenv("CALVERA_BENCH_SMOKE");
    return v && std::string(v) == "1";
}

struct Screen {
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    ProductsScreen* page = nullptr;
    QLineEdit* search = nullptr;
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};

    explicit Screen(size_t products) {
        const LocalTime today = LocalTime::fromParts(2025, 6, 3, 10, 0);
        state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir.path())), [today] { return today; });
        state->load();
        state->data().settings.setupDone = true;
        bench::fillCatalogue(state->data(), products, today);
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ProductsScreen(*state, window.get());
        layout->addWidget(page);
        window->show();
        QApplication::processEvents();
        search = page->findChild<QLineEdit*>(QStringLiteral("productsSearch"));
        search->setFocus();
        QApplication::processEvents();
    }

    void key(int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(search, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(search, &release);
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
    static const std::array<const char*, 6> queries{"amox", "para 5", "ibu", "c", "vitamin", "zyrt"};
    std::vector<std::pair<bool, QChar>> script;  // (typed, character); erased otherwise
    for (const char* q : queries) {
        const QString text = QString::fromLatin1(q);
        for (QChar c : text) script.push_back({true, c});
        for (qsizetype i = 0; i < text.size(); ++i) script.push_back({false, QChar()});
    }
    size_t step = 0;
    auto& out = samples()[products];
    for (auto _ : state) {
        const auto [typed, c] = script[step++ % script.size()];
        const auto start = std::chrono::steady_clock::now();
        if (typed) s.key(Qt::Key_A, QString(c));
        else s.key(Qt::Key_Backspace, QString());
        s.showList();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        out.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    while (!s.search->text().isEmpty()) s.key(Qt::Key_Backspace, QString());
    state.counters["products"] = double(s.state->data().products.size());
    state.counters["rows"] = double(s.page->listModel()->rowCount());
}
BENCHMARK(BM_Keystroke)
    ->Arg(20'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(smoke() ? 10 : 200);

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
    screens().clear();
    std::printf("\nProducts section keystroke (targets: median <= 30 ms at 20,000 products, <= 60 ms at 100,000)\n");
    for (const auto& [n, v] : samples())
        std::printf("  %6zu products   median %7.2f ms   p95 %7.2f ms   (%zu samples)\n", n, percentile(v, 0.5),
                    percentile(v, 0.95), v.size());
    return 0;
}
