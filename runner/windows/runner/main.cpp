// calvera.exe: opens the window, starts the UI engine with the application from the `data` folder
// next to the executable, registers the engine's plugins and runs the message loop.

#include "command_line.h"
#include "debug_console.h"
#include "engine_library.h"
#include "engine_window.h"
#include "message_loop.h"

#include <objbase.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    using namespace calvera;
    // Libraries loaded later, by us or by the engine, come only from our folder and the system's.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    attachConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const EngineLibrary* engine = EngineLibrary::instance();
    const std::wstring folder = executableDirectory();
    if (!engine || folder.empty()) return 1;
    EngineProject project(folder + L"\\data");
    project.setEntryPointArguments(commandLineArgs());

    EngineWindow window(*engine, std::move(project));
    if (!window.open(L"Calvera", {10, 10}, {1280, 720})) return 1;
    window.setQuitOnClose(true);

    const int exitCode = runMessageLoop();
    CoUninitialize();
    return exitCode;
}
