#include "catalogue/product_index.h"

#include "records/values.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace calvera {

namespace {

using F = SearchFields;

// The walk of the name order for ranks 2 and 3 serves limits up to kWalkMost and looks at no more
// than the larger of kWalkLooks and 16 times the places left to fill.
constexpr size_t kWalkMost = 1000;
constexpr size_t kWalkLooks = 2048;

}  // namespace

std::unique_ptr<CatalogueIndex> makeCatalogueIndex() { return std::make_unique<ProductIndex>(); }

// The shared records of the picked positions. The catalogue's entries lie far apart for products in
// name order: they are asked for ahead.
std::vector<std::shared_ptr<const Product>> ProductIndex::productsAt(const ProductCatalogue& products,
                                                                     const std::vector<uint32_t>& picked) const {
    std::vector<std::shared_ptr<const Product>> out;
    out.reserve(picked.size());
    for (size_t i = 0; i < picked.size(); ++i) {
        if (i + 16 < picked.size()) __builtin_prefetch(&products.at(picked[i + 16]));
        out.push_back(products.at(picked[i]).second);
    }
    return out;
}

// Ranks 2 and 3 by a walk of the name order: where matches lie close together (a word inside most
// names) the first ones fill a small limit long before the end. The walk reads entries out of their
// order, so it stops after a bounded number of looks; false leaves the rest to rankAll.
bool ProductIndex::rankByWalk(const SearchQuery& q, size_t want, std::vector<uint32_t>& picked,
                              const std::optional<uint32_t>& category) const {
    const size_t need = want - picked.size();
    if (need > kWalkMost) return false;
    std::vector<uint32_t> second, third;
    const size_t looks = std::max(kWalkLooks, 16 * need);
    size_t looked = 0;
    for (uint32_t k : fields_.order()) {
        if (++looked > looks) break;
        if (!fields_.live(k) || (category && fields_.categoryOf(k) != *category) || !fields_.mask(k).covers(q.mask()))
            continue;
        const uint8_t r = q.rank(fields_, k);
        if (r == 2) {
            second.push_back(k);
            if (second.size() == need) break;
        } else if (r == 3 && third.size() < need) {
            third.push_back(k);
        }
    }
    if (second.size() != need && looked > looks) return false;  // neither filled nor the whole order seen
    picked.insert(picked.end(), second.begin(), second.end());
    picked.insert(picked.end(), third.begin(), third.begin() + ptrdiff_t(std::min(third.size(), want - picked.size())));
    return true;
}

// Ranks every candidate. Every rank needs the query inside one of the texts, so the mask turns most
// others away at once. Then by rank, in the name order: one walk of the order fills the four ranks.
void ProductIndex::rankAll(const SearchQuery& q, size_t want, std::vector<uint32_t>& picked,
                           const std::optional<uint32_t>& category) {
    const size_t n = fields_.size();
    rank_.assign(n, SearchQuery::kNoMatch);
    size_t matches = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (!fields_.live(k) || (category && fields_.categoryOf(k) != *category) || !fields_.mask(k).covers(q.mask()))
            continue;
        const uint8_t r = q.rank(fields_, k);
        rank_[k] = r;
        matches += r != SearchQuery::kNoMatch;
    }
    picked.clear();
    if (matches == 0) return;
    const size_t take = std::min(matches, want);
    std::vector<uint32_t> ranked[4];
    for (uint32_t k : fields_.order()) {
        const uint8_t r = rank_[k];
        if (r == SearchQuery::kNoMatch || ranked[r].size() == take) continue;
        ranked[r].push_back(k);
        if (r == 0 && ranked[0].size() == take) break;
    }
    picked = std::move(ranked[0]);
    for (int r = 1; r < 4 && picked.size() < take; ++r)
        picked.insert(picked.end(), ranked[r].begin(),
                      ranked[r].begin() + ptrdiff_t(std::min(ranked[r].size(), take - picked.size())));
}

