/*
 * Makes a refund in two stages, the change in memory first and the write to disk second, so a
 * caller can have the refund's Sale at once or wait for the save.
 */
#include "frame/app_state.h"

#include <exception>
#include <utility>

namespace calvera {

AppState::CompletedSale AppState::refundNow(const Sale& sale, const OrderedMap<int, double>& chosen,
                                            PayMethod method, bool restock) {
    std::optional<Sale> made;
    try {
        checkCanSave();
        made = operations().refund(sale, chosen, method, restock);
    } catch (...) {
        return CompletedSale{std::nullopt, QtFuture::makeExceptionalFuture(std::current_exception())};
    }
    notify();
    // This reads *made, so it has to come before the move in the return below.
    QFuture<void> saved = store_->saveAfterSale(data_, *made, method == PayMethod::credit);
    return CompletedSale{std::move(made), std::move(saved)};
}

QFuture<Sale> AppState::refund(const Sale& sale, const OrderedMap<int, double>& chosen, PayMethod method,
                               bool restock) {
    return completedOnceSaved(refundNow(sale, chosen, method, restock));
}

}  // namespace calvera
