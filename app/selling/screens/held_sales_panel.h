#pragma once
// The held sales panel: the parked carts with their item count, total, time and customer, each
// with Delete and Resume.

class QWidget;

namespace calvera {

class AppState;

// Opens "Held sales" over the window of place and waits until it closes. The list follows the
// AppState (a delete shows at once). Delete runs AppState::deleteHeld at once and leaves the panel
// open; Resume starts AppState::resumeHeld and closes the panel without waiting for the write. A
// press while the last one's write runs, or within a double click's interval of it, does nothing.
void showHeldSales(QWidget* place, AppState& state);

}  // namespace calvera
