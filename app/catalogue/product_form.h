#pragma once
// The product editor's rules without its widgets: the texts and switches of the form, the checks
// of its Save in their order, and the product that Save hands to saveProduct.

#include "records/catalogue_records.h"
#include "records/local_time.h"
#include "records/values.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace calvera {

// The dosage forms the Form field suggests, in English and in this order.
QStringList dosageForms();

// The options of a suggestion list whose lower-cased text contains the lower-cased typed text
// (all of them while it is empty), in their order.
QStringList matchingSuggestions(const QStringList& options, const QString& typed);

// The largest opening stock, either way, a new product may start with (packs).
inline constexpr double kMaxOpeningStock = 1'000'000;

struct ProductFormInput {
    QString name, generic, strength, form, sku, barcode, category;
    QString packSize = QStringLiteral("1");
    QString price, cost, loosePrice, taxRate, lowStockAt;
    // A new product's opening stock and first batch.
    QString openingStock, batchNumber;
    std::optional<LocalTime> expiry;
    bool rxOnly = false;
    bool trackStock = true;
};

// The product a new editor starts from: an empty name, price 0, unit "pack", a fresh id.
Product newEditorProduct();

// The texts an editor opened on a stored product starts with (amounts in currency, the opening
// stock fields empty).
ProductFormInput formInputOf(const Product& product, const Currency& currency);

// The product Save stores, or the AppError of the first failed check, in this order:
// "Enter a name and a selling price.", "Tax rate must be 0 to 100.", "Units per pack must be 1 or
// more.", the value bounds of checkProductValues, "Opening stock cannot be more than {n} packs."
// and, for a new product, "Enter the batch number for {name}." (an expiry without a batch
// number). base is the working product of a new editor (isNew) or a copy of the stored product
// taken now; an existing product keeps its id, unit, stock and batches. Built afresh on every
// call, so a repeated Save never adds a second opening batch.
Product buildEditedProduct(const ProductFormInput& input, const Product& base, bool isNew, const Currency& currency);

}  // namespace calvera
