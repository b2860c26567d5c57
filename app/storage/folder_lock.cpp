#include "storage/folder_lock.h"

#include <QLockFile>

namespace calvera {

FolderLock::FolderLock(std::unique_ptr<QLockFile> lock) : lock_(std::move(lock)) {}

FolderLock::~FolderLock() { lock_->unlock(); }

std::unique_ptr<FolderLock> FolderLock::claim(const DataFolder& folder) {
    auto lock = std::make_unique<QLockFile>(folder.directory() + QLatin1Char('/') + QLatin1String(kFolderLockFile));
    // A running program holds its lock however long it runs: only a lock whose program has ended
    // counts as stale, never one that is merely old.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) return std::unique_ptr<FolderLock>(new FolderLock(std::move(lock)));
    if (lock->error() == QLockFile::LockFailedError) return nullptr;
    throw StorageError("cannot lock the data folder " + folder.directory().toStdString());
}

}  // namespace calvera
