#pragma once
// The documents whose last write failed or was skipped: memory holds what their files lack. A
// failed sale stays in memory, but its day, its month, the days list or the customers may not be
// saved again for a long time (a sale just before midnight, the next one paid in cash): the next
// sale's save writes them too. Changed on the writer thread; read on the store's thread.

#include "storage/document_writer.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace calvera::store {

class DueDocuments {
public:
    // Keeps the outcome of w: a failure marks its document due, a success clears it.
    void track(DocumentWrite& w);
    bool contains(const QString& name) const;
    // The due documents, sorted by name.
    QStringList names() const;
    void clear();

private:
    struct Shared {
        mutable std::mutex mutex;
        QSet<QString> names;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace calvera::store
