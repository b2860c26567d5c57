#pragma once
// The rules of stock and expiry: days to an expiry date and its tone, the low-stock and expiring
// tests, the stock value at cost and the reader of typed quantities. None of them changes data.

#include "records/catalogue_records.h"
#include "records/local_time.h"
#include "records/product_catalogue.h"
#include "records/values.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace calvera {

// Calendar days from today's date to the date's, times of day ignored: 0 today, 1 tomorrow,
// -1 yesterday, also across daylight-saving changes.
int64_t daysToExpiry(const LocalTime& date, const LocalTime& today);

// The meaning of an expiry date: bad when it is today or past, warn within warnDays days.
enum class ExpiryTone { none, warn, bad };
ExpiryTone expiryTone(const std::optional<LocalTime>& expiry, const LocalTime& today, int warnDays);

// The status colour of an expiry date, taken from a theme's StatusColors (anything with `bad` and
// `warn` members); none when the date needs no colour.
template <class Colors>
auto expiryColor(const Colors& colors, const std::optional<LocalTime>& expiry, const LocalTime& today, int warnDays)
    -> std::optional<std::remove_cvref_t<decltype(colors.bad)>> {
    switch (expiryTone(expiry, today, warnDays)) {
    case ExpiryTone::bad: return colors.bad;
    case ExpiryTone::warn: return colors.warn;
    case ExpiryTone::none: break;
    }
    return std::nullopt;
}

// A tracked, active product whose stock is at most its own threshold, or the shop's default when
// it has none. A stock that is not a number is never low.
bool isLowStock(const Product& product, const Settings& settings);

// The colour meaning of a product's stock where it is shown: bad when it is not above 0, warn
// when it is at most the product's threshold (lowStockAt, else the shop's lowStockDefault), good
// above that.
enum class StockTone { good, warn, bad };
StockTone stockTone(const Product& product, const Settings& settings);

// True when the earliest expiry among the batches that hold stock is at most the shop's warning
// window away from today (expired batches included). Does not look at active or trackStock.
bool isExpiringSoon(const Product& product, const Settings& settings, const LocalTime& today);

// Stock at cost over the active, tracked products with stock above 0: each stock x cost rounded
// half away from zero to minor units, then added. The sum stays at the int64 bounds instead of
// overflowing.
Money stockValue(const std::vector<std::shared_ptr<const Product>>& products);
Money stockValue(const ProductCatalogue& products);

// A typed quantity: "," reads as ".", a decimal number above 0 and at most 1,000,000, rounded to
// three decimals. None for anything else.
std::optional<double> parseQuantity(const QString& text);

}  // namespace calvera
