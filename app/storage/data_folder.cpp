#include "storage/data_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <simdjson.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace calvera {

InvalidArgumentError::InvalidArgumentError(QString argument, QString value, const QString& message)
    : std::invalid_argument(message.toStdString()), argument_(std::move(argument)),
      value_(std::move(value)) {}

FolderUnusableError::FolderUnusableError(QString folder, const std::string& why)
    : StorageError("the data folder " + folder.toStdString() + " cannot be written: " + why),
      folder_(std::move(folder)) {}

QString checkDocumentName(const QString& name) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9._-]{0,63}")));
    if (!pattern.match(name).hasMatch() || name.contains(QLatin1String("..")))
        throw InvalidArgumentError(QStringLiteral("name"), name,
                                   QStringLiteral("Invalid argument (name): \"%1\"").arg(name));
    return name;
}

namespace {

enum class Step { write, sync, rename };

// The failure seam of one folder and its copies.
class FileFaults {
public:
    void set(const FaultPlan& plan) {
        std::lock_guard lock(mutex_);
        plan_ = plan;
        counts_ = {};
    }
    FaultCounts counts() const {
        std::lock_guard lock(mutex_);
        return counts_;
    }
    // Counts the step; true when the plan has it fail.
    bool fails(Step step) {
        std::lock_guard lock(mutex_);
        int& count = step == Step::write ? counts_.writes : step == Step::sync ? counts_.syncs : counts_.renames;
        const int planned = step == Step::write ? plan_.failWrite : step == Step::sync ? plan_.failSync : plan_.failRename;
        ++count;
        return planned > 0 && (count == planned || (plan_.andAfter && count > planned));
    }

private:
    mutable std::mutex mutex_;
    FaultPlan plan_;
    FaultCounts counts_;
};

}  // namespace

namespace {

// A name fit to be one folder of a path: not empty, no separator, not "." or "..".
bool isFolderName(const QString& name) {
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(forbidden);
}

// Where the default data folder's base is, or, when it cannot be placed, the folder that was
// tried and why not.
struct Placement {
    QString base;
    std::string why;  // empty when placed
};

Placement placeDefaultBase() {
    // The organisation and application names, which the program sets from its version
    // information: the company's folder, then the product's, under the user's own folder.
    const QString company = QCoreApplication::organizationName();
    const QString product = QCoreApplication::applicationName();
#ifdef Q_OS_WIN
    // The roaming application data folder, as the system knows it: an environment variable can be
    // set to anything by whoever starts the program.
    QString user;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known)))
        user = QDir::fromNativeSeparators(QString::fromWCharArray(known));
    CoTaskMemFree(known);
    const QString usual = QStringLiteral("%APPDATA%");
#else
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString usual = QStringLiteral("~/.local/share");
#endif
    Placement placed{(user.isEmpty() ? usual : user) + QLatin1Char('/') + company + QLatin1Char('/') + product, {}};
    // Never another folder in its place: the shop's data is where it has always been, or nowhere.
    if (user.isEmpty())
        placed.why = "the system does not say where the user's application data folder is";
    else if (!isFolderName(company) || !isFolderName(product))
        placed.why = "the program's company or product name is missing or not a folder name";
    return placed;
}

}  // namespace

struct DataFolder::State {
    QString name;
    QString path;  // empty while unplaced
    // Why the default folder could not be placed, naming the folder tried; thrown by directory()
    // instead of using any other folder.
    std::optional<FolderUnusableError> unplaced;
    std::once_flag created;
    FileFaults faults;
};

DataFolder::DataFolder(const QString& name) : state_(std::make_shared<State>()) {
    state_->name = checkDocumentName(name);
    const Placement placed = placeDefaultBase();
    if (placed.why.empty()) state_->path = QDir::cleanPath(placed.base + QLatin1Char('/') + name);
    // As tried, an empty name included.
    else state_->unplaced.emplace(placed.base + QLatin1Char('/') + name, placed.why);
}

DataFolder::DataFolder(const QString& name, const QString& baseFolder)
    : state_(std::make_shared<State>()) {
    state_->name = checkDocumentName(name);
    state_->path = QDir::cleanPath(baseFolder + QLatin1Char('/') + name);
}

QString DataFolder::defaultBase() {
    Placement placed = placeDefaultBase();
    if (!placed.why.empty()) throw FolderUnusableError(placed.base, placed.why);
    return placed.base;
}

