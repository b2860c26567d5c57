/*
 * Changes the settings in memory and then commits them, turning anything thrown beforehand into a
 * failed future.
 */
#include "frame/app_state.h"

namespace calvera {

QFuture<void> AppState::changeSettings(std::function<void(Settings&)> change) {
    try {
        checkCanSave();
        operations().changeSettings(change);
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return commitSettings();
}

}  // namespace calvera
