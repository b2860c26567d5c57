#pragma once
// The one writer thread of the data folder. Callers encode their documents on their own thread and
// hand over the bytes; the writer writes them atomically in the order they were handed over, so two
// writes of one document never overlap and the caller never waits on the disk.

#include "storage/data_folder.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace calvera {

// A document whose file was found damaged, and the path of the copy of that file kept aside
// (empty when no copy could be made).
struct DamagedDocument {
    QString name;
    QString keptAs;

    bool operator==(const DamagedDocument&) const = default;
};

struct DocumentWrite {
    DocumentWrite(QString n, std::string b, std::function<void(bool ok)> d = {})
        : name(std::move(n)), bytes(std::move(b)), done(std::move(d)) {}

    QString name;       // the document's name
    std::string bytes;  // its encoded UTF-8 content
    // Called on the writer thread once the write is done (true), failed or skipped (false).
    std::function<void(bool ok)> done;
    // When set, called on the writer thread with the bytes once the writer no longer needs them
    // (written, failed or skipped), before the group counts as finished: the encoder's buffer
    // comes back to serve the next write of the document (store::BufferShelf).
    std::function<void(std::string bytes)> giveBack;
};

class DocumentWriter {
public:
    explicit DocumentWriter(DataFolder folder);
    // Writes everything still queued, then stops the thread.
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // Queues the writes as one group. A group of several documents replaces their files together
    // through the group journal (group_journal.h): a crash leaves all of them old or all new. The
    // future finishes when the group is on the disk; a failure becomes its exception, and a failure
    // before the journal is written leaves every document of the group as it was.
    QFuture<void> enqueue(std::vector<DocumentWrite> writes);

    // Queues one group that replaces the whole set of documents: writes `writes` and moves each
    // document of `moveAside` out of the folder, and keeps every document it replaces or moves in
    // the folder's own folder `aside` (DataFolder::makeOwnFolder; made by the group). It always
    // goes through the journal (third form), so a crash leaves all of it done or none; a failure
    // before the journal is written changes nothing (no temporary file, no aside folder left).
    // At most kJournalMaxEntries documents in all.
    QFuture<void> enqueueReplacingAll(std::vector<DocumentWrite> writes, QStringList moveAside, QString aside);

    // Checks that the folder can be written (DataFolder::checkWritable: FolderUnusableError),
    // then finishes or discards, in queue order, what an interrupted group left in the folder
    // (settleJournal), and waits for it. Before its first write, and after a group failed once
    // its journal stood, the writer settles the journal by itself. Throws StorageError when that
    // fails; the writer then refuses every write until settling succeeds.
    void settle();
    // Gives up, in queue order, a group interrupted before all its documents were replaced
    // (discardJournal), and waits for it: for a change that replaces the documents whatever the
    // group held, so that a group that cannot be finished does not refuse it. Throws StorageError.
    void discardInterrupted();

    // Marks a document whose file exists but could not be read: before the next write of it
    // replaces the file, the writer keeps it aside (DataFolder::keepAside: a copy of a damaged
    // file; a folder, FIFO, link or device in the document's place is moved aside, so that the
    // write can take its place). When it cannot be kept, that write fails and the file stays as
    // it is.
    void markDamaged(const QString& name);
    bool isMarkedDamaged(const QString& name) const;
    // The documents marked damaged and not yet kept aside, sorted by name.
    QStringList markedDamaged() const;
    // Keeps the copy of every document marked damaged now, after the writes queued before, and
    // waits for it: a document kept is no longer marked, so no later write copies it again. Gives
    // each marked document (sorted by name) with its copy's path; a copy that cannot be made
    // leaves the path empty and the document marked, for the write that replaces it to try again.
    // A marked document whose file has gone is no longer marked and not given.
    std::vector<DamagedDocument> keepDamagedAside();

    // Waits until every write queued so far is done.
    void drain();
    // Waits until no write of this document is queued or running.
    void waitFor(const QString& name);

    const DataFolder& folder() const;

private:
    struct State;
    struct Group;
    void runAlone(std::unique_ptr<Group> group);
    std::unique_ptr<State> state_;
};

}  // namespace calvera