QString DataFolder::name() const { return state_->name; }

QString DataFolder::directory() const {
    if (state_->unplaced) throw *state_->unplaced;
    // call_once retries when the creation throws, so a folder that appears later is still used.
    std::call_once(state_->created, [this] {
        if (!QDir().mkpath(state_->path) || !QFileInfo(state_->path).isDir())
            throw FolderUnusableError(state_->path, "it cannot be created");
    });
    return state_->path;
}

QString DataFolder::fileOf(const QString& document) const {
    const QString checked = checkDocumentName(document);
    return directory() + QLatin1Char('/') + checked + QStringLiteral(".json");
}

QString DataFolder::pathOfOwnFile(const QString& name) const {
    if (!name.startsWith(QLatin1Char('_')) || name.size() > 64 || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        throw InvalidArgumentError(QStringLiteral("name"), name,
                                   QStringLiteral("Invalid argument (name): \"%1\"").arg(name));
    return directory() + QLatin1Char('/') + name;
}

void DataFolder::setFaultsForTests(const FaultPlan& plan) const { state_->faults.set(plan); }

FaultCounts DataFolder::faultCountsForTests() const { return state_->faults.counts(); }

namespace {

[[noreturn]] void fail(const char* step, const QString& path, int err) {
    throw StorageError(std::string(step) + " " + path.toStdString() + ": " + std::strerror(err));
}

// The error a failed step of the seam stands for.
constexpr int kFullDisk = ENOSPC;
constexpr int kInputOutput = EIO;

// What stands at a path: nothing, a regular file, or anything else (a folder, a link, a FIFO, a
// device, or an entry that cannot be looked at).
enum class EntryKind { Missing, Regular, Other };

#ifdef Q_OS_WIN

std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// Writes the bytes to path, flushed to the disk; on a failure the file is removed.
void writeFileSynced(FileFaults& faults, const QString& path, std::string_view bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StorageError("cannot create " + path.toStdString() + ": " + out.errorString().toStdString());
    std::string why;
    if (faults.fails(Step::write)) why = std::strerror(kFullDisk);
    else if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.flush())
        why = out.errorString().toStdString();
    else if (faults.fails(Step::sync)) why = std::strerror(kInputOutput);
    else if (_commit(out.handle()) != 0) why = std::strerror(errno);
    out.close();
    if (!why.empty()) {
        QFile::remove(path);
        throw StorageError("cannot write " + path.toStdString() + ": " + why);
    }
}

// Moves from onto to, written through, so no folder sync follows.
void renameOnto(FileFaults& faults, const QString& from, const QString& to, bool removeOnFailure) {
    if (faults.fails(Step::rename) ||
        !MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (removeOnFailure) QFile::remove(from);
        throw StorageError("cannot replace " + to.toStdString());
    }
}

void removeEntry(FileFaults& faults, const QString& path) {
    if (faults.fails(Step::rename) || (QFileInfo::exists(path) && !QFile::remove(path)))
        throw StorageError("cannot remove " + path.toStdString());
}

void syncFolder(FileFaults& faults, const QString& dir) {
    if (faults.fails(Step::sync)) fail("cannot sync the folder", dir, kInputOutput);
}

void syncFile(FileFaults& faults, const QString& path) {
    QFile f(path);
    if (faults.fails(Step::sync) || !f.open(QIODevice::ReadWrite) || _commit(f.handle()) != 0)
        throw StorageError("cannot sync " + path.toStdString());
}

bool copyFile(FileFaults& faults, const QString& from, const QString& to) {
    if (faults.fails(Step::write)) return false;
    return QFile::copy(from, to);
}

DocumentBytes readRegular(const QString& path, qint64 cap, qsizetype padding = 0) {
    DocumentBytes result;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return result;
    result.status = ReadStatus::Unreadable;
    if (info.isSymLink() || !info.isFile() || info.size() > cap) return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return result;
    QByteArray bytes = file.read(cap + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > cap) return result;
    if (bytes.capacity() < bytes.size() + padding) bytes.reserve(bytes.size() + padding);
    result.status = ReadStatus::Ok;
    result.bytes = std::move(bytes);
    return result;
}

// The kind of entry at path, without following a link.
EntryKind entryKind(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) return EntryKind::Other;
    if (!info.exists()) return EntryKind::Missing;
    return info.isFile() ? EntryKind::Regular : EntryKind::Other;
}

