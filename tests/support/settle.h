#pragma once
// Waiting in tests: running the event loop until queued work or a future has finished, and reading
// the failure a future ended with.

#include "records/values.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>

#include <exception>
#include <stdexcept>

namespace calvera::test {

// Runs the events already queued (continuations of finished writes, deferred layouts).
inline void settle() { QCoreApplication::processEvents(); }

// Runs the event loop until f has finished (at most 20 s); gives its failure, or null.
inline std::exception_ptr settle(QFuture<void> f) {
    QElapsedTimer timer;
    timer.start();
    while (!f.isFinished() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!f.isFinished()) return std::make_exception_ptr(std::runtime_error("still running"));
    try {
        f.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The untranslated text of an AppError, "" when error is null, "other: " and what() otherwise.
inline QString errorText(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

// Waits for future: "" when it succeeded, the message of the AppError it failed with (placeholders
// left as they are), or "storage: " and what() for any other failure (a write that failed).
template <typename T>
QString errorOf(QFuture<T> future) {
    try {
        future.waitForFinished();
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("storage: ") + QString::fromUtf8(e.what());
    }
    return QString();
}

}  // namespace calvera::test
