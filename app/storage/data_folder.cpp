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

QString checkDocumentName(const QString& name) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9._-]{0,63}")));
    if (!pattern.match(name).hasMatch() || name.contains(QLatin1String("..")))
        throw InvalidArgumentError(QStringLiteral("name"), name,
                                   QStringLiteral("Invalid argument (name): \"%1\"").arg(name));
    return name;
}

struct DataFolder::State {
    QString name;
    QString path;
    // Why the default folder could not be placed; thrown by directory() instead of using any
    // other folder.
    std::optional<std::string> unplaced;
    std::once_flag created;
};

DataFolder::DataFolder(const QString& name) : state_(std::make_shared<State>()) {
    state_->name = checkDocumentName(name);
    try {
        state_->path = QDir::cleanPath(defaultBase() + QLatin1Char('/') + name);
    } catch (const StorageError& e) {
        state_->unplaced = e.what();
    }
}

DataFolder::DataFolder(const QString& name, const QString& baseFolder)
    : state_(std::make_shared<State>()) {
    state_->name = checkDocumentName(name);
    state_->path = QDir::cleanPath(baseFolder + QLatin1Char('/') + name);
}

namespace {

// A name fit to be one folder of a path: not empty, no separator, not "." or "..".
bool isFolderName(const QString& name) {
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(forbidden);
}

}  // namespace

QString DataFolder::defaultBase() {
    // The organisation and application names, which the program sets from its version
    // information: the company's folder, then the product's, under the user's own folder.
    const QString company = QCoreApplication::organizationName();
    const QString product = QCoreApplication::applicationName();
#ifdef Q_OS_WIN
    const char* const userFolder = "the roaming application data folder";
#else
    const char* const userFolder = "the user's data folder";
#endif
    const std::string tried = std::string(userFolder) + "/" + company.toStdString() + "/" + product.toStdString();
    if (!isFolderName(company) || !isFolderName(product))
        throw StorageError("cannot place the data folder " + tried +
                           ": the program's company or product name is missing or not a folder name");
#ifdef Q_OS_WIN
    // The roaming application data folder, as the system knows it: an environment variable can be
    // set to anything by whoever starts the program.
    QString base;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known)))
        base = QDir::fromNativeSeparators(QString::fromWCharArray(known));
    CoTaskMemFree(known);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    // Never another folder in its place: the shop's data is where it has always been, or nowhere.
    if (base.isEmpty()) throw StorageError("cannot find the data folder " + tried + ": the system does not say where it is");
    return base + QLatin1Char('/') + company + QLatin1Char('/') + product;
}

QString DataFolder::name() const { return state_->name; }

QString DataFolder::directory() const {
    if (state_->unplaced) throw StorageError(*state_->unplaced);
    // call_once retries when the creation throws, so a folder that appears later is still used.
    std::call_once(state_->created, [this] {
        if (!QDir().mkpath(state_->path))
            throw StorageError("cannot create the data folder " + state_->path.toStdString());
    });
    return state_->path;
}

QString DataFolder::fileOf(const QString& document) const {
    const QString checked = checkDocumentName(document);
    return directory() + QLatin1Char('/') + checked + QStringLiteral(".json");
}

namespace {

[[noreturn]] void fail(const char* step, const QString& path, int err) {
    throw StorageError(std::string(step) + " " + path.toStdString() + ": " + std::strerror(err));
}

#ifdef Q_OS_WIN

// Writes the bytes to file + ".tmp", flushed to the disk.
void stageFile(const QString& file, std::string_view bytes) {
    const QString tmp = file + QStringLiteral(".tmp");
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StorageError("cannot write " + tmp.toStdString() + ": " + out.errorString().toStdString());
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.flush() ||
        _commit(out.handle()) != 0) {
        const std::string why = out.errorString().toStdString();
        out.close();
        QFile::remove(tmp);
        throw StorageError("cannot write " + tmp.toStdString() + ": " + why);
    }
    out.close();
}

// Renames file + ".tmp" onto file; the move is written through, so no folder sync follows.
void replaceFile(const QString& file) {
    const QString tmp = file + QStringLiteral(".tmp");
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(tmp).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(file).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        QFile::remove(tmp);
        throw StorageError("cannot replace " + file.toStdString());
    }
}

void syncFolder(const QString&) {}

void writeAtomically(const QString& file, std::string_view bytes) {
    stageFile(file, bytes);
    replaceFile(file);
}

void syncFile(const QString& path) {
    QFile f(path);
    if (f.open(QIODevice::ReadWrite)) _commit(f.handle());
}

