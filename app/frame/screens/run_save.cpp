#include "frame/screens/run_save.h"

#include "frame/screens/guarded.h"

#include <QPushButton>

#include <optional>

namespace calvera {

void runSave(QWidget* place, QPushButton* button, std::function<QFuture<void>()> start,
             std::function<void()> succeeded) {
    QPointer<QPushButton> buttonGuard(button);
    if (button) button->setEnabled(false);
    const std::optional<QFuture<void>> write = runGuarded(place, start);
    if (!write) {
        if (buttonGuard) buttonGuard->setEnabled(true);
        return;
    }
    runGuardedWrite(place, *write, [buttonGuard, succeeded = std::move(succeeded)](bool ok) {
        if (buttonGuard) buttonGuard->setEnabled(true);
        if (ok && succeeded) succeeded();
    });
}

}  // namespace calvera
