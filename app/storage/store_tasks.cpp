/*
 * Each added task goes into a shared queue and starts one pool runnable, which takes the front
 * task, if there still is one. The thread in run() takes from the same queue and sleeps while it
 * is empty but tasks are unfinished. A task stays pending until it has finished, not just until it
 * is taken.
 */
#include "storage/store_tasks.h"

#include <QThreadPool>

namespace calvera::store {

void TaskGroup::add(std::function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(std::move(task));
        ++shared_->pending;
    }
    shared_->changed.notify_all();
    // The pool's runnable holds the group's state: it may start after run() has returned.
    QThreadPool::globalInstance()->start([shared = shared_] { shared->runNext(); });
}

void TaskGroup::run() {
    std::unique_lock lock(shared_->mutex);
    while (shared_->pending > 0) {
        if (!shared_->queue.empty()) shared_->runFront(lock);
        else shared_->changed.wait(lock);
    }
}

void TaskGroup::Shared::runNext() {
    std::unique_lock lock(mutex);
    if (!queue.empty()) runFront(lock);
}

void TaskGroup::Shared::runFront(std::unique_lock<std::mutex>& lock) {
    std::function<void()> task = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    task();
    // Destroys the task's captures before pending drops, so none outlives run().
    task = nullptr;
    lock.lock();
    --pending;
    changed.notify_all();
}

void parallelFor(size_t n, const std::function<void(size_t)>& fn) {
    if (n <= 1) {
        if (n == 1) fn(0);
        return;
    }
    TaskGroup group;
    // Capturing fn by reference holds because run() returns after the last call.
    for (size_t i = 0; i < n; ++i) group.add([&fn, i] { fn(i); });
    group.run();
}

}  // namespace calvera::store
