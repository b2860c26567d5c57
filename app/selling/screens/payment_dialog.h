#pragma once
// The payment dialog: collects one or more payments for the current cart until the amount due is
// covered, then completes the sale.
//
// The dialog shows the total and what is still due (or the change), the method chips, and while
// something is due the amount field with Add, the quick cash amounts (cash only) and the change
// the typed cash leaves; then the payments added, each with a remove button. "Complete sale" (also
// Enter in the amount field when the typed amount covers what is due) completes the cart with the
// payments through AppState::completeSaleNow and waits for its documents to be written.
//
// A refused completion (the sale's checks) leaves the dialog open with its payments. Once the sale
// is made it is never lost to the cashier: when its documents then fail to be written, the failure
// is reported at the foot of the window and the dialog still gives the Sale, so the change to give
// is shown; the Sale stays in memory and is written by the next successful save.

#include "records/sale_records.h"

#include <optional>

class QWidget;

namespace calvera {

class AppState;
class Panel;

inline constexpr int kPaymentDialogWidth = 480;

// Opens "Payment" over the window of place for the current cart and returns at once (nothing when
// place is null). The panel closes with the completed Sale.
Panel* openPaymentDialog(QWidget* place, AppState& state);

// Opens the dialog and waits: the completed Sale, or nothing when it was closed without one. A
// sale made while its saves were awaited is given even when the dialog was closed meanwhile.
std::optional<Sale> showPaymentDialog(QWidget* place, AppState& state);

}  // namespace calvera
