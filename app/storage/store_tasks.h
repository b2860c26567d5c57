#pragma once
// Work on several threads for the store: a group of tasks run on the application's thread pool and
// on the calling thread, and a parallel loop over it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace calvera::store {

// Lists longer than this are encoded or read in chunks on several threads.
inline constexpr size_t kChunk = 2048;

// A set of tasks run on the application's thread pool and on the calling thread; a running task
// may add more. run() returns when all are done. The caller runs the tasks that no pool thread has
// started yet, so a group finishes even while the pool is busy with other work (a load that itself
// runs on the pool, for example). Tasks must not throw.
class TaskGroup {
public:
    void add(std::function<void()> task);
    void run();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;           // a task was added or finished
        std::deque<std::function<void()>> queue;   // added and not started
        size_t pending = 0;                        // added and not finished

        // Runs the next task not started yet, if there is one.
        void runNext();
        // Runs the first queued task without the lock (held on entry and on return).
        void runFront(std::unique_lock<std::mutex>& lock);
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Runs fn(0) .. fn(n - 1) on the pool and the calling thread; fn must not throw.
void parallelFor(size_t n, const std::function<void(size_t)>& fn);

}  // namespace calvera::store
