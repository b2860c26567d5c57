#pragma once
// The currency picker: a panel with 20 ready-made currencies as chips (one click chooses) and a row
// to type any other currency as a code, a symbol and a number of decimals. It only gives the
// chosen Currency back; storing it is the caller's business.

#include "records/values.h"

#include <optional>
#include <vector>

class QWidget;

namespace calvera {

// The ready-made currencies in the order of the chips; every one has its symbol before amounts.
const std::vector<Currency>& presetCurrencies();

// Opens the picker over the window of place and waits: the chosen Currency (always with the symbol
// before amounts), or nothing when the panel was closed without a choice. The chip whose code is
// current's code shows selected; the typed fields start empty whatever current holds.
std::optional<Currency> pickCurrency(QWidget* place, const Currency& current);

}  // namespace calvera
