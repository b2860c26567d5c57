#pragma once
// The held sales panel: the parked carts with their item count, total, time and customer, each
// with Delete and Resume.

#include <QFuture>

class QWidget;

namespace calvera {

class AppState;

// Opens "Held sales" over the window of place and waits until it closes. The list follows the
// AppState (a delete shows at once). Delete runs AppState::deleteHeld at once and leaves the panel
// open; Resume starts AppState::resumeHeld and closes the panel without waiting for the write.
void showHeldSales(QWidget* place, AppState& state);

// Reports a failed write of the held-sales document at the foot of the window of place (or of the
// window place was in, when place is gone by then), as the guarded runner does. The change has
// already been made in memory and stays; the next held-sales write saves the whole list again.
void reportHeldWrite(QWidget* place, QFuture<void> write);

}  // namespace calvera
