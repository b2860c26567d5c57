#pragma once
// The sale detail (its receipt, "Partly refunded" or "Refund for ...", and Refund / PDF / Print)
// and the refund dialog opened from it. Both open without waiting; the refund dialog is followed
// by the sale-complete panel of the refund it made.

#include "records/sale_records.h"

class QWidget;

namespace calvera {

class AppState;
class Panel;

inline constexpr int kSaleDetailWidth = 460;
inline constexpr int kRefundDialogWidth = 520;

// Opens the detail of sale over the window of place (nothing when place is null). "Refund" is
// offered when sale is not a refund and some line has something left; it closes the detail and
// opens the refund dialog from place.
Panel* showSaleDetail(QWidget* place, AppState& state, const Sale& sale);

// Opens the refund dialog of sale over the window of place (nothing when place is null). Its
// "Refund" runs AppState::refundNow under the guarded runner; once the refund is made (saved, or
// not saved with the failure shown at the foot of the window) the dialog closes with it and, while
// place is still shown, the sale-complete panel of the refund opens.
Panel* showRefundDialog(QWidget* place, AppState& state, const Sale& sale);

}  // namespace calvera
