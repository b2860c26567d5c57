#include "frame/operations.h"

#include "frame/translations.h"
#include "settings/settings_changes.h"

namespace calvera {

Operations::Operations(AppData& data, Clock clock) : data_(data), clock_(std::move(clock)) {}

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

}  // namespace calvera
