#pragma once
// The engine library and the plugin libraries are loaded from the executable's own folder by full
// path: never from the current directory or the search path, so that a library of the same name
// planted there is never run.

#include "calvera_engine.h"

#include <string>
#include <vector>

namespace calvera {

// The folder holding the running executable, without a trailing backslash.
std::wstring executableDirectory();

// Loads `fileName` from the executable's folder; its own dependencies are looked up only there and
// in the system folder. Null when it is missing or cannot be loaded.
HMODULE loadLibraryNextToExecutable(const std::wstring& fileName);

// The engine's functions, resolved by name from "calvera_engine.dll" next to the executable.
struct EngineLibrary {
    decltype(&CalveraEngineCreate) engineCreate = nullptr;
    decltype(&CalveraEngineDestroy) engineDestroy = nullptr;
    decltype(&CalveraViewControllerCreate) controllerCreate = nullptr;
    decltype(&CalveraViewControllerDestroy) controllerDestroy = nullptr;
    decltype(&CalveraViewControllerGetEngine) controllerEngine = nullptr;
    decltype(&CalveraViewControllerGetView) controllerView = nullptr;
    decltype(&CalveraViewControllerForceRedraw) forceRedraw = nullptr;
    decltype(&CalveraViewControllerHandleTopLevelWindowProc) handleTopLevelWindowProc = nullptr;
    decltype(&CalveraViewGetHwnd) viewHwnd = nullptr;
    decltype(&CalveraEngineSetNextFrameCallback) setNextFrameCallback = nullptr;
    decltype(&CalveraEngineReloadSystemFonts) reloadSystemFonts = nullptr;
    decltype(&CalveraEngineGetPluginRegistrar) pluginRegistrar = nullptr;
    decltype(&CalveraGetDpiForMonitor) dpiForMonitor = nullptr;
    decltype(&CalveraEngineResyncOutputStreams) resyncOutputStreams = nullptr;
    HMODULE module = nullptr;

    // Loaded on the first call; null when the library or one of its functions is missing.
    static const EngineLibrary* instance();
};

// What the engine starts from: the three paths inside the `data` folder next to the executable and
// the entry point's arguments.
class EngineProject {
public:
    explicit EngineProject(const std::wstring& dataFolder);

    const std::wstring& assetsPath() const { return assetsPath_; }
    const std::wstring& icuDataPath() const { return icuDataPath_; }
    const std::wstring& appLibraryPath() const { return appLibraryPath_; }
    const std::vector<std::string>& entryPointArguments() const { return arguments_; }
    void setEntryPointArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }

    // Creates the engine of this project; null when it cannot be made.
    CalveraEngineRef createEngine(const EngineLibrary& engine) const;

private:
    std::wstring assetsPath_;
    std::wstring icuDataPath_;
    std::wstring appLibraryPath_;
    std::vector<std::string> arguments_;
};

}  // namespace calvera
