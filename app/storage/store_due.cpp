#include "storage/store_due.h"

namespace calvera::store {

void DueDocuments::track(DocumentWrite& w) {
    w.done = [shared = shared_, name = w.name](bool ok) {
        std::lock_guard lock(shared->mutex);
        if (ok)
            shared->names.remove(name);
        else
            shared->names.insert(name);
    };
}

bool DueDocuments::contains(const QString& name) const {
    std::lock_guard lock(shared_->mutex);
    return shared_->names.contains(name);
}

QStringList DueDocuments::names() const {
    QStringList out;
    {
        std::lock_guard lock(shared_->mutex);
        out = QStringList(shared_->names.begin(), shared_->names.end());
    }
    out.sort();
    return out;
}

void DueDocuments::clear() {
    std::lock_guard lock(shared_->mutex);
    shared_->names.clear();
}

}  // namespace calvera::store
