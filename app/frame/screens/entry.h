#pragma once
// The application's entry point: the platform runner creates the QApplication and the main window
// and hands the window over; appMain fills it and returns at once (it does not wait for the data).

#include "frame/screens/section_pages.h"

class QWidget;

namespace calvera {

class AppState;
class UpdateService;

// The page of each section of the home shell; registering a section's page is one line here.
SectionPages sectionPages();

// Starts the application in window and gives the AppState it created (owned by the window), with
// the window's CloseGuard: closing the window first saves what is due, or asks.
// When another running program holds the data folder, it says that Calvera is already running,
// starts nothing, writes nothing and gives null: the runner then ends. So it does when no lock at
// all can be had on the folder (folder_lock.h), saying that the folder, named, cannot be written,
// and why: the program never runs on a folder without its lock.
//
// The title bars follow updates, whose texts then go through the translations; without it, one
// asking the build's download server is made for the window.
AppState* appMain(QWidget* window, UpdateService* updates = nullptr);

}  // namespace calvera
