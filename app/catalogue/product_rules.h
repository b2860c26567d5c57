#pragma once
// The product rules every screen that shows, finds or counts products shares: the ranked search,
// the lookup by barcode or SKU, the categories in use, the description line, the stock text, the
// expiry tone, the low-stock and expiring tests, the stock value and the quantity parser. None of
// them changes data.
//
// Text order is the order of UTF-16 code units of the lower-cased texts (QString::toLower, which
// does not depend on the locale).

#include "records/app_data.h"
#include "records/catalogue_records.h"
#include "records/local_time.h"
#include "records/values.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace calvera {

// Up to limit active products of the catalogue (of the category, compared exactly, when given)
// that match query, best first:
//   0  lower-cased barcode or SKU equals the query;
//   1  the name starts with it;
//   2  a word of the name (split at white space), the generic name, or a word of the generic
//      name (split at white space, "+", "/" and ",") starts with it;
//   3  it occurs in the name, generic name, SKU, barcode or category.
// The query is trimmed and lower-cased; products of one rank are ordered by lower-cased name,
// then by catalogue order. A blank query gives the products by lower-cased name.
//
// The lower-cased and split fields of each product are kept between calls. They are looked at
// again when data.productsStamp has moved (or the number of products changed), and made again for
// a product whose name, generic name, SKU, barcode or category no longer is the very text they
// were made from: whoever edits products in place calls data.touchProducts(). While the stamp
// stays, a search reads only the kept fields. The kept fields are guarded by a lock.
std::vector<std::shared_ptr<Product>> searchProducts(const AppData& data, const QString& query,
                                                     int limit,
                                                     const std::optional<QString>& category = {});

// Makes the search's kept fields for data ahead of the first search, which then only checks them
// (a few milliseconds instead of about a hundred for 100,000 products). Meant for the loader's
// worker thread, before the loaded data is handed over; safe beside searches on other threads.
void prepareProductSearch(const AppData& data);

// The first active product in catalogue order whose lower-cased barcode or SKU equals the text,
// trimmed and lower-cased; null for a blank text or when none matches. Walks the catalogue.
std::shared_ptr<Product> findProductByCode(const AppData& data, const QString& text);

// The same lookup through the search's index of lower-cased codes, for the till's scanner. The
// index is brought up to date whenever data.productsStamp has moved (see AppData::touchProducts)
// or the number of products changed; invalidate() forces that. Hiding a product needs neither: a
// found product is always checked against its live fields, and the index is made again when that
// check shows the catalogue has moved on, so a stale index never gives a product that does not
// match. Shares the search's lock.
class ProductCodeIndex {
public:
    std::shared_ptr<Product> find(const AppData& data, const QString& text);
    void invalidate();
};

// Every category of an active product, trimmed, without empty ones, each text once (texts that
// differ in letter case stay apart), by lower-cased text.
QStringList categoryOptions(const AppData& data);

// The line under a product's name: the generic name and the strength (each left out when the
// name already says it), then the form, joined by " · "; empty when there is nothing to say.
// The lines of recently described products are remembered for as long as their texts stay the
// very same.
QString productDescription(const Product& product);

// The stock as a person reads it: "12 pack"; with packs of 2 or more units, whole packs and loose
// units ("3 + 5 units") or whole packs alone ("3 pack"). The unit is translated.
QString stockText(const Product& product);

// Calendar days from today's date to the date's, times of day ignored: 0 today, 1 tomorrow,
// -1 yesterday, also across daylight-saving changes.
int64_t daysToExpiry(const LocalTime& date, const LocalTime& today);

// The meaning of an expiry date: bad when it is today or past, warn within warnDays days.
enum class ExpiryTone { none, warn, bad };
ExpiryTone expiryTone(const std::optional<LocalTime>& expiry, const LocalTime& today, int warnDays);

// The status colour of an expiry date, taken from a theme's StatusColors (anything with `bad` and
// `warn` members); none when the date needs no colour.
template <class Colors>
auto expiryColor(const Colors& colors, const std::optional<LocalTime>& expiry,
                 const LocalTime& today, int warnDays)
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

// True when the earliest expiry among the batches that hold stock is at most the shop's warning
// window away from today (expired batches included). Does not look at active or trackStock.
bool isExpiringSoon(const Product& product, const Settings& settings, const LocalTime& today);

// Stock at cost over the active, tracked products with stock above 0: each stock x cost rounded
// half away from zero to minor units, then added. The sum stays at the int64 bounds instead of
// overflowing.
Money stockValue(const std::vector<std::shared_ptr<Product>>& products);
Money stockValue(const OrderedMap<QString, std::shared_ptr<Product>>& products);

// A typed quantity: "," reads as ".", a decimal number above 0 and at most 1,000,000, rounded to
// three decimals. None for anything else.
std::optional<double> parseQuantity(const QString& text);

}  // namespace calvera
