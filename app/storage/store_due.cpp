#include "storage/store_due.h"

#include <utility>

namespace calvera::store {

void DueDocuments::track(std::vector<DocumentWrite>& group) {
    std::lock_guard lock(shared_->mutex);
    const std::uint64_t id = ++shared_->lastGroup;
    for (DocumentWrite& w : group) {
        shared_->owner.insert(w.name, id);
        w.done = [shared = shared_, name = w.name, id, before = std::move(w.done)](bool ok) {
            if (before) before(ok);
            if (!ok) return;  // stays due: the next group writes it
            std::lock_guard lock(shared->mutex);
            const auto it = shared->owner.find(name);
            if (it != shared->owner.end() && it.value() == id) shared->owner.erase(it);
        };
    }
}

void DueDocuments::markDue(const QStringList& names) {
    std::lock_guard lock(shared_->mutex);
    // An id no group holds: only a group encoded after this clears it.
    const std::uint64_t id = ++shared_->lastGroup;
    for (const QString& name : names) shared_->owner.insert(name, id);
}

bool DueDocuments::contains(const QString& name) const {
    std::lock_guard lock(shared_->mutex);
    return shared_->owner.contains(name);
}

bool DueDocuments::empty() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->owner.isEmpty();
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
    std::lock_guard lock(shared_->mutex);
    shared_->owner.clear();
}

}  // namespace calvera::store
