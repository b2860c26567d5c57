// A stand-in for the UI engine's embedding library: it paints a plain child window, draws a "frame"
// on request, and records every call it gets so that tests can check what the runner asked and in
// which order.

#include "calvera_engine.h"
#include "stand_in_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One plugin's side of the engine: its handlers by channel, each kept with the user data to hand
// back on a message. The engine's registrars map owns it, so `engine` is a plain back pointer.
struct CalveraPluginRegistrar_ {
    std::string name;
    CalveraEngineRef engine = nullptr;
    std::map<std::string, std::pair<CalveraMessageHandler, void*>> handlers;
};

// Owns its registrars, while `controller` only points back to the controller that will delete this
// engine. The next-frame callback serves one frame and is then cleared.
struct CalveraEngine_ {
    std::vector<std::string> arguments;
    std::map<std::string, std::unique_ptr<CalveraPluginRegistrar_>> registrars;
    CalveraVoidCallback nextFrame = nullptr;
    void* nextFrameData = nullptr;
    CalveraViewControllerRef controller = nullptr;
};

struct CalveraView_ {
    HWND window = nullptr;
};

// Owns its engine and holds the view by value, so a view reference ends with the controller. A
// null view.window means that there is no view.
struct CalveraViewController_ {
    CalveraEngineRef engine = nullptr;
    CalveraView_ view;
};

