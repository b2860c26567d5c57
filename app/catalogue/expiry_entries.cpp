/*
 * Picks the batches near or past their expiry out of the catalogue, then values and sums them:
 * expiryTotals works on the list expiryEntries returns and splits it by ExpiryEntry::expired.
 */
#include "catalogue/expiry_entries.h"

#include "catalogue/stock_rules.h"
#include "records/record_io.h"

#include <algorithm>

namespace calvera {

std::vector<ExpiryEntry> expiryEntries(const ProductCatalogue& products,
                                       const LocalTime& now, int warnDays) {
    std::vector<ExpiryEntry> entries;
    for (const auto& [id, product] : products) {
        if (!product->active) continue;
        for (const Batch& batch : product->batches) {
            // The negated comparison drops a NaN quantity as well as empty batches and tiny
            // rounding remainders.
            if (!batch.expiry || !(batch.qty > 1e-9)) continue;
            const int64_t days = daysToExpiry(*batch.expiry, now);
            // There is no lower limit, so expired batches stay in: with warnDays at 60, days of -3
            // and 45 are kept and 420 is not.
            if (days <= warnDays) entries.push_back(ExpiryEntry{product, batch, days});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ExpiryEntry& a, const ExpiryEntry& b) { return a.days < b.days; });
    return entries;
}

Money expiryEntryValue(const ExpiryEntry& entry) {
    return roundHalfAway(entry.batch.qty * double(entry.product->cost));
}

ExpiryTotals expiryTotals(const std::vector<ExpiryEntry>& entries) {
    ExpiryTotals totals;
    // Each value is rounded before it is added, so two batches worth 1.5 each give 2 + 2 = 4, not
    // 3.
    for (const ExpiryEntry& e : entries) {
        if (e.expired()) {
            ++totals.expired;
            totals.expiredValue = recordio::saturatingAdd(totals.expiredValue, expiryEntryValue(e));
        } else {
            ++totals.expiring;
            totals.expiringValue = recordio::saturatingAdd(totals.expiringValue, expiryEntryValue(e));
        }
    }
    return totals;
}

}  // namespace calvera
