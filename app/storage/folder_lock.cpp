#include "storage/folder_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace calvera {

FolderLockError::FolderLockError(QString folder, const std::string& why)
    : StorageError("the data folder " + folder.toStdString() + " cannot be locked: " + why),
      folder_(std::move(folder)) {}

namespace {

// How often a claim looks again when what it found changed under it (a lock path kept aside, an
// owner file taken over or removed by another program meanwhile).
constexpr int kAttempts = 8;
// The largest owner file that is read; an owner file names a program in a few lines.
constexpr qint64 kOwnerCap = 4096;
// An owner file that names no program is one being written, unless it is older than this.
constexpr qint64 kOwnerWriteSecs = 60;
// How long a claim waits for the machine's lock of take-overs before it goes on without it.
constexpr int kMachineLockWaitMs = 5000;

constexpr char kOwnerHeading[] = "Calvera folder lock";

// What stands at a path, without following a link.
enum class Kind { missing, regular, other };

// What asking for the system's lock found.
enum class SystemOutcome {
    locked,      // the lock is this claim's
    held,        // another program (or another claim of this one) holds it
    damaged,     // no regular file at the path, or one of this user that cannot be opened
    moved,       // the file locked is no longer the one at the path: look again
    unsupported, // the lock file is there, but the system keeps no lock on it
    absent,      // there is no lock file and none can be created
    unknown,     // a lock file is there that cannot be opened: whether it is held cannot be known
};

// The program an owner file names.
struct Owner {
    QString host;
    QString machine;  // the machine's own id, when the system tells it (machines may share a name)
    qint64 pid = 0;
    QString boot;   // the machine's boot, when the system tells it
    QString claim;  // one claim's own mark, so that a program removes only its own file

    static Owner thisProgram() {
        Owner me;
        me.host = QSysInfo::machineHostName();
        me.machine = QString::fromLatin1(QSysInfo::machineUniqueId());
        me.pid = QCoreApplication::applicationPid();
        me.boot = QString::fromLatin1(QSysInfo::bootUniqueId());
        me.claim = QString::number(QRandomGenerator::system()->generate64(), 16);
        return me;
    }

    QByteArray text() const {
        QByteArray out = QByteArray(kOwnerHeading) + '\n';
        out += "host " + host.toUtf8() + '\n';
        out += "machine " + machine.toUtf8() + '\n';
        out += "pid " + QByteArray::number(pid) + '\n';
        out += "boot " + boot.toUtf8() + '\n';
        out += "claim " + claim.toUtf8() + '\n';
        out += "since " + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + '\n';
        return out;
    }

    // The program a file names, or nothing when it names none (a file cut short or damaged).
    static std::optional<Owner> parse(const QByteArray& bytes) {
        const QList<QByteArray> lines = bytes.split('\n');
        if (lines.isEmpty() || lines.first() != kOwnerHeading) return std::nullopt;
        Owner o;
        bool hasPid = false;
        for (const QByteArray& line : lines) {
            const qsizetype space = line.indexOf(' ');
            if (space < 0) continue;
            const QByteArray key = line.left(space);
            const QString value = QString::fromUtf8(line.mid(space + 1));
            if (key == "host") o.host = value;
            else if (key == "machine") o.machine = value;
            else if (key == "boot") o.boot = value;
            else if (key == "claim") o.claim = value;
            else if (key == "pid") o.pid = value.toLongLong(&hasPid);
        }
        if (o.host.isEmpty() || !hasPid || o.pid <= 0) return std::nullopt;
        return o;
    }
};

#ifdef _WIN32

using Handle = void*;

std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

std::string systemError(DWORD err) { return "system error " + std::to_string(err); }

Kind kindOf(const QString& path) {
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? Kind::missing : Kind::other;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return Kind::other;
    return Kind::regular;
}

struct SystemTry {
    SystemOutcome outcome;
    Handle handle = INVALID_HANDLE_VALUE;
    std::string why;
};

SystemTry found(SystemOutcome outcome, std::string why = {}) { return {outcome, INVALID_HANDLE_VALUE, std::move(why)}; }

SystemTry trySystemLock(const QString& path, const LockFaults& faults) {
    if (kindOf(path) == Kind::other) return found(SystemOutcome::damaged);
    const std::wstring name = native(path);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A link in the lock's place is opened as itself, never followed.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    const bool existed = kindOf(path) != Kind::missing;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        h = CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        const Kind now = kindOf(path);
        if (now == Kind::other) return found(SystemOutcome::damaged);
        const std::string why = "cannot open " + path.toStdString() + ": " + systemError(err);
        if (now == Kind::missing) return found(existed ? SystemOutcome::moved : SystemOutcome::absent, why);
        return found(SystemOutcome::unknown, why);
    }
    DWORD err = DWORD(faults.systemLockError);
    if (err == 0) {
        OVERLAPPED at{};
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) err = GetLastError();
    }
    if (err == 0) return {SystemOutcome::locked, h, {}};
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return found(SystemOutcome::held);
    return found(SystemOutcome::unsupported,
                 "the system keeps no lock on " + path.toStdString() + ": " + systemError(err));
}

