#include "storage/document_writer.h"

#include "storage/group_journal.h"

#include <QHash>
#include <QPromise>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace calvera {

struct DocumentWriter::Group {
    std::vector<DocumentWrite> writes;
    QPromise<void> promise;
    bool settle = false;   // check the folder, and look for a journal even when none is expected
    bool discard = false;  // give up an interrupted group instead of finishing it
    // Keep a copy of every document marked damaged, and give them here.
    std::vector<DamagedDocument>* keepDamaged = nullptr;
    // A group that replaces the whole set: the documents only moved aside, and the aside folder.
    QStringList moveAside;
    QString aside;
};

struct DocumentWriter::State {
    explicit State(DataFolder f) : folder(std::move(f)) {}

    DataFolder folder;
    mutable std::mutex mutex;
    std::condition_variable wake;  // new work, or stop
    std::condition_variable done;  // a write finished
    std::deque<std::unique_ptr<Group>> queue;
    QHash<QString, int> pending;  // queued or running writes per document
    QSet<QString> damaged;
    int running = 0;  // groups taken off the queue and not yet finished
    bool stopping = false;
    std::thread thread;
    // Whether a journal may stand in the folder: until the first look, and after a group failed
    // once its journal was written. Only the writer thread uses it.
    bool journalMayStand = true;

    void run();
    // The copy's path (DataFolder::keepAside) when the document was marked, and no longer is;
    // empty when it was not marked or its file has gone. Throws StorageError, leaving it marked.
    QString keepAsideIfDamaged(const QString& name);
    std::vector<DamagedDocument> keepDamagedAside();
    void write(const DocumentWrite& w);
    void writeGroup(const std::vector<DocumentWrite>& writes);
    void replaceAll(const Group& group);
    void finished(const QString& name);
};

DocumentWriter::DocumentWriter(DataFolder folder)
    : state_(std::make_unique<State>(std::move(folder))) {
    state_->thread = std::thread([s = state_.get()] { s->run(); });
}

DocumentWriter::~DocumentWriter() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->thread.join();
}

const DataFolder& DocumentWriter::folder() const { return state_->folder; }

QFuture<void> DocumentWriter::enqueue(std::vector<DocumentWrite> writes) {
    auto group = std::make_unique<Group>();
    group->writes = std::move(writes);
    group->promise.start();
    QFuture<void> future = group->promise.future();
    {
        std::lock_guard lock(state_->mutex);
        for (const DocumentWrite& w : group->writes) ++state_->pending[w.name];
        state_->queue.push_back(std::move(group));
    }
    state_->wake.notify_one();
    return future;
}

QFuture<void> DocumentWriter::enqueueReplacingAll(std::vector<DocumentWrite> writes, QStringList moveAside,
                                                  QString aside) {
    auto group = std::make_unique<Group>();
    group->writes = std::move(writes);
    group->moveAside = std::move(moveAside);
    group->aside = std::move(aside);
    group->promise.start();
    QFuture<void> future = group->promise.future();
    {
        std::lock_guard lock(state_->mutex);
        for (const DocumentWrite& w : group->writes) ++state_->pending[w.name];
        for (const QString& name : group->moveAside) ++state_->pending[name];
        state_->queue.push_back(std::move(group));
    }
    state_->wake.notify_one();
    return future;
}

void DocumentWriter::settle() {
    auto group = std::make_unique<Group>();
    group->settle = true;
    runAlone(std::move(group));
}

void DocumentWriter::discardInterrupted() {
    auto group = std::make_unique<Group>();
    group->discard = true;
    runAlone(std::move(group));
}

void DocumentWriter::runAlone(std::unique_ptr<Group> group) {
    group->promise.start();
    QFuture<void> future = group->promise.future();
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(group));
    }
    state_->wake.notify_one();
    future.waitForFinished();  // rethrows the failure
}

void DocumentWriter::markDamaged(const QString& name) {
    std::lock_guard lock(state_->mutex);
    state_->damaged.insert(name);
}

bool DocumentWriter::isMarkedDamaged(const QString& name) const {
    std::lock_guard lock(state_->mutex);
    return state_->damaged.contains(name);
}

QStringList DocumentWriter::markedDamaged() const {
    QStringList names;
    {
        std::lock_guard lock(state_->mutex);
        names = QStringList(state_->damaged.begin(), state_->damaged.end());
    }
    names.sort();
    return names;
}

std::vector<DamagedDocument> DocumentWriter::keepDamagedAside() {
    std::vector<DamagedDocument> kept;
    auto group = std::make_unique<Group>();
    group->keepDamaged = &kept;
    runAlone(std::move(group));
    return kept;
}

void DocumentWriter::drain() {
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [this] { return state_->queue.empty() && state_->running == 0; });
}

void DocumentWriter::waitFor(const QString& name) {
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [&] { return state_->pending.value(name) == 0; });
}

void DocumentWriter::State::finished(const QString& n) {
    {
        std::lock_guard lock(mutex);
        auto it = pending.find(n);
        if (it != pending.end() && --it.value() <= 0) pending.erase(it);
    }
    done.notify_all();
}

QString DocumentWriter::State::keepAsideIfDamaged(const QString& name) {
    bool keepAside;
    {
        std::lock_guard lock(mutex);
        keepAside = damaged.contains(name);
    }
    if (!keepAside) return {};
    const QString copy = folder.keepAside(name);
    std::lock_guard lock(mutex);
    damaged.remove(name);
    return copy;
}

