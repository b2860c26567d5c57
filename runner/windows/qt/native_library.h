#pragma once
// The one system call the engine's platform-neutral half needs: loading a library file by its full
// path and looking up a symbol in it (LoadLibraryExW on Windows, dlopen elsewhere).

#include <QString>

namespace calvera::qt_engine {

// Loads the library file at `path`; its own dependencies are looked up beside it and in the
// system's folders only. Null when it cannot be loaded.
void* openLibraryFile(const QString& path);
// The address of the exported symbol `name`, or null.
void* librarySymbol(void* library, const char* name);
void closeLibraryFile(void* library);

}  // namespace calvera::qt_engine
