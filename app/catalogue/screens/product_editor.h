#pragma once
// The product editor: the one form in which a product is added or changed, with the opening stock
// and first batch of a new product, the batches of a stored one with their expiry state, the
// write-off of expired stock, Delete and Save. The Products section opens it.

#include <memory>

class QWidget;

namespace calvera {

class AppState;
class Panel;
struct Product;

// Opens the editor over the window of place and returns at once: "New medicine" when product is
// null, else "Edit medicine" for that stored product. Save stores through saveProduct and closes
// the panel once the product is on the disk; a refused form or save keeps the panel open with
// every typed value, its message at the foot of the window. Delete (a stored product) asks first,
// then removes or hides it through deleteOrHideProduct and closes once written.
Panel* openProductEditor(QWidget* place, AppState& state, std::shared_ptr<const Product> product);

// The same, waiting until the panel has closed.
void showProductEditor(QWidget* place, AppState& state, std::shared_ptr<const Product> product);

}  // namespace calvera
