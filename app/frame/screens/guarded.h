#pragma once
// The guarded runner: runs an action and turns its failure into a message at the foot of the
// window, so that no exception crosses the event loop.
//
// An AppError shows its message translated (placeholders filled), in the bad colour, and is not
// logged, unless it stands for another failure that it carries (thrown with std::throw_with_nested,
// as for a sale kept in memory whose write failed): that failure is logged. Any other error writes
// one entry to the debug log ("Calvera error: ", the error's text, a line feed and the stack
// trace) and shows "Something went wrong: {e}". When the place has left the interface by the time
// the action fails (its panel was closed), the message goes to the host of the window the action
// was started from, so that a failed write is never silent.

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace calvera {

// Where the debug log entries go; by default the program's standard output. An empty function
// restores the default. Tests set their own to read the entries.
using ErrorLogSink = std::function<void(const QString& entry)>;
void setErrorLogSink(ErrorLogSink sink);

// Reports a failure as the guarded runner does (message, and log entry for errors other than
// AppError). window is where the message goes when place is gone.
void reportGuardedFailure(QWidget* place, QWidget* window, std::exception_ptr error);

// Runs action; true when it succeeded, false after a reported failure.
bool runGuardedAction(QWidget* place, const std::function<void()>& action);

// Runs action under the guard: its value (or true for an action that gives nothing) when it
// succeeded, nothing (false) after a failure, which has been reported.
template <class F>
auto runGuarded(QWidget* place, F&& action) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        return runGuardedAction(place, std::function<void()>(std::forward<F>(action)));
    } else {
        std::optional<std::decay_t<R>> result;
        runGuardedAction(place, [&] { result.emplace(action()); });
        return result;
    }
}

// Handed to an asynchronous guarded action, which calls succeed() or fail(error) once it has
// finished (for example when its document writes have completed). Only the first report counts.
// A report from any thread is delivered on the UI thread through the event loop, never inside the
// call that made it, so an action that ends at once looks to its caller like one that ends later.
// Nothing is delivered once the window the action was started from is gone.
class GuardedCompletion {
public:
    void succeed() const;
    void fail(std::exception_ptr error) const;
    // succeed() when error is null, else fail(error).
    void operator()(std::exception_ptr error = nullptr) const;
    // Ends without a report and without success: the work was abandoned (its owner went away).
    void cancel() const;

    struct State;
    explicit GuardedCompletion(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    void end(std::exception_ptr error, bool cancelled) const;
    std::shared_ptr<State> state_;
};

// Starts action, which reports its end through the completion; a throw from action itself counts
// as its failure. Failures are reported as by runGuarded. then (optional) runs on the UI thread
// with true after success, false after a reported failure; an exception from it is reported too.
// The report and then always come after runGuardedAsync has returned.
void runGuardedAsync(QWidget* place, std::function<void(GuardedCompletion)> action,
                     std::function<void(bool succeeded)> then = {});

// How a widget consumes a save's future: waits for write without blocking the event loop and
// reports its failure as runGuarded does. then (optional) runs on the UI thread with true once the
// write has finished, false after its failure has been reported. A write cancelled without an error
// (its owner went away while the program closes) reports nothing and gives false. Even a write that
// has already ended reports after runGuardedWrite has returned: a caller's state right after the
// call (a disabled button, a busy flag) holds until then, however fast the disk was.
void runGuardedWrite(QWidget* place, QFuture<void> write, std::function<void(bool ok)> then = {});

}  // namespace calvera
