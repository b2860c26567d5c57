#pragma once
// The cart's More menu: discount on the sale, hold the sale, clear the sale.

#include <QString>

#include <vector>

class QMenu;
class QPushButton;
class QWidget;

namespace calvera {

class AppState;

struct CartMenuItem {
    const char* label;  // English; translated where it is shown
    const char* value;  // "discount", "hold" or "clear"
};

// The three entries, in menu order.
const std::vector<CartMenuItem>& cartMenuItems();

// Adds the entries to menu, translated, each with its value as the action's data and enabled
// only while the current cart has at least one line.
void fillCartMenu(QMenu* menu, AppState& state);

// Runs the chosen entry for the cart panel at place:
// "hold": AppState::holdSale; a failed write is shown at the foot of the window.
// "discount": while place is on screen, the discount dialog for the cart discount ("Discount on
//   sale"); a chosen Discount goes to AppState::setCartDiscount.
// "clear": while place is on screen, asks "Clear this sale?"; on yes AppState::clearCart.
void onCartMenu(QWidget* place, AppState& state, const QString& value);

// The "More" icon button of the cart panel: pressing it pops the menu up under the button and
// runs the chosen entry with the button's parent as the place.
QPushButton* makeCartMenuButton(AppState& state, QWidget* parent = nullptr);

}  // namespace calvera
