#pragma once
// The twelve example products that let a new shop try selling at once: ten medicines with batches
// (one batch already expired, two expiring soon) and two items without batches, one of them low on
// stock.

#include "records/catalogue_records.h"
#include "records/values.h"

#include <QDate>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace calvera {

class AppState;

// One batch of an example: its number, its expiry in days after today (negative: before today)
// and its packs.
struct ExampleBatch {
    QString number;
    int expiryDays = 0;
    double packs = 0;
};

// One example product (new id, unit "pack", tracked and active). name, generic, form and category
// are English texts shown in the current language; strength, SKU, barcode and batch numbers are
// kept as written. Amounts are in major units, turned into minor units with factor (rounded half
// away from zero). Expiry dates are whole calendar days after today.
Product exampleProduct(int64_t factor, const QDate& today, const QString& name, const QString& generic,
                       const QString& strength, const QString& form, int unitsPerPack, double price,
                       double cost, const QString& category, const QString& sku,
                       const std::vector<ExampleBatch>& batches, std::optional<double> loosePrice = std::nullopt,
                       bool rxOnly = false, const QString& barcode = QString());

// The twelve examples in their fixed order, priced in the currency, dated from today.
std::vector<Product> exampleProducts(const Currency& currency, const QDate& today);

// Stores the examples of the Settings currency and today's date one after another through
// saveProduct, each once the previous one's writes have finished; an example whose SKU a stored
// product (hidden ones included) already has is skipped. The future finishes after the last one;
// a refusal (a barcode clash) or a failed write ends it there with that error, the examples
// stored before it staying stored.
QFuture<void> addExampleProducts(AppState& state);

}  // namespace calvera
