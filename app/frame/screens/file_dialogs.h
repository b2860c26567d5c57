#pragma once
// Handing a finished file to the user through the platform's save dialog, and reading a file the
// user picked in the open dialog. The dialogs can be replaced (setFileDialogHooks) so that tests
// run without a real dialog.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace calvera {

// A file the user picked in the open dialog.
struct PickedFile {
    QString path;
    QString name;  // the file name without folders, for messages
};

struct FileDialogHooks {
    // The path the user chose to save under, or nothing when the dialog was cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& suggestedName)> savePath;
    // The path of the file the user picked, or nothing when the dialog was cancelled. extensions
    // are without the dot ("csv").
    std::function<std::optional<QString>(QWidget* parent, const QStringList& extensions)> openPath;
};
// Replaces the platform's dialogs; an empty member (or FileDialogHooks{}) restores them.
void setFileDialogHooks(FileDialogHooks hooks);

// Encodes text as UTF-8 (adding nothing) and goes on as saveBytesFile.
bool saveTextFile(QWidget* parent, const QString& suggestedName, const QString& text);
// Opens the save dialog with the suggested file name, in the user's documents folder and showing
// the files of the name's extension, and writes the bytes to the chosen file:
// true when it was written, false when the dialog was cancelled (nothing is written). A failed
// write throws std::runtime_error.
bool saveBytesFile(QWidget* parent, const QString& suggestedName, const QByteArray& bytes);

// Opens the open dialog for files with one of the extensions; nothing when cancelled.
std::optional<PickedFile> pickFileToOpen(QWidget* parent, const QStringList& extensions);
// The content of the picked file, no more than limit bytes of it (callers pass one past their own
// limit to tell a larger file); throws std::runtime_error when it cannot be read.
QByteArray readPickedFileBytes(const PickedFile& file, qint64 limit);
// The file's length in bytes, or nothing when it cannot be read. Never throws.
std::optional<int64_t> pickedFileSize(const PickedFile& file);

}  // namespace calvera
