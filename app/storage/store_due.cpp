/*
 * Maps each due document's name to the id of the last group that claimed it, and counts each
 * group's unreported writes. Ids only grow, so a report can tell whether a newer claim has
 * replaced its own. The callbacks put on the writes share ownership of this state, so a report may
 * arrive after the DueDocuments object is gone.
 */
#include "storage/store_due.h"

#include <utility>

namespace calvera::store {

// Calls a copy of the observer with the mutex released: an observer that asks waiting() or names()
// would otherwise lock the same mutex twice.
void DueDocuments::Shared::changed() const {
    std::function<void()> tell;
    {
        std::lock_guard lock(mutex);
        tell = observer;
    }
    if (tell) tell();
}

void DueDocuments::track(std::vector<DocumentWrite>& group) {
    {
        std::lock_guard lock(shared_->mutex);
        const std::uint64_t id = ++shared_->lastGroup;
        // An empty group gets no report to count it down, so its entry would stay for good.
        if (!group.empty()) shared_->underWay.insert(id, int(group.size()));
        for (DocumentWrite& w : group) {
            shared_->owner.insert(w.name, id);
            w.done = [shared = shared_, name = w.name, id, before = std::move(w.done)](bool ok) {
                if (before) before(ok);
                {
                    std::lock_guard lock(shared->mutex);
                    // A failed write stays due: the next group writes it.
                    if (ok) {
                        const auto it = shared->owner.find(name);
                        // If group 5 and then group 6 hold a document, the success of 5 finds
                        // owner 6 and leaves it due.
                        if (it != shared->owner.end() && it.value() == id) shared->owner.erase(it);
                    }
                    const auto left = shared->underWay.find(id);
                    if (left != shared->underWay.end() && --left.value() <= 0) shared->underWay.erase(left);
                }
                shared->changed();
            };
        }
    }
    shared_->changed();
}

void DueDocuments::markDue(const QStringList& names) {
    {
        std::lock_guard lock(shared_->mutex);
        // An id no group holds: only a group encoded after this clears it.
        const std::uint64_t id = ++shared_->lastGroup;
        for (const QString& name : names) shared_->owner.insert(name, id);
    }
    shared_->changed();
}

bool DueDocuments::contains(const QString& name) const {
    std::lock_guard lock(shared_->mutex);
    return shared_->owner.contains(name);
}

bool DueDocuments::empty() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->owner.isEmpty();
}

bool DueDocuments::waiting() const {
    std::lock_guard lock(shared_->mutex);
    for (auto it = shared_->owner.cbegin(); it != shared_->owner.cend(); ++it)
        if (!shared_->underWay.contains(it.value())) return true;
    return false;
}

QStringList DueDocuments::names() const {
    QStringList out;
    {
        std::lock_guard lock(shared_->mutex);
        out.reserve(shared_->owner.size());
        for (auto it = shared_->owner.cbegin(); it != shared_->owner.cend(); ++it) out.append(it.key());
    }
    out.sort();
    return out;
}

void DueDocuments::clear() {
    {
        std::lock_guard lock(shared_->mutex);
        // The counts under way stay: later reports find no owner to erase and only count down.
        shared_->owner.clear();
    }
    shared_->changed();
}

void DueDocuments::setObserver(std::function<void()> observer) {
    std::lock_guard lock(shared_->mutex);
    shared_->observer = std::move(observer);
}

}  // namespace calvera::store
