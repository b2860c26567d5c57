#include "frame/operations.h"

#include "frame/translations.h"

namespace calvera {

Operations::Operations(AppData& data, Clock clock) : data_(data), clock_(std::move(clock)) {}

void Operations::completeSetup(const SetupChoices& choices) {
    QString text = trimText(choices.taxRate);
    text.remove(u'%');
    const std::optional<double> rate = parseDecimal(text);
    if (!rate || !(*rate >= 0 && *rate <= 100)) throw AppError(QStringLiteral("Tax rate must be 0 to 100."));

    Settings& settings = data_.settings;
    const QString name = trimText(choices.storeName);
    settings.storeName = name.isEmpty() ? translate(QStringLiteral("My Pharmacy")) : name;
    settings.currency = choices.currency;
    settings.taxMode = choices.taxMode;
    settings.defaultTaxRate = *rate;
    settings.setupDone = true;
}

}  // namespace calvera
