#include "storage/folder_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <QDir>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace calvera {

#ifdef _WIN32

FolderLock::~FolderLock() {
    OVERLAPPED at{};
    UnlockFileEx(handle_, 0, 1, 0, &at);
    CloseHandle(handle_);
}

std::unique_ptr<FolderLock> FolderLock::claim(const DataFolder& folder) {
    const QString path = folder.pathOfOwnFile(QString::fromLatin1(kFolderLockFile));
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        h = CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw StorageError("cannot lock the data folder " + folder.directory().toStdString());
    OVERLAPPED at{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return std::unique_ptr<FolderLock>(new FolderLock(h));
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return nullptr;
    throw StorageError("cannot lock the data folder " + folder.directory().toStdString());
}

#else

FolderLock::~FolderLock() {
    // Closing the file releases the lock.
    ::close(handle_);
}

std::unique_ptr<FolderLock> FolderLock::claim(const DataFolder& folder) {
    const QByteArray path = QFile::encodeName(folder.pathOfOwnFile(QString::fromLatin1(kFolderLockFile)));
    // The file is never truncated: a refused claim leaves it as it was. Not inherited by programs
    // this one starts, which would otherwise keep the lock after it ends.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        throw StorageError("cannot lock the data folder " + folder.directory().toStdString() + ": " +
                           std::strerror(errno));
    // flock belongs to the open file, not to the process: a second claim in this program is refused
    // as another program's is, and closing this file (or the program's end) gives it up.
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return std::unique_ptr<FolderLock>(new FolderLock(fd));
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return nullptr;
    throw StorageError("cannot lock the data folder " + folder.directory().toStdString() + ": " + std::strerror(err));
}

#endif

}  // namespace calvera
