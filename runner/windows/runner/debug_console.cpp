/*
 * Gives a GUI program a console to write to, and lets the engine follow when its output streams
 * are reopened.
 */
#include "debug_console.h"

#include "engine_library.h"

#include <io.h>

#include <cstdio>
#include <iostream>

namespace calvera {

void attachConsole() {
    // If the attach failed because a console is already there, AllocConsole fails too and the
    // streams stay untouched.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) attachDebugConsole();
}

void attachDebugConsole() {
    if (!AllocConsole()) return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    // May load the engine library as a side effect.
    if (const EngineLibrary* engine = EngineLibrary::instance()) engine->resyncOutputStreams();
}

}  // namespace calvera
