/*
 * Keeps the fixed plugin table and walks it for a given engine: each row's library is loaded, its
 * entry looked up by name, and that entry handed the registrar the engine gives for the row's
 * registration name.
 */
#include "engine_plugins.h"

namespace calvera {

const std::vector<EnginePlugin>& enginePlugins() {
    static const std::vector<EnginePlugin> plugins{
        {"PrintServicePlugin", L"print_service_plugin.dll", "PrintServicePluginRegister"},
        {"WebAddressLauncherPlugin", L"web_address_launcher_plugin.dll",
         "WebAddressLauncherPluginRegister"},
    };
    return plugins;
}

void registerEnginePlugins(const EngineLibrary& library, CalveraEngineRef engine) {
    for (const EnginePlugin& plugin : enginePlugins()) {
        // Plugin libraries stay loaded for the life of the process, as the engine keeps their handlers.
        const HMODULE module = loadLibraryNextToExecutable(plugin.libraryFile);
        if (!module) continue;
        const auto entry = reinterpret_cast<CalveraPluginRegister>(
            reinterpret_cast<void*>(GetProcAddress(module, plugin.registerEntry)));
        if (!entry) continue;
        // The registrar is asked for only once the entry is found, so a skipped plugin creates
        // nothing in the engine.
        entry(library.pluginRegistrar(engine, plugin.registrationName));
    }
}

}  // namespace calvera