// Moves the entry at from (a file, a folder, a link) to the free name to.
void moveEntry(FileFaults& faults, const QString& from, const QString& to) {
    if (faults.fails(Step::rename) || !MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_WRITE_THROUGH))
        throw StorageError("cannot move " + from.toStdString() + " to " + to.toStdString());
}

#else

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

void writeAll(int fd, std::string_view bytes, const QString& path) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        p += n;
        left -= size_t(n);
    }
}

// Writes the bytes to path, synced to the disk; on a failure the file is removed.
void writeFileSynced(FileFaults& faults, const QString& path, std::string_view bytes) {
    const QByteArray name = encoded(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) fail("cannot create", path, errno);
    try {
        if (faults.fails(Step::write)) fail("cannot write", path, kFullDisk);
        writeAll(fd, bytes, path);
        if (faults.fails(Step::sync)) fail("cannot sync", path, kInputOutput);
        if (::fsync(fd) != 0) fail("cannot sync", path, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(name.constData());
        throw;
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(name.constData());
        fail("cannot close", path, err);
    }
}

// Renames from onto to. The folder is not synced.
void renameOnto(FileFaults& faults, const QString& from, const QString& to, bool removeOnFailure) {
    const QByteArray source = encoded(from);
    int err = 0;
    if (faults.fails(Step::rename)) err = kInputOutput;
    else if (::rename(source.constData(), encoded(to).constData()) != 0) err = errno;
    if (err != 0) {
        if (removeOnFailure) ::unlink(source.constData());
        fail("cannot replace", to, err);
    }
}

// Removes the entry (a file, or a link or FIFO in its place); an absent one is no failure.
void removeEntry(FileFaults& faults, const QString& path) {
    if (faults.fails(Step::rename)) fail("cannot remove", path, kInputOutput);
    if (::unlink(encoded(path).constData()) != 0 && errno != ENOENT) fail("cannot remove", path, errno);
}

void syncFolder(FileFaults& faults, const QString& dir) {
    if (faults.fails(Step::sync)) fail("cannot sync the folder", dir, kInputOutput);
    const int fd = ::open(encoded(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the folder", dir, errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) fail("cannot sync the folder", dir, err);
}

void syncFile(FileFaults& faults, const QString& path) {
    if (faults.fails(Step::sync)) fail("cannot sync", path, kInputOutput);
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path, errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) fail("cannot sync", path, err);
}

bool copyFile(FileFaults& faults, const QString& from, const QString& to) {
    if (faults.fails(Step::write)) return false;
    return QFile::copy(from, to);
}

// Only a regular file is opened, and without waiting: a link, a FIFO, a device or a folder in its
// place is refused before it could hang the reader or feed it without end. padding: room reserved
// past the end of the bytes (for the JSON parser).
DocumentBytes readRegular(const QString& path, qint64 cap, qsizetype padding = 0) {
    DocumentBytes result;
    const QByteArray name = encoded(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) result.status = ReadStatus::Unreadable;
        return result;
    }
    result.status = ReadStatus::Unreadable;
    if (!S_ISREG(st.st_mode) || st.st_size > cap) return result;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return result;
    // The entry may have been swapped since lstat: the open file itself must be regular.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) {
        ::close(fd);
        return result;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size) + padding);
    bytes.resize(qsizetype(st.st_size));
    qint64 got = 0;
    bool failed = false;
    // Read up to one byte past the cap: a file that grew past it is refused.
    for (;;) {
        if (got == bytes.size()) {
            if (got > cap) break;
            bytes.resize(got + qMin<qint64>(4096, cap + 1 - got));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    if (failed || got > cap) return result;
    bytes.truncate(got);
    if (bytes.capacity() < got + padding) bytes.reserve(got + padding);
    result.status = ReadStatus::Ok;
    result.bytes = std::move(bytes);
    return result;
}

// The kind of entry at path, without following a link.
EntryKind entryKind(const QString& path) {
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Other;
    return S_ISREG(st.st_mode) ? EntryKind::Regular : EntryKind::Other;
}

// Moves the entry at from (a file, a folder, a link, a FIFO) to the free name to.
void moveEntry(FileFaults& faults, const QString& from, const QString& to) {
    int err = 0;
    if (faults.fails(Step::rename)) err = kInputOutput;
    else if (::rename(encoded(from).constData(), encoded(to).constData()) != 0) err = errno;
    if (err != 0) fail("cannot move", from, err);
}

#endif

QString stagedPath(const QString& file) { return file + QStringLiteral(".tmp"); }

}  // namespace

