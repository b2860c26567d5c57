#include "frame/screens/entry.h"

#include "accounts/screens/customers_page.h"
#include "catalogue/screens/products_screen.h"
#include "frame/app_state.h"
#include "frame/core/core_text.h"
#include "frame/core/fonts.h"
#include "frame/screens/app_root.h"
#include "frame/screens/home_shell.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "reports/screens/reports_page.h"
#include "selling/screens/sales_history_page.h"
#include "selling/screens/sell_page.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace calvera {

SectionPages sectionPages() {
    SectionPages pages;
    pages.set<SellPage>(ShellSection::sell);
    pages.set<SalesHistoryPage>(ShellSection::sales);
    pages.set<ProductsScreen>(ShellSection::products);
    pages.set<CustomersPage>(ShellSection::customers);
    pages.set<ReportsPage>(ShellSection::reports);
    return pages;
}

AppState* appMain(QWidget* window) {
    // Texts of the title bar module go through the translations from here on.
    setTextHook([](const QString& text, const TextArgs& args) { return translateWith(text, args); });
    // The caption reads exactly "Calvera": the platform appends the application's display name to
    // every caption that does not already end with it, so the display name is the same word.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Calvera"));
    window->setWindowTitle(QStringLiteral("Calvera"));
    loadFonts();
    new ThemeWatcher(*qApp, window);  // applies the light or dark theme and follows the system
    auto* state = new AppState({}, {}, window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    const AppRoot::HomeFactory home = [pages = sectionPages()](AppState& s, QWidget* parent) {
        return new HomeShell(s, pages, parent);
    };
    layout->addWidget(new AppRoot(*state, home, window));
    state->startLoad();
    return state;
}

}  // namespace calvera
