#pragma once
// How a panel saves: the writes run under the guarded runner with the panel's button disabled, so
// a second click cannot save twice while the first is on its way to the disk; a failure is shown
// at the foot of the window.
//
// A panel whose change may reach memory although its write fails keeps a PanelSave: after such a
// failure the change is what memory holds, so the form is locked (what is shown is what is
// recorded) and the next press writes what is due instead of applying the change again.

#include <QFuture>
#include <QPointer>

#include <functional>
#include <memory>

class QPushButton;
class QWidget;

namespace calvera {

class AppState;

// Runs start (which changes the data and gives the future of its writes) under the guarded
// runner at place. A throw from start and a failed write are reported there. ended runs on the UI
// thread with true once every write is on the disk, false after a reported failure (after a throw
// from start, before runSaveThen returns). button (may be null) is disabled until then.
void runSaveThen(QWidget* place, QPushButton* button, std::function<QFuture<void>()> start,
                 std::function<void(bool written)> ended);

// The same, with succeeded (may be empty) run only once every write is on the disk.
void runSave(QWidget* place, QPushButton* button, std::function<QFuture<void>()> start,
             std::function<void()> succeeded);

// The presses of one panel share a gate: while a save started through it is writing, another
// press does nothing. A copy shares the gate.
class SaveGate {
public:
    bool busy() const { return *busy_; }
    // runSaveThen, unless a save through this gate is still running (then nothing runs and the
    // result is false).
    bool run(QWidget* place, QPushButton* button, std::function<QFuture<void>()> start,
             std::function<void(bool written)> ended = {}) const;

private:
    std::shared_ptr<bool> busy_ = std::make_shared<bool>(false);
};

// The save of one panel whose change is applied at most once. A copy shares the panel's state.
//
// A press runs the change (which checks its inputs, throwing AppError to refuse, changes memory
// and gives its writes), unless a save is still running: then it does nothing. The change has
// reached memory when the AppState notified while it ran (every handler notifies after its change
// and before its writes). From then on the form is locked and the change is never run again: a
// press after a failed write (or a throw after the change) writes what is due (AppState::saveDue).
// succeeded runs once the writes are on the disk; the panel is then done.
class PanelSave {
public:
    // form (may be null) is disabled when the change has reached memory.
    PanelSave(AppState& state, QPointer<QWidget> form);
    // lock runs instead when the change has reached memory, for a panel that shows it otherwise.
    PanelSave(AppState& state, std::function<void()> lock);

    void press(QWidget* place, QPushButton* button, std::function<QFuture<void>()> change,
               std::function<void()> succeeded) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    SaveGate gate_;
};

}  // namespace calvera