#else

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

void syncFolder(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the folder", dir, errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) fail("cannot sync the folder", dir, err);
}

// Writes the bytes to file + ".tmp", synced to the disk.
void stageFile(const QString& file, std::string_view bytes) {
    const QString tmp = file + QStringLiteral(".tmp");
    const QByteArray tmpPath = QFile::encodeName(tmp);
    const int fd = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("cannot create", tmp, errno);
    try {
        writeAll(fd, bytes, tmp);
        if (::fsync(fd) != 0) fail("cannot sync", tmp, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(tmpPath.constData());
        throw;
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpPath.constData());
        fail("cannot close", tmp, err);
    }
}

// Renames file + ".tmp" onto file. The folder is not synced.
void replaceFile(const QString& file) {
    const QByteArray tmpPath = QFile::encodeName(file + QStringLiteral(".tmp"));
    if (::rename(tmpPath.constData(), QFile::encodeName(file).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpPath.constData());
        fail("cannot replace", file, err);
    }
}

void writeAtomically(const QString& file, std::string_view bytes) {
    stageFile(file, bytes);
    replaceFile(file);
    // The rename lives in the folder's entry: sync it so the new document survives a power cut.
    syncFolder(QFileInfo(file).absolutePath());
}

void syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path, errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) fail("cannot sync", path, err);
}

#endif

}  // namespace

void DataFolder::writeText(const QString& document, const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    writeBytes(document, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void DataFolder::writeBytes(const QString& document, std::string_view utf8) const {
    if (qint64(utf8.size()) > kDocumentCap) throw StorageError("document too large");
    writeAtomically(fileOf(document), utf8);
}

void DataFolder::stageBytes(const QString& document, std::string_view utf8) const {
    if (qint64(utf8.size()) > kDocumentCap) throw StorageError("document too large");
    const QString file = fileOf(document);
    // What would make the later rename fail is found now, while the group can still be given up.
    if (QFileInfo(file).isDir()) fail("cannot replace", file, EISDIR);
    stageFile(file, utf8);
}

bool DataFolder::replaceWithStaged(const QString& document) const {
    const QString file = fileOf(document);
    if (!QFileInfo::exists(file + QStringLiteral(".tmp"))) return false;
    replaceFile(file);
    return true;
}

std::optional<qint64> DataFolder::stagedSize(const QString& document) const {
    const QFileInfo staged(fileOf(document) + QStringLiteral(".tmp"));
    if (!staged.exists()) return std::nullopt;
    return staged.size();
}

void DataFolder::syncDirectory() const { syncFolder(directory()); }

DocumentBytes DataFolder::readBytes(const QString& document, bool checkUtf8) const {
    DocumentBytes result;
    try {
        QFile file(fileOf(document));
        if (!file.exists()) return result;
        result.status = ReadStatus::Unreadable;
        if (!file.open(QIODevice::ReadOnly)) return result;
        // Only what the file holds is allocated, once its size has passed the cap.
        const qint64 size = file.size();
        if (size > kDocumentCap) return result;
        // Room past the end lets the JSON parser read the bytes where they are, without a copy.
        QByteArray bytes;
        bytes.reserve(size + qsizetype(simdjson::SIMDJSON_PADDING));
        bytes.resize(size);
        qint64 got = 0;
        while (got < size) {
            const qint64 n = file.read(bytes.data() + got, size - got);
            if (n <= 0) break;
            got += n;
        }
        if (file.error() != QFileDevice::NoError) return result;
        bytes.truncate(got);  // the file shrank since its size was taken
        // A file that grew since is read on, and refused once past the cap.
        char more[4096];
        for (qint64 n; (n = file.read(more, sizeof more)) > 0;) {
            if (bytes.size() + n > kDocumentCap) return result;
            bytes.append(more, n);
        }
        if (file.error() != QFileDevice::NoError) return result;
        if (checkUtf8 && !simdjson::validate_utf8(bytes.constData(), size_t(bytes.size()))) return result;
        result.status = ReadStatus::Ok;
        result.bytes = std::move(bytes);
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
    // A damaged file that has gone in the meantime leaves nothing to keep.
    if (!QFileInfo::exists(file)) return QString();
    const QString stem = file + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = stem;
    for (int n = 2; QFileInfo::exists(copy); ++n) copy = stem + QLatin1Char('-') + QString::number(n);
    if (!QFile::copy(file, copy))
        throw StorageError("cannot keep a copy of the damaged document " + file.toStdString());
    syncFile(copy);
    syncFolder(directory());
    return copy;
}

}  // namespace calvera
