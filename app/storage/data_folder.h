#pragma once
// The data folder: where the documents live, and the reading and atomic writing of one document.
//
// A document's file is the document's name followed by ".json"; every document name already ends in
// ".json", so the file of "settings.json" is settings.json.json. Documents larger than
// kDocumentCap bytes are neither written nor read.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calvera {

// The largest document, in UTF-8 bytes, that is written or read.
inline constexpr qint64 kDocumentCap = 8'388'608;

// An argument a function refuses: which argument, and the value it was given.
class InvalidArgumentError : public std::invalid_argument {
public:
    InvalidArgumentError(QString argument, QString value, const QString& message);
    const QString& argument() const { return argument_; }
    const QString& value() const { return value_; }

private:
    QString argument_;
    QString value_;
};

// A document that could not be written: "document too large", or a file-system step that failed.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A data folder that cannot be made or written: which folder (empty when it is not known), and why.
class FolderUnusableError : public StorageError {
public:
    FolderUnusableError(QString folder, const std::string& why);
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

// Gives the name back when it matches ^[a-z0-9][a-z0-9._-]{0,63}$ and holds no "..";
// otherwise throws InvalidArgumentError for the argument "name" with the rejected value.
QString checkDocumentName(const QString& name);

// What reading a document's file found.
enum class ReadStatus {
    Missing,     // no such file
    Ok,          // the bytes, valid UTF-8, at most kDocumentCap
    Unreadable,  // the file exists but is over the cap, not valid UTF-8, or could not be read
};

struct DocumentBytes {
    ReadStatus status = ReadStatus::Missing;
    QByteArray bytes;  // only for Ok
};

// The failure seam: which file steps of a data folder fail, for tests that check what a failed
// write leaves. Each count starts at 1 for the first step of its kind after setFaultsForTests; 0
// fails nothing. A failed step behaves as the system's failure would (a write as on a full disk,
// a sync or rename as an input/output error): the same clean-up runs and the same StorageError is
// thrown.
//   write:  writing a file: a document's temporary file (written alone or staged for a group), the
//           group journal, the copy of keepAside, the probe of checkWritable
//   sync:   syncing a file to the disk (each of those files) or the folder's entries
//   rename: renaming a temporary file into place (document or journal), moving a damaged entry
//           aside (keepAside), removing the journal or the probe
// The clean-up of a failed step (removing its own temporary file) is not counted.
struct FaultPlan {
    int failWrite = 0;   // the n-th write fails
    int failSync = 0;    // the n-th sync fails
    int failRename = 0;  // the n-th rename or removal fails
    // Every step of a planned kind from its n-th on fails, not only the n-th: a disk that stays
    // full or read-only.
    bool andAfter = false;
};

// The steps of each kind taken (failed ones included) since setFaultsForTests.
struct FaultCounts {
    int writes = 0;
    int syncs = 0;
    int renames = 0;

    bool operator==(const FaultCounts&) const = default;
};

// A cheap handle: copies share the same resolved directory and the same failure seam.
//
// Tests fail a chosen step through the seam, e.g. the second rename of what follows:
//     folder.setFaultsForTests({.failRename = 2});
//     ... write through the folder, a writer or a store made over it (or a copy of it) ...
//     EXPECT_EQ(folder.faultCountsForTests().renames, 3);
//     folder.setFaultsForTests({});  // nothing fails any more; the counts start again
// Counting every step of an action once with an empty plan gives the table of steps to fail.
class DataFolder {
public:
    // The folder `name` under defaultBase(). When that cannot be placed, directory() and everything
    // that reaches the folder throw FolderUnusableError naming the folder tried: no other folder
    // is used.
    explicit DataFolder(const QString& name = QStringLiteral("calvera"));
    // The folder `name` under an explicit base folder (tests, tools).
    DataFolder(const QString& name, const QString& baseFolder);

    // The user's application data folder (on Windows the roaming one, as the system knows it), then
    // the application's organisation name and application name (the company and the product of
    // the program's version information). Throws FolderUnusableError naming the folder it tried
    // when either name is missing or not a folder name, or the system does not say where the
    // user's folder is.
    static QString defaultBase();

    QString name() const;
    // The folder's path; created with its parents on first use. Throws FolderUnusableError when
    // it cannot be created.
    QString directory() const;
    // Creates, syncs and removes a probe file in the folder (each step through the seam). Throws
    // FolderUnusableError naming the folder when it cannot be made or written.
    void checkWritable() const;
    // directory() + "/" + the checked document name + ".json".
    QString fileOf(const QString& document) const;

