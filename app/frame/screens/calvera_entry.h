#pragma once
// The application library's one exported entry. A host that loads the library at run time (the
// engine on Windows) looks it up by CALVERA_APP_ENTRY_NAME and calls it through CalveraAppEntry;
// the Linux program calls it directly. Both sides include this header, so the name and the type
// cannot drift apart.
//
// The caller has made the QApplication, with its organisation and application names set (they
// place the data folder), and hands over the window to fill; the entry returns at once, without
// waiting for the data, and says whether the process goes on.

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

}  // extern "C"
