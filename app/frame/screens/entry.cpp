#include "frame/screens/entry.h"

#include "accounts/screens/customers_page.h"
#include "catalogue/screens/products_screen.h"
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/title_bar/update_service.h"
#include "frame/screens/app_root.h"
#include "frame/screens/close_guard.h"
#include "frame/screens/home_shell.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "reports/screens/reports_page.h"
#include "selling/screens/sales_history_page.h"
#include "selling/screens/sell_page.h"
#include "settings/screens/settings_screen.h"
#include "storage/folder_lock.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace calvera {

SectionPages sectionPages() {
    SectionPages pages;
    pages.set<SellPage>(ShellSection::sell);
    pages.set<SalesHistoryPage>(ShellSection::sales);
    pages.set<ProductsScreen>(ShellSection::products);
    pages.set<CustomersPage>(ShellSection::customers);
    pages.set<ReportsPage>(ShellSection::reports);
    pages.set<SettingsScreen>(ShellSection::settings);
    return pages;
}

namespace {

// Keeps the data folder's lock as long as the window lives; made after the AppState, so it is
// destroyed after it and the lock outlasts the last write.
class FolderLockHolder : public QObject {
public:
    FolderLockHolder(std::unique_ptr<FolderLock> lock, QObject* parent) : QObject(parent), lock_(std::move(lock)) {}

private:
    std::unique_ptr<FolderLock> lock_;
};

// Says that another program has the data folder, in the language the shop chose (read, not
// written) or else the device's: on the error stream, and in a message box where a screen is.
void tellAlreadyRunning(const DataFolder& folder) {
    QString code;
    if (const std::optional<QString> text = folder.readText(QStringLiteral("settings.json"))) {
        const QByteArray bytes = text->toUtf8();
        if (auto doc = JsonDocument::parse(bytes); doc && doc->root().isObject())
            code = Settings::fromJson(doc->root().object()).language;
    }
    setLanguage(code.isEmpty() ? deviceLanguage() : code);
    const QString message = translate(QStringLiteral("Calvera is already running."));
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
    QGuiApplication::setLayoutDirection(languageByCode(currentLanguageCode()).rtl ? Qt::RightToLeft : Qt::LeftToRight);
    QMessageBox::information(nullptr, QStringLiteral("Calvera"), message);
}

}  // namespace

AppState* appMain(QWidget* window, UpdateService* updates) {
    // The caption reads exactly "Calvera": the platform appends the application's display name to
    // every caption that does not already end with it, so the display name is the same word.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Calvera"));
    window->setWindowTitle(QStringLiteral("Calvera"));
    // One program per data folder: a second start leaves the folder to the first. The lock is the
    // system's, held on an open file until this program ends however it ends.
    const DataFolder folder;
    std::unique_ptr<FolderLock> lock;
    try {
        lock = FolderLock::claim(folder);
        if (!lock) {
            tellAlreadyRunning(folder);
            return nullptr;
        }
    } catch (const StorageError& e) {
        // A folder where the lock cannot be made cannot be written either: the load checks that
        // first, names the folder in its message and keeps every saver refused.
        qWarning().noquote() << "Calvera error: the data folder cannot be locked:" << e.what();
    }
    loadFonts();
    new ThemeWatcher(*qApp, window);  // applies the light or dark theme and follows the system
    auto* state = new AppState({}, {}, window);
    // The one update check of the run, shared by the loading screen's title bar and the home
    // shell's; its texts go through the translations.
    if (!updates) updates = new UpdateService({}, window);
    updates->setTextFunction(translateWith);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    const AppRoot::HomeFactory home = [pages = sectionPages(), updates](AppState& s, QWidget* parent) {
        return new HomeShell(s, pages, updates, parent);
    };
    layout->addWidget(new AppRoot(*state, home, updates, window));
    // Closing the window first saves what is due, or asks (calvera_entry.h).
    new CloseGuard(*state, window);
    if (lock) new FolderLockHolder(std::move(lock), window);
    state->startLoad();
    return state;
}

}  // namespace calvera
