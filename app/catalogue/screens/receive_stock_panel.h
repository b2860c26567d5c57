#pragma once
// The Receive stock panel: a delivery's lines picked by search or scanner, each with packs, cost,
// batch number and expiry, from a chosen supplier (or none), with what is paid now.

class QWidget;

namespace calvera {

class AppState;
class Panel;

// Opens the panel over the window of place and returns at once. "Add to stock" records the
// delivery (recordStockReceipt) and closes the panel with true once it is on the disk, showing
// "Stock received."; a refused delivery or a failed write keeps the panel open with its lines, and
// after a failed write pressing it again writes the same receipt again instead of receiving it
// twice. A Packs, Cost per pack or Paid now text that does not read is marked and refused.
Panel* openReceiveStock(QWidget* place, AppState& state);

// The same, waiting until the panel has closed.
void showReceiveStock(QWidget* place, AppState& state);

}  // namespace calvera
