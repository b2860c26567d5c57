#include "frame/app_state.h"

#include <QPromise>

#include <exception>
#include <utility>

namespace calvera {

AppState::CompletedSale AppState::refundNow(const Sale& sale, const OrderedMap<int, double>& chosen,
                                            PayMethod method, bool restock) {
    Sale made = operations().refund(sale, chosen, method, restock);
    notify();
    QFuture<void> saved = store_->saveAfterSale(data_, made, method == PayMethod::credit);
    return CompletedSale{std::move(made), std::move(saved)};
}

QFuture<Sale> AppState::refund(const Sale& sale, const OrderedMap<int, double>& chosen, PayMethod method,
                               bool restock) {
    try {
        CompletedSale done = refundNow(sale, chosen, method, restock);
        return done.saved.then([made = std::move(done.sale)] { return made; });
    } catch (...) {
        QPromise<Sale> refused;
        refused.start();
        refused.setException(std::current_exception());
        refused.finish();
        return refused.future();
    }
}

}  // namespace calvera
