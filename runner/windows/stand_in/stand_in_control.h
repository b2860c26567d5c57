#pragma once
// What tests may ask of the stand-in engine besides the engine interface. Also read at load from
// the environment, for a program run as a child process:
//   CALVERA_STAND_IN_DPI    the DPI every monitor reports (96 by default)
//   CALVERA_STAND_IN_FAIL   "engine": no engine can be made; "view": controllers come without a view
//   CALVERA_STAND_IN_LOG    a file that each recorded call is appended to, one line each
//   CALVERA_STAND_IN_CLOSE  "1": the window is closed (WM_CLOSE) after the first frame is shown
//   CALVERA_STAND_IN_FONTS  "1": the system fonts change after the first frame (WM_FONTCHANGE)

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef CALVERA_ENGINE_BUILD
#define STAND_IN_EXPORT __declspec(dllexport)
#else
#define STAND_IN_EXPORT __declspec(dllimport)
#endif

// A message of the top-level window that the stand-in engine handles itself, giving this result.
#define STAND_IN_HANDLED_MESSAGE (WM_APP + 0x77)
#define STAND_IN_HANDLED_RESULT 4242

// Forgets the recorded calls and returns to the settings read from the environment.
STAND_IN_EXPORT void StandInReset(void);
STAND_IN_EXPORT void StandInSetDpi(UINT dpi);
// NULL, "engine" or "view", as CALVERA_STAND_IN_FAIL.
STAND_IN_EXPORT void StandInSetFailure(const char* failure);
// The recorded calls, one line each; valid until the next call into the stand-in.
STAND_IN_EXPORT const char* StandInCalls(void);
// Frames drawn since the last reset.
STAND_IN_EXPORT int StandInFrames(void);
// Sends message bytes to a plugin's channel as the application would; false when no handler is set.
STAND_IN_EXPORT BOOL StandInSend(const char* pluginName, const char* channel, const char* text);

#ifdef __cplusplus
}
#endif
