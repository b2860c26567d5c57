/*
 * Loads calvera_engine.dll from the executable's own folder, binds its exports into one table of
 * function pointers and creates engines through it. EngineLibrary::instance gives the table out
 * only when every export asked for was found, so its users need not test single pointers.
 * EngineProject turns a data folder and the stored arguments into the C struct that engineCreate
 * takes.
 */
#include "engine_library.h"

namespace calvera {

std::wstring executableDirectory() {
    // Grows the buffer until the whole path fits (paths may exceed MAX_PATH).
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A result equal to the buffer's size means the path was cut, so only a smaller one is
        // accepted. The buffer grows 260, 520, 1040 and so on up to 33280, where the check below
        // gives up.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    // The separator is left off: "C:\Apps\calvera.exe" gives "C:\Apps".
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

HMODULE loadLibraryNextToExecutable(const std::wstring& fileName) {
    const std::wstring folder = executableDirectory();
    // With an empty folder the path would become "\" and the file's name, which is the root of the
    // current drive.
    if (folder.empty()) return nullptr;
    const std::wstring path = folder + L"\\" + fileName;
    return LoadLibraryExW(path.c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

namespace {

template <typename Function>
bool resolve(HMODULE module, const char* name, Function& function) {
    // The type comes from the field alone, so a field declared with the wrong signature still
    // resolves and goes wrong only when called.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

bool loadEngine(EngineLibrary& engine) {
    engine.module = loadLibraryNextToExecutable(L"calvera_engine.dll");
    if (!engine.module) return false;
    const HMODULE m = engine.module;
    // Stops at the first missing export. The table is then partly filled, and instance() returns
    // null in its place.
    return resolve(m, "CalveraEngineCreate", engine.engineCreate) &&
           resolve(m, "CalveraEngineDestroy", engine.engineDestroy) &&
           resolve(m, "CalveraViewControllerCreate", engine.controllerCreate) &&
           resolve(m, "CalveraViewControllerDestroy", engine.controllerDestroy) &&
           resolve(m, "CalveraViewControllerGetEngine", engine.controllerEngine) &&
           resolve(m, "CalveraViewControllerGetView", engine.controllerView) &&
           resolve(m, "CalveraViewControllerForceRedraw", engine.forceRedraw) &&
           resolve(m, "CalveraViewControllerHandleTopLevelWindowProc", engine.handleTopLevelWindowProc) &&
           resolve(m, "CalveraViewGetHwnd", engine.viewHwnd) &&
           resolve(m, "CalveraEngineSetNextFrameCallback", engine.setNextFrameCallback) &&
           resolve(m, "CalveraEngineReloadSystemFonts", engine.reloadSystemFonts) &&
           resolve(m, "CalveraEngineGetPluginRegistrar", engine.pluginRegistrar) &&
           resolve(m, "CalveraGetDpiForMonitor", engine.dpiForMonitor) &&
           resolve(m, "CalveraEngineResyncOutputStreams", engine.resyncOutputStreams);
}

}  // namespace

const EngineLibrary* EngineLibrary::instance() {
    // Loaded once for the process, like the library itself; the runner has one thread.
    static const EngineLibrary* loaded = [] {
        static EngineLibrary engine;
        // A failure is kept as well: after one failed load each later call gets null without
        // another try.
        return loadEngine(engine) ? &engine : nullptr;
    }();
    return loaded;
}

// Nothing is checked here; engineCreate returns null when one of the three is missing.
// `dataFolder` must be absolute, because AppLibrary::load refuses a relative library path.
EngineProject::EngineProject(const std::wstring& dataFolder)
    : assetsPath_(dataFolder + L"\\assets"),
      icuDataPath_(dataFolder + L"\\icudtl.dat"),
      appLibraryPath_(dataFolder + L"\\app.so") {}

CalveraEngineRef EngineProject::createEngine(const EngineLibrary& engine) const {
    std::vector<const char*> argv;
    argv.reserve(arguments_.size());
    // These pointers borrow from `arguments_` and the array ends with this function, so the engine
    // has to copy what it keeps, as its ensureApplication does.
    for (const std::string& argument : arguments_) argv.push_back(argument.c_str());
    CalveraEngineProject project{};
    project.assetsPath = assetsPath_.c_str();
    project.icuDataPath = icuDataPath_.c_str();
    project.appLibraryPath = appLibraryPath_.c_str();
    // Null selects the default entry, CALVERA_APP_ENTRY_NAME.
    project.entryPoint = nullptr;
    project.entryPointArgc = static_cast<int>(argv.size());
    project.entryPointArgv = argv.empty() ? nullptr : argv.data();
    return engine.engineCreate(&project);
}

}  // namespace calvera
