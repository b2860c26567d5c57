#pragma once
// The write-off of a product's expired batches as the user confirms it, from the product editor
// and from the expiry card.

#include <functional>

class QWidget;

namespace calvera {

class AppState;
struct Product;

// Asks "Write off expired stock?" with the expired packs of product today; on yes, records the
// write-off of the stored product under the guarded runner at place (a refusal or a failed write
// is shown at the foot of the window). then (optional) runs once the write-off has been made in
// memory and its writes have ended, with true when they succeeded; it does not run when the user
// said no or place is gone by then.
void confirmWriteOff(QWidget* place, AppState& state, const Product& product, std::function<void(bool saved)> then = {});

}  // namespace calvera
