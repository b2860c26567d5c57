/*
 * Checks and reshapes typed settings text. Operations::completeSetup uses the tax rate and store
 * name rules too, so changing them here also changes the setup.
 */
#include "settings/settings_changes.h"

#include "frame/translations.h"

namespace calvera {

double parseStoreTaxRate(const QString& text) {
    QString digits = text;
    digits.remove(u'%');
    const std::optional<double> rate = parseDecimal(digits);
    if (!rate || !(*rate >= 0 && *rate <= 100)) throw AppError(QStringLiteral("Tax rate must be 0 to 100."));
    return *rate;
}

double parseLowStockAlert(const QString& text) {
    // parseDecimal gives nothing for NaN and for values too large to be finite.
    const std::optional<double> alert = parseDecimal(text);
    if (!alert || !(*alert >= 0)) throw AppError(QStringLiteral("Low stock alert must be 0 or more."));
    return *alert;
}

QString joinedAddress(const QString& address) {
    QString joined = address;
    // CR LF must go first: replacing CR alone would turn it into two line feeds, and "A\r\nB"
    // would become "A, , B" instead of "A, B".
    joined.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return joined.replace(u'\n', QStringLiteral(", "));
}

QString storeNameFrom(const QString& text) {
    const QString name = trimText(text);
    return name.isEmpty() ? translate(QStringLiteral("My Pharmacy")) : name;
}

}  // namespace calvera
