#include "frame/app_state.h"

#include "selling/cart_pricing.h"

#include <algorithm>
#include <utility>

namespace calvera {

CartTotals AppState::cartTotals() const { return calvera::cartTotals(cart_, data_.settings); }

void AppState::addToCart(std::shared_ptr<Product> product, bool loose) {
    addProduct(cart_, std::move(product), loose);
    notify();
}

bool AppState::addByCode(const QString& text) {
    std::shared_ptr<Product> product = findProductByCode(text);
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

void AppState::setCustomer(std::shared_ptr<Customer> customer) {
    cart_.customer = std::move(customer);
    notify();
}

void AppState::setLineQty(CartLine* line, double qty) {
    if (calvera::setLineQty(cart_, line, qty)) notify();
}

void AppState::setLinePrice(CartLine* line, Money price) {
    if (!cartHolds(cart_, line)) return;
    line->unitPrice = price;
    notify();
}

void AppState::setLineDiscount(CartLine* line, const Discount& discount) {
    if (!cartHolds(cart_, line)) return;
    line->discount = discount;
    notify();
}

void AppState::removeLine(const CartLine* line) {
    if (calvera::removeLine(cart_, line)) notify();
}

}  // namespace calvera
