#pragma once
// The product index: the ranked search, the exact lookup by barcode or SKU and the list of
// categories in use, over one catalogue. The AppState owns one, next to the AppData, and serves
// every screen's searchProducts, findProductByCode, scanner and category chips through it.
//
// It is current by construction: everything it keeps follows the catalogue's stamp, which every
// change made through ProductCatalogue moves (see there for the one rule writers follow: a stored
// product's name, generic name, SKU, barcode, category and active flag are never changed through
// the shared pointer). While the stamp stays, a call reads only what the index keeps; once it has
// moved, the next call looks at every product again and makes anew the entries of the products
// whose texts are no longer the very texts they were made from. difference() checks the whole
// index against the catalogue; the AppState runs it at every notification in the test and
// sanitizer builds.
//
// Not thread-safe: one thread at a time (the AppState's; the loader prepares its own index).
// It is the CatalogueIndex the frame's AppState holds.

#include "catalogue/search_fields.h"
#include "catalogue/search_query.h"
#include "frame/catalogue_index.h"
#include "records/catalogue_records.h"
#include "records/product_catalogue.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace calvera {

class ProductIndex final : public CatalogueIndex {
public:
    // Up to limit active products of the catalogue (of the category, compared exactly, when
    // given) that match query, best first, by the ranks of SearchQuery::rank. The query is
    // trimmed and lower-cased; products of one rank are ordered by lower-cased name, then by
    // catalogue order. A blank query gives the products by lower-cased name.
    std::vector<std::shared_ptr<const Product>> search(const ProductCatalogue& products, const QString& query,
                                                       int limit, const std::optional<QString>& category = {}) override;

    // The first active product in catalogue order whose lower-cased barcode or SKU equals the
    // text, trimmed and lower-cased; null for a blank text or when none matches.
    std::shared_ptr<const Product> findByCode(const ProductCatalogue& products, const QString& text) override;

    // Every category of an active product, trimmed, without empty ones, each text once (texts
    // that differ in letter case stay apart), by lower-cased text. Made again only when the
    // catalogue's stamp has moved.
    const QStringList& categoryOptions(const ProductCatalogue& products) override;

    // Brings what the index keeps up to date with the catalogue ahead of the first call (a few
    // milliseconds then instead of about a hundred for 100,000 products).
    void prepare(const ProductCatalogue& products) override { fields_.bringUpToDate(products); }

    // Empty when the index, brought up to date at the catalogue's present stamp, still matches
    // every product; otherwise the first difference, naming the product and the field changed in
    // place. An index not up to date at that stamp has nothing to differ: it looks again anyway.
    QString difference(const ProductCatalogue& products) const override;

private:
    std::vector<std::shared_ptr<const Product>> productsAt(const ProductCatalogue& products,
                                                           const std::vector<uint32_t>& picked) const;
    bool rankByWalk(const SearchQuery& q, size_t want, std::vector<uint32_t>& picked,
                    const std::optional<uint32_t>& category) const;
    void rankAll(const SearchQuery& q, size_t want, std::vector<uint32_t>& picked,
                 const std::optional<uint32_t>& category);

    SearchFields fields_;
    std::vector<uint8_t> rank_;  // per position, for the call in progress
    QStringList categories_;
    uint64_t categoriesStamp_ = 0;  // the catalogue stamp categories_ were made at
};

}  // namespace calvera
