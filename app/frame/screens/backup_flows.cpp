/*
 * Runs the backup and restore actions of a screen, from the file dialogs to the closing message.
 * The slow work arrives as a future, and waitShowingProgress keeps the window alive in a nested
 * event loop until it ends. Since the user can leave the screen during such a wait or a dialog,
 * the flows hold it in a QPointer and test shown() before they go on. A BusyGuard on the screen
 * turns away a second start meanwhile, and runGuarded hands back an empty optional when a step
 * fails.
 */
#include "frame/screens/backup_flows.h"

#include "frame/app_state.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/guarded.h"
#include "frame/screens/loading_screen.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"
#include "records/values.h"
#include "storage/json_store.h"

#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QUtf8StringView>
#include <QWidget>

#include <stdexcept>
#include <string_view>

namespace calvera {

namespace {

// A hidden screen counts as gone just like a deleted one, for which the QPointer is null.
bool shown(const QPointer<QWidget>& screen) { return screen && screen->isVisible(); }

// Marks screen busy for the life of the guard; false from busy() when it already was.
class BusyGuard {
public:
    explicit BusyGuard(QWidget* screen) : screen_(screen) {
        busy_ = screen_->property(kProperty).toBool();
        if (!busy_) screen_->setProperty(kProperty, true);
    }
    // A guard that found the flag already set leaves it alone, since the earlier action is still
    // running. The QPointer covers a screen deleted in the meantime.
    ~BusyGuard() {
        if (!busy_ && screen_) screen_->setProperty(kProperty, false);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool alreadyBusy() const { return busy_; }

private:
    // Backup and restore use the same property, so on one screen each also blocks the other.
    static constexpr const char* kProperty = "calveraBackupRunning";
    QPointer<QWidget> screen_;
    bool busy_ = false;
};

// Integer division rounds down: 1572864 bytes, one and a half megabytes, give "1".
QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// Keeps a progress panel open until its work ends: Escape and clicks beside it do not close it.
class StayOpen : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true ends the event here, before the panel's own handlers see it; other keys pass
    // through.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return false;
        }
    }
};

AppError tooLarge() {
    return AppError(QStringLiteral("The backup is larger than {size} MB, too large to restore."),
                    {{QStringLiteral("size"), megabytes(kBackupCap)}});
}

// The result of finished work, or its failure thrown.
template <typename T>
T resultOf(QWidget* place, const QString& title, const QString& text, const QFuture<T>& future) {
    // After the wait the future has finished, so result() returns at once or rethrows what the
    // worker threw. With a null place there is no wait, and result() itself blocks the calling
    // thread.
    waitShowingProgress(place, title, text, QFuture<void>(future));
    return future.result();
}

}  // namespace

void waitShowingProgress(QWidget* place, const QString& title, const QString& text, const QFuture<void>& work) {
    if (!place || work.isFinished()) return;
    QPointer<Panel> panel = Panel::open(
        place, place->window()->width() >= kWideWindowWidth ? Panel::Mode::Dialog : Panel::Mode::Page, title,
        [text](QWidget*) {
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("backupProgress"));
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 8, 0, 8);
            row->setSpacing(16);
            row->addWidget(new CircularProgress(box, 32, 3), 0, Qt::AlignVCenter);
            auto* label = new QLabel(text, box);
            label->setObjectName(QStringLiteral("backupProgressText"));
            label->setWordWrap(true);
            row->addWidget(label, 1);
            return box;
        },
        {}, kDefaultPanelWidth, false);
    // The filter is a child of the panel and is deleted with it.
    if (panel) panel->installEventFilter(new StayOpen(panel));
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    // Connected before setFuture, so that the finished signal of work that ends early is not
    // missed.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(work);
    // Work that ended while the panel was opening needs no loop. If it ends just after this test,
    // the watcher's signal is delivered once the loop runs, so quit() still takes effect.
    if (!work.isFinished()) loop.exec();
    // The panel may have been destroyed with its window while the loop ran; the QPointer is null
    // then.
    if (panel) panel->dismiss();
}

QString backupFileName(const AppState& state) {
    const LocalTime now = state.now();
    return QStringLiteral("calvera-backup-") + QString::number(now.year()) + QLatin1Char('-') + pad2(now.month()) +
           QLatin1Char('-') + pad2(now.day()) + QStringLiteral(".json");
}

