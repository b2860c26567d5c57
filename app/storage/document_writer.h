#pragma once
// The one writer thread of the data folder. Callers encode their documents on their own thread and
// hand over the bytes; the writer writes them atomically in the order they were handed over, so two
// writes of one document never overlap and the caller never waits on the disk.

#include "storage/data_folder.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace calvera {

struct DocumentWrite {
    DocumentWrite(QString n, std::string b, std::function<void(bool ok)> d = {})
        : name(std::move(n)), bytes(std::move(b)), done(std::move(d)) {}

    QString name;       // the document's name
    std::string bytes;  // its encoded UTF-8 content
    // Called on the writer thread once the write is done (true), failed or skipped (false).
    std::function<void(bool ok)> done;
};

class DocumentWriter {
public:
    explicit DocumentWriter(DataFolder folder);
    // Writes everything still queued, then stops the thread.
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // Queues the writes as one group, written one after another. The future finishes when the last
    // is written; the first failure ends the group (the later writes are skipped, the earlier stay)
    // and becomes the future's exception.
    QFuture<void> enqueue(std::vector<DocumentWrite> writes);

    // Marks a document whose file exists but could not be read: before the next write of it
    // replaces the file, the writer keeps a copy aside (DataFolder::keepAside). When the copy
    // cannot be made, that write fails and the file stays as it is.
    void markDamaged(const QString& name);
    bool isMarkedDamaged(const QString& name) const;

    // Waits until every write queued so far is done.
    void drain();
    // Waits until no write of this document is queued or running.
    void waitFor(const QString& name);

    const DataFolder& folder() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace calvera
