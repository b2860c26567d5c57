/*
 * Answers AppState's product queries by handing the stored catalogue, data_.products, to
 * productIndex_ on each call, and offers a check that stops the program when index and catalogue
 * have drifted apart.
 */
#include "frame/app_state.h"

#include "frame/catalogue_index.h"

#include <QtGlobal>

namespace calvera {

std::vector<std::shared_ptr<const Product>> AppState::searchProducts(const QString& query, int limit,
                                                                     const std::optional<QString>& category) const {
    return productIndex_->search(data_.products, query, limit, category);
}

std::shared_ptr<const Product> AppState::findProductByCode(const QString& text) const {
    return productIndex_->findByCode(data_.products, text);
}

const QStringList& AppState::categoryOptions() const { return productIndex_->categoryOptions(data_.products); }

void AppState::checkProductIndex() const {
    const QString difference = productIndex_->difference(data_.products);
    // An empty text means the two match. qFatal ends the process, so prepare below runs only for
    // an index that matched and cannot cover up a difference.
    if (!difference.isEmpty())
        qFatal("The product index no longer matches the catalogue: %s. Store a changed copy of the product "
               "(ProductCatalogue::insertOrAssign) or use ProductCatalogue::setActive instead.",
               qUtf8Printable(difference));
    // Up to date now, so that the next notification sees any change made in place until then.
    productIndex_->prepare(data_.products);
}

}  // namespace calvera
