#pragma once
// The three panels of the cash-shift card: open a shift with a float, pay cash in or out, and close
// the shift against the expected cash. Each opens with showPanel over the window of place and
// waits until it has closed.
//
// A press of a panel's action changes the shifts once: when the change is in memory and only its
// write failed, the next press writes what is due instead of repeating the change, and the form
// can no longer be edited.

#include "selling/shift_summary.h"

#include <optional>

class QWidget;

namespace calvera {

class AppState;

// True when a shift was opened (and written).
bool showOpenShift(QWidget* place, AppState& state);
// True when a pay-in or pay-out was recorded (and written).
bool showPayInOut(QWidget* place, AppState& state);
// The summary of the closed shift when it was closed (and written).
std::optional<ShiftSummary> showCloseShift(QWidget* place, AppState& state);

}  // namespace calvera
