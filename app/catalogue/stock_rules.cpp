/*
 * Judges products by calendar days and stock levels, values them at cost and reads typed
 * quantities. Both expiry tests count through daysToExpiry, so they agree on what a day is. The
 * stockValue overloads pass products one by one to addStockValue, so they skip and round alike. No
 * state is kept here between calls.
 */
#include "catalogue/stock_rules.h"

#include "records/record_io.h"

#include <cmath>

namespace calvera {

int64_t daysToExpiry(const LocalTime& date, const LocalTime& today) {
    // Calendar dates only: no instants, so no daylight-saving hour can shift the count.
    return today.date().daysTo(date.date());
}

ExpiryTone expiryTone(const std::optional<LocalTime>& expiry, const LocalTime& today, int warnDays) {
    if (!expiry) return ExpiryTone::none;
    const int64_t d = daysToExpiry(*expiry, today);
    // Tested before the window, so today is bad whatever warnDays is: with 7, day 0 is bad, day 7
    // warn and day 8 none.
    if (d <= 0) return ExpiryTone::bad;
    if (d <= warnDays) return ExpiryTone::warn;
    return ExpiryTone::none;
}

bool isLowStock(const Product& product, const Settings& settings) {
    if (!product.trackStock || !product.active) return false;
    const double threshold = product.lowStockAt.value_or(settings.lowStockDefault);
    return product.stock <= threshold;  // false for NaN
}

StockTone stockTone(const Product& product, const Settings& settings) {
    // Negated so that a NaN stock, which fails every comparison, comes out bad too.
    if (!(product.stock > 0)) return StockTone::bad;
    const double threshold = product.lowStockAt.value_or(settings.lowStockDefault);
    return product.stock <= threshold ? StockTone::warn : StockTone::good;
}

bool isExpiringSoon(const Product& product, const Settings& settings, const LocalTime& today) {
    const std::optional<LocalTime> e = product.earliestExpiry();
    return e && daysToExpiry(*e, today) <= settings.expiryWarnDays;
}

namespace {
Money addStockValue(Money sum, const Product* p) {
    if (!p || !p->active || !p->trackStock || !(p->stock > 0)) return sum;
    // Rounded product by product: 2.5 in stock at cost 199 is 497.5 and adds 498.
    return recordio::saturatingAdd(sum, roundHalfAway(p->stock * double(p->cost)));
}
}  // namespace

Money stockValue(const std::vector<std::shared_ptr<const Product>>& products) {
    Money sum = 0;
    for (const auto& p : products) sum = addStockValue(sum, p.get());
    return sum;
}

Money stockValue(const ProductCatalogue& products) {
    Money sum = 0;
    for (const auto& [id, p] : products) sum = addStockValue(sum, p.get());
    return sum;
}

std::optional<double> parseQuantity(const QString& text) {
    QString t = trimText(text);
    // Makes "1,5" 1.5, and "1,000" 1, not a thousand.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> v = parseDecimal(QStringView(t));
    if (!v || !std::isfinite(*v) || *v <= 0 || *v > 1000000) return std::nullopt;
    return double(roundHalfAway(*v * 1000)) / 1000;
}

}  // namespace calvera