namespace {

constexpr wchar_t kViewClass[] = L"CALVERA_STAND_IN_VIEW";
// Posted by a redraw request and handled in viewProc, so the frame is drawn from the message loop,
// after the requesting call has returned.
constexpr UINT kDrawFrame = WM_APP + 1;

struct Settings {
    UINT dpi = 96;
    std::string failure;
    std::string logFile;
    bool closeAfterFirstFrame = false;
    bool fontsChangeAfterFirstFrame = false;
};

// Filled at load and again by StandInReset(); what the setters change lasts until the next reset.
Settings settings;
std::string calls;
int frames = 0;
CalveraEngineRef liveEngine = nullptr;  // the one the tests may send plugin messages through

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Starts from fresh defaults, so a variable that is no longer set loses its earlier effect. A DPI
// text without a leading number, such as "abc", becomes 0 and is reported as such, which sends the
// runner to its own fallback of 96.
void readEnvironment() {
    settings = Settings{};
    if (const std::string dpi = environment("CALVERA_STAND_IN_DPI"); !dpi.empty())
        settings.dpi = static_cast<UINT>(std::strtoul(dpi.c_str(), nullptr, 10));
    settings.failure = environment("CALVERA_STAND_IN_FAIL");
    settings.logFile = environment("CALVERA_STAND_IN_LOG");
    settings.closeAfterFirstFrame = environment("CALVERA_STAND_IN_CLOSE") == "1";
    settings.fontsChangeAfterFirstFrame = environment("CALVERA_STAND_IN_FONTS") == "1";
}

// Keeps the line in memory and appends it to the log file when one is set. The file is closed
// after each line, so earlier lines are already written out if the process ends abruptly. A log
// that cannot be opened is passed over.
void record(const std::string& line) {
    calls += line;
    calls += '\n';
    if (settings.logFile.empty()) return;
    if (FILE* file = std::fopen(settings.logFile.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string utf8(const wchar_t* text) {
    if (!text) return "(none)";
    // The length -1 makes the size count the terminating zero: L"ab" gives 3, three bytes are
    // written and pop_back() leaves 2. A size of 1 is an empty text and 0 a failed conversion;
    // both give an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.pop_back();
    return bytes;
}

bool fileExists(const wchar_t* path) {
    return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

std::string className(HWND window) {
    wchar_t name[128] = {};
    if (!window || GetClassNameW(window, name, 128) == 0) return "(none)";
    return utf8(name);
}

// Records the top-level window's visibility before and after the callback, so the log tells
// whether the callback showed it: "shown=no" and then "shown=yes" for a runner that waits for its
// first frame.
void drawFrame(CalveraViewControllerRef controller) {
    ++frames;
    const HWND root = GetAncestor(controller->view.window, GA_ROOT);
    record("frame " + std::to_string(frames) + " shown=" + (IsWindowVisible(root) ? "yes" : "no"));
    CalveraEngineRef engine = controller->engine;
    if (engine->nextFrame) {
        const CalveraVoidCallback callback = engine->nextFrame;
        // Cleared before the call, so the callback runs once and a new one that it sets is not
        // wiped.
        engine->nextFrame = nullptr;
        record("after-frame action");
        callback(engine->nextFrameData);
        record(std::string("after-frame action done shown=") + (IsWindowVisible(root) ? "yes" : "no"));
        if (settings.fontsChangeAfterFirstFrame) SendMessageW(root, WM_FONTCHANGE, 0, 0);
        // Posted, unlike the font message, which is sent and fully handled before this line. A
        // close handled right here would destroy the view in the middle of its own message.
        if (settings.closeAfterFirstFrame) PostMessageW(root, WM_CLOSE, 0, 0);
    }
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null until CalveraViewControllerCreate stores the controller, which it does after
    // CreateWindowExW returns, so messages during creation find none.
    auto* controller = reinterpret_cast<CalveraViewControllerRef>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case kDrawFrame:
        if (controller) drawFrame(controller);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        const HBRUSH brush = CreateSolidBrush(RGB(0x09, 0x9F, 0xD5));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SETFOCUS:
        record("view focused parent=" + className(GetParent(window)));
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void registerViewClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewProc;
    // The class belongs to this library's module, and CreateWindowExW has to name the same one to
    // find it.
    viewClass.hInstance = GetModuleHandleW(L"calvera_engine.dll");
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClass;
    registered = RegisterClassW(&viewClass) != 0;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) readEnvironment();
    return TRUE;
}

// Writes the whole request as one line, with arguments "a" and "b" shown as args=[a][b], and ends
// it with "-> failed" when refused. The arguments are copied into the engine, which belongs to the
// caller until a controller takes it.
CalveraEngineRef CalveraEngineCreate(const CalveraEngineProject* project) {
    std::string line = "engine assets=" + utf8(project->assetsPath) + " icu=" + utf8(project->icuDataPath) +
                       " app=" + utf8(project->appLibraryPath) + " entry=" +
                       (project->entryPoint ? project->entryPoint : "(default)") + " args=";
    auto engine = std::make_unique<CalveraEngine_>();
    for (int i = 0; i < project->entryPointArgc; ++i) {
        engine->arguments.emplace_back(project->entryPointArgv[i]);
        line += "[" + engine->arguments.back() + "]";
    }
    // As the real engine, it cannot start without its files.
    const bool filesThere = fileExists(project->assetsPath) && fileExists(project->icuDataPath) &&
                            fileExists(project->appLibraryPath);
    if (settings.failure == "engine" || !filesThere) {
        record(line + " -> failed");
        return nullptr;
    }
    record(line);
    // The latest engine takes this place; StandInSend() no longer reaches an earlier one.
    liveEngine = engine.get();
    return engine.release();
}

void CalveraEngineDestroy(CalveraEngineRef engine) {
    record("engine destroyed");
    if (engine == liveEngine) liveEngine = nullptr;
    delete engine;
}

CalveraViewControllerRef CalveraViewControllerCreate(int width, int height, CalveraEngineRef engine) {
    record("controller " + std::to_string(width) + "x" + std::to_string(height));
    auto* controller = new CalveraViewController_;
    controller->engine = engine;
    engine->controller = controller;
    // Leaves the window null, so CalveraViewControllerGetView() gives null and a redraw posts
    // nothing.
    if (settings.failure == "view") return controller;
    registerViewClass();
    // A WS_CHILD window needs a parent, and the runner's window is not known here, so the view
    // starts under the message-only parent until the runner moves it with SetParent.
    controller->view.window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width,
                                              height, HWND_MESSAGE, nullptr,
                                              GetModuleHandleW(L"calvera_engine.dll"), nullptr);
    SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    return controller;
}

void CalveraViewControllerDestroy(CalveraViewControllerRef controller) {
    record("controller destroyed");
    // Destroyed while the controller still exists, as viewProc reaches the controller through the
    // window's user data.
    if (controller->view.window) DestroyWindow(controller->view.window);
    if (controller->engine == liveEngine) liveEngine = nullptr;
    // The engine goes with its controller, so a caller must not pass it to CalveraEngineDestroy()
    // as well.
    delete controller->engine;
    delete controller;
}

CalveraEngineRef CalveraViewControllerGetEngine(CalveraViewControllerRef controller) {
    return controller->engine;
}

CalveraViewRef CalveraViewControllerGetView(CalveraViewControllerRef controller) {
    return controller->view.window ? &controller->view : nullptr;
}

void CalveraViewControllerForceRedraw(CalveraViewControllerRef controller) {
    record("redraw");
    if (controller->view.window) PostMessageW(controller->view.window, kDrawFrame, 0, 0);
}

bool CalveraViewControllerHandleTopLevelWindowProc(CalveraViewControllerRef, HWND, UINT message, WPARAM,
                                                   LPARAM, LRESULT* result) {
    if (message != STAND_IN_HANDLED_MESSAGE) return false;
    record("engine handled message");
    *result = STAND_IN_HANDLED_RESULT;
    return true;
}

HWND CalveraViewGetHwnd(CalveraViewRef view) { return view->window; }

void CalveraEngineSetNextFrameCallback(CalveraEngineRef engine, CalveraVoidCallback callback, void* userData) {
    record("after-frame action set");
    engine->nextFrame = callback;
    engine->nextFrameData = userData;
}

void CalveraEngineReloadSystemFonts(CalveraEngineRef) { record("fonts reloaded"); }

CalveraPluginRegistrarRef CalveraEngineGetPluginRegistrar(CalveraEngineRef engine, const char* pluginName) {
    record(std::string("registrar ") + pluginName);
    // A new name gets an empty slot here, filled below; asking again under the same name gives the
    // same registrar with its handlers.
    auto& registrar = engine->registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<CalveraPluginRegistrar_>();
        registrar->name = pluginName;
        registrar->engine = engine;
    }
    return registrar.get();
}

UINT CalveraGetDpiForMonitor(HMONITOR monitor) {
    record(std::string("dpi asked") + (monitor ? "" : " without monitor"));
    return settings.dpi;
}

void CalveraEngineResyncOutputStreams(void) { record("output streams resynced"); }

void CalveraPluginRegistrarSetMessageHandler(CalveraPluginRegistrarRef registrar, const char* channel,
                                             CalveraMessageHandler handler, void* userData) {
    record("handler " + registrar->name + " " + channel);
    // A second handler on the same channel replaces the first.
    registrar->handlers[channel] = {handler, userData};
}

void CalveraPluginRegistrarReply(CalveraPluginRegistrarRef registrar, const char* channel,
                                 const uint8_t* message, size_t size) {
    record("reply " + registrar->name + " " + channel + " " +
           std::string(reinterpret_cast<const char*>(message), size));
}

CalveraViewRef CalveraPluginRegistrarGetView(CalveraPluginRegistrarRef registrar) {
    CalveraViewControllerRef controller = registrar->engine->controller;
    // A registrar can be had before its engine has a controller, so that is checked ahead of the
    // view.
    return controller && controller->view.window ? &controller->view : nullptr;
}

// Leaves the live engine and its handlers in place; settings, recorded calls and the frame count
// start over.
void StandInReset(void) {
    readEnvironment();
    calls.clear();
    frames = 0;
}

void StandInSetDpi(UINT dpi) { settings.dpi = dpi; }

void StandInSetFailure(const char* failure) { settings.failure = failure ? failure : ""; }

const char* StandInCalls(void) { return calls.c_str(); }

int StandInFrames(void) { return frames; }

// Looks up the plugin and then the channel, and gives FALSE at the first miss; find() keeps a
// wrong name from adding an empty entry. The handler runs before this returns, so a reply it makes
// at once is already recorded when TRUE comes back.
BOOL StandInSend(const char* pluginName, const char* channel, const char* text) {
    if (!liveEngine) return FALSE;
    const auto registrar = liveEngine->registrars.find(pluginName);
    if (registrar == liveEngine->registrars.end()) return FALSE;
    const auto handler = registrar->second->handlers.find(channel);
    if (handler == registrar->second->handlers.end()) return FALSE;
    handler->second.first(reinterpret_cast<const uint8_t*>(text), std::strlen(text), handler->second.second);
    return TRUE;
}

}  // extern "C"
