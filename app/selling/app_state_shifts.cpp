// The cash-shift handlers of the AppState: the operation, the notification, then the shifts
// document.
#include "frame/app_state.h"
#include "selling/shift_summary.h"

#include <QFuture>

#include <exception>

namespace calvera {

// Runs change (the operation, which throws before changing anything), notifies and writes the
// shifts document; the future gives change's value once the document is on the disk.
template <class T, class Change>
QFuture<T> AppState::changeShifts(Change change) {
    try {
        checkCanSave();
        T value = change();
        notify();
        return store_->saveShifts(data_).then([value = std::move(value)] { return value; });
    } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
}

QFuture<Shift> AppState::openShift(Money openingFloat) {
    return changeShifts<Shift>([&] { return operations().openShift(openingFloat); });
}

QFuture<void> AppState::payInOut(Money amount, const QString& reason) {
    return changeShifts<bool>([&] {
               operations().payInOut(amount, reason);
               return true;
           })
        .then([](bool) {});
}

QFuture<ShiftSummary> AppState::closeShift(Money counted) {
    return changeShifts<ShiftSummary>([&] { return operations().closeShift(counted); });
}

}  // namespace calvera
