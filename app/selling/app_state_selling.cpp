/*
 * Completes the sale of the cart in memory, starts the write, and can fold both results into one
 * future that gives the Sale once it is saved.
 */
#include "frame/app_state.h"

#include <exception>
#include <utility>

namespace calvera {

AppState::CompletedSale AppState::completeSaleNow(std::vector<Payment> payments) {
    std::optional<Sale> sale;
    try {
        checkCanSave();
        sale = operations().completeSale(cart_, payments);
    } catch (...) {
        return CompletedSale{std::nullopt, QtFuture::makeExceptionalFuture(std::current_exception())};
    }
    // A refusal has already returned above, so it never reaches this reset.
    resetCart();
    notify();
    // The customers are written after every sale with a customer, on account or not.
    QFuture<void> saved = store_->saveAfterSale(data_, *sale, sale->customerId.has_value());
    return CompletedSale{std::move(sale), std::move(saved)};
}

QFuture<Sale> AppState::completeSale(std::vector<Payment> payments) {
    return completedOnceSaved(completeSaleNow(std::move(payments)));
}

QFuture<Sale> AppState::completedOnceSaved(CompletedSale done) {
    // A failed future skips the lambda and passes its exception on; the empty Sale only supplies
    // the type.
    if (!done.sale) return done.saved.then([]() -> Sale { return {}; });  // carries the refusal
    return done.saved.then([sale = std::move(*done.sale)] { return sale; });
}

}  // namespace calvera
