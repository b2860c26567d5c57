#pragma once
// The UI engine's Windows embedding interface: everything the runner and the plugins ask of the
// engine library, as plain C so that the runner, the engine and the plugins may be built apart.
// The engine library exports every function below; the runner resolves them by name from the
// library found next to its executable.

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef CALVERA_ENGINE_BUILD
#define CALVERA_ENGINE_EXPORT __declspec(dllexport)
#else
#define CALVERA_ENGINE_EXPORT __declspec(dllimport)
#endif

typedef struct CalveraEngine_* CalveraEngineRef;
typedef struct CalveraViewController_* CalveraViewControllerRef;
typedef struct CalveraView_* CalveraViewRef;
typedef struct CalveraPluginRegistrar_* CalveraPluginRegistrarRef;

// What the engine starts from. Paths are absolute; texts are UTF-8.
typedef struct {
    const wchar_t* assetsPath;      // the engine's asset folder
    const wchar_t* icuDataPath;     // the ICU data file
    const wchar_t* appLibraryPath;  // the application library
    const char* entryPoint;         // NULL: the engine's default entry point
    int entryPointArgc;
    const char* const* entryPointArgv;
} CalveraEngineProject;

// Creates an engine (not yet running) from the project; NULL when it cannot be made.
CALVERA_ENGINE_EXPORT CalveraEngineRef CalveraEngineCreate(const CalveraEngineProject* project);
// Frees an engine that no view controller took over.
CALVERA_ENGINE_EXPORT void CalveraEngineDestroy(CalveraEngineRef engine);

// Creates a view controller of width x height physical pixels that runs the engine and owns it
// from then on; NULL when it cannot be made.
CALVERA_ENGINE_EXPORT CalveraViewControllerRef CalveraViewControllerCreate(int width, int height,
                                                                            CalveraEngineRef engine);
// Frees the controller with its view and its engine.
CALVERA_ENGINE_EXPORT void CalveraViewControllerDestroy(CalveraViewControllerRef controller);
CALVERA_ENGINE_EXPORT CalveraEngineRef CalveraViewControllerGetEngine(CalveraViewControllerRef controller);
CALVERA_ENGINE_EXPORT CalveraViewRef CalveraViewControllerGetView(CalveraViewControllerRef controller);
// Asks for a frame to be drawn even when nothing changed.
CALVERA_ENGINE_EXPORT void CalveraViewControllerForceRedraw(CalveraViewControllerRef controller);
// Offers a message of the top-level window to the engine; true when the engine handled it, with
// its result in *result.
CALVERA_ENGINE_EXPORT bool CalveraViewControllerHandleTopLevelWindowProc(
    CalveraViewControllerRef controller, HWND window, UINT message, WPARAM wparam, LPARAM lparam,
    LRESULT* result);

// The child window the view draws into.
CALVERA_ENGINE_EXPORT HWND CalveraViewGetHwnd(CalveraViewRef view);

typedef void (*CalveraVoidCallback)(void* userData);
// Calls callback(userData) once, on the window's thread, after the next frame is drawn.
CALVERA_ENGINE_EXPORT void CalveraEngineSetNextFrameCallback(CalveraEngineRef engine,
                                                             CalveraVoidCallback callback,
                                                             void* userData);
// Reads the system's fonts again (after WM_FONTCHANGE).
CALVERA_ENGINE_EXPORT void CalveraEngineReloadSystemFonts(CalveraEngineRef engine);
// The registrar through which the plugin of that registration name talks to the application;
// owned by the engine.
CALVERA_ENGINE_EXPORT CalveraPluginRegistrarRef CalveraEngineGetPluginRegistrar(CalveraEngineRef engine,
                                                                                const char* pluginName);

// The DPI of a monitor (96 when it cannot be told).
CALVERA_ENGINE_EXPORT UINT CalveraGetDpiForMonitor(HMONITOR monitor);
// Makes the engine write to the process's current standard output and error again.
CALVERA_ENGINE_EXPORT void CalveraEngineResyncOutputStreams(void);

// For plugins: the messages the application sends on `channel` go to handler(bytes, size,
// userData); the plugin answers through CalveraPluginRegistrarReply with the same channel.
typedef void (*CalveraMessageHandler)(const uint8_t* message, size_t size, void* userData);
CALVERA_ENGINE_EXPORT void CalveraPluginRegistrarSetMessageHandler(CalveraPluginRegistrarRef registrar,
                                                                   const char* channel,
                                                                   CalveraMessageHandler handler,
                                                                   void* userData);
CALVERA_ENGINE_EXPORT void CalveraPluginRegistrarReply(CalveraPluginRegistrarRef registrar,
                                                       const char* channel, const uint8_t* message,
                                                       size_t size);
// For plugins that open dialogs: the view of the registrar's engine.
CALVERA_ENGINE_EXPORT CalveraViewRef CalveraPluginRegistrarGetView(CalveraPluginRegistrarRef registrar);

// Each plugin library exports one registration entry of this type.
typedef void (*CalveraPluginRegister)(CalveraPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
