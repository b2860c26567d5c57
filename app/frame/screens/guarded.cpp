#include "frame/screens/guarded.h"

#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"
#include "records/values.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define CALVERA_HAS_BACKTRACE 1
#endif

namespace calvera {

namespace {

ErrorLogSink& logSink() {
    static ErrorLogSink sink;
    return sink;
}

QString stackTrace() {
#ifdef CALVERA_HAS_BACKTRACE
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    QString text;
    if (symbols) {
        // The first frames are this function and the reporter.
        for (int i = 2; i < count; ++i) {
            text += QString::fromLocal8Bit(symbols[i]) + u'\n';
        }
        std::free(symbols);
    }
    return text;
#else
    return {};
#endif
}

void writeLogEntry(const QString& entry) {
    if (const ErrorLogSink& sink = logSink()) {
        sink(entry);
        return;
    }
    const QByteArray bytes = entry.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Where a message about place goes: place while it is still in the interface, else the window it
// was started from.
QWidget* messageTarget(QWidget* place, QWidget* window) {
    if (place) {
        bool inClosedPanel = false;
        for (QWidget* w = place; w; w = w->parentWidget()) {
            if (auto* panel = qobject_cast<Panel*>(w)) {
                inClosedPanel = !panel->isOpen();
                break;
            }
        }
        if (!inClosedPanel) return place;
    }
    return window;
}

// The text of a failure that is not an AppError.
QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logFailure(const QString& text) { writeLogEntry(QStringLiteral("Calvera error: ") + text + u'\n' + stackTrace()); }

}  // namespace

void setErrorLogSink(ErrorLogSink sink) { logSink() = std::move(sink); }

void reportGuardedFailure(QWidget* place, QWidget* window, std::exception_ptr error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        message = translateWith(e.message(), e.args());
        // An AppError that stands for another failure carries it (std::throw_with_nested): that one
        // is logged as any failure other than an AppError is.
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr())
            logFailure(failureText(nested->nested_ptr()));
    } catch (...) {
        const QString text = failureText(std::current_exception());
        logFailure(text);
        message = translateWith(QStringLiteral("Something went wrong: {e}"), {{QStringLiteral("e"), text}});
    }
    if (QWidget* target = messageTarget(place, window)) showSnack(target, message, true);
}

bool runGuardedAction(QWidget* place, const std::function<void()>& action) {
    QPointer<QWidget> placeGuard(place);
    QPointer<QWidget> window(place ? place->window() : nullptr);
    try {
        action();
        return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            reportGuardedFailure(placeGuard, window, error);
        } catch (...) {
            // Reporting must never let anything out.
        }
        return false;
    }
}

struct GuardedCompletion::State {
    QPointer<QWidget> place;
    QPointer<QWidget> window;
    bool startedInWindow = false;  // window was set when the action started
    std::function<void(bool)> then;
    std::once_flag reported;

    // Reports error (when there is one) and runs then; a cancelled end reports nothing and counts
    // as not succeeded. Once the window the action was started from is gone, there is nowhere to
    // show the end and nothing left that waits for it: nothing runs.
    void finish(std::exception_ptr error, bool cancelled) {
        if (startedInWindow && !window) {
            then = nullptr;
            return;
        }
        if (error) {
            try {
                reportGuardedFailure(place, window, error);
            } catch (...) {
            }
        }
        if (then) {
            const bool succeeded = !error && !cancelled;
            auto thenCopy = std::move(then);
            runGuardedAction(place ? place.data() : window.data(),
                             [&thenCopy, succeeded] { thenCopy(succeeded); });
        }
    }
};

void GuardedCompletion::succeed() const { (*this)(nullptr); }

void GuardedCompletion::fail(std::exception_ptr error) const {
    (*this)(error ? error : std::make_exception_ptr(std::runtime_error("failed")));
}

void GuardedCompletion::operator()(std::exception_ptr error) const { end(error, false); }

void GuardedCompletion::cancel() const { end(nullptr, true); }

void GuardedCompletion::end(std::exception_ptr error, bool cancelled) const {
    const std::shared_ptr<State> state = state_;
    bool first = false;
    std::call_once(state->reported, [&first] { first = true; });
    if (!first) return;
    // Always through the event loop, never inside the call that reports: an action that ends at
    // once (a write refused before it was awaited) is seen by its caller as one that ends later, so
    // what the caller does after starting it (disabling a button) holds until the end arrives.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        state->finish(error, cancelled);
        return;
    }
    QMetaObject::invokeMethod(
        app, [state, error, cancelled] { state->finish(error, cancelled); }, Qt::QueuedConnection);
}

void runGuardedAsync(QWidget* place, std::function<void(GuardedCompletion)> action,
                     std::function<void(bool)> then) {
    auto state = std::make_shared<GuardedCompletion::State>();
    state->place = place;
    state->window = place ? place->window() : nullptr;
    state->startedInWindow = state->window;
    state->then = std::move(then);
    GuardedCompletion completion(state);
    try {
        action(completion);
    } catch (...) {
        completion.fail(std::current_exception());
    }
}

void runGuardedWrite(QWidget* place, QFuture<void> write, std::function<void(bool)> then) {
    runGuardedAsync(
        place,
        [write](GuardedCompletion done) mutable {
            // The continuations run in whichever thread ends the write (here, when it has already
            // ended); the completion carries the end to the UI thread. A cancelled write runs no
            // continuation; its cancellation reaches onCanceled instead.
            write
                .then([done](QFuture<void> finished) {
                    try {
                        finished.waitForFinished();  // rethrows the write's failure
                        done.succeed();
                    } catch (...) {
                        done.fail(std::current_exception());
                    }
                })
                .onCanceled([done] { done.cancel(); });
        },
        std::move(then));
}

}  // namespace calvera
