#pragma once
// One program per data folder: the lock file "_calvera.lock" in the folder names the program that
// writes its documents. A second program that finds it held by a running program leaves the folder
// alone; a lock left by a program that has ended (a crash, a power cut) is taken over. The file's
// name is not a document name (checkDocumentName refuses it), so backups never see it.

#include "storage/data_folder.h"

#include <memory>

class QLockFile;

namespace calvera {

inline constexpr const char* kFolderLockFile = "_calvera.lock";

class FolderLock {
public:
    // Takes the folder's lock; nothing when a running program holds it. Finding the lock held
    // writes nothing. Throws StorageError when the folder or the lock file cannot be made.
    static std::unique_ptr<FolderLock> claim(const DataFolder& folder);
    // Gives the lock up.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(std::unique_ptr<QLockFile> lock);
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace calvera
