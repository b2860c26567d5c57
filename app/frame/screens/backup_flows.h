#pragma once
// The two actions that move all of the shop's data out to one file and back: Back up saves the
// backup text through the save dialog; Restore picks a backup file, asks, writes its documents
// into the data folder and reloads the whole program from them. The settings screen runs them.

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace calvera {

class AppState;

// A backup file the user picked: its name for messages and its bytes.
struct PickedBackupFile {
    QString name;
    QByteArray bytes;
};

// Waits for work running on a worker thread with the window responsive and a progress panel over
// it (title, and text beside a turning indicator) that Escape and clicks beside it do not close;
// the panel closes when the work ends. Nothing is shown for work already finished.
void waitShowingProgress(QWidget* place, const QString& title, const QString& text, const QFuture<void>& work);

// The file name offered for a backup made on the day of now: calvera-backup-YYYY-MM-DD.json.
QString backupFileName(const AppState& state);

// Opens the open dialog for one .json file; nothing when cancelled. A file larger than the largest
// backup (kBackupCap) is refused with an AppError before it is read, and no more than one byte
// past that limit is ever read, so the restore refuses a file that grew meanwhile.
std::optional<PickedBackupFile> pickBackupFile(QWidget* parent);

// Decodes the bytes as strict UTF-8 (a malformed sequence throws) and restores them with
// AppState::reloadAfterRestore. True once the restore and the reload have succeeded.
bool applyBackup(AppState& state, const QByteArray& bytes);

// Back up: builds the backup text on a worker thread (a progress panel meanwhile) and offers it
// under backupFileName; "Backup saved." once it is written while screen is still shown, naming the
// damaged documents it left out. A backup that cannot be made or a failed save is shown at the
// foot of the window; a cancelled dialog shows nothing.
void saveBackupFile(QWidget* screen, AppState& state);

// Restore: picks a file, asks "Restore this backup?" (destructive), restores it on a worker thread
// (AppState::startRestore) under the guarded runner with a progress panel, then calls rebuild and
// shows "Backup restored." with the folder where the replaced documents are kept (at the foot of
// the window when the restored language rebuilt the interface and screen with it). Every step
// after a dialog stops when screen is no longer shown. A second press while one runs does nothing.
void restoreFromFile(QWidget* screen, AppState& state, const std::function<void()>& rebuild = {});

}  // namespace calvera
