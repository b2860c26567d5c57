#pragma once
// The engine plugins through which the application prints and opens web addresses.

#include "engine_library.h"

#include <vector>

namespace calvera {

struct EnginePlugin {
    const char* registrationName;  // the name the engine knows the plugin by
    const wchar_t* libraryFile;    // next to the executable
    const char* registerEntry;     // the library's registration entry
};

// The plugins in the order they are registered: the print service, then the web-address launcher.
const std::vector<EnginePlugin>& enginePlugins();

// Registers each plugin with the engine, in order. A plugin whose library or entry is missing is
// skipped: the application's messages to it then go unanswered.
void registerEnginePlugins(const EngineLibrary& library, CalveraEngineRef engine);

}  // namespace calvera
