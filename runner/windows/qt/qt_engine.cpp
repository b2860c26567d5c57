// The engine library for Windows over Qt Widgets (calvera_engine.dll): the application library
// fills a native, frameless widget that the runner adopts as its view; Qt's windows are served by
// the runner's message loop like any other window of the thread.
//
// The application talks to a plugin through dynamic properties of the view: setting
// "<channel>:send" to bytes hands them to the plugin's handler of that channel, and the plugin's
// answer arrives as "<channel>:reply".

#include "calvera_engine.h"
#include "data_location.h"

#include <QApplication>
#include <QByteArray>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The application library's entry point: fills `window` and returns at once.
using CalveraAppEntry = void (*)(QWidget* window);

struct CalveraPluginRegistrar_ {
    std::string name;
    CalveraEngineRef engine = nullptr;
    std::map<std::string, std::pair<CalveraMessageHandler, void*>> handlers;
};

struct CalveraView_ {
    QPointer<QWidget> widget;
};

struct CalveraEngine_ {
    HMODULE appLibrary = nullptr;
    CalveraAppEntry entry = nullptr;
    std::map<std::string, std::unique_ptr<CalveraPluginRegistrar_>> registrars;
    CalveraViewControllerRef controller = nullptr;
};

struct CalveraViewController_ {
    CalveraEngineRef engine = nullptr;
    CalveraView_ view;
    std::unique_ptr<QObject> watcher;
};

