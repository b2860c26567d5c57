#pragma once
// The count panel: a product's stock, or each of its batches, set to what the shelves hold.

class QWidget;

namespace calvera {

class AppState;
class Panel;
struct Product;

// Opens the count panel for the stored product and returns at once: "Count stock: {name}" with
// one quantity for a product without batches (closes once the count is made, whatever the
// outcome of its save, which the guarded runner reports) or one field per batch (closes when the
// count is saved). A text that does not read as a number (of 0 or more for a batch) shows
// "Enter a number." and keeps the panel open with nothing changed.
Panel* openStockCount(QWidget* place, AppState& state, const Product& product);

// The same, waiting until the panel has closed.
void showStockCount(QWidget* place, AppState& state, const Product& product);

}  // namespace calvera
