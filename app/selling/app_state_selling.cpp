#include "frame/app_state.h"

#include <QPromise>

#include <exception>
#include <utility>

namespace calvera {

AppState::CompletedSale AppState::completeSaleNow(std::vector<Payment> payments) {
    Sale sale = operations().completeSale(cart_, payments);
    resetCart();
    notify();
    // The customers are written after every sale with a customer, on account or not.
    QFuture<void> saved = store_->saveAfterSale(data_, sale, sale.customerId.has_value());
    return CompletedSale{std::move(sale), std::move(saved)};
}

QFuture<Sale> AppState::completeSale(std::vector<Payment> payments) {
    return onceSaved([&] { return completeSaleNow(std::move(payments)); });
}

QFuture<Sale> AppState::onceSaved(const std::function<CompletedSale()>& make) {
    try {
        CompletedSale done = make();
        return done.saved.then([sale = std::move(done.sale)] { return sale; });
    } catch (...) {
        QPromise<Sale> refused;
        refused.start();
        refused.setException(std::current_exception());
        refused.finish();
        return refused.future();
    }
}

}  // namespace calvera
