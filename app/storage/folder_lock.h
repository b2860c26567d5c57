#pragma once
// One program per data folder, and never a program on it without a lock.
//
// The system's lock: the program that writes the folder's documents holds an operating-system lock
// (flock; LockFileEx on Windows) on the open file "_calvera.lock" in the folder for as long as it
// runs. A second program that finds the lock held leaves the folder alone. The system gives the
// lock up when its program ends in any way (a crash, a kill, a power cut), so a lock is never left
// behind; what the file holds (nothing, or whatever an older program wrote) does not matter.
//
// The owner file: where the system keeps no locks (a network folder: the lock fails with another
// error than "held", such as ENOLCK or EOPNOTSUPP), the program instead creates "_calvera.owner"
// exclusively (it fails when the file exists), naming this machine (its host name and, where the
// system tells them, its id and this boot of it) and this process, and removes it when it ends
// normally. A second program that finds it leaves the folder alone, unless its program is gone
// from this machine: the file names this machine (the same host name, and the same machine id
// where both are known) and either a process that no longer exists or another boot of the machine.
// Only then is it taken over (removed and created anew); a file of another machine is never taken
// over, as nobody here can tell whether its program still runs. Programs of this machine judge and
// take over one at a time (under a lock of the machine's own, outside the folder).
//
// Damaged lock paths: a "_calvera.lock" or "_calvera.owner" that is no regular file (a folder, a
// link, a FIFO, a device), a "_calvera.lock" of this user that cannot be opened, and a
// "_calvera.owner" that names no program and was last written more than a minute ago, are kept
// aside under "<name>.damaged-<yyyyMMdd-HHmmss>" (renamed, with a number added when that name is
// taken) and replaced by a real lock.
//
// The files' names are not document names (checkDocumentName refuses them), so backups never see
// them.

#include "storage/data_folder.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace calvera {

inline constexpr const char* kFolderLockFile = "_calvera.lock";
inline constexpr const char* kFolderOwnerFile = "_calvera.owner";

// No lock at all can be had on the folder (neither form): which folder, and why. The program must
// then not use the folder.
class FolderLockError : public StorageError {
public:
    FolderLockError(QString folder, const std::string& why);
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

// The failure seam of a claim, for tests. Each is an error (an errno value on Linux, a
// GetLastError value on Windows) that a step fails with instead of being taken; 0 takes it.
struct LockFaults {
    // The system's lock, as on a folder whose file system keeps no locks (ENOLCK, EOPNOTSUPP).
    int systemLockError = 0;
    // The creation of the owner file, as on a folder where it cannot be created (EIO).
    int ownerFileError = 0;
};

class FolderLock {
public:
    enum class Form {
        system,     // the system's lock on "_calvera.lock"
        ownerFile,  // "_calvera.owner", created exclusively
    };

    // Takes the folder's lock; nothing when another program (or another claim in this one) holds
    // it. Finding the lock held changes nothing in the folder. Throws FolderUnusableError when the
    // folder cannot be placed or made, and FolderLockError when no lock at all can be had (the
    // lock file can be neither opened nor created, a damaged lock path cannot be kept aside, the
    // owner file can be neither created nor judged). In a folder that cannot be written, an
    // existing "_calvera.lock" is still locked for reading.
    static std::unique_ptr<FolderLock> claim(const DataFolder& folder, const LockFaults& faults = {});
    // Gives the lock up: the system's lock is released; the owner file is removed when it is still
    // this claim's.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    Form form() const { return form_; }

private:
#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif
    explicit FolderLock(Handle handle) : form_(Form::system), handle_(handle) {}
    FolderLock(const DataFolder& folder, QByteArray ownerText)
        : form_(Form::ownerFile), folder_(folder), ownerText_(std::move(ownerText)) {}

    Form form_;
    Handle handle_{};                   // system: the open lock file
    std::optional<DataFolder> folder_;  // ownerFile: the folder, and what this claim wrote there
    QByteArray ownerText_;
};

}  // namespace calvera
