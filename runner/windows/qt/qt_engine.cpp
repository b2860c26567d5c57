// The engine library for Windows over Qt Widgets (calvera_engine.dll): the application library
// fills a native, frameless widget that the runner adopts as its view; Qt's windows are served by
// the runner's message loop like any other window of the thread.
//
// The application talks to a plugin through dynamic properties of the view: setting
// "<channel>:send" to bytes hands them to the plugin's handler of that channel, and the plugin's
// answer arrives as "<channel>:reply".

#include "app_host.h"
#include "calvera_engine.h"
#include "data_location.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

using calvera::qt_engine::AppLibrary;
using calvera::qt_engine::CloseRelay;
using calvera::qt_engine::ViewWatcher;

struct CalveraPluginRegistrar_ {
    std::string name;
    CalveraEngineRef engine = nullptr;
    std::map<std::string, std::pair<CalveraMessageHandler, void*>> handlers;
};

struct CalveraView_ {
    QPointer<QWidget> widget;
};

struct CalveraEngine_ {
    std::unique_ptr<AppLibrary> app;
    std::map<std::string, std::unique_ptr<CalveraPluginRegistrar_>> registrars;
    CalveraViewControllerRef controller = nullptr;
};

struct CalveraViewController_ {
    CalveraEngineRef engine = nullptr;
    CalveraView_ view;
    std::unique_ptr<ViewWatcher> watcher;
    // The user's close of the top-level window goes to the application first; once it lets the
    // window close, the close is made again and passes.
    std::unique_ptr<CloseRelay> closing;
    HWND topLevel = nullptr;
    bool closeAllowed = false;
};

namespace {

void ensureApplication(const CalveraEngineProject& project) {
    if (QCoreApplication::instance()) return;
    std::vector<QByteArray> arguments;
    for (int i = 0; i < project.entryPointArgc; ++i) arguments.emplace_back(project.entryPointArgv[i]);
    calvera::qt_engine::ensureApplication(arguments);
    // The names that place the application's data: those of the program's version information.
    wchar_t program[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return;
    QCoreApplication::setOrganizationName(QString::fromStdWString(calvera::versionText(program, L"CompanyName")));
    QCoreApplication::setApplicationName(QString::fromStdWString(calvera::versionText(program, L"ProductName")));
}

bool exists(const wchar_t* path) {
    return path && QFileInfo::exists(QString::fromWCharArray(path));
}

// Hands a message of the application to every plugin that handles its channel.
void sendToPlugins(CalveraEngineRef engine, const std::string& channel, const QByteArray& message) {
    for (const auto& [name, registrar] : engine->registrars) {
        const auto handler = registrar->handlers.find(channel);
        if (handler == registrar->handlers.end()) continue;
        handler->second.first(reinterpret_cast<const uint8_t*>(message.constData()),
                              static_cast<size_t>(message.size()), handler->second.second);
    }
}

HWND viewWindow(const CalveraView_& view) {
    return view.widget ? reinterpret_cast<HWND>(view.widget->winId()) : nullptr;
}

}  // namespace

extern "C" {

CalveraEngineRef CalveraEngineCreate(const CalveraEngineProject* project) {
    if (!exists(project->assetsPath) || !exists(project->icuDataPath) || !exists(project->appLibraryPath))
        return nullptr;
    auto engine = std::make_unique<CalveraEngine_>();
    // The application's entry, by the name and type that the application declares for it.
    engine->app = AppLibrary::load(QString::fromWCharArray(project->appLibraryPath), project->entryPoint);
    if (!engine->app) return nullptr;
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
    engine->controller = controller.get();
    const auto adopt = [&controller, engine](QWidget& view) {
        const HWND window = reinterpret_cast<HWND>(view.winId());
        // A child window from now on: the runner makes its top-level window the parent.
        SetWindowLongPtrW(window, GWL_STYLE, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
        controller->watcher = std::make_unique<ViewWatcher>(
            view, [engine](const std::string& channel, const QByteArray& message) { sendToPlugins(engine, channel, message); });
        return true;
    };
    calvera::qt_engine::StartedView started = calvera::qt_engine::startView(engine->app->entry(), width, height, adopt);
    if (!started.view) {
        // The application ended the start (another program has its data folder, and it has said
        // so): no view, so the runner ends before showing anything, with exit code 1, the code
        // the application gives for it.
        controller->watcher.reset();
        engine->controller = nullptr;
        return nullptr;
    }
    controller->view.widget = started.view.release();
    CalveraViewController_* made = controller.get();
    controller->closing = std::make_unique<CloseRelay>(*engine->app, *controller->view.widget, [made] {
        made->closeAllowed = true;
        if (made->topLevel) PostMessageW(made->topLevel, WM_CLOSE, 0, 0);
    });
    return controller.release();
}

void CalveraViewControllerDestroy(CalveraViewControllerRef controller) {
    controller->watcher.reset();
    controller->closing.reset();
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

bool CalveraViewControllerHandleTopLevelWindowProc(CalveraViewControllerRef controller, HWND window, UINT message,
                                                   WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // Settings and theme changes go to the top-level window only; Qt learns of them from its own.
    if (message == WM_SETTINGCHANGE || message == WM_THEMECHANGED || message == WM_SYSCOLORCHANGE) {
        if (const HWND view = viewWindow(controller->view)) PostMessageW(view, message, wparam, lparam);
    }
    // The user's close (the close button, Alt+F4, the task bar) is the application's to decide:
    // held back here until it lets the window close, which posts the close again; that one passes
    // to the runner, whose default handling destroys the window and ends the message loop.
    if (message == WM_CLOSE && controller->closing && !controller->closeAllowed) {
        controller->topLevel = window;
        controller->closing->request();
        if (result) *result = 0;
        return true;
    }
    return false;
}

HWND CalveraViewGetHwnd(CalveraViewRef view) { return viewWindow(*view); }

void CalveraEngineSetNextFrameCallback(CalveraEngineRef engine, CalveraVoidCallback callback, void* userData) {
    if (!engine->controller || !engine->controller->watcher) return;
    engine->controller->watcher->setAction(callback, userData);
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
