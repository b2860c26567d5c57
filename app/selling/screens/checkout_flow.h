#pragma once
// The checkout run by the cart's Pay button: the prescription first when one is required, then the
// payment dialog, then the sale-complete panel with the change and the receipt.

#include <functional>

class QWidget;

namespace calvera {

class AppState;

// Runs the checkout from place (the cart panel) and returns when it has ended:
// 1. With prescriptions required, a prescription-only line in the cart and no prescription with a
//    patient on it, the prescription dialog; closing it without saving (or place leaving the
//    screen meanwhile) ends the checkout there: no payment dialog and no refocus.
// 2. The payment dialog.
// 3. When it gave a Sale and place is still on screen, the sale-complete panel, until it closes.
// 4. When a sale was made, afterSale (when given).
// 5. refocus (when given) while place still exists, whether or not a sale was made.
void checkout(QWidget* place, AppState& state, std::function<void()> afterSale = {},
              std::function<void()> refocus = {});

}  // namespace calvera
