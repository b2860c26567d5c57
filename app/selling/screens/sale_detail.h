#pragma once
// The sale detail: its receipt, "Partly refunded" or "Refund for ...", and Refund / PDF / Print.

#include "records/sale_records.h"

class QWidget;

namespace calvera {

class AppState;
class Panel;

inline constexpr int kSaleDetailWidth = 460;

// Opens the detail of sale over the window of place (nothing when place is null). "Refund" is
// offered when sale is not a refund and some line has something left; it closes the detail and
// opens the refund dialog from place.
Panel* showSaleDetail(QWidget* place, AppState& state, const Sale& sale);

}  // namespace calvera
