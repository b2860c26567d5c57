/*
 * Hides the platform's loader behind an opaque pointer: what openLibraryFile returns is the
 * HMODULE or dlopen handle that librarySymbol and closeLibraryFile take back.
 */
#include "native_library.h"

#include <QDir>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace calvera::qt_engine {

#ifdef _WIN32

void* openLibraryFile(const QString& path) {
    // The DLL_LOAD_DIR flag needs a full path, written with backslashes where Qt uses forward
    // slashes.
    const QString native = QDir::toNativeSeparators(path);
    return LoadLibraryExW(reinterpret_cast<const wchar_t*>(native.utf16()), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* librarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibraryFile(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

#else

void* openLibraryFile(const QString& path) {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(void* library, const char* name) { return dlsym(library, name); }

void closeLibraryFile(void* library) { dlclose(library); }

#endif

}  // namespace calvera::qt_engine
