#include "frame/app_state.h"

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
    return onceSaved([&] { return refundNow(sale, chosen, method, restock); });
}

}  // namespace calvera