void DataFolder::checkWritable() const {
    QString dir;
    try {
        dir = directory();
    } catch (const FolderUnusableError&) {
        throw;
    } catch (const StorageError& e) {
        // The system could not say where the folder is, or another reason it cannot be made.
        throw FolderUnusableError(state_->path, e.what());
    }
    const QString probe = dir + QStringLiteral("/_calvera.probe");
    try {
        writeFileSynced(state_->faults, probe, {});
        removeEntry(state_->faults, probe);
    } catch (const StorageError& e) {
        QFile::remove(probe);
        throw FolderUnusableError(dir, e.what());
    }
}

void DataFolder::writeText(const QString& document, const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    writeBytes(document, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void DataFolder::writeBytes(const QString& document, std::string_view utf8) const {
    if (qint64(utf8.size()) > kDocumentCap) throw StorageError("document too large");
    const QString file = fileOf(document);
    writeFileSynced(state_->faults, stagedPath(file), utf8);
    renameOnto(state_->faults, stagedPath(file), file, true);
#ifndef Q_OS_WIN
    // The rename lives in the folder's entry: sync it so the new document survives a power cut.
    syncFolder(state_->faults, state_->path);
#endif
}

void DataFolder::stageBytes(const QString& document, std::string_view utf8) const {
    if (qint64(utf8.size()) > kDocumentCap) throw StorageError("document too large");
    const QString file = fileOf(document);
    // What would make the later rename fail is found now, while the group can still be given up.
    if (QFileInfo(file).isDir()) fail("cannot replace", file, EISDIR);
    writeFileSynced(state_->faults, stagedPath(file), utf8);
}

bool DataFolder::replaceWithStaged(const QString& document) const {
    const QString file = fileOf(document);
    if (!QFileInfo::exists(stagedPath(file))) return false;
    renameOnto(state_->faults, stagedPath(file), file, false);
    return true;
}

DocumentBytes DataFolder::readStaged(const QString& document) const {
    try {
        return readRegular(stagedPath(fileOf(document)), kDocumentCap);
    } catch (...) {
        return DocumentBytes{ReadStatus::Unreadable, {}};
    }
}

void DataFolder::discardStaged(const QString& document) const {
    try {
        QFile::remove(stagedPath(fileOf(document)));
    } catch (...) {
        // A bad name or a folder that cannot be made has no temporary file.
    }
}

void DataFolder::syncDirectory() const {
#ifdef Q_OS_WIN
    directory();
    syncFolder(state_->faults, state_->path);
#else
    syncFolder(state_->faults, directory());
#endif
}

void DataFolder::writeOwnFile(const QString& name, const QByteArray& bytes) const {
    const QString path = pathOfOwnFile(name);
    writeFileSynced(state_->faults, stagedPath(path), std::string_view(bytes.constData(), size_t(bytes.size())));
    renameOnto(state_->faults, stagedPath(path), path, true);
    syncFolder(state_->faults, state_->path);
}

void DataFolder::makeOwnFolder(const QString& name) const {
    const QString path = pathOfOwnFile(name);
    if (QFileInfo(path).isDir()) return;
    if (state_->faults.fails(Step::write)) fail("cannot make the folder", path, kFullDisk);
    if (!QDir().mkdir(path)) fail("cannot make the folder", path, errno ? errno : kInputOutput);
    syncFolder(state_->faults, state_->path);
}

void DataFolder::removeOwnFolderIfEmpty(const QString& name) const {
    try {
        QDir().rmdir(pathOfOwnFile(name));
    } catch (...) {
        // A bad name has no folder.
    }
}

bool DataFolder::moveIntoOwnFolder(const QString& document, const QString& folder) const {
    const QString file = fileOf(document);
    if (!QFileInfo::exists(file)) return false;
    renameOnto(state_->faults, file, pathOfOwnFile(folder) + QLatin1Char('/') + QFileInfo(file).fileName(), false);
    return true;
}

bool DataFolder::ownFolderHolds(const QString& folder, const QString& document) const {
    return QFileInfo::exists(pathOfOwnFile(folder) + QLatin1Char('/') + QFileInfo(fileOf(document)).fileName());
}

void DataFolder::syncOwnFolder(const QString& name) const { syncFolder(state_->faults, pathOfOwnFile(name)); }

void DataFolder::removeOwnFile(const QString& name) const {
    removeEntry(state_->faults, pathOfOwnFile(name));
    syncFolder(state_->faults, state_->path);
}

DocumentBytes DataFolder::readOwnFile(const QString& name, qint64 cap) const {
    try {
        return readRegular(pathOfOwnFile(name), cap);
    } catch (...) {
        return DocumentBytes{ReadStatus::Unreadable, {}};
    }
}

DocumentBytes DataFolder::readKeptFile(const QString& relativePath, qint64 cap) const {
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    const bool inOwnFolder = parts.size() == 2 && parts.first().startsWith(QLatin1Char('_'));
    if ((parts.size() != 1 && !inOwnFolder) || relativePath.contains(QLatin1String("..")) ||
        relativePath.contains(QLatin1Char('\\')) || parts.contains(QString()))
        return DocumentBytes{ReadStatus::Unreadable, {}};
    try {
        return readRegular(directory() + QLatin1Char('/') + relativePath, cap);
    } catch (...) {
        return DocumentBytes{ReadStatus::Unreadable, {}};
    }
}

DocumentBytes DataFolder::readBytes(const QString& document, bool checkUtf8) const {
    DocumentBytes result;
    try {
        // As the program's own files are read: only a regular file, without ever waiting, so a FIFO
        // or a device in a document's place cannot hang the load. Room past the end lets the JSON
        // parser read the bytes where they are, without a copy.
        result = readRegular(fileOf(document), kDocumentCap, qsizetype(simdjson::SIMDJSON_PADDING));
        if (result.status == ReadStatus::Ok && checkUtf8 &&
            !simdjson::validate_utf8(result.bytes.constData(), size_t(result.bytes.size()))) {
            result.status = ReadStatus::Unreadable;
            result.bytes.clear();
        }
    } catch (...) {
        // A bad name or a folder that cannot be created: treat the document as missing.
        if (result.status != ReadStatus::Unreadable) result.status = ReadStatus::Missing;
        result.bytes.clear();
    }
    return result;
}

std::optional<QString> DataFolder::readText(const QString& document) const {
    DocumentBytes read = readBytes(document);
    if (read.status != ReadStatus::Ok) return std::nullopt;
    return QString::fromUtf8(read.bytes);
}

QString DataFolder::keepAside(const QString& document) const {
    const QString file = fileOf(document);
    const EntryKind kind = entryKind(file);
    // A damaged file that has gone in the meantime leaves nothing to keep.
    if (kind == EntryKind::Missing) return QString();
    const QString stem = file + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = stem;
    for (int n = 2; entryKind(copy) != EntryKind::Missing; ++n) copy = stem + QLatin1Char('-') + QString::number(n);
    if (kind == EntryKind::Other) {
        // A folder, a FIFO, a link or a device cannot be copied (nor replaced by a rename, in a
        // folder's case): it is moved aside whole, and the document's place is left free.
        moveEntry(state_->faults, file, copy);
        syncFolder(state_->faults, state_->path);
        return copy;
    }
    if (!copyFile(state_->faults, file, copy))
        throw StorageError("cannot keep a copy of the damaged document " + file.toStdString());
    try {
        syncFile(state_->faults, copy);
        syncFolder(state_->faults, state_->path);
    } catch (...) {
        // A copy that may not be on the disk does not count as kept.
        QFile::remove(copy);
        throw;
    }
    return copy;
}

QString DataFolder::keepAsideOnce(const QString& document) const {
    const QString file = fileOf(document);
    const QFileInfo info(file);
    // A file that is not regular is set aside by the writer before it replaces it.
    if (info.isSymLink() || !info.isFile()) return QString();
    const DocumentBytes bytes = readRegular(file, kDocumentCap);
    if (bytes.status == ReadStatus::Ok) {
        const QFileInfo at(file);
        const QStringList copies = at.dir().entryList({at.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
        for (const QString& copy : copies) {
            const QString path = at.dir().filePath(copy);
            if (QFileInfo(path).size() != bytes.bytes.size()) continue;
            const DocumentBytes kept = readRegular(path, kDocumentCap);
            if (kept.status == ReadStatus::Ok && kept.bytes == bytes.bytes) return path;
        }
    }
    return keepAside(document);
}

}  // namespace calvera