    // Writes the document atomically: a temporary file named after the document (its file's path
    // and ".tmp"), flushed and synced, renamed over the document's file, then the folder synced.
    // Throws StorageError("document too large") over the cap (nothing written), StorageError for a
    // file-system failure (the old document stays), InvalidArgumentError for a bad name.
    void writeText(const QString& document, const QString& text) const;
    void writeBytes(const QString& document, std::string_view utf8) const;

    // The two halves of writeBytes, for a group of documents that replace their files together:
    // stageBytes writes the document's temporary file (same checks and errors as writeBytes;
    // a failure leaves no temporary file), flushed and synced, and leaves the document as it is;
    // replaceWithStaged renames the temporary file onto the document's file (false when there is
    // none) without syncing the folder, which syncDirectory then does once for the group. When
    // the rename fails the temporary file stays, for the group to be finished later.
    void stageBytes(const QString& document, std::string_view utf8) const;
    bool replaceWithStaged(const QString& document) const;
    // The document's temporary file, read as readOwnFile reads (a regular file, at most
    // kDocumentCap bytes, no UTF-8 check).
    DocumentBytes readStaged(const QString& document) const;
    // Removes the document's temporary file, if any, ignoring failures: what a group that failed
    // before it counted leaves.
    void discardStaged(const QString& document) const;
    void syncDirectory() const;

    // ---- the program's own files in the folder: the group journal, the lock, the probe ----
    // Their names begin with "_" (so no document name, never backed up) and hold no separator.
    // The path of such a file; throws InvalidArgumentError for another name.
    QString pathOfOwnFile(const QString& name) const;
    // Writes it as writeBytes writes a document: a temporary file, synced, renamed into place, the
    // folder synced. Throws StorageError.
    void writeOwnFile(const QString& name, const QByteArray& bytes) const;
    // Removes it (nothing to do when it is absent) and syncs the folder. Throws StorageError when
    // it stays.
    void removeOwnFile(const QString& name) const;
    // Folders of the program's own, named as its own files: where a group that replaces the whole
    // set of documents keeps every document it replaces or removes.
    // Creates the folder when it is not there (a write of the seam) and syncs the data folder.
    // Throws StorageError.
    void makeOwnFolder(const QString& name) const;
    // Removes the folder when it is empty; never throws (the clean-up of a group that failed).
    void removeOwnFolderIfEmpty(const QString& name) const;
    // Moves the document's file into the folder under its own file name (a rename of the seam);
    // nothing is synced. False when the document has no file. Throws StorageError.
    bool moveIntoOwnFolder(const QString& document, const QString& folder) const;
    // Whether the folder holds a file of the document.
    bool ownFolderHolds(const QString& folder, const QString& document) const;
    // Syncs the folder's entries (a sync of the seam). Throws StorageError.
    void syncOwnFolder(const QString& name) const;
    // Reads it only when it is a regular file (not a link, a FIFO, a device or a folder) of at most
    // cap bytes, without ever waiting on a writer: Missing when there is no such entry, Unreadable
    // for anything else that cannot be read. Never throws.
    DocumentBytes readOwnFile(const QString& name, qint64 cap) const;
    // Reads a file of the folder or of one of its own folders ("x" or "_folder/x", no other
    // separator, no "..") as readOwnFile reads: kept copies and replaced documents. Never throws.
    DocumentBytes readKeptFile(const QString& relativePath, qint64 cap) const;

    // The document's text, or nothing when it is missing, over the cap, not valid UTF-8 or cannot
    // be read (a bad name included). Never throws.
    std::optional<QString> readText(const QString& document) const;
    // As readText, telling a missing file from one that exists but cannot be read. Read as
    // readOwnFile reads: only a regular file, never a link, a FIFO, a device or a folder in the
    // document's place (Unreadable), and without ever waiting on a writer. Never throws.
    // checkUtf8 false leaves the UTF-8 check to a caller whose parser makes it anyway.
    DocumentBytes readBytes(const QString& document, bool checkUtf8 = true) const;

    // Keeps the document's damaged file as "<file>.damaged-<yyyyMMdd-HHmmss>" in the folder (a
    // number is added when that name is taken): a regular file is copied there and the copy synced;
    // anything else in the document's place (a folder, a FIFO, a link, a device), which can be
    // neither copied nor always replaced, is moved there (a rename of the seam) and the folder
    // synced, leaving the document's place free. Gives the kept path, or an empty text when
    // nothing stands at the document's place any more; throws StorageError when it cannot be kept.
    QString keepAside(const QString& document) const;
    // As keepAside, unless a kept copy of the document already holds the same bytes (its path is
    // given then), or the document is not a regular file (nothing is copied; the empty text).
    QString keepAsideOnce(const QString& document) const;

    // The failure seam (see FaultPlan): replaces the plan for this folder and every copy of it,
    // and starts the counts again.
    void setFaultsForTests(const FaultPlan& plan) const;
    FaultCounts faultCountsForTests() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace calvera
