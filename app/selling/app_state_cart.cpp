/*
 * Changes the current cart and calls notify once the change is complete. The work on the lines is
 * left to free functions over cart_, and a call that finds no product or line to change ends
 * without notifying. Totals are not stored here but worked out from the cart and the settings on
 * request.
 */
#include "frame/app_state.h"

#include "selling/cart_pricing.h"

#include <algorithm>
#include <utility>

namespace calvera {

CartTotals AppState::cartTotals() const { return calvera::cartTotals(cart_, data_.settings); }

void AppState::addToCart(std::shared_ptr<const Product> product, bool loose) {
    addProduct(cart_, std::move(product), loose);
    notify();
}

bool AppState::addByCode(const QString& text) {
    std::shared_ptr<const Product> product = findProductByCode(text);
    // An unknown code leaves the cart as it is; the result tells the caller.
    if (!product) return false;
    addProduct(cart_, std::move(product), false);
    notify();
    return true;
}

void AppState::clearCart() {
    resetCart();
    notify();
}

void AppState::setCartDiscount(const Discount& discount) {
    cart_.discount = discount;
    notify();
}

void AppState::setCustomer(std::shared_ptr<const Customer> customer) {
    cart_.customer = std::move(customer);
    notify();
}

void AppState::setLineQty(CartLineId lineId, double qty) {
    // The qualifier is needed: inside the class, the plain name would find this method and hide
    // the free function.
    if (calvera::setLineQty(cart_, lineId, qty)) notify();
}

void AppState::setLinePrice(CartLineId lineId, Money price) {
    CartLine* line = findLine(cart_, lineId);
    if (!line) return;
    line->unitPrice = price;
    notify();
}

void AppState::setLineDiscount(CartLineId lineId, const Discount& discount) {
    CartLine* line = findLine(cart_, lineId);
    if (!line) return;
    line->discount = discount;
    notify();
}

void AppState::removeLine(CartLineId lineId) {
    if (calvera::removeLine(cart_, lineId)) notify();
}

}  // namespace calvera
