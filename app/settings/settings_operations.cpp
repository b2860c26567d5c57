#include "frame/operations.h"

#include "settings/settings_changes.h"

namespace calvera {

void Operations::completeSetup(const SetupChoices& choices) {
    // The same rules as the Settings section's tax rate and store name.
    const double rate = parseStoreTaxRate(trimText(choices.taxRate));

    Settings& settings = data_.settings;
    settings.storeName = storeNameFrom(choices.storeName);
    settings.currency = choices.currency;
    settings.taxMode = choices.taxMode;
    settings.defaultTaxRate = rate;
    settings.setupDone = true;
}

void Operations::changeSettings(const std::function<void(Settings&)>& change) {
    Settings changed = data_.settings;
    change(changed);
    data_.settings = std::move(changed);
}

}  // namespace calvera
