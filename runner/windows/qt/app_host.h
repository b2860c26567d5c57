#pragma once
// The platform-neutral half of the Qt engine: the application library loaded from its file, the
// view the application fills, and the watcher that tells the engine of the view's first frame and
// carries the application's messages to the plugins. qt_engine.cpp gives it the engine's Windows
// interface; the Linux build compiles it and tests it against the application library it builds.

#include "frame/screens/calvera_entry.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace calvera::qt_engine {

// The application library and its entries, looked up by name and called through the types that
// the application declares for them.
class AppLibrary {
public:
    // Loads the library file at the absolute `path` and looks up `entryName` (null: the
    // application's own entry, CALVERA_APP_ENTRY_NAME), and its close entry
    // (CALVERA_APP_CLOSE_NAME) when it has one. Null when the file cannot be loaded or exports no
    // such entry.
    static std::unique_ptr<AppLibrary> load(const QString& path, const char* entryName = nullptr);
    // The library stays loaded for the life of the process: Qt keeps objects and metadata from it.
    ~AppLibrary() = default;

    CalveraAppEntry entry() const { return entry_; }
    // Null for a library without one: its windows close at once.
    CalveraAppClose close() const { return close_; }

private:
    AppLibrary(void* handle, CalveraAppEntry entry, CalveraAppClose close)
        : handle_(handle), entry_(entry), close_(close) {}
    void* handle_;
    CalveraAppEntry entry_;
    CalveraAppClose close_;
};

// Carries the user's requests to close the host's window to the application that fills `view`
// (AppLibrary::close), which runs closeNow once the window may close: at once when nothing is lost
// or the library has no close entry, later after it has saved or asked, never when the user chose
// to stay open. The relay outlives no request: the application drops a pending one with the view.
class CloseRelay {
public:
    CloseRelay(const AppLibrary& app, QWidget& view, std::function<void()> closeNow);
    CloseRelay(const CloseRelay&) = delete;
    CloseRelay& operator=(const CloseRelay&) = delete;

    void request();

private:
    static void closeNowOf(void* relay);

    CalveraAppClose close_;
    QWidget& view_;
    std::function<void()> closeNow_;
};

// Makes the QApplication when there is none, named "calvera" and given `arguments` after the
// name; argc and argv are kept for its whole life.
void ensureApplication(const std::vector<QByteArray>& arguments);

// The view the application drew into, or none, with what the application said.
struct StartedView {
    std::unique_ptr<QWidget> view;  // shown; none unless status.action is CalveraAppGoOn
    CalveraAppStatus status;
};

// Makes the view the application draws into, a frameless native widget of width x height device
// pixels; `adopt` (may be empty) prepares its native window for the host before the application
// sees it, and false from it ends the start. Then hands the view to the application: when the
// application goes on, the view is shown and given; when it ends (another program has its data
// folder), nothing is shown and there is no view, and the process is to end with status.exitCode.
StartedView startView(CalveraAppEntry entry, int width, int height, const std::function<bool(QWidget&)>& adopt);

// Runs the engine's after-frame action once a frame of the view has reached the screen, and gives
// every "<channel>:send" property the application sets on the view to `send` (channel, bytes).
class ViewWatcher : public QObject {
public:
    using Send = std::function<void(const std::string& channel, const QByteArray& message)>;
    ViewWatcher(QWidget& view, Send send);

    void setAction(void (*action)(void*), void* userData);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& view_;
    Send send_;
    void (*action_)(void*) = nullptr;
    void* userData_ = nullptr;
};

}  // namespace calvera::qt_engine
