#include "frame/operations.h"

namespace calvera {

void Operations::changeSettings(const std::function<void(Settings&)>& change) {
    Settings changed = data_.settings;
    change(changed);
    data_.settings = std::move(changed);
}

}  // namespace calvera
