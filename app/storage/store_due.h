#pragma once
// The documents whose file may lack what memory holds ("due"). A document becomes due when a group
// that writes it is encoded (its bytes are memory at that moment, not yet the disk) or when a saver
// that should have written it is refused before queueing (memory changed, nothing queued). It stops
// being due only when a group that holds it, and was encoded after its last change, has written it:
// a later successful group clears what an earlier failed one left, and an earlier group that
// succeeds after a later one was encoded clears nothing. Every group written through the store
// carries every due document with its own (JsonStore::State::saveGroup), so a failure anywhere is
// mended by the next group of any saver, all or nothing. Changed on the writer thread and on the
// store's thread; the observer is told of every change on the thread that made it.

#include "storage/document_writer.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace calvera::store {

class DueDocuments {
public:
    // The group's documents are due until this group, or a later one that holds them, is written:
    // attaches the writer's report to each write. The group counts as under way until every one of
    // its writes has been reported.
    void track(std::vector<DocumentWrite>& group);
    // The documents are due with no group queued to write them.
    void markDue(const QStringList& names);
    bool contains(const QString& name) const;
    bool empty() const;
    // Whether some due document waits for a save that nothing under way will make: the last group
    // that held it failed, or it became due without one. False while every due document is held by
    // a group still under way.
    bool waiting() const;
    // The due documents, sorted by name.
    QStringList names() const;
    // Nothing is due (memory was replaced by what the disk holds).
    void clear();
    // Called after every change of the due documents or of the groups under way, on the thread
    // that made it (the writer thread for a write's report), outside the lock. Empty: none.
    void setObserver(std::function<void()> observer);

private:
    struct Shared {
        mutable std::mutex mutex;
        // Each due document and the last group (or refusal) that changed it; 0 is none.
        QHash<QString, std::uint64_t> owner;
        std::uint64_t lastGroup = 0;
        // The tracked groups whose writes have not all been reported, with how many are left.
        QHash<std::uint64_t, int> underWay;
        std::function<void()> observer;

        void changed() const;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace calvera::store
