/*
 * Wraps one write so that its button stays disabled until the outcome is known and the success
 * callback runs only if the write did not fail. Both the button and the callback are optional.
 */
#include "accounts/screens/account_saving.h"

#include "frame/screens/guarded.h"

#include <QPushButton>

namespace calvera {

void runSave(QWidget* place, QPushButton* button, std::function<QFuture<void>()> start,
             std::function<void()> succeeded) {
    QPointer<QPushButton> buttonGuard(button);
    if (button) button->setEnabled(false);
    runGuardedAsync(
        place,
        [start = std::move(start)](GuardedCompletion done) {
            start().then([done](QFuture<void> written) {
                try {
                    written.waitForFinished();  // rethrows the write's failure
                    done.succeed();
                } catch (...) {
                    done.fail(std::current_exception());
                }
            });
        },
        [buttonGuard, succeeded = std::move(succeeded)](bool ok) {
            // The button can be destroyed while the write runs, so the guard is tested before it
            // is touched.
            if (buttonGuard) buttonGuard->setEnabled(true);
            if (ok && succeeded) succeeded();
        });
}

}  // namespace calvera