std::optional<PickedBackupFile> pickBackupFile(QWidget* parent) {
    const std::optional<PickedFile> picked = pickFileToOpen(parent, {QStringLiteral("json")});
    if (!picked) return std::nullopt;
    const std::optional<int64_t> size = pickedFileSize(*picked);
    // The size is optional: when it is not known, the file goes on to the limited read below.
    if (size && *size > kBackupCap) throw tooLarge();
    // The extra byte tells a file of exactly kBackupCap bytes, which is accepted, from a larger
    // one.
    QByteArray bytes = readPickedFileBytes(*picked, kBackupCap + 1);
    if (bytes.size() > kBackupCap) throw tooLarge();
    return PickedBackupFile{picked->name, std::move(bytes)};
}

bool applyBackup(AppState& state, const QByteArray& bytes) {
    // Checked first, so malformed bytes throw before the state is touched.
    if (!QUtf8StringView(bytes).isValidUtf8()) throw std::runtime_error("the backup file is not valid UTF-8");
    state.reloadAfterRestore(std::string_view(bytes.constData(), size_t(bytes.size())));
    return true;
}

void saveBackupFile(QWidget* screen, AppState& state) {
    if (!screen) return;
    BusyGuard busy(screen);
    if (busy.alreadyBusy()) return;
    QPointer<QWidget> place(screen);
    QStringList leftOut;
    // Three outcomes: empty when a step failed, false when the screen went away or the save
    // reported false, true when the file was saved. Just the last leads to a message below.
    const std::optional<bool> saved = runGuarded(screen, [&] {
        const AppState::ExportedBackup backup = resultOf(screen, translate(QStringLiteral("Back up")),
                                                         translate(QStringLiteral("Making the backup…")),
                                                         state.startExport());
        if (!shown(place)) return false;
        // Copied out because backup ends with the lambda, while the message needs the names later.
        leftOut = backup.leftOut;
        return saveBytesFile(place, backupFileName(state), QByteArray(backup.text.data(), qsizetype(backup.text.size())));
    });
    if (!saved || !*saved || !shown(place)) return;
    if (leftOut.isEmpty()) showSnack(place, translate(QStringLiteral("Backup saved.")));
    else
        showSnack(place, translate(QStringLiteral("Backup saved. Left out, as damaged: {names}"),
                                   {{QStringLiteral("names"), leftOut.join(QStringLiteral(", "))}}));
}

void restoreFromFile(QWidget* screen, AppState& state, const std::function<void()>& rebuild) {
    if (!screen) return;
    BusyGuard busy(screen);
    if (busy.alreadyBusy()) return;
    QPointer<QWidget> place(screen);
    // The outer optional is empty when picking failed, the inner one when the dialog was
    // cancelled.
    std::optional<std::optional<PickedBackupFile>> picked = runGuarded(screen, [&] { return pickBackupFile(screen); });
    if (!picked || !*picked || !shown(place)) return;
    const PickedBackupFile file = std::move(**picked);
    picked.reset();
    if (!confirm(place, translate(QStringLiteral("Restore this backup?")),
                 translate(QStringLiteral("Everything on this device will be replaced by the backup \"{name}\"."),
                           {{QStringLiteral("name"), file.name}}),
                 translate(QStringLiteral("Restore")), true))
        return;
    // The question was open for as long as the user liked, so the screen is tested again before
    // any data is replaced.
    if (!shown(place)) return;
    // Taken while the screen still exists, since place can no longer lead to its window once the
    // restore has rebuilt the interface.
    QPointer<QWidget> window(place->window());
    const std::optional<QString> restored = runGuarded(place.data(), [&] {
        return resultOf(place.data(), translate(QStringLiteral("Restore")),
                                   translate(QStringLiteral("Restoring the backup…")), state.startRestore(file.bytes));
    });
    if (!restored) return;
    // In the restored language, which the reload has chosen.
    const QString message =
        restored->isEmpty()
            ? translate(QStringLiteral("Backup restored."))
            : translate(QStringLiteral("Backup restored. The documents it replaced are kept in {folder}."),
                        {{QStringLiteral("folder"), QDir::toNativeSeparators(*restored)}});
    // Runs before the message, so that the message is placed according to what is left of the
    // screen afterwards.
    if (shown(place) && rebuild) rebuild();
    // The screen may have gone with the rebuild in the restored language: the message then goes
    // to the window.
    if (shown(place))
        showSnack(place, message);
    else if (window)
        showSnack(window, message);
}

}  // namespace calvera
