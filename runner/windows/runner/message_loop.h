#pragma once
// The thread's message loop.

#include <windows.h>

namespace calvera {

using GetMessageFunction = BOOL(WINAPI*)(LPMSG, HWND, UINT, UINT);

// Translates and dispatches the thread's messages until the quit message (exit code 0). A failed
// GetMessageW (-1) ends the loop with exit code 1 instead of asking again forever.
int runMessageLoop(GetMessageFunction getMessage = &GetMessageW);

}  // namespace calvera
