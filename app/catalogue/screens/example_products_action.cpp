#include "catalogue/screens/example_products_action.h"

#include "catalogue/example_products.h"
#include "frame/app_state.h"
#include "frame/screens/guarded.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <exception>

namespace calvera {

void addExampleProductsAction(QWidget* place, AppState& state) {
    QPointer<QWidget> guard(place);
    runGuardedAsync(
        place,
        [&state](GuardedCompletion done) {
            addExampleProducts(state).then([done](QFuture<void> added) {
                try {
                    added.waitForFinished();
                } catch (...) {
                    done.fail(std::current_exception());
                    return;
                }
                // Cancelled without an error: the state went away (the program is closing).
                if (added.isCanceled()) return;
                done.succeed();
            });
        },
        [guard](bool succeeded) {
            if (succeeded && guard && guard->isVisible())
                showSnack(guard, translate(QStringLiteral("Example products added.")));
        });
}

}  // namespace calvera