void releaseSystemLock(Handle handle) {
    OVERLAPPED at{};
    UnlockFileEx(handle, 0, 1, 0, &at);
    CloseHandle(handle);
}

enum class Created { created, exists, failed };

// Creates path holding bytes, only when nothing stands there.
Created createExclusive(const QString& path, const QByteArray& bytes, std::string& why) {
    const std::wstring name = native(path);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return Created::exists;
        why = "cannot create " + path.toStdString() + ": " + systemError(err);
        return Created::failed;
    }
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
                    written == DWORD(bytes.size()) && FlushFileBuffers(h);
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (ok) return Created::created;
    DeleteFileW(name.c_str());
    why = "cannot write " + path.toStdString() + ": " + systemError(err);
    return Created::failed;
}

// Moves the entry at from to the free name to; empty when done or when from is gone already.
std::string moveEntry(const QString& from, const QString& to) {
    if (MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
    return "cannot keep " + from.toStdString() + " aside: " + systemError(err);
}

std::string removeEntry(const QString& path) {
    if (DeleteFileW(native(path).c_str())) return {};
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return {};
    return "cannot remove " + path.toStdString() + ": " + systemError(err);
}

// Whether a process of this machine runs under pid; one that cannot be asked counts as running.
bool processExists(qint64 pid) {
    if (pid <= 0 || pid > qint64(MAXDWORD)) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool running = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

// The machine's lock of take-overs: programs of this machine judge and take over an owner file one
// at a time. Given up after kMachineLockWaitMs: the claim then goes on without it.
class MachineLock {
public:
    MachineLock() {
        mutex_ = CreateMutexW(nullptr, FALSE, L"Global\\CalveraFolderLockTakeOver");
        if (!mutex_) mutex_ = CreateMutexW(nullptr, FALSE, L"Local\\CalveraFolderLockTakeOver");
        if (!mutex_) return;
        const DWORD got = WaitForSingleObject(mutex_, kMachineLockWaitMs);
        owned_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    }
    ~MachineLock() {
        if (owned_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

#else

using Handle = int;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

std::string systemError(int err) { return std::strerror(err); }

Kind kindOf(const QString& path) {
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::missing : Kind::other;
    return S_ISREG(st.st_mode) ? Kind::regular : Kind::other;
}

struct SystemTry {
    SystemOutcome outcome;
    Handle handle = -1;
    std::string why;
};

SystemTry found(SystemOutcome outcome, std::string why = {}) { return {outcome, -1, std::move(why)}; }

SystemTry trySystemLock(const QString& path, const LockFaults& faults) {
    const QByteArray name = encoded(path);
    struct stat st {};
    // A folder, a link, a FIFO or a device in the lock's place is never opened.
    const bool existed = ::lstat(name.constData(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) return found(SystemOutcome::damaged);
    // The file is never truncated: a refused claim leaves it as it was. Not inherited by programs
    // this one starts, which would otherwise keep the lock after it ends.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    int err = fd < 0 ? errno : 0;
    if (fd < 0 && (err == EACCES || err == EROFS || err == EPERM)) {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        // Why it could not be created, when there is none to open.
        if (fd < 0 && errno != ENOENT) err = errno;
    }
    if (fd < 0) {
        const std::string why = "cannot open " + path.toStdString() + ": " + systemError(err);
        if (::lstat(name.constData(), &st) != 0)
            return found(existed ? SystemOutcome::moved : SystemOutcome::absent, why);
        if (!S_ISREG(st.st_mode)) return found(SystemOutcome::damaged);
        // This user's own lock file that this user cannot open: no program of this user holds it.
        // Another user's may be held by that user's program.
        if (err == EACCES && st.st_uid == ::geteuid()) return found(SystemOutcome::damaged);
        return found(SystemOutcome::unknown, why);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return found(SystemOutcome::damaged);
    }
    // flock belongs to the open file, not to the process: a second claim in this program is refused
    // as another program's is, and closing this file (or the program's end) gives it up.
    err = faults.systemLockError;
    if (err == 0) {
        int rc;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) err = errno;
    }
    if (err != 0) {
        ::close(fd);
        if (err == EWOULDBLOCK) return found(SystemOutcome::held);
        return found(SystemOutcome::unsupported,
                     "the system keeps no lock on " + path.toStdString() + ": " + systemError(err));
    }
    // Still the file at the path: a file that another program's claim kept aside or replaced in the
    // meantime locks nothing.
    struct stat now {};
    if (::lstat(name.constData(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ::close(fd);
        return found(SystemOutcome::moved);
    }
    return {SystemOutcome::locked, fd, {}};
}

void releaseSystemLock(Handle handle) {
    // Closing the file releases the lock.
    ::close(handle);
}

enum class Created { created, exists, failed };

// Creates path holding bytes, only when nothing stands there (O_EXCL: also on a network folder).
Created createExclusive(const QString& path, const QByteArray& bytes, std::string& why) {
    const QByteArray name = encoded(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return Created::exists;
        why = "cannot create " + path.toStdString() + ": " + systemError(errno);
        return Created::failed;
    }
    // Readable by every user of the folder, whatever the user's mask: a program of another user
    // must be able to tell whose it is rather than take it for damaged.
    ::fchmod(fd, 0644);
    const char* p = bytes.constData();
    size_t left = size_t(bytes.size());
    int err = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return Created::created;
    ::unlink(name.constData());
    why = "cannot write " + path.toStdString() + ": " + systemError(err);
    return Created::failed;
}

// Moves the entry at from to the free name to; empty when done or when from is gone already.
std::string moveEntry(const QString& from, const QString& to) {
    if (::rename(encoded(from).constData(), encoded(to).constData()) == 0 || errno == ENOENT) return {};
    return "cannot keep " + from.toStdString() + " aside: " + systemError(errno);
}

std::string removeEntry(const QString& path) {
    if (::unlink(encoded(path).constData()) == 0 || errno == ENOENT) return {};
    return "cannot remove " + path.toStdString() + ": " + systemError(errno);
}

// Whether a process of this machine runs under pid; one that cannot be asked counts as running.
bool processExists(qint64 pid) {
    if (pid <= 0 || pid != qint64(pid_t(pid))) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// The machine's lock of take-overs: programs of this machine judge and take over an owner file one
// at a time. A file of the system's temporary folder, locked there (a local folder keeps locks);
// given up after kMachineLockWaitMs: the claim then goes on without it.
class MachineLock {
public:
    MachineLock() {
        const QByteArray name = encoded(QDir::tempPath() + QStringLiteral("/calvera-folder-lock-takeover"));
        fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd_ < 0) fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd_ < 0) return;
        for (int waited = 0; waited < kMachineLockWaitMs; waited += 10) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            QThread::msleep(10);
        }
    }
    ~MachineLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    int fd_ = -1;
};

#endif

// The name a damaged lock path is kept under: the path, ".damaged-" and the time, with a number
// added when that name is taken.
QString damagedName(const QString& path) {
    const QString stem =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem;
    for (int n = 2; kindOf(name) != Kind::missing; ++n) name = stem + QLatin1Char('-') + QString::number(n);
    return name;
}

// Keeps the damaged entry at path aside (renamed); throws FolderLockError when it cannot be.
void keepLockPathAside(const QString& folder, const QString& path) {
    const std::string why = moveEntry(path, damagedName(path));
    if (!why.empty()) throw FolderLockError(folder, why);
    qWarning().noquote() << "Calvera: the damaged lock file" << QDir::toNativeSeparators(path)
                         << "was kept aside and replaced";
}

enum class Verdict {
    gone,     // the file is there no more: create it again
    held,     // it names a program that may still run
    stale,    // it names a program of this machine that has ended: taken over
    damaged,  // no regular file, or one that names no program and has not been written for a while
};

// What the owner file at path says, judged by the program me.
Verdict judgeOwnerFile(const DataFolder& folder, const QString& path, const Owner& me, std::optional<Owner>& named) {
    const Kind kind = kindOf(path);
    if (kind == Kind::missing) return Verdict::gone;
    if (kind == Kind::other) return Verdict::damaged;
    const DocumentBytes read = folder.readOwnFile(QString::fromLatin1(kFolderOwnerFile), kOwnerCap);
    if (read.status == ReadStatus::Missing) return Verdict::gone;
    if (read.status == ReadStatus::Ok) named = Owner::parse(read.bytes);
    if (!named) {
        // Named by nobody: a program may be writing it this very moment, or it was cut short or
        // damaged long ago.
        const QDateTime written = QFileInfo(path).lastModified();
        const bool old = written.isValid() && written.secsTo(QDateTime::currentDateTime()) > kOwnerWriteSecs;
        return old ? Verdict::damaged : Verdict::held;
    }
    // Only a program of this machine can be known to have ended: one of the same host name (and of
    // the same machine id, where both are known: machines may share a name), whose process is gone
    // or which ran in another boot of the machine (told only where the machine id is known on both
    // sides: the boots of two machines always differ).
    if (me.host.isEmpty() || named->host != me.host) return Verdict::held;
    const bool machineKnown = !me.machine.isEmpty() && !named->machine.isEmpty();
    if (machineKnown && named->machine != me.machine) return Verdict::held;
    if (machineKnown && !me.boot.isEmpty() && !named->boot.isEmpty() && named->boot != me.boot) return Verdict::stale;
    return processExists(named->pid) ? Verdict::held : Verdict::stale;
}

std::unique_ptr<FolderLock> claimOwnerFile(const DataFolder& folder, const QString& dir, const std::string& systemWhy,
                                           const LockFaults& faults,
                                           std::unique_ptr<FolderLock> (*made)(const DataFolder&, QByteArray)) {
    const QString path = folder.pathOfOwnFile(QString::fromLatin1(kFolderOwnerFile));
    const Owner me = Owner::thisProgram();
    const QByteArray text = me.text();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string why;
        Created created = Created::failed;
        if (faults.ownerFileError != 0)
            why = "cannot create " + path.toStdString() + ": " + systemError(faults.ownerFileError);
        else
            created = createExclusive(path, text, why);
        if (created == Created::created) return made(folder, text);
        if (created == Created::failed) throw FolderLockError(dir, systemWhy + "; " + why);
        // It is there: judged, and taken over or kept aside, by one program of this machine at a
        // time, so that no program removes the file that another has just created.
        const MachineLock machine;
        std::optional<Owner> named;
        switch (judgeOwnerFile(folder, path, me, named)) {
        case Verdict::gone:
            continue;
        case Verdict::held:
            if (named)
                qWarning().noquote() << "Calvera: the data folder" << QDir::toNativeSeparators(dir)
                                     << "is held by the program" << named->pid << "on" << named->host
                                     << "(its lock file:" << QDir::toNativeSeparators(path) + QLatin1Char(')');
            return nullptr;
        case Verdict::stale:
            why = removeEntry(path);
            if (!why.empty()) throw FolderLockError(dir, "the lock file of a program that has ended: " + why);
            qWarning().noquote() << "Calvera: the lock of the program" << named->pid << "on"
                                 << named->host + QLatin1Char(',') << "which has ended, was taken over";
            continue;
        case Verdict::damaged:
            keepLockPathAside(dir, path);
            continue;
        }
    }
    throw FolderLockError(dir, "its lock file " + path.toStdString() + " keeps changing");
}

}  // namespace

std::unique_ptr<FolderLock> FolderLock::claim(const DataFolder& folder, const LockFaults& faults) {
    // A folder that cannot be placed or made throws FolderUnusableError here: no lock at all.
    const QString dir = folder.directory();
    const QString path = folder.pathOfOwnFile(QString::fromLatin1(kFolderLockFile));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SystemTry tried = trySystemLock(path, faults);
        switch (tried.outcome) {
        case SystemOutcome::locked:
            return std::unique_ptr<FolderLock>(new FolderLock(tried.handle));
        case SystemOutcome::held:
            return nullptr;
        case SystemOutcome::damaged:
            keepLockPathAside(dir, path);
            continue;
        case SystemOutcome::moved:
            continue;
        case SystemOutcome::unknown:
            // Another user's lock file, or one the system cannot open: it may be held.
            throw FolderLockError(dir, tried.why);
        case SystemOutcome::unsupported:
        case SystemOutcome::absent:
            // No program holds the system's lock here (it keeps none, or there is no file to hold
            // it on): the owner file stands in for it.
            return claimOwnerFile(folder, dir, tried.why, faults, [](const DataFolder& f, QByteArray text) {
                return std::unique_ptr<FolderLock>(new FolderLock(f, std::move(text)));
            });
        }
    }
    throw FolderLockError(dir, "its lock file " + path.toStdString() + " keeps changing");
}

FolderLock::~FolderLock() {
    if (form_ == Form::system) {
        releaseSystemLock(handle_);
        return;
    }
    // Removed only while it is still this claim's own.
    const DocumentBytes read = folder_->readOwnFile(QString::fromLatin1(kFolderOwnerFile), kOwnerCap);
    if (read.status == ReadStatus::Ok && read.bytes == ownerText_)
        removeEntry(folder_->pathOfOwnFile(QString::fromLatin1(kFolderOwnerFile)));
}

}  // namespace calvera
