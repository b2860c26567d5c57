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
#include <QDir>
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

// Says why the program ends without starting, in the language the shop chose (read, not written)
// or else the device's: on the error stream, and in a message box where a screen is. detail, when
// not empty, follows the message (the system's words, untranslated).
void tellAndEnd(const DataFolder& folder, const QString& english, const QString& folderShown, const QString& detail) {
    QString code;
    if (const std::optional<QString> text = folder.readText(QStringLiteral("settings.json"))) {
        const QByteArray bytes = text->toUtf8();
        if (auto doc = JsonDocument::parse(bytes); doc && doc->root().isObject())
            code = Settings::fromJson(doc->root().object()).language;
    }
    setLanguage(code.isEmpty() ? deviceLanguage() : code);
    const QString message =
        folderShown.isNull()
            ? translate(english)
            : translate(english, {{QStringLiteral("folder"), QDir::toNativeSeparators(folderShown)}});
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    if (!detail.isEmpty()) std::fprintf(stderr, "Calvera error: %s\n", detail.toUtf8().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
    QGuiApplication::setLayoutDirection(languageByCode(currentLanguageCode()).rtl ? Qt::RightToLeft : Qt::LeftToRight);
    QMessageBox box(detail.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("Calvera"),
                    message);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

// No lock can be had on the folder: names the folder (the one tried, when it could not be placed)
// and the reason, in the words of the load's message for a folder that cannot be written.
void tellCannotLock(const DataFolder& folder, const QString& folderShown, const char* why) {
    tellAndEnd(folder,
               QStringLiteral("The data folder {folder} cannot be written, so nothing can be saved. "
                              "Make it writable, then start Calvera again."),
               folderShown.isEmpty() ? QString::fromUtf8(why) : folderShown, QString::fromUtf8(why));
}

}  // namespace

AppState* appMain(QWidget* window, UpdateService* updates) {
    // The caption reads exactly "Calvera": the platform appends the application's display name to
    // every caption that does not already end with it, so the display name is the same word.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Calvera"));
    window->setWindowTitle(QStringLiteral("Calvera"));
    // One program per data folder, and never one without a lock: a second start leaves the folder
    // to the first, and a start that can have no lock on the folder at all (it cannot be placed or
    // made, or neither the system's lock nor the owner file can be had) says so and ends the same
    // way. The lock is held until this program ends however it ends.
    const DataFolder folder;
    std::unique_ptr<FolderLock> lock;
    try {
        lock = FolderLock::claim(folder);
    } catch (const FolderUnusableError& e) {
        tellCannotLock(folder, e.folder(), e.what());
        return nullptr;
    } catch (const FolderLockError& e) {
        tellCannotLock(folder, e.folder(), e.what());
        return nullptr;
    }
    if (!lock) {
        tellAndEnd(folder, QStringLiteral("Calvera is already running."), QString(), QString());
        return nullptr;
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
    new FolderLockHolder(std::move(lock), window);
    state->startLoad();
    return state;
}

}  // namespace calvera
