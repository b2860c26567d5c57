/*
 * Runs the making of a sale under a save gate and closes the panel once the sale exists, even if
 * writing it failed. The sale is stored before its write is awaited, and a failed write is
 * reworded to say that the sale is kept.
 */
#include "selling/screens/make_sale.h"

#include "frame/screens/panel.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace calvera {

QFuture<void> keptUnsaved(QFuture<void> saved, const Sale& sale) {
    const QString message =
        sale.kind == SaleKind::refund
            ? QStringLiteral("Refund {number} is kept, but it is not saved yet ({e}). It is written with the next "
                             "save: do not make it again.")
            : QStringLiteral("Sale {number} is kept, but it is not saved yet ({e}). It is written with the next "
                             "save: do not ring it up again.");
    // Runs on the thread that ends the write; the message is translated where it is shown.
    return saved.then([message, number = sale.number](QFuture<void> written) {
        // A continuation that takes the future itself also runs when the write failed, which lets
        // it catch the failure here. throw_with_nested has to stay inside the handler to nest that
        // failure.
        try {
            written.waitForFinished();  // rethrows the write's failure
        } catch (...) {
            QString why = QStringLiteral("unknown error");
            try {
                throw;
            } catch (const std::exception& e) {
                why = QString::fromUtf8(e.what());
            } catch (...) {
            }
            std::throw_with_nested(AppError(message, {{QStringLiteral("number"), number}, {QStringLiteral("e"), why}}));
        }
    });
}

void makeSaleThenClose(const SaveGate& gate, QWidget* place, QPushButton* button,
                       std::shared_ptr<std::optional<Sale>> made, std::function<AppState::CompletedSale()> make) {
    QPointer<Panel> panel = Panel::of(place);
    gate.run(
        place, button,
        [made, make = std::move(make)] {
            AppState::CompletedSale done = make();
            *made = std::move(done.sale);
            // A refusal made no sale, so its future passes unchanged and keeps its own reason.
            return *made ? keptUnsaved(done.saved, **made) : done.saved;
        },
        [made, panel](bool) {
            if (*made && panel && panel->isOpen()) panel->closeWith(**made);
        });
}

}  // namespace calvera
