#pragma once
// The cart's More menu: discount on the sale, hold the sale, clear the sale.

#include <QString>

#include <vector>

class QMenu;
class QPushButton;
class QWidget;

namespace calvera {

class AppState;

// What an entry of the More menu does.
enum class CartMenuChoice { Discount, Hold, Clear };

struct CartMenuItem {
    const char* label;  // English; translated where it is shown
    const char* name;   // "discount", "hold" or "clear": the action's data, and its object name after "cartMenu_"
    CartMenuChoice choice;
};

// The three entries, in menu order.
const std::vector<CartMenuItem>& cartMenuItems();

// Adds the entries to menu in cartMenuItems' order, translated, each enabled only while the
// current cart has at least one line.
void fillCartMenu(QMenu* menu, AppState& state);

// Runs the chosen entry for the cart panel at place:
// Hold: AppState::holdSale; a failed write is shown at the foot of the window.
// Discount: while place is on screen, the discount dialog for the cart discount ("Discount on
//   sale"); a chosen Discount goes to AppState::setCartDiscount.
// Clear: while place is on screen, asks "Clear this sale?"; on yes AppState::clearCart.
void onCartMenu(QWidget* place, AppState& state, CartMenuChoice choice);

// The "More" icon button of the cart panel: pressing it pops the menu up under the button and
// runs the chosen entry with the button's parent as the place.
QPushButton* makeCartMenuButton(AppState& state, QWidget* parent = nullptr);

}  // namespace calvera
