#include "frame/app_state.h"
#include "frame/translations.h"

namespace calvera {

std::string AppState::exportBackup() { return store_->exportBackup(clock_()); }

void AppState::reloadAfterRestore(std::string_view text) {
    store_->restoreBackup(text);
    // A failed load leaves everything in memory as it was; the store keeps its savers refused.
    AppData restored = store_->loadAll(clock_());
    data_ = std::move(restored);  // operations_ works on data_ in place
    resetCart();
    QString code = data_.settings.language;
    if (code.isEmpty()) code = deviceLanguage();
    setLanguage(code);
    loadError_.reset();
    notify();
}

}  // namespace calvera
