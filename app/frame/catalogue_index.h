#pragma once
// What the AppState keeps next to the catalogue to answer the screens' product lookups: the ranked
// search, the exact code and the categories in use. The frame owns this interface and the one slot
// for it; the catalogue subsystem provides the index that fills it (makeCatalogueIndex, defined
// with its ProductIndex), so the frame needs nothing from the subsystems above it.
//
// Every call is over the catalogue it is given, and an index serves one catalogue at a time (the
// AppState's, or the one a loader prepares it for). Not thread-safe: one thread at a time.

#include "records/catalogue_records.h"
#include "records/product_catalogue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace calvera {

class CatalogueIndex {
public:
    virtual ~CatalogueIndex() = default;

    // Up to limit active products matching query (of the category when given), best first.
    virtual std::vector<std::shared_ptr<const Product>> search(const ProductCatalogue& products,
                                                               const QString& query, int limit,
                                                               const std::optional<QString>& category = {}) = 0;
    // The first active product whose barcode or SKU equals the trimmed text, ignoring case.
    virtual std::shared_ptr<const Product> findByCode(const ProductCatalogue& products, const QString& text) = 0;
    // The categories of the active products, trimmed, each once, by lower-cased text.
    virtual const QStringList& categoryOptions(const ProductCatalogue& products) = 0;
    // Brings what the index keeps up to date with the catalogue ahead of the first call.
    virtual void prepare(const ProductCatalogue& products) = 0;
    // Empty while the index still matches every product; otherwise the first difference.
    virtual QString difference(const ProductCatalogue& products) const = 0;
};

// A new, empty index (the catalogue's ProductIndex).
std::unique_ptr<CatalogueIndex> makeCatalogueIndex();

}  // namespace calvera
