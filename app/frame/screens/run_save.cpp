/*
 * Runs saves started by a button and keeps a change from being applied twice when its write has to
 * be retried. PanelSave::press goes through SaveGate::run to runSaveThen, which starts the work
 * and then follows its future. The outcome returns through nested callbacks: the button is
 * enabled, the gate opens, then the caller's function runs. Callbacks share ownership of the
 * gate's flag and the panel's state, so both outlive the panel if need be.
 */
#include "frame/screens/run_save.h"

#include "frame/app_state.h"
#include "frame/screens/guarded.h"

#include <QPushButton>

#include <optional>

namespace calvera {

void runSaveThen(QWidget* place, QPushButton* button, std::function<QFuture<void>()> start,
                 std::function<void(bool)> ended) {
    QPointer<QPushButton> buttonGuard(button);
    if (button) button->setEnabled(false);
    const std::optional<QFuture<void>> write = runGuarded(place, start);
    if (!write) {
        if (buttonGuard) buttonGuard->setEnabled(true);
        if (ended) ended(false);
        return;
    }
    runGuardedWrite(place, *write, [buttonGuard, ended = std::move(ended)](bool ok) {
        if (buttonGuard) buttonGuard->setEnabled(true);
        if (ended) ended(ok);
    });
}

void runSave(QWidget* place, QPushButton* button, std::function<QFuture<void>()> start,
             std::function<void()> succeeded) {
    runSaveThen(place, button, std::move(start), [succeeded = std::move(succeeded)](bool ok) {
        if (ok && succeeded) succeeded();
    });
}

bool SaveGate::run(QWidget* place, QPushButton* button, std::function<QFuture<void>()> start,
                   std::function<void(bool)> ended) const {
    if (*busy_) return false;
    *busy_ = true;
    runSaveThen(place, button, std::move(start), [busy = busy_, ended = std::move(ended)](bool ok) {
        *busy = false;
        // The gate is already open here, so ended may start another save through it.
        if (ended) ended(ok);
    });
    // True means the save was started, not that it succeeded: when start threw, ended(false) has
    // already run.
    return true;
}

struct PanelSave::State {
    AppState& app;
    std::function<void()> lock;
    bool applied = false;
};

PanelSave::PanelSave(AppState& state, QPointer<QWidget> form)
    : PanelSave(state, [form] {
          if (form) form->setEnabled(false);
      }) {}

PanelSave::PanelSave(AppState& state, std::function<void()> lock)
    : state_(std::make_shared<State>(State{state, std::move(lock), false})) {}

void PanelSave::press(QWidget* place, QPushButton* button, std::function<QFuture<void>()> change,
                      std::function<void()> succeeded) const {
    const std::shared_ptr<State> s = state_;
    gate_.run(
        place, button,
        [s, change = std::move(change)]() -> QFuture<void> {
            if (s->applied) return s->app.saveDue();
            bool notified = false;
            // The slot writes to a local by reference, so the connection must be cut before this
            // function is left, by return or by throw.
            const QMetaObject::Connection listening =
                QObject::connect(&s->app, &AppState::changed, [&notified] { notified = true; });
            // Marked applied (and locked) whether the change then gives its writes or throws.
            const auto reached = [&] {
                QObject::disconnect(listening);
                // A change refused before it notified leaves the form open, and the next press
                // runs it again.
                if (!notified) return;
                s->applied = true;
                if (s->lock) s->lock();
            };
            QFuture<void> write;
            try {
                write = change();
            } catch (...) {
                // A change can notify and then throw; recording that first makes the next press
                // take the saveDue path.
                reached();
                throw;
            }
            reached();
            return write;
        },
        [succeeded = std::move(succeeded)](bool ok) {
            if (ok && succeeded) succeeded();
        });
}

}  // namespace calvera
