#pragma once
// The application library's exported entries. A host that loads the library at run time (the
// engine on Windows) looks them up by CALVERA_APP_ENTRY_NAME and CALVERA_APP_CLOSE_NAME and calls
// them through CalveraAppEntry and CalveraAppClose; the Linux program calls the first directly.
// Both sides include this header, so the names and the types cannot drift apart.
//
// The caller has made the QApplication, with its organisation and application names set (they
// place the data folder), and hands over the window to fill; the entry returns at once, without
// waiting for the data, and says whether the process goes on.
//
// Closing: a window the entry filled closes only when the application lets it (nothing due is
// lost). A top-level window's close event is held back by the application itself (the Linux
// program); a host whose close request does not reach the window as a close event (the Windows
// engine, whose view is a child of the runner's window) hands it to calveraAppClose instead.

#include <QtGlobal>

class QWidget;

#if defined(CALVERA_APP_BUILD)
#define CALVERA_APP_ENTRY_API Q_DECL_EXPORT
#else
#define CALVERA_APP_ENTRY_API Q_DECL_IMPORT
#endif

extern "C" {

// What the caller does once the entry has returned.
enum CalveraAppAction {
    CalveraAppGoOn = 0,  // show the window and run the event loop
    CalveraAppEnd = 1,   // show nothing and end the process with exitCode
};

typedef struct CalveraAppStatus {
    int action;    // a CalveraAppAction
    int exitCode;  // for CalveraAppEnd: the process's exit code
} CalveraAppStatus;

#define CALVERA_APP_ENTRY_NAME "calveraAppMain"
typedef CalveraAppStatus (*CalveraAppEntry)(QWidget* window);

// Fills `window` with the application. Ends with exit code 1 when another running program holds
// the data folder (it has said that Calvera is already running), when no lock can be had on the
// data folder (it has said so, naming the folder and why), or when the start itself failed (said
// on the error stream). Never throws.
CALVERA_APP_ENTRY_API CalveraAppStatus calveraAppMain(QWidget* window);

#define CALVERA_APP_CLOSE_NAME "calveraAppClose"
typedef void (*CalveraCloseNow)(void* userData);
typedef void (*CalveraAppClose)(QWidget* window, CalveraCloseNow closeNow, void* userData);

// The user asked to close `window` (the one calveraAppMain filled). The application writes what is
// due and, when that fails, asks the user; it calls closeNow(userData) on the window's thread once
// the window may close (at once, inside this call, when nothing is due or the application did not
// start in the window), and never when the user chose to stay open. A request while an earlier
// one is being decided is dropped. Never throws.
CALVERA_APP_ENTRY_API void calveraAppClose(QWidget* window, CalveraCloseNow closeNow, void* userData);

}  // extern "C"