std::vector<std::shared_ptr<const Product>> ProductIndex::search(const ProductCatalogue& products, const QString& query,
                                                                 int limit, const std::optional<QString>& category) {
    if (limit <= 0) return {};
    const QString low = trimText(query).toLower();
    const SearchQuery q(viewOf(low));
    fields_.bringUpToDate(products);
    const size_t want = size_t(limit);

    // The candidates: active products, of the category when one is given.
    std::optional<uint32_t> categoryId;
    if (category) {
        const int64_t number = fields_.categoryNumber(*category);
        if (number < 0) return {};
        categoryId = uint32_t(number);
    }
    auto candidate = [&](uint32_t k) { return fields_.live(k) && (!categoryId || fields_.categoryOf(k) == *categoryId); };

    std::vector<uint32_t> picked;
    if (q.empty()) {
        for (uint32_t k : fields_.order()) {
            if (!candidate(k)) continue;
            picked.push_back(k);
            if (picked.size() == want) break;
        }
        return productsAt(products, picked);
    }

    // Rank 0 from the codes, rank 1 from the run of names that start with the query in the name
    // order. When these two fill the limit, no other product can come before them.
    const TextView text = q.text();
    fields_.forEachCode(text, [&](uint32_t k) {
        if (candidate(k) && (fields_.field(k, F::kSku) == text || fields_.field(k, F::kBarcode) == text))
            picked.push_back(k);
    });
    std::sort(picked.begin(), picked.end(), [&](uint32_t a, uint32_t b) { return fields_.nameBefore(a, b); });
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    if (picked.size() >= want) {
        picked.resize(want);
        return productsAt(products, picked);
    }
    std::vector<uint32_t> exact(picked);  // by position, to be looked up
    std::sort(exact.begin(), exact.end());
    auto isExact = [&](uint32_t k) { return std::binary_search(exact.begin(), exact.end(), k); };
    const std::vector<uint32_t>& order = fields_.order();
    auto run = std::lower_bound(order.begin(), order.end(), text,
                                [&](uint32_t k, TextView t) { return fields_.name(k) < t; });
    for (; run != order.end() && fields_.name(*run).starts_with(text); ++run) {
        if (!candidate(*run) || isExact(*run)) continue;
        picked.push_back(*run);
        if (picked.size() == want) return productsAt(products, picked);
    }

    if (!rankByWalk(q, want, picked, categoryId)) rankAll(q, want, picked, categoryId);
    return productsAt(products, picked);
}

std::shared_ptr<const Product> ProductIndex::findByCode(const ProductCatalogue& products, const QString& text) {
    const QString low = trimText(text).toLower();
    if (low.isEmpty()) return nullptr;
    const TextView code = viewOf(low);
    for (int attempt = 0; attempt < 2; ++attempt) {
        fields_.bringUpToDate(products);
        std::vector<uint32_t> found;
        fields_.forEachCode(code, [&](uint32_t k) {
            if (fields_.field(k, F::kSku) == code || fields_.field(k, F::kBarcode) == code) found.push_back(k);
        });
        std::sort(found.begin(), found.end());  // catalogue order
        bool stale = false;
        for (uint32_t k : found) {
            const std::shared_ptr<const Product>& p = products.at(k).second;
            // What is given is checked against its live fields: cheap for the few found, and a
            // record changed in place against the rule is never given for a code it lost.
            if (!p || !fields_.matches(k, *p)) {
                stale = true;
                break;
            }
            if (p->active) return p;
        }
        if (!stale) return nullptr;
        fields_.forget();
    }
    return nullptr;
}

const QStringList& ProductIndex::categoryOptions(const ProductCatalogue& products) {
    fields_.bringUpToDate(products);
    if (categoriesStamp_ == products.stamp()) return categories_;
    QSet<QString> seen;
    std::vector<std::pair<QString, QString>> found;  // lower-cased, as stored
    for (const QString& stored : fields_.liveCategories()) {
        QString c = trimText(stored);
        if (c.isEmpty() || seen.contains(c)) continue;
        seen.insert(c);
        found.emplace_back(c.toLower(), c);
    }
    std::sort(found.begin(), found.end());
    categories_.clear();
    categories_.reserve(qsizetype(found.size()));
    for (auto& f : found) categories_.push_back(std::move(f.second));
    categoriesStamp_ = products.stamp();
    return categories_;
}

QString ProductIndex::difference(const ProductCatalogue& products) const {
    if (!fields_.followsStamp(products)) return {};
    return fields_.difference(products);
}

}  // namespace calvera
