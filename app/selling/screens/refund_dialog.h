#pragma once
// The refund dialog: which quantities of which lines come back, how the money goes back and
// whether the goods return to stock; followed by the sale-complete panel of the refund it made.

#include "records/sale_records.h"

class QWidget;

namespace calvera {

class AppState;
class Panel;

inline constexpr int kRefundDialogWidth = 520;

// Opens the refund dialog of sale over the window of place (nothing when place is null) and
// returns at once. Its "Refund" runs AppState::refundNow under the guarded runner; once the refund
// is made (saved, or not saved with the failure shown at the foot of the window) the dialog closes
// with it, never offering the same quantities again, and while place is still shown the
// sale-complete panel of the refund opens.
Panel* showRefundDialog(QWidget* place, AppState& state, const Sale& sale);

}  // namespace calvera
