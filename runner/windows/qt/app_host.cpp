#include "app_host.h"

#include "native_library.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace calvera::qt_engine {

std::unique_ptr<AppLibrary> AppLibrary::load(const QString& path, const char* entryName) {
    // By full path only: never a library of that name found on a search path.
    if (!QFileInfo(path).isAbsolute()) return nullptr;
    void* handle = openLibraryFile(path);
    if (!handle) return nullptr;
    const auto entry = reinterpret_cast<CalveraAppEntry>(
        librarySymbol(handle, entryName ? entryName : CALVERA_APP_ENTRY_NAME));
    if (!entry) {
        closeLibraryFile(handle);
        return nullptr;
    }
    const auto close = reinterpret_cast<CalveraAppClose>(librarySymbol(handle, CALVERA_APP_CLOSE_NAME));
    return std::unique_ptr<AppLibrary>(new AppLibrary(handle, entry, close));
}

CloseRelay::CloseRelay(const AppLibrary& app, QWidget& view, std::function<void()> closeNow)
    : close_(app.close()), view_(view), closeNow_(std::move(closeNow)) {}

void CloseRelay::request() {
    if (close_)
        close_(&view_, &CloseRelay::closeNowOf, this);
    else
        closeNowOf(this);
}

void CloseRelay::closeNowOf(void* relay) {
    const auto* self = static_cast<CloseRelay*>(relay);
    if (self->closeNow_) self->closeNow_();
}

namespace {

// QApplication keeps references to argc and argv for its whole life.
int applicationArgc = 0;
std::vector<QByteArray> applicationArguments;
std::vector<char*> applicationArgv;

}  // namespace

void ensureApplication(const std::vector<QByteArray>& arguments) {
    if (QCoreApplication::instance()) return;
    applicationArguments.emplace_back("calvera");
    applicationArguments.insert(applicationArguments.end(), arguments.begin(), arguments.end());
    for (QByteArray& argument : applicationArguments) applicationArgv.push_back(argument.data());
    applicationArgv.push_back(nullptr);
    applicationArgc = static_cast<int>(applicationArguments.size());
    new QApplication(applicationArgc, applicationArgv.data());
}

StartedView startView(CalveraAppEntry entry, int width, int height, const std::function<bool(QWidget&)>& adopt) {
    // The exit code when the view cannot be made at all: the one the application gives.
    constexpr CalveraAppStatus notStarted{CalveraAppEnd, 1};
    auto view = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    view->setAttribute(Qt::WA_NativeWindow);
    if (!view->winId() || (adopt && !adopt(*view))) return {nullptr, notStarted};
    const qreal ratio = view->devicePixelRatioF();
    view->resize(qRound(width / ratio), qRound(height / ratio));
    const CalveraAppStatus status = entry(view.get());
    if (status.action == CalveraAppEnd) return {nullptr, status};
    // Anything but the two actions is a start that failed.
    if (status.action != CalveraAppGoOn) return {nullptr, notStarted};
    view->show();
    return {std::move(view), status};
}

ViewWatcher::ViewWatcher(QWidget& view, Send send) : view_(view), send_(std::move(send)) {
    view.installEventFilter(this);
}

void ViewWatcher::setAction(void (*action)(void*), void* userData) {
    action_ = action;
    userData_ = userData;
}

bool ViewWatcher::eventFilter(QObject*, QEvent* event) {
    // The backing store is flushed when the paint of an update request returns; the action runs
    // just after, from the event loop.
    if (event->type() == QEvent::UpdateRequest && action_) {
        const auto action = action_;
        void* userData = userData_;
        action_ = nullptr;
        QTimer::singleShot(0, this, [action, userData] { action(userData); });
    }
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray property = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        if (property.endsWith(":send"))
            send_(property.left(property.size() - 5).toStdString(), view_.property(property.constData()).toByteArray());
    }
    return false;
}

}  // namespace calvera::qt_engine
