/*
 * Builds the text about damaged documents and drives the two notices stacked in one column. The
 * constructor connects the state's signals and the buttons, and refresh() works out from AppState
 * and saving_ what shows, so visibility is recomputed and not tracked step by step. A retry runs
 * through saveDue(), whose end callback clears saving_ and calls refresh() again. The texts are
 * translated when the widget is built or refreshed.
 */
#include "frame/screens/state_notices.h"

#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/notice_banner.h"
#include "frame/screens/run_save.h"
#include "frame/translations.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace calvera {

// An empty list gives an empty string, which refresh() takes as the sign to hide the notice.
// Otherwise the heading comes first and each document adds one line, so two documents give three
// lines.
QString damagedDocumentsText(const AppState& state) {
    const std::vector<DamagedDocument>& documents = state.damagedDocuments();
    if (documents.empty()) return {};
    QStringList lines{translate(QStringLiteral("Some saved documents were damaged and could not be read whole. "
                                               "Calvera opened with what it could read; the damaged files are kept "
                                               "as they were:"))};
    for (const DamagedDocument& d : documents) {
        const QString document = QStringLiteral("document");
        // Names and paths read left to right in every language.
        const QString name = leftToRightText(d.name);
        lines << (d.keptAs.isEmpty()
                      ? translate(QStringLiteral("{document}: no copy could be kept yet"), {{document, name}})
                      : translate(QStringLiteral("{document}: kept as {copy}"),
                                  {{document, name},
                                   {QStringLiteral("copy"), leftToRightText(QDir::toNativeSeparators(d.keptAs))}}));
    }
    return lines.join(u'\n');
}

StateNotices::StateNotices(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("stateNotices"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(8);

    unsaved_ = new NoticeBanner(QStringLiteral("unsaved"), QStringLiteral("sync_problem"), QStringLiteral("bad"), this);
    unsaved_->setText(translate(QStringLiteral("Some changes are not saved yet. Calvera keeps them while it is open; "
                                               "save them once the data folder can be written again.")));
    save_ = makeButton(ButtonVariant::Text, translate(QStringLiteral("Save now")));
    save_->setObjectName(QStringLiteral("saveDue"));
    save_->setProperty("tone", QStringLiteral("bad"));
    connect(save_, &QPushButton::clicked, this, &StateNotices::saveDue);
    unsaved_->addButton(save_);
    column->addWidget(unsaved_);

    damaged_ = new NoticeBanner(QStringLiteral("damaged"), QStringLiteral("report"), QStringLiteral("warn"), this);
    // The paths can be copied.
    damaged_->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    closeDamaged_ = makeIconButton(QStringLiteral("close"), translate(QStringLiteral("Close")));
    closeDamaged_->setObjectName(QStringLiteral("closeDamaged"));
    connect(closeDamaged_, &QPushButton::clicked, this, [this] { state_.dismissDamagedDocuments(); });
    damaged_->addButton(closeDamaged_);
    column->addWidget(damaged_);

    // One slot serves both signals because refresh() recomputes both notices. The direct call sets
    // the first state without waiting for a signal.
    connect(&state_, &AppState::changed, this, &StateNotices::refresh);
    connect(&state_, &AppState::dueChanged, this, &StateNotices::refresh);
    refresh();
}

void StateNotices::refresh() {
    // Kept while the retry runs, so the notice does not blink; its end decides.
    unsaved_->setVisible(saving_ || state_.hasUnsavedChanges());
    const QString damaged = damagedDocumentsText(state_);
    damaged_->setText(damaged);
    damaged_->setVisible(!damaged.isEmpty());
    // isHidden() tells whether the child itself was hidden. isVisible() would also be false while
    // this parent is hidden, so the widget could never show itself again.
    setVisible(!unsaved_->isHidden() || !damaged_->isHidden());
}

void StateNotices::saveDue() {
    // A click during a running save is dropped, so two retries never overlap.
    if (saving_) return;
    saving_ = true;
    // The end callback holds a QPointer because it may run after the widget is gone. It ignores
    // the result and lets refresh() ask the state, and saving_ has to be cleared first or the
    // notice would stay up.
    runSaveThen(this, save_, [this] { return state_.saveDue(); },
                [guard = QPointer<StateNotices>(this)](bool) {
                    if (!guard) return;
                    guard->saving_ = false;
                    guard->refresh();
                });
}

}  // namespace calvera
