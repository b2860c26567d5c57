/*
 * Fetches messages for all the thread's windows through the function passed in, which lets a
 * substitute produce either ending.
 */
#include "message_loop.h"

namespace calvera {

int runMessageLoop(GetMessageFunction getMessage) {
    MSG message{};
    for (;;) {
        const BOOL got = getMessage(&message, nullptr, 0, 0);
        if (got == 0) return 0;
        if (got == -1) return 1;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace calvera
