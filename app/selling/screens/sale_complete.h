#pragma once
// The panel that follows every completed sale or refund: the change to give, the receipt on its
// card, and the actions Save PDF, Print and New sale (Done for a refund).

#include "records/catalogue_records.h"
#include "records/sale_records.h"

class QWidget;

namespace calvera {

class Panel;

inline constexpr int kSaleCompleteWidth = 440;

// Opens the panel over the window of place for the sale (or refund), its receipt made with the
// settings given, and returns at once; nothing when place is null. Saving and printing leave the
// panel open and may be repeated; the main button closes it.
Panel* openSaleComplete(QWidget* place, const Settings& settings, const Sale& sale);

// The same panel, returning when it has closed.
void showSaleComplete(QWidget* place, const Settings& settings, const Sale& sale);

}  // namespace calvera
