#pragma once
// A watchdog for reads that must not wait on a FIFO: the work runs on a thread of its own; should
// it still run after the time allowed, a writer opens each FIFO given (again and again, as often as
// the work opens one), so that a read waiting there ends and the test fails rather than hanging.

#include <QFile>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace calvera::test {

// True when work ended within ms; its exception, if any, is thrown again once it has ended.
inline bool endsInTime(const std::function<void()>& work, const QStringList& fifos, int ms = 10000) {
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool inTime = done;
    while (!done) {
        for (const QString& fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    if (error) std::rethrow_exception(error);
    return inTime;
}

}  // namespace calvera::test
