#include "frame/screens/backup_flows.h"

#include "frame/app_state.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/guarded.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"
#include "records/values.h"
#include "storage/json_store.h"

#include <QPointer>
#include <QUtf8StringView>
#include <QWidget>

#include <stdexcept>
#include <string_view>

namespace calvera {

namespace {

bool shown(const QPointer<QWidget>& screen) { return screen && screen->isVisible(); }

// Marks screen busy for the life of the guard; false from busy() when it already was.
class BusyGuard {
public:
    explicit BusyGuard(QWidget* screen) : screen_(screen) {
        busy_ = screen_->property(kProperty).toBool();
        if (!busy_) screen_->setProperty(kProperty, true);
    }
    ~BusyGuard() {
        if (!busy_ && screen_) screen_->setProperty(kProperty, false);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool alreadyBusy() const { return busy_; }

private:
    static constexpr const char* kProperty = "calveraBackupRunning";
    QPointer<QWidget> screen_;
    bool busy_ = false;
};

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

AppError tooLarge() {
    return AppError(QStringLiteral("The backup is larger than {size} MB, too large to restore."),
                    {{QStringLiteral("size"), megabytes(kBackupCap)}});
}

}  // namespace

QString backupFileName(const AppState& state) {
    const LocalTime now = state.now();
    return QStringLiteral("calvera-backup-") + QString::number(now.year()) + QLatin1Char('-') + pad2(now.month()) +
           QLatin1Char('-') + pad2(now.day()) + QStringLiteral(".json");
}

std::optional<PickedBackupFile> pickBackupFile(QWidget* parent) {
    const std::optional<PickedFile> picked = pickFileToOpen(parent, {QStringLiteral("json")});
    if (!picked) return std::nullopt;
    const std::optional<int64_t> size = pickedFileSize(*picked);
    if (size && *size > kBackupCap) throw tooLarge();
    QByteArray bytes = readPickedFileBytes(*picked, kBackupCap + 1);
    if (bytes.size() > kBackupCap) throw tooLarge();
    return PickedBackupFile{picked->name, std::move(bytes)};
}

bool applyBackup(AppState& state, const QByteArray& bytes) {
    if (!QUtf8StringView(bytes).isValidUtf8()) throw std::runtime_error("the backup file is not valid UTF-8");
    state.reloadAfterRestore(std::string_view(bytes.constData(), size_t(bytes.size())));
    return true;
}

void saveBackupFile(QWidget* screen, AppState& state) {
    if (!screen) return;
    BusyGuard busy(screen);
    if (busy.alreadyBusy()) return;
    QPointer<QWidget> place(screen);
    const std::optional<bool> saved = runGuarded(screen, [&] {
        const std::string text = state.exportBackup();
        return saveBytesFile(screen, backupFileName(state), QByteArray(text.data(), qsizetype(text.size())));
    });
    if (saved && *saved && shown(place)) showSnack(place, translate(QStringLiteral("Backup saved.")));
}

void restoreFromFile(QWidget* screen, AppState& state, const std::function<void()>& rebuild) {
    if (!screen) return;
    BusyGuard busy(screen);
    if (busy.alreadyBusy()) return;
    QPointer<QWidget> place(screen);
    std::optional<std::optional<PickedBackupFile>> picked = runGuarded(screen, [&] { return pickBackupFile(screen); });
    if (!picked || !*picked || !shown(place)) return;
    const PickedBackupFile file = std::move(**picked);
    picked.reset();
    if (!confirm(place, translate(QStringLiteral("Restore this backup?")),
                 translate(QStringLiteral("Everything on this device will be replaced by the backup \"{name}\"."),
                           {{QStringLiteral("name"), file.name}}),
                 translate(QStringLiteral("Restore")), true))
        return;
    if (!shown(place)) return;
    QPointer<QWidget> window(place->window());
    const std::optional<bool> restored = runGuarded(place.data(), [&] { return applyBackup(state, file.bytes); });
    if (!restored) return;
    if (shown(place)) {
        if (rebuild) rebuild();
        showSnack(place, translate(QStringLiteral("Backup restored.")));
    } else if (window) {
        // The interface was rebuilt in the restored language: the message goes to the window.
        showSnack(window, translate(QStringLiteral("Backup restored.")));
    }
}

}  // namespace calvera
