/*
 * Asks for a path, through a replaceable hook or else Qt's own file dialog, and then reads or
 * writes the file there. Saving cleans the suggested name, gets the path and writes through
 * QSaveFile; opening gives a PickedFile that the reading and size functions take later. A
 * cancelled dialog is an ordinary empty result, while a failed read or write is thrown as a
 * runtime_error made by fileError.
 */
#include "frame/screens/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace calvera {

namespace {

// The one set of hooks, shared by the whole program and looked up at each dialog, so a replacement
// counts from the next call on.
FileDialogHooks& hooks() {
    static FileDialogHooks h;
    return h;
}

// The suggestion is a file name only: separators cannot point the dialog at another folder.
QString safeFileName(const QString& suggested) {
    // A name like "Sales 3/4.pdf" becomes "Sales 3-4.pdf".
    QString name = suggested;
    name.replace(u'/', u'-');
    name.replace(u'\\', u'-');
    return name;
}

// The user's documents folder, made when it does not exist yet (a dialog pointed at a missing
// folder opens in the working folder instead); the home folder when it cannot be made.
QString documentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!folder.isEmpty() && QDir().mkpath(folder)) return folder;
    return QDir::homePath();
}

// The files of the suggested name's kind ("PDF (*.pdf)"); every file when it has no extension.
QString saveFilter(const QString& suggestedName) {
    // suffix() is what follows the last dot, so "sales.csv" gives "CSV (*.csv)" and "a.tar.gz"
    // gives "GZ (*.gz)".
    const QString ext = QFileInfo(suggestedName).suffix();
    if (ext.isEmpty()) return QString();
    return ext.toUpper() + QStringLiteral(" (*.") + ext + u')';
}

std::optional<QString> platformSavePath(QWidget* parent, const QString& suggestedName) {
    const QString path = QFileDialog::getSaveFileName(parent, QString(), QDir(documentsFolder()).filePath(suggestedName),
                                                      saveFilter(suggestedName));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> platformOpenPath(QWidget* parent, const QStringList& extensions) {
    QStringList patterns;
    // csv and txt become the single filter "*.csv *.txt"; an empty list gives an empty filter,
    // which shows all files.
    for (const QString& ext : extensions) patterns << QStringLiteral("*.") + ext;
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), patterns.join(u' '));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::runtime_error fileError(const QString& what, const QString& path, const QString& reason) {
    return std::runtime_error((what + QStringLiteral(" \"") + path + QStringLiteral("\": ") + reason)
                                  .toStdString());
}

}  // namespace

void setFileDialogHooks(FileDialogHooks h) { hooks() = std::move(h); }

bool saveTextFile(QWidget* parent, const QString& suggestedName, const QString& text) {
    return saveBytesFile(parent, suggestedName, text.toUtf8());
}

bool saveBytesFile(QWidget* parent, const QString& suggestedName, const QByteArray& bytes) {
    const QString name = safeFileName(suggestedName);
    // The hook gets the cleaned name too, the same one the platform dialog would get.
    const std::optional<QString> path =
        hooks().savePath ? hooks().savePath(parent, name) : platformSavePath(parent, name);
    if (!path) return false;
    // QSaveFile writes to a temporary file and puts it in place only at commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw fileError(QStringLiteral("Cannot write"), *path, file.errorString());
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The reason is copied before the write is cancelled, so that the message tells of the
        // original failure.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw fileError(QStringLiteral("Cannot write"), *path, reason);
    }
    return true;
}

std::optional<PickedFile> pickFileToOpen(QWidget* parent, const QStringList& extensions) {
    const std::optional<QString> path =
        hooks().openPath ? hooks().openPath(parent, extensions) : platformOpenPath(parent, extensions);
    if (!path) return std::nullopt;
    return PickedFile{*path, QFileInfo(*path).fileName()};
}

QByteArray readPickedFileBytes(const PickedFile& file, qint64 limit) {
    QFile f(file.path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw fileError(QStringLiteral("Cannot read"), file.name, f.errorString());
    }
    QByteArray bytes = f.read(limit);
    // read() gives an empty array both for an empty file and for a failure; only the error state
    // tells them apart.
    if (f.error() != QFileDevice::NoError) {
        throw fileError(QStringLiteral("Cannot read"), file.name, f.errorString());
    }
    return bytes;
}

std::optional<int64_t> pickedFileSize(const PickedFile& file) {
    const QFileInfo info(file.path);
    // A folder or a vanished file gives nothing, whereas an empty file gives 0.
    if (!info.exists() || !info.isFile()) return std::nullopt;
    return int64_t(info.size());
}

}  // namespace calvera
