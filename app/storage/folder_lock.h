#pragma once
// One program per data folder: the program that writes the folder's documents holds an
// operating-system lock on the open file "_calvera.lock" in the folder for as long as it runs. A
// second program that finds the lock held leaves the folder alone. The system gives the lock up
// when its program ends in any way (a crash, a kill, a power cut), so a lock is never left behind;
// what the file holds (nothing, or whatever an older program wrote) does not matter. The file's
// name is not a document name (checkDocumentName refuses it), so backups never see it.

#include "storage/data_folder.h"

#include <memory>

namespace calvera {

inline constexpr const char* kFolderLockFile = "_calvera.lock";

class FolderLock {
public:
    // Takes the folder's lock; nothing when another program (or another claim in this one) holds
    // it. Finding the lock held changes nothing in the folder. Throws StorageError when the folder
    // or the lock file cannot be opened (in a folder that cannot be written, an existing lock
    // file is still locked for reading).
    static std::unique_ptr<FolderLock> claim(const DataFolder& folder);
    // Gives the lock up.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif
    explicit FolderLock(Handle handle) : handle_(handle) {}
    Handle handle_;
};

}  // namespace calvera
