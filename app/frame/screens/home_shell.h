#pragma once
// The home screen once the data has loaded. Until the first-run set-up is done it shows only the
// set-up screen (under the shop's notices, StateNotices); afterwards the title bar, the six
// sections with their navigation (a rail on the start side of a window at least 720 wide, a bar at
// the bottom of a narrower one), the load-error banner while the start-up load has failed, the
// shop's notices (changes not saved yet, documents read as damaged), and the page of the chosen
// section.
//
// After a failed start-up load the set-up screen is never shown, although the empty settings say
// that set-up is not done: the sections with the banner show instead, so that nothing offered by
// the set-up can write over the documents that could not be read.
//
// The pages come with the shell (SectionPages, filled by the entry point), and so does the update
// service whose badge the title bar shows; a section without a page shows a plain placeholder. A
// page is created afresh whenever another section is chosen and when the window crosses 720 (rail
// to bar or back), and with the whole shell after a change of language; otherwise it stays and
// refreshes itself from the AppState's notifications.

#include "frame/title_bar/app_header.h"
#include "frame/screens/load_error_banner.h"
#include "frame/screens/section_pages.h"
#include "frame/screens/state_notices.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace calvera {

class AppState;
class UpdateService;

// The section shown for index: any index other than 0 to 4 is the settings.
ShellSection shellSectionAt(int index);
// The English label (the translation key) and the icon's ligature name.
QString shellSectionLabel(ShellSection section);
QString shellSectionIcon(ShellSection section);

class HomeShell : public QWidget {
    Q_OBJECT
public:
    // pages: the page of each section (by default every section shows its placeholder).
    explicit HomeShell(AppState& state, SectionPages pages = {}, QWidget* parent = nullptr);
    // updates: the update check the title bar shows (no badge when it is null).
    HomeShell(AppState& state, SectionPages pages, UpdateService* updates, QWidget* parent);

    // The chosen section; kept on the AppState, so it survives the rebuild of the whole shell
    // (for example after a change of language) and starts at 0 (Sell) in every run.
    int selectedIndex() const;
    // Chooses a section: its page is built afresh, except when it is the section shown already.
    void selectSection(int index);

    bool showsSetup() const { return showsSetup_; }
    bool isWide() const { return wide_; }

    // Parts of what is shown; null when not shown.
    QWidget* setupScreen() const { return setup_; }
    AppHeader* header() const { return header_; }
    // The navigation rail (object name "navigationRail") or bar ("navigationBar").
    QWidget* navigation() const { return navigation_; }
    LoadErrorBanner* banner() const { return banner_; }
    // The notices of unsaved changes and damaged documents (shown on the set-up screen as well).
    StateNotices* notices() const { return notices_; }
    QWidget* page() const { return page_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    bool wantsSetup() const;
    bool windowIsWide() const;
    void build();
    void buildPage();
    void updateBanner();
    void retire(QWidget* widget);

    AppState& state_;
    const SectionPages pages_;
    const QPointer<UpdateService> updates_;
    QVBoxLayout* root_;
    bool showsSetup_ = false;
    bool wide_ = false;
    QPointer<QWidget> content_;
    QPointer<QWidget> setup_;
    QPointer<AppHeader> header_;
    QPointer<QWidget> navigation_;
    QPointer<QWidget> bannerHolder_;
    QPointer<LoadErrorBanner> banner_;
    QPointer<StateNotices> notices_;
    QVBoxLayout* body_ = nullptr;
    QPointer<QWidget> page_;
};

}  // namespace calvera
