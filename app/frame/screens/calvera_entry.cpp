#include "frame/screens/calvera_entry.h"

#include "frame/screens/close_guard.h"
#include "frame/screens/entry.h"

#include <cstdio>
#include <exception>
#include <type_traits>

static_assert(std::is_same_v<decltype(&calveraAppMain), CalveraAppEntry>,
              "the exported entry and the type its hosts call it through must agree");
static_assert(std::is_same_v<decltype(&calveraAppClose), CalveraAppClose>,
              "the exported close entry and the type its hosts call it through must agree");

namespace {

// The code the process ends with when it does not start: the same for a second start and for a
// start that failed.
constexpr int kNotStartedExitCode = 1;

CalveraAppStatus endWith(int code) { return {CalveraAppEnd, code}; }

}  // namespace

extern "C" CalveraAppStatus calveraAppMain(QWidget* window) {
    // No exception may cross into a host that knows only C.
    try {
        if (!window) {
            std::fprintf(stderr, "Calvera error: cannot start: no window was given\n");
            return endWith(kNotStartedExitCode);
        }
        if (!calvera::appMain(window)) return endWith(kNotStartedExitCode);
        return {CalveraAppGoOn, 0};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Calvera error: cannot start: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Calvera error: cannot start\n");
    }
    return endWith(kNotStartedExitCode);
}

extern "C" void calveraAppClose(QWidget* window, CalveraCloseNow closeNow, void* userData) {
    const auto close = [closeNow, userData] {
        if (closeNow) closeNow(userData);
    };
    // No exception may cross into a host that knows only C; a guard that fails does not keep the
    // user from closing.
    try {
        if (calvera::CloseGuard* guard = calvera::CloseGuard::of(window)) {
            guard->requestClose(close);
            return;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Calvera error: closing: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Calvera error: closing\n");
    }
    close();
}