std::vector<DamagedDocument> DocumentWriter::State::keepDamagedAside() {
    QStringList names;
    {
        std::lock_guard lock(mutex);
        names = damaged.values();
    }
    names.sort();
    std::vector<DamagedDocument> kept;
    for (const QString& name : names) {
        DamagedDocument d{name, {}};
        try {
            d.keptAs = keepAsideIfDamaged(name);
            // A file that has gone in the meantime leaves nothing to keep or to tell of.
            if (d.keptAs.isEmpty()) continue;
        } catch (const StorageError&) {
            // Still marked: the write that replaces the file makes the copy first, or fails.
        }
        kept.push_back(std::move(d));
    }
    return kept;
}

void DocumentWriter::State::write(const DocumentWrite& w) {
    keepAsideIfDamaged(w.name);
    folder.writeBytes(w.name, w.bytes);
}

void DocumentWriter::State::writeGroup(const std::vector<DocumentWrite>& writes) {
    // Every new document on the disk beside the old one; a failure here changes no document and
    // leaves none of the group's temporary files.
    try {
        std::vector<JournalEntry> entries;
        entries.reserve(writes.size());
        for (const DocumentWrite& w : writes) {
            keepAsideIfDamaged(w.name);
            folder.stageBytes(w.name, w.bytes);
            entries.push_back(journalEntryFor(w.name, w.bytes));
        }
        writeJournal(folder, entries);
    } catch (...) {
        // A journal renamed into place before a later step failed (the folder's sync) counts: its
        // group is finished by the next settling, which needs the temporary files.
        journalMayStand = true;
        if (journalStands(folder)) throw;
        journalMayStand = false;
        for (const DocumentWrite& w : writes) folder.discardStaged(w.name);
        throw;
    }
    // From here the group is written: a failure leaves the journal and the temporary files not yet
    // renamed, and the next write first finishes the group (settleJournal).
    journalMayStand = true;
    for (const DocumentWrite& w : writes)
        if (!folder.replaceWithStaged(w.name)) throw StorageError("the new " + w.name.toStdString() + " is gone");
    folder.syncDirectory();
    removeJournal(folder);
    journalMayStand = false;
}

void DocumentWriter::State::replaceAll(const Group& group) {
    if (group.writes.size() + size_t(group.moveAside.size()) > size_t(kJournalMaxEntries))
        throw StorageError("too many documents for one group");
    Journal journal;
    journal.aside = group.aside;
    journal.entries.reserve(group.writes.size() + size_t(group.moveAside.size()));
    // Every new document on the disk beside the old one, and the aside folder made; a failure here
    // changes no document and leaves none of this.
    try {
        for (const DocumentWrite& w : group.writes) {
            folder.stageBytes(w.name, w.bytes);
            journal.entries.push_back(journalEntryFor(w.name, w.bytes));
        }
        for (const QString& name : group.moveAside) journal.entries.push_back(JournalEntry{name, 0, {}, true});
        folder.makeOwnFolder(group.aside);
        writeGroupJournal(folder, journal);
    } catch (...) {
        journalMayStand = true;
        if (journalStands(folder)) throw;
        journalMayStand = false;
        for (const DocumentWrite& w : group.writes) folder.discardStaged(w.name);
        folder.removeOwnFolderIfEmpty(group.aside);
        throw;
    }
    // From here the group is written: a failure leaves the journal, and the next write (or the
    // next start) first finishes the group.
    journalMayStand = true;
    finishJournal(folder, journal);
    journalMayStand = false;
    // The documents' earlier files, damaged ones included, are all kept aside now.
    std::lock_guard lock(mutex);
    for (const DocumentWrite& w : group.writes) damaged.remove(w.name);
    for (const QString& name : group.moveAside) damaged.remove(name);
}

void DocumentWriter::State::run() {
    for (;;) {
        std::unique_ptr<Group> group;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping, and everything is written
            group = std::move(queue.front());
            queue.pop_front();
            ++running;
        }
        size_t i = 0;
        auto report = [](const DocumentWrite& w, bool ok) {
            if (w.done) w.done(ok);
        };
        try {
            if (group->settle) folder.checkWritable();
            if (group->discard) {
                journalMayStand = true;
                discardJournal(folder);
                journalMayStand = false;
            }
            // No write may touch a document while an interrupted group is unfinished.
            if (journalMayStand || group->settle) {
                journalMayStand = true;
                settleJournal(folder);
                journalMayStand = false;
            }
            // The copies are of the files as the settled folder holds them.
            if (group->keepDamaged) *group->keepDamaged = keepDamagedAside();
            if (!group->aside.isEmpty()) {
                replaceAll(*group);
                for (; i < group->writes.size(); ++i) {
                    report(group->writes[i], true);
                    finished(group->writes[i].name);
                }
                for (const QString& name : group->moveAside) finished(name);
            } else if (group->writes.size() > 1) {
                writeGroup(group->writes);
                for (; i < group->writes.size(); ++i) {
                    report(group->writes[i], true);
                    finished(group->writes[i].name);
                }
            }
            for (; i < group->writes.size(); ++i) {
                write(group->writes[i]);
                report(group->writes[i], true);
                finished(group->writes[i].name);
            }
        } catch (...) {
            group->promise.setException(std::current_exception());
            for (; i < group->writes.size(); ++i) {
                report(group->writes[i], false);
                finished(group->writes[i].name);
            }
            if (!group->aside.isEmpty())
                for (const QString& name : group->moveAside) finished(name);
        }
        for (DocumentWrite& w : group->writes) {
            if (!w.giveBack) continue;
            try {
                w.giveBack(std::move(w.bytes));
            } catch (...) {
                // Only a buffer kept for later is lost.
            }
        }
        group->promise.finish();
        {
            std::lock_guard lock(mutex);
            --running;
        }
        done.notify_all();
    }
}

}  // namespace calvera
