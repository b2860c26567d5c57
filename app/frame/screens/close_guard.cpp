/*
 * Decides whether a window may close while changes are still due to be written. A request enters
 * through requestClose, either from the event filter on the window or from an outside caller, and
 * runs closeNow at once, after a successful write, or after the user's answer in the panel that
 * ask opens. deciding_ stays set from the start of the write until one of these ends is reached,
 * and turns away further requests meanwhile. closing_ marks the close event that the guard itself
 * causes, so that the filter lets it through. The callbacks that may run late hold the guard by
 * QPointer or are connected with it as context, since it is a child of the window and goes with
 * it.
 */
#include "frame/screens/close_guard.h"

#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/guarded.h"
#include "frame/screens/panel.h"
#include "frame/translations.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace calvera {

namespace {

// How the lists of the question are joined; names and numbers read left to right in every language.
QString listed(const QStringList& items) {
    QStringList shown;
    for (const QString& item : items) shown << leftToRightText(item);
    return shown.join(QStringLiteral(", "));
}

}  // namespace

QString unsavedLossText(AppState& state) {
    QString text = translate(QStringLiteral("Some changes could not be saved: {documents}. Closing now loses them."),
                             {{QStringLiteral("documents"), listed(state.store().dueDocuments())}});
    const QStringList numbers = state.store().salesNotOnDisk(state.data());
    if (!numbers.isEmpty())
        text += u' ' + translate(QStringLiteral("Among them are the sales and refunds {numbers}; later sales would "
                                                "be given their numbers again."),
                                 {{QStringLiteral("numbers"), listed(numbers)}});
    return text;
}

CloseGuard::CloseGuard(AppState& state, QWidget* window) : QObject(window), state_(state), window_(window) {
    setObjectName(QStringLiteral("closeGuard"));
    window->installEventFilter(this);
}

Panel* CloseGuard::question() const { return question_; }

CloseGuard* CloseGuard::of(const QWidget* window) {
    // Relies on the constructor, which gives the guard this object name and makes it a direct
    // child of the window; searching direct children only keeps a guard deeper in the tree from
    // being returned.
    return window ? window->findChild<CloseGuard*>(QStringLiteral("closeGuard"), Qt::FindDirectChildrenOnly) : nullptr;
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::Close || closing_) return QObject::eventFilter(watched, event);
    // Allowed at once, this close event passes; allowed later, the guard closes the window again.
    struct Decision {
        bool deciding = true;
        bool now = false;
    };
    // Shared with the callback, which may run long after this function has returned and its locals
    // are gone.
    const auto decision = std::make_shared<Decision>();
    requestClose([guard = QPointer<CloseGuard>(this), decision] {
        // Still inside requestClose: calling close() here would nest a second close in the event
        // being handled, so the answer is only noted.
        if (decision->deciding) {
            decision->now = true;
            return;
        }
        if (!guard || !guard->window_) return;
        // close() delivers its close event before it returns, so the flag covers just that event;
        // without it the filter would start a new request.
        guard->closing_ = true;
        guard->window_->close();
        guard->closing_ = false;
    });
    decision->deciding = false;
    if (decision->now) return false;
    // Held back until the write has ended or the user has answered.
    event->ignore();
    // A close event that arrives while an earlier request is being decided ends here too:
    // requestClose drops it without calling back, so now stays false and the window stays open.
    return true;
}

void CloseGuard::requestClose(std::function<void()> closeNow) {
    if (deciding_) return;
    if (!state_.store().hasDue()) {
        closeNow();
        return;
    }
    deciding_ = true;
    // Once more, as any retry: a failure is shown at the foot of the window, under the question.
    runGuardedWrite(window_, state_.saveDue(),
                    [guard = QPointer<CloseGuard>(this), closeNow = std::move(closeNow)](bool written) {
                        if (!guard) return;
                        // The window stays usable during the write, so something new may have
                        // become due by its end. A successful write is therefore not enough: the
                        // store is asked again, and anything still due leads to the question.
                        if (written && !guard->state_.store().hasDue()) {
                            // Cleared before closeNow, so that the callback finds the request
                            // settled.
                            guard->deciding_ = false;
                            closeNow();
                            return;
                        }
                        guard->ask(closeNow);
                    });
}

void CloseGuard::ask(std::function<void()> closeNow) {
    // With the window gone there is nobody to ask; the request ends without closeNow.
    if (!window_) {
        deciding_ = false;
        return;
    }
    const QString message = unsavedLossText(state_);
    const PanelContent content = [message](QWidget*) -> QWidget* {
        QLabel* text = plainLabel(message);
        text->setObjectName(QStringLiteral("closeMessage"));
        text->setWordWrap(true);
        return text;
    };
    QPointer<QPushButton> stayButton;
    // stayButton is captured by reference, so this builder may run only inside Panel::open, while
    // the local is alive.
    const PanelActions actions = [&stayButton](QWidget* place) -> QList<QWidget*> {
        QPushButton* anyway = makeButton(ButtonVariant::Text, translate(QStringLiteral("Close anyway")));
        anyway->setObjectName(QStringLiteral("closeAnyway"));
        anyway->setProperty("tone", QStringLiteral("bad"));
        // The panel's result carries the answer as a bool: true closes, false stays.
        QObject::connect(anyway, &QPushButton::clicked, place, [place] { closePanel(place, true); });
        QPushButton* stay = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Stay open")));
        stay->setObjectName(QStringLiteral("closeStay"));
        // Enter presses it while it has the focus, which it takes below.
        stay->setAutoDefault(true);
        QObject::connect(stay, &QPushButton::clicked, place, [place] { closePanel(place, false); });
        stayButton = stay;
        return {anyway, stay};
    };
    question_ = Panel::open(window_, Panel::Mode::Dialog, translate(QStringLiteral("Close without saving?")), content,
                            actions, 440, false);
    // No panel means no answer will come, so the flag must be cleared here or each later request
    // would be dropped.
    if (!question_) {
        deciding_ = false;
        return;
    }
    if (stayButton) stayButton->setFocus(Qt::OtherFocusReason);
    connect(question_, &Panel::finished, this, [this, panel = question_, closeNow = std::move(closeNow)] {
        // The pointer form of any_cast gives null instead of throwing on another type. Only a
        // result of true closes: false, another type or a panel that ended without a result all
        // leave the window open.
        const bool* anyway = panel && panel->result() ? std::any_cast<bool>(&*panel->result()) : nullptr;
        deciding_ = false;
        if (anyway && *anyway) closeNow();
    });
}

}  // namespace calvera
