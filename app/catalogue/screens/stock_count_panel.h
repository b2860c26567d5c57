#pragma once
// The count panel: a product's stock, or each of its batches, set to what the shelves hold.

class QWidget;

namespace calvera {

class AppState;
class Panel;
struct Product;

// Opens the count panel for the stored product and returns at once: "Count stock: {name}" with
// one quantity for a product without batches or one field per batch; it closes when the count is
// saved. A text that does not read as a number (of 0 or more for a batch) shows "Enter a number."
// and a count the rules refuse shows why; either keeps the panel open with nothing changed. A
// failed write is reported and keeps the panel open with the count in memory and its fields
// locked: saving again writes that count again, never counting a second time.
Panel* openStockCount(QWidget* place, AppState& state, const Product& product);

// The same, waiting until the panel has closed.
void showStockCount(QWidget* place, AppState& state, const Product& product);

}  // namespace calvera
