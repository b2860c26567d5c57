#pragma once
// The batches that have expired or will expire within the shop's warning window, for the expiry
// card: one entry per batch, with its value at cost and the totals the card's badges show.

#include "records/app_data.h"
#include "records/catalogue_records.h"
#include "records/local_time.h"
#include "records/values.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace calvera {

struct ExpiryEntry {
    std::shared_ptr<const Product> product;
    Batch batch;
    int64_t days = 0;  // calendar days to the expiry; 0 or less: expired (today counts as expired)

    bool expired() const { return days < 1; }
};

// Every batch of an active product (tracking stock or not) that has an expiry, holds more than
// 1e-9 packs and expires at most warnDays days after now's date; fewest days first (expired
// batches first, the longest expired at the top), catalogue and batch order among equal days.
std::vector<ExpiryEntry> expiryEntries(const ProductCatalogue& products,
                                       const LocalTime& now, int warnDays);

// The batch's packs at the product's cost, rounded half away from zero (saturating).
Money expiryEntryValue(const ExpiryEntry& entry);

// How many entries have expired and how many are still to expire, with their values (sums
// saturate at the int64 bounds).
struct ExpiryTotals {
    int expired = 0;
    Money expiredValue = 0;
    int expiring = 0;
    Money expiringValue = 0;
};
ExpiryTotals expiryTotals(const std::vector<ExpiryEntry>& entries);

}  // namespace calvera
