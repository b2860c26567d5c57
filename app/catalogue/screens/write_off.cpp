#include "catalogue/screens/write_off.h"

#include "catalogue/stock_count.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/guarded.h"
#include "frame/screens/panel.h"
#include "frame/translations.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace calvera {

void confirmWriteOff(QWidget* place, AppState& state, const Product& product, std::function<void(bool)> then) {
    // The question waits in its own event loop: what is needed afterwards is taken first.
    QPointer<QWidget> placeGuard(place);
    const Product asked = product;
    const double expired = product.expiredQty(state.now());
    const bool yes = confirm(place, translate(QStringLiteral("Write off expired stock?")),
                             translate(QStringLiteral("{n} expired packs of {name} will be removed from stock."),
                                       {{QStringLiteral("n"), formatQty(expired)}, {QStringLiteral("name"), asked.name}}),
                             translate(QStringLiteral("Write off")), true);
    if (!yes || !placeGuard) return;
    // The stored record, looked up now: the product handed in may be a copy.
    const std::shared_ptr<const Product>* stored = state.data().products.find(asked.id);
    const Product target = stored ? **stored : asked;
    const std::optional<QFuture<double>> written = runGuarded(
        place, [&state, &target] { return recordWriteOff(state, target, translate(QString::fromLatin1(kExpiredNote))); });
    if (!written) return;
    runGuardedWrite(place, QFuture<void>(*written), [placeGuard, then = std::move(then)](bool ok) {
        if (placeGuard && then) then(ok);
    });
}

}  // namespace calvera
