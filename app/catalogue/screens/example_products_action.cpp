/*
 * Adds the example products in two guarded steps: runGuarded covers the call itself, and
 * runGuardedWrite follows the future that call returned.
 */
#include "catalogue/screens/example_products_action.h"

#include "catalogue/example_products.h"
#include "frame/app_state.h"
#include "frame/screens/guarded.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace calvera {

void addExampleProductsAction(QWidget* place, AppState& state) {
    QPointer<QWidget> guard(place);
    const std::optional<QFuture<void>> added = runGuarded(place, [&state] { return addExampleProducts(state); });
    if (!added) return;
    runGuardedWrite(place, *added, [guard](bool succeeded) {
        // place may be gone when the write ends, so the guard is tested before it is used.
        if (succeeded && guard && guard->isVisible())
            showSnack(guard, translate(QStringLiteral("Example products added.")));
    });
}

}  // namespace calvera
