#pragma once
// The application's entry point: the platform runner creates the QApplication and the main window
// and hands the window over; appMain fills it and returns at once (it does not wait for the data).

class QWidget;

namespace calvera {

class AppState;

// Starts the application in window and gives the AppState it created (owned by the window).
AppState* appMain(QWidget* window);

}  // namespace calvera
