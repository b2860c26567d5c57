#include "catalogue/product_store.h"

#include "frame/app_state.h"
#include "frame/operations.h"
#include "records/values.h"
#include "storage/data_folder.h"
#include "storage/store_encode.h"
#include "storage/store_tasks.h"

#include <QHash>
#include <QSet>


#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace calvera {

namespace {

// The first other product whose stored barcode is exactly code.
const Product* barcodeOwner(const AppData& data, const QString& code, const QString& exceptId) {
    for (const auto& [id, p] : data.products) {
        if (id != exceptId && p->barcode == code) return p.get();
    }
    return nullptr;
}

}  // namespace

int64_t productsDocumentSizeWith(const AppData& data, const std::vector<const Product*>& incoming) {
    QHash<QString, const Product*> byId;
    for (const Product* p : incoming)
        if (p) byId.insert(p->id, p);  // the last one of an id wins, as when they are stored in turn

    // The document is a compact list: brackets, the records and a comma between two of them. The
    // stored records count with the texts the store keeps of them (made now only for those changed
    // since they were last measured or written). The incoming ones are values their callers may
    // still change: encoded afresh, in chunks on several threads, and nothing kept of them.
    const size_t n = data.products.size();
    const auto storedAt = [&](size_t i) -> const Product& { return *data.products.at(i).second; };
    int64_t size = 2 + int64_t(store::keepTexts(store::recordItems(n, storedAt)));
    int64_t count = int64_t(n);
    std::vector<const Product*> fresh;  // the replacements in catalogue order, then the new ones
    fresh.reserve(size_t(byId.size()));
    for (size_t i = 0; i < n && !byId.isEmpty(); ++i)
        if (const Product* replacement = byId.value(data.products.at(i).first)) {
            size -= int64_t(keptText(storedAt(i)).size());
            fresh.push_back(replacement);
        }
    // New ids go to the end, each once, as the last product of its id.
    QSet<QString> added;
    for (const Product* p : incoming) {
        if (!p || data.products.contains(p->id) || byId.value(p->id) != p || added.contains(p->id)) continue;
        added.insert(p->id);
        fresh.push_back(p);
        ++count;
    }
    const size_t chunks = (fresh.size() + store::kChunk - 1) / store::kChunk;
    std::vector<int64_t> sizes(chunks, 0);
    std::vector<std::exception_ptr> errors(chunks);
    store::parallelFor(chunks, [&](size_t c) {
        try {
            for (size_t k = c * store::kChunk; k < std::min(fresh.size(), (c + 1) * store::kChunk); ++k)
                sizes[c] += int64_t(fresh[k]->toJson().size());
        } catch (...) {
            errors[c] = std::current_exception();
        }
    });
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    for (int64_t s : sizes) size += s;
    return size + (count > 1 ? count - 1 : 0);
}

bool catalogueHasRoom(const AppData& data, const std::vector<Product>& incoming) {
    std::vector<const Product*> products;
    products.reserve(incoming.size());
    for (const Product& p : incoming) products.push_back(&p);
    return productsDocumentSizeWith(data, products) <= kDocumentCap;
}

void checkCatalogueRoom(const AppData& data, const std::vector<const Product*>& incoming) {
    if (productsDocumentSizeWith(data, incoming) > kDocumentCap)
        throw AppError(QString::fromLatin1(kCatalogueFullMessage));
}

void checkProductValues(const Product& product) {
    if (product.packSize < 1 || product.packSize > kMaxPackSize)
        throw AppError(QStringLiteral("Units per pack must be 1 to 100,000."));
    if (product.cost < 0) throw AppError(QStringLiteral("Cost cannot be negative."));
    if (product.loosePrice && *product.loosePrice < 0) throw AppError(QStringLiteral("Loose price cannot be negative."));
}

QFuture<void> saveProductsAndMoves(AppState& state, const LocalTime& time) {
    return state.store().saveTogether(state.data(), {SavedDocument::products(), SavedDocument::moves(time)});
}

bool productWasSold(const AppData& data, const Product& product) {
    for (const Sale& sale : data.sales) {
        for (const SaleLine& line : sale.lines) {
            if (line.productId == product.id) return true;
        }
    }
    return false;
}

std::optional<LocalTime> Operations::storeProduct(Product product) {
    const QString code = trimText(product.barcode);
    if (!code.isEmpty()) {
        if (const Product* other = barcodeOwner(data_, code, product.id)) {
            throw AppError(QStringLiteral("Barcode {code} is already used by {name}."),
                           {{QStringLiteral("code"), code}, {QStringLiteral("name"), other->name}});
        }
    }
    checkProductValues(product);
    const bool isNew = !data_.products.contains(product.id);
    product.recomputeStock();
    checkCatalogueRoom(data_, {&product});

    std::optional<LocalTime> moveTime;
    if (isNew && product.trackStock && product.stock != 0) {
        StockMove move;
        move.productId = product.id;
        move.productName = product.name;
        move.delta = product.stock;
        move.reason = MoveReason::adjust;
        move.time = now();
        move.note = QString::fromLatin1(kOpeningStockNote);
        move.unitCost = product.cost;
        moveTime = move.time;
        data_.moves.push_back(std::move(move));
    }
    // The move and the entry go in together, so a failed write cannot leave the product "new"
    // with its opening move already recorded.
    const QString id = product.id;
    data_.products.insertOrAssign(id, std::make_shared<Product>(std::move(product)));
    return moveTime;
}

QFuture<void> saveProduct(AppState& state, Product product) {
    std::optional<LocalTime> moveTime;
    try {
        state.checkCanSave();
        moveTime = state.operations().storeProduct(std::move(product));
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    state.notify();
    AppData& data = state.data();
    if (!moveTime) return state.store().saveProducts(data);
    return state.store().saveTogether(data, {SavedDocument::moves(*moveTime), SavedDocument::products()});
}

QFuture<void> deleteOrHideProduct(AppState& state, const Product& product) {
    AppData& data = state.data();
    const QString id = product.id;  // product may be the stored record that is removed
    const bool hide = productWasSold(data, product);
    try {
        state.checkCanSave();
        if (hide) {
            // A hidden record is written with "active":false, one byte longer than true.
            Product hidden = product;
            hidden.active = false;
            checkCatalogueRoom(data, {&hidden});
        }
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    if (hide) {
        data.products.setActive(id, false);
    } else {
        data.products.erase(id);
    }
    state.notify();
    return state.store().saveProducts(data);
}

}  // namespace calvera
