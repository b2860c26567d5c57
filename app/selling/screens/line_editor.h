#pragma once
// The line editor: the quantity, the price for this sale and the discount of one cart line.
// Nothing reaches the cart before Save; Remove takes the line out at once.

#include "records/sale_records.h"

#include <QString>

class QWidget;

namespace calvera {

class AppState;

// A discount percent as the editor's button shows it: the shortest decimal text that reads back
// as the same number, with at least one digit after the point ("10.0", "12.5").
QString editorPercentText(double percent);

// The editor's button label for a pending discount: "Discount: {n}" or "Add discount".
QString editorDiscountLabel(const Discount& discount, const Currency& currency);

// Opens the editor over the window of place for the current cart's line with this id and returns
// when it has closed. Save with a valid quantity and a price of 0 or more stores the quantity, then
// the price, then the discount (each notifying) on that line, wherever it stands by then; nothing
// when it has left the cart. Otherwise "Check the quantity and price." and the editor stays open.
void showLineEditor(QWidget* place, AppState& state, CartLineId lineId);

}  // namespace calvera
