#pragma once
// The prescription dialog: who the prescription-only medicine of the current sale is for.

#include "records/sale_records.h"

#include <optional>

class QWidget;

namespace calvera {

class AppState;

// Opens "Prescription details" over the window of place, prefilled from the current cart (its
// prescription, else the customer's name as the patient). Save refuses an empty patient with
// "Enter the patient name." and otherwise stores the trimmed texts on the current cart
// (AppState::setPrescription). Gives the saved Prescription, or nothing when the dialog was
// closed without saving.
std::optional<Prescription> showPrescriptionDialog(QWidget* place, AppState& state);

}  // namespace calvera