namespace {

constexpr char kDefaultEntryPoint[] = "calveraAppMain";

// QApplication keeps references to argc and argv for its whole life.
int applicationArgc = 0;
std::vector<QByteArray> applicationArguments;
std::vector<char*> applicationArgv;

void ensureApplication(const CalveraEngineProject& project) {
    if (QCoreApplication::instance()) return;
    applicationArguments.emplace_back("calvera");
    for (int i = 0; i < project.entryPointArgc; ++i)
        applicationArguments.emplace_back(project.entryPointArgv[i]);
    for (QByteArray& argument : applicationArguments) applicationArgv.push_back(argument.data());
    applicationArgv.push_back(nullptr);
    applicationArgc = static_cast<int>(applicationArguments.size());
    new QApplication(applicationArgc, applicationArgv.data());
    // The names that place the application's data: those of the program's version information.
    wchar_t program[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return;
    QCoreApplication::setOrganizationName(QString::fromStdWString(calvera::versionText(program, L"CompanyName")));
    QCoreApplication::setApplicationName(QString::fromStdWString(calvera::versionText(program, L"ProductName")));
}

bool exists(const wchar_t* path) {
    return path && QFileInfo::exists(QString::fromWCharArray(path));
}

// Runs the engine's after-frame action once a frame of the view has reached the screen, and hands
// the application's messages to the plugins.
class ViewWatcher : public QObject {
public:
    ViewWatcher(QWidget* view, CalveraEngineRef engine) : view_(view), engine_(engine) {
        view->installEventFilter(this);
    }

    void setAction(CalveraVoidCallback action, void* userData) {
        action_ = action;
        userData_ = userData;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The backing store is flushed when the paint of an update request returns; the action
        // runs just after, from the event loop.
        if (event->type() == QEvent::UpdateRequest && action_) {
            const CalveraVoidCallback action = action_;
            void* userData = userData_;
            action_ = nullptr;
            QTimer::singleShot(0, this, [action, userData] { action(userData); });
        }
        if (event->type() == QEvent::DynamicPropertyChange)
            send(static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName());
        return false;
    }

private:
    void send(const QByteArray& property) {
        if (!property.endsWith(":send")) return;
        const std::string channel = property.left(property.size() - 5).toStdString();
        const QByteArray message = view_->property(property.constData()).toByteArray();
        for (const auto& [name, registrar] : engine_->registrars) {
            const auto handler = registrar->handlers.find(channel);
            if (handler == registrar->handlers.end()) continue;
            handler->second.first(reinterpret_cast<const uint8_t*>(message.constData()),
                                  static_cast<size_t>(message.size()), handler->second.second);
        }
    }

    QWidget* view_;
    CalveraEngineRef engine_;
    CalveraVoidCallback action_ = nullptr;
    void* userData_ = nullptr;
};

HWND viewWindow(const CalveraView_& view) {
    return view.widget ? reinterpret_cast<HWND>(view.widget->winId()) : nullptr;
}

}  // namespace

extern "C" {

CalveraEngineRef CalveraEngineCreate(const CalveraEngineProject* project) {
    if (!exists(project->assetsPath) || !exists(project->icuDataPath) || !exists(project->appLibraryPath))
        return nullptr;
    auto engine = std::make_unique<CalveraEngine_>();
    engine->appLibrary = LoadLibraryExW(project->appLibraryPath, nullptr,
                                        LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!engine->appLibrary) return nullptr;
    const char* entryName = project->entryPoint ? project->entryPoint : kDefaultEntryPoint;
    engine->entry = reinterpret_cast<CalveraAppEntry>(
        reinterpret_cast<void*>(GetProcAddress(engine->appLibrary, entryName)));
    if (!engine->entry) {
        FreeLibrary(engine->appLibrary);
        return nullptr;
    }
    ensureApplication(*project);
    return engine.release();
}

void CalveraEngineDestroy(CalveraEngineRef engine) {
    // The application library stays loaded: Qt may still hold objects and metadata from it.
    delete engine;
}

CalveraViewControllerRef CalveraViewControllerCreate(int width, int height, CalveraEngineRef engine) {
    auto controller = std::make_unique<CalveraViewController_>();
    controller->engine = engine;
    auto* widget = new QWidget(nullptr, Qt::FramelessWindowHint);
    widget->setAttribute(Qt::WA_NativeWindow);
    const HWND window = reinterpret_cast<HWND>(widget->winId());
    if (!window) {
        delete widget;
        return nullptr;
    }
    // A child window from now on: the runner makes its top-level window the parent.
    SetWindowLongPtrW(window, GWL_STYLE, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    const qreal ratio = widget->devicePixelRatioF();
    widget->resize(qRound(width / ratio), qRound(height / ratio));
    controller->view.widget = widget;
    controller->watcher = std::make_unique<ViewWatcher>(widget, engine);
    engine->controller = controller.get();
    engine->entry(widget);
    widget->show();
    return controller.release();
}

void CalveraViewControllerDestroy(CalveraViewControllerRef controller) {
    controller->watcher.reset();
    delete controller->view.widget.data();
    delete controller->engine;
    delete controller;
}

CalveraEngineRef CalveraViewControllerGetEngine(CalveraViewControllerRef controller) {
    return controller->engine;
}

CalveraViewRef CalveraViewControllerGetView(CalveraViewControllerRef controller) {
    return controller->view.widget ? &controller->view : nullptr;
}

void CalveraViewControllerForceRedraw(CalveraViewControllerRef controller) {
    if (controller->view.widget) controller->view.widget->update();
}

bool CalveraViewControllerHandleTopLevelWindowProc(CalveraViewControllerRef controller, HWND, UINT message,
                                                   WPARAM wparam, LPARAM lparam, LRESULT*) {
    // Settings and theme changes go to the top-level window only; Qt learns of them from its own.
    if (message == WM_SETTINGCHANGE || message == WM_THEMECHANGED || message == WM_SYSCOLORCHANGE) {
        if (const HWND view = viewWindow(controller->view)) PostMessageW(view, message, wparam, lparam);
    }
    return false;
}

HWND CalveraViewGetHwnd(CalveraViewRef view) { return viewWindow(*view); }

void CalveraEngineSetNextFrameCallback(CalveraEngineRef engine, CalveraVoidCallback callback, void* userData) {
    if (!engine->controller || !engine->controller->watcher) return;
    static_cast<ViewWatcher*>(engine->controller->watcher.get())->setAction(callback, userData);
}

void CalveraEngineReloadSystemFonts(CalveraEngineRef engine) {
    // Qt's font database rereads the system's fonts when one of its windows gets the message.
    if (engine->controller)
        if (const HWND view = viewWindow(engine->controller->view)) PostMessageW(view, WM_FONTCHANGE, 0, 0);
}

CalveraPluginRegistrarRef CalveraEngineGetPluginRegistrar(CalveraEngineRef engine, const char* pluginName) {
    auto& registrar = engine->registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<CalveraPluginRegistrar_>();
        registrar->name = pluginName;
        registrar->engine = engine;
    }
    return registrar.get();
}

UINT CalveraGetDpiForMonitor(HMONITOR monitor) {
    // GetDpiForMonitor lives in Shcore.dll from Windows 8.1 on.
    using DpiFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const DpiFunction dpiForMonitor = [] {
        const HMODULE shcore = LoadLibraryExW(L"Shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shcore ? reinterpret_cast<DpiFunction>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 96;
    UINT y = 96;
    constexpr int kEffectiveDpi = 0;
    if (dpiForMonitor && monitor && SUCCEEDED(dpiForMonitor(monitor, kEffectiveDpi, &x, &y))) return x;
    return 96;
}

void CalveraEngineResyncOutputStreams(void) {
    // Qt writes its messages through the C runtime's standard error, which the runner reopened.
}

void CalveraPluginRegistrarSetMessageHandler(CalveraPluginRegistrarRef registrar, const char* channel,
                                             CalveraMessageHandler handler, void* userData) {
    registrar->handlers[channel] = {handler, userData};
}

void CalveraPluginRegistrarReply(CalveraPluginRegistrarRef registrar, const char* channel,
                                 const uint8_t* message, size_t size) {
    CalveraViewControllerRef controller = registrar->engine->controller;
    if (!controller || !controller->view.widget) return;
    const QByteArray property = QByteArray(channel) + ":reply";
    controller->view.widget->setProperty(
        property.constData(), QByteArray(reinterpret_cast<const char*>(message), static_cast<qsizetype>(size)));
}

CalveraViewRef CalveraPluginRegistrarGetView(CalveraPluginRegistrarRef registrar) {
    CalveraViewControllerRef controller = registrar->engine->controller;
    return controller && controller->view.widget ? &controller->view : nullptr;
}

}  // extern "C"
