/*
 * Shows the loading page first, then the home page, and replaces the home page when the language
 * changes. Construction and each AppState::changed signal lead to refresh(), which does nothing
 * until the state has loaded.
 */
#include "frame/screens/app_root.h"

#include "frame/app_state.h"
#include "frame/screens/loading_screen.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"

#include <QLabel>
#include <QStackedLayout>

namespace calvera {

namespace {
QWidget* placeholderHome(AppState&, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* label = new QLabel(QStringLiteral("Calvera"), page);
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QStackedLayout(page);
    layout->addWidget(label);
    return page;
}
}  // namespace

AppRoot::AppRoot(AppState& state, HomeFactory home, QWidget* parent)
    : AppRoot(state, std::move(home), nullptr, parent) {}

AppRoot::AppRoot(AppState& state, HomeFactory home, UpdateService* updates, QWidget* parent)
    : QWidget(parent), state_(state), homeFactory_(std::move(home)) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    loading_ = new LoadingScreen(updates, this);
    stack_->addWidget(loading_);
    connect(&state_, &AppState::changed, this, &AppRoot::refresh);
    // The state may have loaded before this connection was made, so the first check cannot wait
    // for a signal.
    refresh();
}

void AppRoot::refresh() {
    if (!state_.loaded()) return;
    const QString language = currentLanguageCode();
    // Comes before the factory call, so that the new page is built with its language already
    // applied.
    applyUiLanguage(language);
    if (home_ && homeLanguage_ == language) return;  // screens refresh themselves in place
    QWidget* old = home_;
    home_ = homeFactory_ ? homeFactory_(state_, this) : placeholderHome(state_, this);
    homeLanguage_ = language;
    stack_->addWidget(home_);
    stack_->setCurrentWidget(home_);
    if (old) {
        stack_->removeWidget(old);
        // Deletion waits for the event loop, because the signal may have come from a widget inside
        // the old page.
        old->deleteLater();
    }
    if (loading_) {
        stack_->removeWidget(loading_);
        loading_->deleteLater();
        loading_ = nullptr;
    }
}

}  // namespace calvera
